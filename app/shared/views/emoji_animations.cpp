/*
 * Holds the table of animated emoji and answers lookups on it. The compile-time rows are turned
 * once into a list of QString records, and a hash from emoji to file name is built from that list
 * when first needed. fileForEmoji uses the hash, while findByEmoji scans the list and returns the
 * whole record. File names in the table are bare; getPath puts the asset folder in front of them
 * and leaves complete paths alone.
 */
#include "app/shared/views/emoji_animations.h"

#include <QHash>

namespace zuvaro::app {

namespace {

// A row made of pointers to string literals, so the whole table can be constexpr and needs no work
// at start-up. table() converts it to the QString form that the rest of the code uses.
struct EmojiRow {
    // The lookup key, compared code unit by code unit. A character above U+FFFF takes two UTF-16
    // units, and some keys, such as the red heart, end in the variation selector U+FE0F, which is
    // part of the key.
    const char16_t* emoji;
    // A bare file name without a folder, as getPath expects.
    const char16_t* file;
    // The Chinese display name. It is not unique: blush.json and flushed.json carry the same one,
    // so it cannot serve as a key.
    const char16_t* name;
    // Rows of one category stand together, so a new row belongs inside its group and not at the
    // end of the table.
    EmojiCategory category;
};

// Grouped by category in category order; within a group, the display order.
constexpr EmojiRow kRows[] = {
    {u"\U0001F602", u"joy.json", u"笑哭", EmojiCategory::faces},                  // 😂
    {u"\U0001F606", u"laughing.json", u"大笑", EmojiCategory::faces},             // 😆
    {u"\U0001F60A", u"smiling.json", u"微笑", EmojiCategory::faces},              // 😊
    {u"\U0001F609", u"wink.json", u"眨眼", EmojiCategory::faces},                 // 😉
    {u"\U0001F60D", u"heart_eyes.json", u"花痴", EmojiCategory::faces},           // 😍
    {u"\U0001F970", u"blush.json", u"脸红", EmojiCategory::faces},                // 🥰
    {u"\U0001F60B", u"yum.json", u"好吃", EmojiCategory::faces},                  // 😋
    {u"\U0001F60C", u"relieved.json", u"放松", EmojiCategory::faces},             // 😌
    {u"\U0001F929", u"star_eyes.json", u"星星眼", EmojiCategory::faces},          // 🤩
    {u"\U0001F60F", u"smirk.json", u"得意", EmojiCategory::faces},                // 😏
    {u"\U0001F612", u"unamused.json", u"不高兴", EmojiCategory::faces},           // 😒
    {u"\U0001F613", u"sweat.json", u"冷汗", EmojiCategory::faces},                // 😓
    {u"\U0001F614", u"pensive.json", u"沉思", EmojiCategory::faces},              // 😔
    {u"\U0001F615", u"confused.json", u"困惑", EmojiCategory::faces},             // 😕
    {u"\U0001F616", u"confounded.json", u"纠结", EmojiCategory::faces},           // 😖
    {u"\U0001F617", u"kissing.json", u"亲亲", EmojiCategory::faces},              // 😗
    {u"\U0001F618", u"kiss.json", u"飞吻", EmojiCategory::faces},                 // 😘
    {u"\U0001F61A", u"kissing_closed.json", u"羞涩亲", EmojiCategory::faces},     // 😚
    {u"\U0001F61B", u"stuck_out.json", u"吐舌", EmojiCategory::faces},            // 😛
    {u"\U0001F61C", u"wink_tongue.json", u"调皮", EmojiCategory::faces},          // 😜
    {u"\U0001F61E", u"disappointed.json", u"失望", EmojiCategory::faces},         // 😞
    {u"\U0001F61F", u"worried.json", u"担心", EmojiCategory::faces},              // 😟
    {u"\U0001F62E", u"surprised.json", u"惊讶", EmojiCategory::faces},            // 😮
    {u"\U0001F622", u"crying.json", u"难过", EmojiCategory::faces},               // 😢
    {u"\U0001F624", u"triumph.json", u"哼", EmojiCategory::faces},                // 😤
    {u"\U0001F626", u"frowning.json", u"皱眉", EmojiCategory::faces},             // 😦
    {u"\U0001F627", u"anguished.json", u"痛苦", EmojiCategory::faces},            // 😧
    {u"\U0001F628", u"fearful.json", u"害怕", EmojiCategory::faces},              // 😨
    {u"\U0001F629", u"weary.json", u"疲惫", EmojiCategory::faces},                // 😩
    {u"\U0001F62A", u"sleepy.json", u"困了", EmojiCategory::faces},               // 😪
    {u"\U0001F62B", u"tired.json", u"累坏了", EmojiCategory::faces},              // 😫
    {u"\U0001F62C", u"grimacing.json", u"龇牙", EmojiCategory::faces},            // 😬
    {u"\U0001F62D", u"loudly_crying.json", u"大哭", EmojiCategory::faces},        // 😭
    {u"\U0001F631", u"scream.json", u"尖叫", EmojiCategory::faces},               // 😱
    {u"\U0001F632", u"astonished.json", u"震惊", EmojiCategory::faces},           // 😲
    {u"\U0001F633", u"flushed.json", u"脸红", EmojiCategory::faces},              // 😳
    {u"\U0001F621", u"angry.json", u"愤怒", EmojiCategory::faces},                // 😡
    {u"\U0001F914", u"thinking.json", u"思考", EmojiCategory::faces},             // 🤔
    {u"\U0001F60E", u"sunglasses.json", u"墨镜酷", EmojiCategory::faces},         // 😎
    {u"\U0001F975", u"hot.json", u"热", EmojiCategory::faces},                    // 🥵
    {u"\U0001F976", u"cold.json", u"冷", EmojiCategory::faces},                   // 🥶
    {u"\U0001F917", u"hug.json", u"拥抱", EmojiCategory::faces},                  // 🤗
    {u"\U0001F92B", u"shush.json", u"嘘", EmojiCategory::faces},                  // 🤫
    {u"\U0001F92E", u"vomit.json", u"呕吐", EmojiCategory::faces},                // 🤮
    {u"\U0001F634", u"sleeping.json", u"睡觉", EmojiCategory::faces},             // 😴
    {u"\U0001F608", u"devil.json", u"恶魔", EmojiCategory::faces},                // 😈
    {u"\U0001F607", u"angel.json", u"天使", EmojiCategory::faces},                // 😇
    {u"\U0001F92F", u"exploding_head.json", u"爆炸", EmojiCategory::faces},       // 🤯
    {u"\U0001F436", u"dog.json", u"狗", EmojiCategory::animals},                  // 🐶
    {u"\U0001F431", u"cat.json", u"猫", EmojiCategory::animals},                  // 🐱
    {u"\U0001F437", u"pig.json", u"猪", EmojiCategory::animals},                  // 🐷
    {u"\U0001F435", u"monkey.json", u"猴子", EmojiCategory::animals},             // 🐵
    {u"\U0001F648", u"monkey_face.json", u"捂眼猴", EmojiCategory::animals},      // 🙈
    {u"\U0001F430", u"rabbit.json", u"兔子", EmojiCategory::animals},             // 🐰
    {u"\U0001F42F", u"tiger.json", u"老虎", EmojiCategory::animals},              // 🐯
    {u"\U0001F438", u"frog.json", u"青蛙", EmojiCategory::animals},               // 🐸
    {u"\U0001F426", u"bird.json", u"小鸟", EmojiCategory::animals},               // 🐦
    {u"\U0001F423", u"hatching_chick.json", u"破壳鸡", EmojiCategory::animals},   // 🐣
    {u"\U0001F424", u"baby_chick.json", u"小鸡", EmojiCategory::animals},         // 🐤
    {u"\U0001F425", u"hatched_chick.json", u"正面鸡", EmojiCategory::animals},    // 🐥
    {u"\U0001F98B", u"butterfly.json", u"蝴蝶", EmojiCategory::animals},          // 🦋
    {u"\U0001F41D", u"bee.json", u"蜜蜂", EmojiCategory::animals},                // 🐝
    {u"\U0001F422", u"turtle.json", u"乌龟", EmojiCategory::animals},             // 🐢
    {u"\U0001F40D", u"snake.json", u"蛇", EmojiCategory::animals},                // 🐍
    {u"\U0001F409", u"dragon.json", u"龙", EmojiCategory::animals},               // 🐉
    {u"\U0001F419", u"octopus.json", u"章鱼", EmojiCategory::animals},            // 🐙
    {u"\U0001F42C", u"dolphin.json", u"海豚", EmojiCategory::animals},            // 🐬
    {u"\U0001F433", u"whale.json", u"鲸鱼", EmojiCategory::animals},              // 🐳
    {u"\U0001F41F", u"fish.json", u"鱼", EmojiCategory::animals},                 // 🐟
    {u"\U0001F984", u"unicorn.json", u"独角兽", EmojiCategory::animals},          // 🦄
    {u"\U0001F308", u"rainbow.json", u"彩虹", EmojiCategory::nature},             // 🌈
    {u"\u2744\uFE0F", u"snowflake.json", u"雪花", EmojiCategory::nature},         // ❄️
    {u"\u26A1", u"lightning.json", u"闪电", EmojiCategory::nature},               // ⚡
    {u"\U0001F339", u"rose.json", u"玫瑰", EmojiCategory::nature},                // 🌹
    {u"\U0001F340", u"four_leaf.json", u"四叶草", EmojiCategory::nature},         // 🍀
    {u"\U0001F35C", u"ramen.json", u"拉面", EmojiCategory::food},                 // 🍜
    {u"\u2615", u"coffee.json", u"咖啡", EmojiCategory::food},                    // ☕
    {u"\U0001F377", u"wine.json", u"红酒", EmojiCategory::food},                  // 🍷
    {u"\u26BD", u"soccer.json", u"足球", EmojiCategory::activities},              // ⚽
    {u"\U0001F3BE", u"tennis.json", u"网球", EmojiCategory::activities},          // 🎾
    {u"\U0001F3C6", u"trophy.json", u"奖杯", EmojiCategory::activities},          // 🏆
    {u"\U0001F3B2", u"dice.json", u"骰子", EmojiCategory::activities},            // 🎲
    {u"\U0001F44D", u"thumbs_up.json", u"点赞", EmojiCategory::gestures},         // 👍
    {u"\U0001F44E", u"thumbs_down.json", u"反对", EmojiCategory::gestures},       // 👎
    {u"\U0001F44F", u"clap.json", u"鼓掌", EmojiCategory::gestures},              // 👏
    {u"\U0001F44B", u"wave.json", u"挥手", EmojiCategory::gestures},              // 👋
    {u"\U0001F44C", u"ok.json", u"OK", EmojiCategory::gestures},                  // 👌
    {u"\U0001F4AA", u"muscle.json", u"肌肉", EmojiCategory::gestures},            // 💪
    {u"\U0001F64F", u"pray.json", u"祈祷", EmojiCategory::gestures},              // 🙏
    {u"\U0001F440", u"eyes.json", u"眼睛", EmojiCategory::gestures},              // 👀
    {u"\U0001F64C", u"raised_hands.json", u"举手", EmojiCategory::gestures},      // 🙌
    {u"\u261D\uFE0F", u"point_up.json", u"指上", EmojiCategory::gestures},        // ☝️
    {u"\U0001F447", u"point_down.json", u"指下", EmojiCategory::gestures},        // 👇
    {u"\U0001F448", u"point_left.json", u"指左", EmojiCategory::gestures},        // 👈
    {u"\U0001F449", u"point_right.json", u"指右", EmojiCategory::gestures},       // 👉
    {u"\u270A", u"fist.json", u"拳头", EmojiCategory::gestures},                  // ✊
    {u"\u270C\uFE0F", u"v_sign.json", u"胜利", EmojiCategory::gestures},          // ✌️
    {u"\U0001F919", u"call_me.json", u"打电话", EmojiCategory::gestures},         // 🤙
    {u"\U0001F91F", u"love_you.json", u"爱你", EmojiCategory::gestures},          // 🤟
    {u"\u2764\uFE0F", u"heart.json", u"红心", EmojiCategory::symbols},            // ❤️
    {u"\U0001F9E1", u"orange_heart.json", u"橙心", EmojiCategory::symbols},       // 🧡
    {u"\U0001F49B", u"yellow_heart.json", u"黄心", EmojiCategory::symbols},       // 💛
    {u"\U0001F49A", u"green_heart.json", u"绿心", EmojiCategory::symbols},        // 💚
    {u"\U0001F499", u"blue_heart.json", u"蓝心", EmojiCategory::symbols},         // 💙
    {u"\U0001F49C", u"purple_heart.json", u"紫心", EmojiCategory::symbols},       // 💜
    {u"\U0001F494", u"broken_heart.json", u"心碎", EmojiCategory::symbols},       // 💔
    {u"\U0001F496", u"sparkling_heart.json", u"闪亮心", EmojiCategory::symbols},  // 💖
    {u"\U0001F493", u"heartbeat.json", u"心跳", EmojiCategory::symbols},          // 💓
    {u"\U0001F525", u"fire.json", u"火焰", EmojiCategory::symbols},               // 🔥
    {u"\U0001F4AF", u"hundred.json", u"满分", EmojiCategory::symbols},            // 💯
    {u"\u2728", u"sparkles.json", u"闪光", EmojiCategory::symbols},               // ✨
    {u"\U0001F389", u"party.json", u"庆祝", EmojiCategory::symbols},              // 🎉
    {u"\U0001F38A", u"tada.json", u"彩带", EmojiCategory::symbols},               // 🎊
    {u"\U0001F680", u"rocket.json", u"火箭", EmojiCategory::symbols},             // 🚀
    {u"\U0001F47B", u"ghost.json", u"幽灵", EmojiCategory::symbols},              // 👻
    {u"\U0001F480", u"skull.json", u"骷髅", EmojiCategory::symbols},              // 💀
    {u"\U0001F4A9", u"poop.json", u"便便", EmojiCategory::symbols},               // 💩
};

// The list is built on the first call, which C++ guards when several threads arrive at once. Later
// calls return the same object, so references into it stay valid until static objects are
// destroyed at exit.
const QList<AnimatedEmoji>& table() {
    // Filling the list inside a lambda that is called at once lets the static itself be const.
    static const QList<AnimatedEmoji> rows = [] {
        QList<AnimatedEmoji> list;
        // The size comes from the array, so the list is allocated once and needs no change when
        // rows are added.
        list.reserve(int(std::size(kRows)));
        for (const EmojiRow& row : kRows) {
            // The order of fields changes here: EmojiRow has the file before the name, while
            // AnimatedEmoji takes the name before the file. Both are strings, so a mix-up would
            // still compile. Without a length, fromUtf16 reads up to the literal's terminating
            // null.
            list.append(AnimatedEmoji{QString::fromUtf16(row.emoji), QString::fromUtf16(row.name),
                                      QString::fromUtf16(row.file), row.category});
        }
        return list;
    }();
    return rows;
}

// Built from table() on first use, so the list is made first if it does not exist yet. table()
// does not call back here, which keeps the two static initializations from waiting on each other.
const QHash<QString, QString>& emojiToFile() {
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> hash;
        hash.reserve(int(std::size(kRows)));
        // The strings are implicitly shared with the list, so the text is not copied. For a
        // repeated emoji the last row would win here while findByEmoji returns the first, so an
        // emoji must stand in the table just once.
        for (const AnimatedEmoji& row : table())
            hash.insert(row.emoji, row.file);
        return hash;
    }();
    return map;
}

}  // namespace

