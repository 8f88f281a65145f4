/*
 * Hosts one chat list page at a time in a real top-level window, on top of a signed-in session.
 * The window is built with the world, the session comes up in `start`, and `makePage` then needs
 * the running container. Tests move time with `advance`, which alternates event handling, loopback
 * I/O and steps of the virtual clock, and read the outcome from the request log or the snack bar.
 */
#include "tests/support/chat_page_world.h"

#include "app/core/i18n/language_notifier.h"
#include "app/features/chat_list/pages/chat_page.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "app/shared/widgets/snack_bar_view.h"
#include "tests/support/fake_service.h"

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

ChatPageWorld::ChatPageWorld() : m_window(std::make_unique<QWidget>()) {
    m_window->resize(420, 760);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    SnackBarHost::install(m_window.get());
    m_window->show();
    m_window->activateWindow();
    // A window that stays inactive only produces a warning, so the test still runs.
    if (!QTest::qWaitForWindowActive(m_window.get()))
        qWarning("ChatPageWorld: the test window did not become active");
}

bool ChatPageWorld::start() {
    if (!ChatStateWorld::start())
        return false;
    // The container exists only once the base class has booted the session, so the language is set
    // afterwards.
    container().read(languageProvider).setLanguage(AppLanguage::en);
    return true;
}

ChatPageWorld::~ChatPageWorld() {
    // The page is a child of the window, so it is deleted first; otherwise `m_page` would dangle.
    // Both go before the base destructor shuts the session down, and the deferred deletions are
    // flushed while the container is still there.
    leavePage();
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

ChatPage* ChatPageWorld::makePage(bool isDesktop) {
    // A previous page is removed first, so the layout never holds two.
    leavePage();
    m_page = new ChatPage(container(), isDesktop, m_window.get());
    m_window->layout()->addWidget(m_page);
    m_window->show();
    m_page->show();
    // The first frame's step is queued behind the show.
    QCoreApplication::processEvents();
    // A second pass runs what the first one queued.
    QCoreApplication::processEvents();
    return m_page;
}

void ChatPageWorld::leavePage() {
    delete m_page;
    m_page = nullptr;
}

// The last step is cut to fit: 250 ms goes as 100, 100 and 50. After the loop, events and I/O are
// settled once more so that the effects of the final step are visible on return; a zero span does
// just this part.
void ChatPageWorld::advance(std::chrono::milliseconds span) {
    const std::chrono::milliseconds step = 100ms;
    for (std::chrono::milliseconds passed{0}; passed < span; passed += step) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        auth.env.settleIo();
        auth.env.clock.advance(std::min(step, span - passed));
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    auth.env.settleIo();
}

int ChatPageWorld::count(const QByteArray& method, const QString& path) const {
    return int(auth.env.service.requestsTo(path, method).size());
}

QString ChatPageWorld::snackText() const {
    SnackBarHost* host = SnackBarHost::of(m_window.get());
    // An empty string also comes back when the window has no host.
    return host && host->currentBar() ? host->currentBar()->message() : QString();
}

ChatItem chatRow(const QString& id, bool pinned, ChatItemType type) {
    ChatItem item;
    item.id = id;
    item.name = u"Chat "_s + id;
    item.type = type;
    item.isPinned = pinned;
    item.lastMessage = u"hello"_s;
    // Rows share one fixed time, so a test that depends on order by time must set its own.
    item.lastMessageTime = Timestamp::fromMillisecondsSinceEpoch(1'704'000'000'000);
    return item;
}
