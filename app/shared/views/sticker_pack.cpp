/*
 * Defines the built-in sticker packs and their texts in three language variants.
 * BuiltInStickerPacks::all() joins each id's row in the text table with its file list, which comes
 * either from the emoji animations of one category or from numbered asset names. The localized
 * getters go back to the same table by id, so the id links a pack to its translations.
 */
#include "app/shared/views/sticker_pack.h"

#include "app/core/i18n/pick_text.h"
#include "app/shared/views/emoji_animations.h"

#include <QDebug>

namespace zuvaro::app {

namespace {

// The texts of one pack, as pointers to UTF-16 literals, which lets the whole table be a
// compile-time constant.
struct PackTexts {
    const char16_t* id;
    const char16_t* nameZhCN;
    const char16_t* nameZhTW;
    const char16_t* nameEn;
    const char16_t* descriptionZhCN;
    const char16_t* descriptionZhTW;
    const char16_t* descriptionEn;
};

// Rows are found by id, so their order has no effect; the display order is the one in
// BuiltInStickerPacks::all().
constexpr PackTexts kPackTexts[] = {
    {u"animated_faces", u"动态笑脸", u"動態笑臉", u"Animated Faces", u"丰富的表情动画", u"豐富的表情動畫",
     u"A rich set of expressive animated faces"},
    {u"animated_animals", u"动态动物", u"動態動物", u"Animated Animals", u"可爱的动物动画", u"可愛的動物動畫",
     u"Cute animated animal stickers"},
    {u"animated_nature", u"动态自然", u"動態自然", u"Animated Nature", u"自然元素动画", u"自然元素動畫",
     u"Nature-themed animated stickers"},
    {u"animated_gestures", u"动态手势", u"動態手勢", u"Animated Gestures", u"手势表情动画", u"手勢表情動畫",
     u"Animated reactions and gestures"},
    {u"animated_symbols", u"动态爱心", u"動態愛心", u"Animated Symbols", u"爱心和符号动画", u"愛心和符號動畫",
     u"Hearts and symbol animations"},
    {u"cubigator", u"小恐龙", u"小恐龍", u"Cubigator", u"小恐龙动画贴纸", u"小恐龍動畫貼紙",
     u"Animated green dinosaur stickers"},
    {u"duck", u"小黄鸭", u"小黃鴨", u"Duck", u"小黄鸭动画贴纸", u"小黃鴨動畫貼紙",
     u"Animated yellow duck stickers"},
    {u"premium_gifts", u"高级礼品", u"高級禮品", u"Premium Gifts", u"高级礼品动画贴纸", u"高級禮品動畫貼紙",
     u"Premium animated gift stickers"},
};

// Returns null for an id without a row, which is how the localized getters recognise a pack that
// is not built in. The pointer refers to the static table and stays valid.
const PackTexts* textsFor(const QString& id) {
    for (const PackTexts& texts : kPackTexts) {
        if (id == QStringView(texts.id))
            return &texts;
    }
    return nullptr;
}

// Keeps the order of the emoji table. A category without rows gives an empty list.
QStringList filesOf(EmojiCategory category) {
    QStringList files;
    for (const AnimatedEmoji& row : EmojiAnimations::emojis()) {
        if (row.category == category)
            files.append(row.file);
    }
    return files;
}

// The id must have a row in kPackTexts, because its texts are read without a null check; a new
// pack therefore needs its row first. The stored name and description are the zh-CN ones, and the
// last value marks the pack as built in.
StickerPack pack(const char16_t* id, const char16_t* emoji, const QString& previewFile, QStringList files) {
    const PackTexts* texts = textsFor(QString::fromUtf16(id));
    return StickerPack{QString::fromUtf16(id),
                       QString::fromUtf16(texts->nameZhCN),
                       QString::fromUtf16(texts->descriptionZhCN),
                       QString::fromUtf16(emoji),
                       previewFile,
                       std::move(files),
                       true};
}

}  // namespace

// The preview file may be a bare name such as "joy.json" or a full asset path such as
// "assets/stickers/duck/duck_01.json"; both go through getPath().
QString StickerPack::previewPath() const {
    return EmojiAnimations::getPath(previewFile);
}

QString StickerPack::localizedName(AppLanguage language) const {
    const PackTexts* texts = textsFor(id);
    if (texts == nullptr)
        return name;
    // pickText() takes English first, then zh-CN and zh-TW, which differs from the column order of
    // the table.
    return pickText(language, QString::fromUtf16(texts->nameEn), QString::fromUtf16(texts->nameZhCN),
                    QString::fromUtf16(texts->nameZhTW));
}

QString StickerPack::localizedDescription(AppLanguage language) const {
    const PackTexts* texts = textsFor(id);
    if (texts == nullptr)
        return description;
    return pickText(language, QString::fromUtf16(texts->descriptionEn),
                    QString::fromUtf16(texts->descriptionZhCN), QString::fromUtf16(texts->descriptionZhTW));
}

// Prints the number of files rather than the list; the state saver gives the caller's stream its
// spacing back.
QDebug operator<<(QDebug debug, const StickerPack& pack) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "StickerPack(" << pack.id << ", " << pack.count()
                    << " files, builtIn=" << pack.isBuiltIn << ')';
    return debug;
}

// For folder and prefix "duck", n = 3 gives "assets/stickers/duck/duck_03.json", and n = 100 would
// simply take three digits. A count of zero or less gives an empty list.
QStringList BuiltInStickerPacks::numberedFiles(const QString& folder, const QString& prefix, int count) {
    QStringList files;
    files.reserve(qMax(0, count));
    for (int n = 1; n <= count; ++n) {
        files.append(QStringLiteral("assets/stickers/") + folder + u'/' + prefix + u'_' +
                     QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')) + QStringLiteral(".json"));
    }
    return files;
}

const QList<StickerPack>& BuiltInStickerPacks::all() {
    // The function-local static is filled on the first call, so the emoji table is read then and
    // not at program start.
    static const QList<StickerPack> packs = [] {
        // These packs use their id as both folder and file prefix, and the count has to match the
        // numbered assets.
        const auto numbered = [](const QString& id, int count) { return numberedFiles(id, id, count); };
        return QList<StickerPack>{
            pack(u"animated_faces", u"\U0001F602", QStringLiteral("joy.json"), filesOf(EmojiCategory::faces)),
            pack(u"animated_animals", u"\U0001F431", QStringLiteral("cat.json"),
                 filesOf(EmojiCategory::animals)),
            pack(u"animated_nature", u"\U0001F308", QStringLiteral("rainbow.json"),
                 filesOf(EmojiCategory::nature)),
            pack(u"animated_gestures", u"\U0001F44D", QStringLiteral("thumbs_up.json"),
                 filesOf(EmojiCategory::gestures)),
            pack(u"animated_symbols", u"\u2764\uFE0F", QStringLiteral("heart.json"),
                 filesOf(EmojiCategory::symbols)),
            pack(u"cubigator", u"\U0001F996", QStringLiteral("assets/stickers/cubigator/cubigator_01.json"),
                 numbered(QStringLiteral("cubigator"), 30)),
            pack(u"duck", u"\U0001F424", QStringLiteral("assets/stickers/duck/duck_01.json"),
                 numbered(QStringLiteral("duck"), 29)),
            pack(u"premium_gifts", u"\U0001F381",
                 QStringLiteral("assets/stickers/premium_gifts/premium_gifts_01.json"),
                 numbered(QStringLiteral("premium_gifts"), 30)),
        };
    }();
    return packs;
}

}  // namespace zuvaro::app