QString emojiCategoryLabel(EmojiCategory category) {
    // There is no default branch, so compilers that check switches over enums can warn when a new
    // category has no label.
    switch (category) {
        case EmojiCategory::faces:
            return QStringLiteral("笑脸");
        case EmojiCategory::animals:
            return QStringLiteral("动物");
        case EmojiCategory::nature:
            return QStringLiteral("自然");
        case EmojiCategory::food:
            return QStringLiteral("美食");
        case EmojiCategory::activities:
            return QStringLiteral("活动");
        case EmojiCategory::gestures:
            return QStringLiteral("手势");
        case EmojiCategory::symbols:
            // The label means hearts, which open this group, though its later rows also include
            // fire, a rocket and a skull.
            return QStringLiteral("爱心");
    }
    // Reached for a value outside the listed categories, such as one cast from an integer; the
    // result is then a null string.
    return {};
}

// The icon is itself an emoji from the table, in the same category. It can therefore be passed to
// fileForEmoji to get its animation: the one for animals gives cat.json. A replacement icon should
// keep to this if callers are to look it up.
QString emojiCategoryIcon(EmojiCategory category) {
    switch (category) {
        case EmojiCategory::faces:
            return QStringLiteral("\U0001F602");
        case EmojiCategory::animals:
            // The cat is the second row of its group, as coffee is in food, so the icons cannot be
            // had by taking the first row of each group.
            return QStringLiteral("\U0001F431");
        case EmojiCategory::nature:
            return QStringLiteral("\U0001F308");
        case EmojiCategory::food:
            return QStringLiteral("\u2615");
        case EmojiCategory::activities:
            return QStringLiteral("\u26BD");
        case EmojiCategory::gestures:
            return QStringLiteral("\U0001F44D");
        case EmojiCategory::symbols:
            // The variation selector asks for the coloured form and is also needed to match the
            // heart's key in the table.
            return QStringLiteral("\u2764\uFE0F");
    }
    return {};
}

