#pragma once

#include "app/core/theme/chat_background.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

class QSvgRenderer;

namespace zuvaro::app {

class CachedNetworkImage;

// The area behind a conversation's message list, for the user's chat background setting and the
// theme's brightness: a base layer (a colour, a gradient or a picture), a doodle pattern tinted
// one colour, and in the dark theme a veil, as the setting's type gives them. Drawn again only
// when the setting or the brightness changes (or a picture arrives).
//
// A picture is read only as an http(s) address through the picture pipeline, as a packaged
// asset, or as a file inside the app's chat-background folder; any other path draws no picture,
// so nothing else can make the client open a file of its choosing. While a picture loads, or
// when it fails or is refused, the theme's page colour shows beneath the other layers.
class ChatBackgroundWidget : public QWidget {
    Q_OBJECT

public:
    // The layers of one setting and brightness.
    struct Layers {
        enum class Base { color, gradient, picture };
        Base base = Base::color;
        QColor color;           // the colour, or the page colour under a picture
        ChatGradient gradient;  // for a gradient base
        qreal pictureOpacity = 0;
        std::optional<QColor> patternTint;
        qreal patternOpacity = 0;
        qreal veilOpacity = 0;  // 0: no veil
    };

    static constexpr QRgb kVeilColor = 0xFF111820;
    static constexpr QRgb kSolidDark = 0xFF111820;
    static constexpr QRgb kSolidLight = 0xFFDFE7EB;
    static QString patternAsset();  // "assets/images/backgrounds/bg5.svg"

    ChatBackgroundWidget(const ChatBackground& background, bool isDark, QWidget* parent = nullptr);
    ~ChatBackgroundWidget() override;

    const ChatBackground& background() const { return m_background; }
    bool isDark() const { return m_dark; }
    // Drawn again only when either differs.
    void setBackground(const ChatBackground& background, bool isDark);

    static Layers layersFor(const ChatBackground& background, bool isDark);
    // The default gradient, top to bottom: two colours in the dark theme, three in the light one.
    static ChatGradient defaultGradient(bool isDark);
    // Where the picture of an image setting is read from: a web address, a file's canonical
    // path, or "" for none (no path, or one that may not be read).
    static QString pictureSource(const ChatBackground& background, bool* isFile = nullptr);

    // The picture view while a picture setting is shown (hidden: its picture is painted here).
    CachedNetworkImage* pictureView() const;
    bool hasPicture() const;
    // How many times the layers were painted; a repaint that changes nothing is not asked for.
    int paintCount() const { return m_paints; }

Q_SIGNALS:
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncPicture();
    const QImage& tintedPattern(QSize size, QColor tint);

    ChatBackground m_background;
    bool m_dark;
    QPointer<CachedNetworkImage> m_picture;
    QString m_pictureSource;
    std::unique_ptr<QSvgRenderer> m_renderer;
    QImage m_pattern;  // for its size and tint; shared with the last one any view rendered
    QSize m_patternSize;
    QColor m_patternTint;
    int m_paints = 0;
};

}  // namespace zuvaro::app
