#pragma once

#include <QColor>
#include <QWidget>

class QLabel;
class QToolButton;

namespace zuvaro::app {

class ClockAnimation;

// The compose mark of the chat list header: a note with a pencil, drawn with round 1.7-unit
// strokes on a 23-unit grid scaled to the widget. It repaints only when its colour changes.
class ComposeOutlineIcon : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSize = 23;

    explicit ComposeOutlineIcon(QColor color, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    int paintCount() const { return m_paints; }

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    int m_paints = 0;
};

// An outlined circle with a plus inside, in the header's icon colour.
class AddCircleIcon : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSize = 24;

    explicit AddCircleIcon(QColor color, QWidget* parent = nullptr);
    void setColor(const QColor& color);
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};

// The 14-px turning arc beside "Refreshing...".
class SmallSpinner : public QWidget {
    Q_OBJECT

public:
    static constexpr int kSize = 14;

    explicit SmallSpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    ClockAnimation* m_turn;
};

// The chat list header: 64 px high, the title centred (a spinner and "Refreshing..." while the
// list loads, else "Chats"), a 16-px blank on the left and on the right the 92 x 38 pill with
// the create action and the compose action, split by a 1 x 18 divider. The pill itself does
// nothing.
class ChatPageHeader : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 64;
    static constexpr int kPillWidth = 92;
    static constexpr int kPillHeight = 38;

    explicit ChatPageHeader(QWidget* parent = nullptr);

    // Shows the spinner and `refreshingText` while `refreshing`, else `title`.
    void setTitle(bool refreshing, const QString& title, const QString& refreshingText);
    void setDark(bool dark);

    bool showsSpinner() const;
    QString titleText() const;
    QToolButton* createButton() const { return ui_.create; }
    QToolButton* composeButton() const { return ui_.compose; }
    QWidget* pill() const { return ui_.pill; }
    ComposeOutlineIcon* composeIcon() const { return ui_.composeIcon; }

    // The header's icon colour: white on dark, dark grey on light.
    static QColor iconColor(bool dark);

Q_SIGNALS:
    void createPressed();
    void composePressed();

private:
    struct Ui {
        SmallSpinner* spinner = nullptr;
        QLabel* title = nullptr;
        QWidget* pill = nullptr;
        QToolButton* create = nullptr;
        QToolButton* compose = nullptr;
        AddCircleIcon* createIcon = nullptr;
        ComposeOutlineIcon* composeIcon = nullptr;
        QWidget* divider = nullptr;
    } ui_;
};

// The read-only search field under the header: 48 px high, rounded, a search mark and the
// "Search" text. A click reports `tapped`; it never takes the keyboard.
class ChatSearchField : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 48;

    explicit ChatSearchField(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    void setDark(bool dark);
    QSize sizeHint() const override { return {200, kHeight}; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QString m_text;
    bool m_dark = false;
};

}  // namespace zuvaro::app