// C++ cannot list the values of an enum, so a new category must be added here by hand, as well as
// to both switches above. The order is that of the groups in the table, so sections built from
// this list follow the order of emojis().
QList<EmojiCategory> emojiCategories() {
    return {EmojiCategory::faces,      EmojiCategory::animals,  EmojiCategory::nature, EmojiCategory::food,
            EmojiCategory::activities, EmojiCategory::gestures, EmojiCategory::symbols};
}

QString AnimatedEmoji::path() const {
    // For a table row the file is a bare name, so joy.json becomes assets/emoji/lottie/joy.json.
    return EmojiAnimations::getPath(file);
}

QString EmojiAnimations::assetFolder() {
    // The closing slash is needed because getPath joins folder and name without adding one. The
    // leading "assets/" is a prefix that getPath recognises, so passing its result through it
    // again changes nothing.
    return QStringLiteral("assets/emoji/lottie/");
}

const QList<AnimatedEmoji>& EmojiAnimations::emojis() {
    // Hands out the shared list by const reference: callers can iterate over it without a copy and
    // cannot alter the table.
    return table();
}

QString EmojiAnimations::fileForEmoji(QStringView emoji) {
    // The hash is keyed by QString, so the view is first copied into one. An unknown emoji gives a
    // null string, which callers should test before getPath, since that would return the bare
    // folder for it. The heart U+2764 without its selector counts as unknown.
    return emojiToFile().value(emoji.toString());
}

