#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace zuvaro {
class Completion;
}

namespace zuvaro::app {

// A dialog of the root view: a title, a text and a row of buttons, each closing the dialog
// before its action runs unless it says otherwise. Shown without blocking, so several can be open
// at once. It lies in the layer that holds its parent's sheets and dialogs (the root view's page
// layer, beneath the chips and the app-lock gate; else its parent's window), as a rounded card
// centred over a dimmed cover of that layer that takes the clicks, keys and wheel meant for what
// lies beneath, and while it shows what lies beneath takes no input and shows nothing to a screen
// reader (coverBeneathModal); without a parent it is a window of its own. A dialog that is
// barrier-dismissible closes on a click anywhere outside it but on what a modal covers. It goes
// with its parent.
class RootDialog : public QDialog {
    Q_OBJECT

public:
    // A button is drawn plain (its label on the dialog) unless it is filled or destructive.
    struct Button {
        QString objectName;
        QString text;
        std::function<void()> action;
        // False: the button runs its action and leaves the dialog open (the action may close it).
        bool closes = true;
        bool destructive = false;  // drawn in red (0xFFE53935): its label, or its fill when filled
        bool filled = false;       // the action the dialog asks for, on a fill of its own
    };
    enum class ButtonKind { plain, filled, destructive, filledDestructive };

    RootDialog(const QString& title, const QString& text, QList<Button> buttons, bool barrierDismissible,
               QWidget* parent);

    ~RootDialog() override;

    // A widget of the caller's between the text and the buttons (the dialog takes it). An empty
    // text leaves only the title over it.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // Cuts the text to `lines` lines as wrapped at the dialog's width, with "…" where it is cut
    // (a long paragraph counts by its wrapped lines, not by its line breaks). bodyText() stays
    // the whole text.
    void setTextMaxLines(int lines);

    // Ends once the dialog has closed, with the object name of the button that closed it, or
    // empty when something else did (a click outside, Escape, the window closing).
    QCoro::Task<QString> waitClosed();

    // Closes the dialog as if the button `objectName` had (for buttons that do not close).
    void closeWith(const QString& objectName);

    QString titleText() const;
    QString bodyText() const;
    QPushButton* button(const QString& objectName) const;
    // The kind of the button `objectName` (plain when there is none).
    ButtonKind buttonKind(const QString& objectName) const;
    bool isBarrierDismissible() const { return m_barrierDismissible; }
    // The dimmed cover beneath the card, or nullptr for a dialog that is a window of its own.
    QWidget* barrier() const { return m_barrier; }

    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // Centres the card on its cover at the size its content asks, within the cover's bounds.
    void place();

    // First: the events of the children made below already ask for it.
    QPointer<QWidget> m_barrier;
    QPointer<QWidget> m_previousFocus;
    QLabel* m_title;
    QLabel* m_text;
    QList<QPushButton*> m_buttons;
    bool m_barrierDismissible;
    QWidget* m_content = nullptr;
    struct Closing;
    std::shared_ptr<Closing> m_closing;
};

}  // namespace zuvaro::app
