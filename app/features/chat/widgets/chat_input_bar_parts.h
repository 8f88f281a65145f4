#pragma once

// The input bar's private views: its round buttons with their drawn icons, the trailing slot
// that swaps the send button, the microphone and the empty place, and the floating emoji card.

#include "app/features/chat/widgets/panel_emoji_picker.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ClockAnimation;

namespace chat_input_bar_detail {

enum class Glyph { addCircle, badge, keyboard, smile, microphone, send, none };

// A line icon drawn in `box`.
void paintGlyph(QPainter& painter, const QRectF& box, Glyph glyph, const QColor& color);

// A 44 px circle with an icon; a tap gives a selection tick and runs the callback. Without a
// callback it does not react.
class CircleIconButton : public QWidget {
    Q_OBJECT

public:
    explicit CircleIconButton(QWidget* parent = nullptr);

    void setGlyph(Glyph glyph);
    Glyph glyph() const { return m_glyph; }
    void setBackground(const QColor& color);
    // None: the primary colour in the dark theme, the secondary text colour in the light one.
    void setIconColor(std::optional<QColor> color);
    void setIconSize(std::optional<qreal> size);
    void setBordered(bool bordered);
    void setOnTap(std::function<void()> onTap);
    bool tappable() const { return bool(m_onTap); }
    // What a tap does (a reader's press and Return do the same).
    void tap();
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Glyph m_glyph = Glyph::none;
    QColor m_background = Qt::transparent;
    std::optional<QColor> m_iconColor;
    std::optional<qreal> m_iconSize;
    bool m_bordered = false;
    bool m_pressed = false;
    std::function<void()> m_onTap;
};

// The 44 px send circle with its blue diagonal gradient.
class SendButton : public QWidget {
    Q_OBJECT

public:
    explicit SendButton(std::function<void()> onTap, QWidget* parent = nullptr);
    void tap();
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// A 44 x 44 place showing one of its forms; a change of form runs 200 ms, the old form
// shrinking away while the new one grows in.
class TrailingSlot : public QWidget {
    Q_OBJECT

public:
    explicit TrailingSlot(QWidget* parent = nullptr);

    // The forms are children of the slot.
    void addForm(QWidget* form);
    void showForm(QWidget* form);
    QWidget* currentForm() const { return m_current; }
    bool isSwapping() const;
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(QWidget* form, qreal scale);
    void onProgress(qreal value);

    QList<QWidget*> m_forms;
    QPointer<QWidget> m_current;
    QPointer<QWidget> m_previous;
    ClockAnimation* m_animation;
};

// The floating emoji panel: a transparent layer over the whole window that takes every press
// outside its card and dismisses; the card (380 x 360) holds the picker.
class DesktopEmojiOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCardWidth = 380;
    static constexpr int kCardHeight = 360;
    static constexpr int kMargin = 10;

    // Over the pages' layer of `context` (`overlayLayerFor`, beneath the lock gate);
    // `buttonTopLeft` in screen coordinates.
    DesktopEmojiOverlay(ProviderContainer& container, QWidget* context, QPoint buttonTopLeft,
                        QSize buttonSize, std::function<void(const PickerChoice&)> onSelected,
                        std::function<void()> onDismiss);

    // The card's box for a button box in a window of `windowSize`.
    static QRect cardGeometry(QPoint buttonTopLeft, QSize buttonSize, QSize windowSize);

    QWidget* card() const { return m_card; }
    PanelEmojiPicker* picker() const { return m_picker; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_card;
    PanelEmojiPicker* m_picker;
    std::function<void()> m_onDismiss;
};

}  // namespace chat_input_bar_detail

}  // namespace zuvaro::app