int EmojiAnimations::emojiToFileCount() {
    // Counts distinct emoji, which equals the number of rows as long as none is repeated. The cast
    // narrows Qt's size type, which is harmless for a table of this length.
    return int(emojiToFile().size());
}

QString EmojiAnimations::getPath(const QString& name) {
    // These prefixes mark a name that is already a complete path or address. The test is
    // case-sensitive and looks at the start alone, so "/uploads/a.json" is returned unchanged
    // while "a.json" gets the asset folder. A new kind of address must be added here, or the
    // folder is put in front of it.
    if (name.startsWith(u"assets/") || name.startsWith(u"/uploads/") || name.startsWith(u"uploads/") ||
        name.startsWith(u"http://") || name.startsWith(u"https://")) {
        return name;
    }
    return assetFolder() + name;
}

// A linear scan is enough for a table this small and compares the view without building a QString.
// The record is returned by value, a cheap copy because its strings are implicitly shared, and an
// empty optional tells an unknown emoji from a found one.
std::optional<AnimatedEmoji> EmojiAnimations::findByEmoji(QStringView emoji) {
    for (const AnimatedEmoji& row : table()) {
        // The comparison is exact, as in the hash, so both lookups agree on whether an emoji is
        // known.
        if (row.emoji == emoji)
            return row;
    }
    return std::nullopt;
}

}  // namespace zuvaro::app
