#include "app/shared/widgets/escape_closes.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace zuvaro::app {

namespace {

bool isPlainEscapeKey(QEvent* event) {
    auto* key = static_cast<QKeyEvent*>(event);
    return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
}

class EscapeCloser : public QObject {
public:
    EscapeCloser(QWidget* page, std::function<void()> close)
        : QObject(page), m_page(page), m_close(std::move(close)) {
        if (page->focusPolicy() == Qt::NoFocus)
            page->setFocusPolicy(Qt::StrongFocus);
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
                if (watched == m_page)
                    takeKeys();
                break;
            case QEvent::ShortcutOverride:
                if (watched == m_page && claimEscapeShortcut(event))
                    return true;
                break;
            case QEvent::KeyPress:
                if (watched == m_page && isPlainEscapeKey(event)) {
                    event->accept();
                    if (m_close) {
                        // A copy: closing may end the page and this filter with it.
                        const std::function<void()> close = m_close;
                        close();
                    }
                    return true;
                }
                break;
            default:
                break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void takeKeys() {
        if (!m_page)
            return;
        QWidget* focused = QApplication::focusWidget();
        if (focused == m_page || m_page->isAncestorOf(focused))
            return;
        // The child the page itself chose (a search field), else the page.
        QWidget* chosen = m_page->focusWidget();
        if (chosen && m_page->isAncestorOf(chosen) && chosen->isVisibleTo(m_page))
            chosen->setFocus(Qt::OtherFocusReason);
        else
            m_page->setFocus(Qt::OtherFocusReason);
    }

    QPointer<QWidget> m_page;
    std::function<void()> m_close;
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
