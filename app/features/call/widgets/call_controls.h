#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace zuvaro::app {

// The line icons of the call screens, drawn at `size` logical pixels.
enum class CallIcon {
    phone,           // a voice call
    videoCamera,     // a video call, the camera on
    videoCameraOff,  // the camera off, crossed
    mic,             // the microphone on
    micOff,          // muted, crossed
    hangUp,          // the receiver put down
    expand,          // reopen the call screen
    hourglass,       // waiting for the peer
    minimize,        // to the floating chip
};

QPixmap callIconPixmap(CallIcon icon, const QColor& color, int size, qreal devicePixelRatio = 1.0);

// A rounded-square button of the call screens with its label under it: the label is also its
// tooltip and accessible name; it shows a hand cursor. Highlighted, it is drawn white with a
// dark icon. Without a label it is the icon alone (the chip's buttons).
class CallActionButton : public QWidget {
    Q_OBJECT

public:
    CallActionButton(const QString& objectName, int side, QWidget* parent = nullptr);

    // What the button shows; `background` is its colour when not highlighted.
    void setContent(CallIcon icon, const QString& label, const QColor& background, bool highlighted = false);

    // The label stays the tooltip and accessible name without showing under the button.
    void setCaptionVisible(bool visible);

    CallIcon icon() const { return m_icon; }
    QString label() const { return m_label; }
    bool isHighlighted() const { return m_highlighted; }
    QColor background() const { return m_background; }
    QToolButton* button() const { return m_button; }

Q_SIGNALS:
    void clicked();

private:
    void restyle();

    QToolButton* m_button;
    QLabel* m_caption;
    int m_side;
    CallIcon m_icon = CallIcon::phone;
    QString m_label;
    QColor m_background;
    bool m_highlighted = false;
    bool m_captionVisible = true;
};

}  // namespace zuvaro::app
