#include "app/shared/widgets/escape_closes.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

namespace zuvaro::app {

namespace {

bool isPlainEscapeKey(QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
}

bool within(const QWidget* page, const QWidget* widget) {
    return widget && (widget == page || page->isAncestorOf(widget));
}

// A text field's own Escape: a selection goes, the text and the caret stay. False when the
// field has nothing of its own to cancel.
bool cancelSelectionOf(QWidget* field) {
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        if (!line->hasSelectedText())
            return false;
        line->deselect();
        return true;
    }
    const auto clear = [](auto* edit) {
        QTextCursor cursor = edit->textCursor();
        if (!cursor.hasSelection())
            return false;
        cursor.clearSelection();
        edit->setTextCursor(cursor);
        return true;
    };
    if (auto* plain = qobject_cast<QPlainTextEdit*>(field))
        return clear(plain);
    if (auto* rich = qobject_cast<QTextEdit*>(field))
        return clear(rich);
    return false;
}

bool canTakeKeys(const QWidget* widget) {
    return widget && widget->isVisible() && widget->isEnabled();
}

// The keys go back to `widget`: at once when it shows, else once the turn that closed the page is
// over (a page pushed over it has gone by then).
void giveKeysBack(const QPointer<QWidget>& widget) {
    if (!widget)
        return;
    if (canTakeKeys(widget)) {
        widget->setFocus(Qt::OtherFocusReason);
        return;
    }
    QTimer::singleShot(0, widget, [widget] {
        if (canTakeKeys(widget))
            widget->setFocus(Qt::OtherFocusReason);
    });
}

class EscapeCloser : public QObject {
public:
    EscapeCloser(QWidget* page, std::function<void()> close)
        : QObject(page), m_page(page), m_close(std::move(close)) {
        if (page->focusPolicy() == Qt::NoFocus)
            page->setFocusPolicy(Qt::StrongFocus);
        page->installEventFilter(this);
        rememberKeys();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
                // Only when the page opens: shown again after a page pushed over it went, it leaves
                // the keys where the user has put them since.
                if (watched == m_page && !m_opened) {
                    m_opened = true;
                    takeKeys();
                }
                break;
            case QEvent::ShortcutOverride:
                if (watched == m_page && claimEscapeShortcut(event))
                    return true;
                break;
            case QEvent::KeyPress:
                if (watched == m_page && isPlainEscapeKey(event)) {
                    event->accept();
                    if (m_page && cancelSelectionOf(QApplication::focusWidget()))
                        return true;
                    closeAndGiveKeysBack();
                    return true;
                }
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Where the keys are while the page is not open yet.
    void rememberKeys() {
        QWidget* focused = QApplication::focusWidget();
        if (m_page && focused && !within(m_page, focused))
            m_keysBefore = focused;
    }

    void takeKeys() {
        if (!m_page)
            return;
        rememberKeys();
        if (within(m_page, QApplication::focusWidget()))
            return;
        // The child the page itself chose (a search field), else the page.
        QWidget* chosen = m_page->focusWidget();
        if (chosen && m_page->isAncestorOf(chosen) && chosen->isVisibleTo(m_page))
            chosen->setFocus(Qt::OtherFocusReason);
        else
            m_page->setFocus(Qt::OtherFocusReason);
    }

    void closeAndGiveKeysBack() {
        // Copies: closing may end the page and this filter with it.
        const QPointer<QWidget> keysBefore = m_keysBefore;
        const std::function<void()> close = m_close;
        if (close)
            close();
        giveKeysBack(keysBefore);
    }

    QPointer<QWidget> m_page;
    std::function<void()> m_close;
    QPointer<QWidget> m_keysBefore;
    bool m_opened = false;
};

}  // namespace

bool claimEscapeShortcut(QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride || !isPlainEscapeKey(event))
        return false;
    event->accept();
    return true;
}

void closeOnEscape(QWidget* page, std::function<void()> close) {
    if (page)
        new EscapeCloser(page, std::move(close));
}

}  // namespace zuvaro::app
