#pragma once

#include "framework/router/router.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace zuvaro::router {

// Shows the router's stack: one widget per page, laid over each other, the top one visible
// (with the pages under it while it is not opaque). Covered pages keep their widgets (and their
// state) until they leave the stack. A page that
// comes on top plays its transition; structure changes at once, so nothing waits for it. A page
// that leaves while it holds the keyboard focus gives it back to where it was when it came.
class RouterView : public QWidget {
    Q_OBJECT

public:
    explicit RouterView(Router& router, QWidget* parent = nullptr);
    ~RouterView() override;

    Router& router() const { return m_router; }
    // The widgets of the stack, bottom first.
    QList<QWidget*> pages() const;
    QWidget* currentPage() const;

    void setAnimationsEnabled(bool enabled) { m_animationsEnabled = enabled; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Shown {
        QString key;
        QString viewKey;
        QString location;
        QPointer<QWidget> widget;
        QPointer<QWidget> focusBefore;
    };

    void sync();
    void animateIn(QWidget* widget, PageKind kind);

    Router& m_router;
    QList<Shown> m_shown;
    bool m_animationsEnabled = true;
};

}  // namespace zuvaro::router
