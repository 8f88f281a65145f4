#pragma once

#include "app/features/chat/widgets/message_options.h"
#include "app/shared/views/backdrop_blur.h"

#include <QAbstractButton>
#include <QImage>
#include <QString>
#include <QWidget>

class QPainter;

namespace zuvaro::app {

// The 18 px icon of a row, drawn in `color` inside `box`.
void drawMessageMenuIcon(QPainter& painter, const QRectF& box, MessageMenuAction action, const QColor& color);

// A card of the menu: radius 8, the theme's card colour and a soft shadow. It swallows
// presses, so that only the backdrop itself closes the menu.
class MessageMenuCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int kShadow = 6;  // room around the card for its shadow
    explicit MessageMenuCard(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

// One quick reaction: its looping animation in a 32 x 32 box.
class MessageReactionButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kBox = 32;
    MessageReactionButton(const QString& emoji, const QString& animationPath, QWidget* parent = nullptr);
    const QString& emoji() const { return m_emoji; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_emoji;
};

// The "+" after the reactions: a 24 px circle with a plus, centred in a 32 x 32 box.
class MessageMenuPlusButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit MessageMenuPlusButton(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One row of the action list: an 18 px icon, a 10 px gap and the 14 px label; highlighted
// under the pointer. Thin separators (0.5 px, 8 px inset) above or below as the row carries.
class MessageMenuRow : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int kHeight = 40;
    static constexpr int kIconSize = 18;
    static constexpr int kIconGap = 10;
    static constexpr int kSeparatorInset = 8;

    MessageMenuRow(MessageMenuAction action, const QString& label, bool separatorAbove, bool separatorBelow,
                   QWidget* parent = nullptr);
    MessageMenuAction action() const { return m_action; }
    bool separatorAbove() const { return m_separatorAbove; }
    bool separatorBelow() const { return m_separatorBelow; }
    bool isDestructive() const { return m_action == MessageMenuAction::delete_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    MessageMenuAction m_action;
    bool m_separatorAbove;
    bool m_separatorBelow;
    bool m_hovered = false;
};

}  // namespace zuvaro::app
