/*
 * Wraps widget builders as standard router pages and pushes them, optionally waiting for a result.
 * For a waiting push, the closer stores the value and tries to pop the page, while router signals
 * complete the push once the page's key has left the stack. The coroutine then resumes and returns
 * the stored value. The pushing coroutine owns the shared state; the view and the connections hold
 * it weakly.
 */
#include "app/core/router/page_route.h"

#include "framework/completion.h"

#include <QPointer>

#include <memory>

namespace zuvaro::app {

router::Page createPageRoute(std::function<QWidget*()> builder) {
    router::Page page;
    page.kind = router::PageKind::standard;
    page.view = [builder = std::move(builder)](const router::RouterState&) { return builder(); };
    return page;
}

void pushPageRoute(router::Router& router, const QString& name, std::function<QWidget*()> builder) {
    router.pushPage(name, createPageRoute(std::move(builder)));
}

namespace {

// One page pushed for a result, shared by its view's closer and the waiting push.
struct PendingPageResult {
    Completion done;
    std::optional<QVariant> value;
    QString key;
    QObject watcher;  // the context of the router connections; goes with the push
};

// Looks at the whole stack, since a page covered by others is still open.
bool stackHolds(const router::Router& router, const QString& key) {
    for (const router::Router::Entry& entry : router.stack()) {
        if (entry.key == key)
            return true;
    }
    return false;
}

}  // namespace

QCoro::Task<std::optional<QVariant>> pushPageForResult(router::Router& router, QString name,
                                                       std::function<QWidget*(PageCloser close)> builder) {
    auto pending = std::make_shared<PendingPageResult>();
    // A weak reference lets the closer outlive the push: called after the result is delivered, it
    // finds no state and does nothing.
    const std::weak_ptr<PendingPageResult> weak = pending;
    const QPointer<router::Router> guard(&router);
    router::Page page;
    page.kind = router::PageKind::standard;
    page.view = [builder = std::move(builder), weak, guard](const router::RouterState&) -> QWidget* {
        PageCloser close = [weak, guard](std::optional<QVariant> result) {
            const std::shared_ptr<PendingPageResult> state = weak.lock();
            if (!state || state->done.isDone() || state->value)
                return;
            state->value = std::move(result);
            // An engaged value doubles as the "already closed" mark, so closing with nothing
            // stores an invalid QVariant, which is turned back into nothing before returning.
            if (!state->value)
                state->value = QVariant();  // closed: later calls do nothing
            // The value is stored before popping because the pop can complete the push through the
            // connection below. The key test stops popWhile at any other page.
            if (guard && stackHolds(*guard, state->key)) {
                const QString key = state->key;
                guard->popWhile([key](const router::Router::Entry& entry) { return entry.key == key; });
            }
            if (const std::shared_ptr<PendingPageResult> still = weak.lock();
                still && guard && stackHolds(*guard, still->key)) {
                // Another page lies above it: it stays, and the push answers now.
                still->done.complete();
            }
        };
        return builder(std::move(close));
    };
    router.pushPage(name, std::move(page));
    // The key is read right after the push, while the new page is expected on top; an empty stack
    // gives an empty key.
    pending->key = router.stack().isEmpty() ? QString() : router.stack().constLast().key;
    QObject::connect(&router, &router::Router::changed, &pending->watcher, [weak, guard] {
        const std::shared_ptr<PendingPageResult> state = weak.lock();
        if (state && guard && !stackHolds(*guard, state->key))
            state->done.complete();
    });
    // With the router gone there is no stack to check, so the push completes with whatever value
    // was stored.
    QObject::connect(&router, &QObject::destroyed, &pending->watcher, [weak] {
        if (const std::shared_ptr<PendingPageResult> state = weak.lock())
            state->done.complete();
    });
    // Covers a page that left before the connections were made, whose change went unheard; without
    // this check the wait might never end.
    if (!stackHolds(router, pending->key))
        pending->done.complete();
    Completion::Awaiter waiter = pending->done.wait();
    co_await waiter;
    std::optional<QVariant> value = pending->value;
    // A page closed without a value gives nothing.
    if (value && !value->isValid())
        value.reset();
    co_return value;
}

}  // namespace zuvaro::app
