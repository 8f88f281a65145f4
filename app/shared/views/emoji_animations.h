#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace zuvaro::app {

// The groups of the animated emoji, in display order.
enum class EmojiCategory { faces, animals, nature, food, activities, gestures, symbols };

// A group's Chinese label ("笑脸", ...) and its icon emoji.
QString emojiCategoryLabel(EmojiCategory category);
QString emojiCategoryIcon(EmojiCategory category);
QList<EmojiCategory> emojiCategories();

// One animated emoji: the emoji sequence, a short Chinese name and its animation file.
struct AnimatedEmoji {
    QString emoji;
    QString name;
    QString file;
    EmojiCategory category = EmojiCategory::faces;

    // The asset path of the animation.
    QString path() const;

    friend bool operator==(const AnimatedEmoji&, const AnimatedEmoji&) = default;
};

// The 117 animated emoji of the app's assets and the lookups over them. The tables are built
// once, on first use, and shared by the whole process.
class EmojiAnimations {
public:
    EmojiAnimations() = delete;

    // Where the emoji animations sit among the assets.
    static QString assetFolder();  // "assets/emoji/lottie/"

    // Every row, grouped by category, in table order.
    static const QList<AnimatedEmoji>& emojis();
    // Emoji to file name, in table order (117 entries); empty text when unknown.
    static QString fileForEmoji(QStringView emoji);
    static int emojiToFileCount();

    // An asset path or address for an animation file name: names that already are one
    // ("assets/", "/uploads/", "uploads/", "http://", "https://") pass unchanged, any other
    // becomes a file of the emoji folder.
    static QString getPath(const QString& name);
    // The first row whose emoji equals `emoji` exactly.
    static std::optional<AnimatedEmoji> findByEmoji(QStringView emoji);
};

}  // namespace zuvaro::app
