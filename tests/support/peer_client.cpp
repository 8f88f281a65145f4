/*
 * Runs a second client next to a conversation harness, with its own container and its own window
 * holding one chat page at a time. signIn() comes first, since it creates the container that the
 * message lists and the page are built on; then openEmbedded() puts a page up and waitOpened()
 * waits for it to be ready. Teardown runs the other way round and ends by making the harness's
 * endpoints current again.
 */
#include "tests/support/peer_client.h"

#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "framework/state/provider_container.h"
#include "tests/support/signed_in_client.h"

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;
using namespace zuvaro;

PeerClient::PeerClient(ConversationHarness& harness, qint64 userId) : m_harness(harness), m_userId(userId) {}

// The page was built on the container, so page and window go first. Deleting through the QPointer
// does nothing when the page is already gone.
PeerClient::~PeerClient() {
    delete m_page.data();
    m_window.reset();
    // Works off events left by the closed widgets while the container still exists. Handling one
    // event may post another, hence several passes, with a fixed bound.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    // exists() keeps the teardown from creating a manager just to wait for it. If the bootstrap is
    // not done in 5 seconds, a warning is logged and the teardown goes on.
    if (m_container && m_container->exists(app::endpointManagerProvider)) {
        api::EndpointManager& endpoints = m_container->read(app::endpointManagerProvider);
        if (!QTest::qWaitFor([&endpoints] { return endpoints.isInitialized(); }, 5000)) {
            qWarning("peer: the endpoint bootstrap was still running at teardown");
        }
    }
    m_container.reset();
    // This installation's manager published last and took its endpoints back: the harness's
    // are the current ones again.
    ProviderContainer& first = m_harness.container();
    if (first.exists(app::endpointManagerProvider))
        first.read(app::endpointManagerProvider).publish();
}

bool PeerClient::signIn() {
    const QString file = m_harness.env.dir.filePath(u"peer_%1.ini"_s.arg(m_userId));
    m_container = testing::clientContainer(m_harness.service(), file);
    // Any id other than Alice's or Bob's signs in as carol, so the peer must be one of these three
    // users.
    const QString username = m_userId == ConversationHarness::kAlice ? u"alice"_s
                             : m_userId == ConversationHarness::kBob ? u"bob"_s
                                                                     : u"carol"_s;
    ProviderContainer& container = *m_container;
    // The settings are read once signed in, as the app's start does.
    if (!testing::signInClient(m_harness.env, container, m_userId, username,
                               [&container] { container.read(app::systemSettingsProvider); })) {
        return false;
    }
    // Reading the provider creates the chat list now, before any page is opened.
    container.read(app::chatListProvider);
    return m_harness.settle(
        [&container] { return !container.read(app::systemSettingsProvider).state().isLoading(); });
}

// Valid only after signIn() has created the container.
app::MessageListNotifier& PeerClient::messageList(const QString& chatId) {
    return m_container->read(app::messageListProvider(chatId));
}

// The window is made at the first call and reused later. The returned page belongs to that window
// and lives until the next call here or the peer's destruction, so callers must not keep the
// pointer beyond that.
app::ChatDetailPage* PeerClient::openEmbedded(const QString& chatId, const QString& name,
                                              app::ChatType type) {
    if (!m_window) {
        m_window = std::make_unique<QWidget>();
        m_window->setObjectName(u"peer_client_window"_s);
        auto* layout = new QVBoxLayout(m_window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        m_window->resize(ConversationHarness::kWindowWidth, ConversationHarness::kWindowHeight);
        app::AppTheme::forBrightness(app::Brightness::light).applyTo(m_window.get());
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get())) {
            qWarning("peer: the window was not exposed");
        }
    }
    // The previous page is removed before the new one is built, leaving a single page in the
    // layout.
    delete m_page.data();
    const QString key = u"chat_"_s + chatId + u"_"_s + uuid();
    auto* page = new app::ChatDetailPage(*m_container, chatId, name, std::nullopt, type, std::nullopt, true,
                                         std::nullopt, key, m_window.get());
    m_window->layout()->addWidget(page);
    page->show();
    m_page = page;
    m_harness.processEvents();
    return page;
}

bool PeerClient::waitOpened(int timeoutMs) {
    if (!m_page) {
        return false;
    }
    // The event loop may delete the page during the wait. The guard then turns null and the
    // condition stays false until the timeout, and the chat id was copied so that it does not
    // depend on the page.
    QPointer<app::ChatDetailPage> guard = m_page;
    const QString chatId = m_page->chatId();
    return m_harness.settle(
        [&] { return guard && guard->state().firstFrameDone() && messageList(chatId).initialLoadDone(); },
        timeoutMs);
}
