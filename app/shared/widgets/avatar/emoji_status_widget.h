#pragma once

#include <QPointer>
#include <QString>
#include <QStringView>
#include <QWidget>

#include <optional>

namespace zuvaro::app {

// The emoji status beside a user's name (the "emoji_avatar" value): a built-in animated emoji
// plays, a custom emoji or sticker picture shows in a rounded square, anything else is drawn
// as text. A picture reference loads only where the media gate allows it (web and data
// addresses, the packaged assets, the app's custom-emoji and sticker folders); any other path
// is shown as the text it is, and a picture that fails to load shows the grey fallback mark.
class EmojiStatusWidget : public QWidget {
    Q_OBJECT

public:
    enum class Kind {
        none,           // empty value: nothing, no space
        animatedEmoji,  // a built-in animated emoji
        animatedImage,  // a vector animation or GIF picture
        image,          // a still picture
        text,           // the value drawn as text
    };
    Q_ENUM(Kind)

    explicit EmojiStatusWidget(QString value, qreal size = 20, QWidget* parent = nullptr);
    ~EmojiStatusWidget() override;

    void setValue(const QString& value);
    QString value() const { return m_value; }
    qreal statusSize() const { return m_size; }

    Kind kind() const { return m_kind; }
    // The picture reference shown (kinds animatedImage and image).
    QString imagePath() const { return m_imagePath; }
    // The view showing the animation or picture, if any.
    QWidget* content() const { return m_content; }
    // Whether the grey fallback mark is on screen (the picture failed).
    bool showsFallback() const;

    // The path rules, in order: "__custom_emoji__:" + a path on this machine, "__custom_emoji_url__:"
    // + a server path, a server sticker file, a local picture path; else none.
    static std::optional<QString> resolveImagePath(QStringView value);
    static bool isRemoteStickerFile(QStringView value);
    static QString resolveRemotePath(QStringView value);
    static bool looksLikeLocalImagePath(QStringView value);

    // The grey mark of a picture that could not be shown, for a box of `size`.
    static QWidget* buildFallbackIcon(qreal size, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QWidget* buildPicture(const QString& path);
    QFont textFont() const;

    QString m_value;
    qreal m_size;
    Kind m_kind = Kind::none;
    QString m_imagePath;
    QPointer<QWidget> m_content;
};

}  // namespace zuvaro::app
