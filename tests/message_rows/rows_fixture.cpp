/*
 * Sets up the surroundings that chat rows and message bubbles need in a test, and the plain data
 * they show. A RowsWorld starts empty; start() brings up the service double, the media cache and
 * the provider container in that order, and the destructor takes the container down before the
 * cache. The cache is handed out through a static manager, so two worlds alive at once would share
 * the one installed last. The free functions fill messages, chats and options with fixed values,
 * so a test changes only the fields it is about.
 */
#include "tests/message_rows/rows_fixture.h"

#include "app/core/router/app_router.h"
#include "app/core/services/media_cache/chat_media_cache.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/core/utils/preferences_provider.h"
#include "app/shared/views/media_source_policy.h"
#include "framework/preferences.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmapCache>
#include <QStandardPaths>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

struct RowsWorld::Private {
    std::unique_ptr<ChatMediaCache> cache;
};

RowsWorld::RowsWorld() : d(std::make_unique<Private>()) {}

RowsWorld::~RowsWorld() {
    // Widgets waiting on deleteLater() go first, while the container and cache they may still use
    // exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_container.reset();
    // The manager holds a bare pointer, so it is emptied before the cache behind it is destroyed.
    ChatMediaCacheManager::install(nullptr);
    d->cache.reset();
    // The pixmap cache belongs to the whole application; clearing it keeps one test's pictures out
    // of the next.
    QPixmapCache::clear();
}

bool RowsWorld::start() {
    QStandardPaths::setTestModeEnabled(true);
    // After a false return there is no container, so container() and router() must not be called.
    if (!env.start())
        return false;
    env.client();  // the bootstrap gives the media host
    MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR));
    d->cache = std::make_unique<ChatMediaCache>(env.dir.filePath(u"cache/chatMediaCache"_s));
    ChatMediaCacheManager::install(d->cache.get());
    m_container = std::make_unique<ProviderContainer>();
    const QString preferencesFile = env.dir.filePath(u"rows-preferences.ini"_s);
    // The path is captured by value because the factory is kept by the container and can run after
    // start() has returned.
    m_container->overrideProvider(preferencesProvider, [preferencesFile](ProviderContainer&) {
        return std::make_unique<Preferences>(preferencesFile);
    });
    m_container->read(preferencesProvider);
    m_container->overrideProvider(appRouterProvider, [](ProviderContainer&) {
        const auto page = [](const QString& text) -> router::PageBuilder {
            return [text](const router::RouterState&) {
                router::Page built;
                built.kind = router::PageKind::noTransition;
                built.view = [text](const router::RouterState&) -> QWidget* { return new QLabel(text); };
                return built;
            };
        };
        router::RouterConfig config;
        config.initialLocation = u"/home"_s;
        config.routes = {
            router::Route{u"/home"_s, u"home"_s, page(u"home"_s), {}},
            router::Route{u"/search-users"_s, u"searchUsers"_s, page(u"search users"_s), {}},
        };
        return std::make_unique<router::Router>(config);
    });
    return true;
}

QString RowsWorld::preferencesFile() const {
    // Must name the same file as start() does.
    return env.dir.filePath(u"rows-preferences.ini"_s);
}

router::Router& RowsWorld::router() {
    return m_container->read(appRouterProvider);
}

MessageItem messageFixture(const QString& content, bool outgoing, MessageItemType type) {
    MessageItem item;
    // Equal content gives an equal id; a test that needs two messages with the same text apart
    // must set the ids itself.
    item.id = u"m-"_s + QString::number(qHash(content));
    item.chatId = u"chat-1"_s;
    item.senderId = outgoing ? u"me"_s : u"u-bob"_s;
    item.senderName = outgoing ? u"Me"_s : u"Bob"_s;
    item.type = type;
    item.content = content;
    item.isOutgoing = outgoing;
    item.status = MessageStatus::sent;
    item.createdAt = Timestamp::fromMillisecondsSinceEpoch(1'704'102'060'000);  // 09:41 UTC
    item.seq = 10;
    return item;
}

MessageBubble::Options bubbleOptions(const MessageItem& item) {
    MessageBubble::Options options;
    options.message = item;
    options.outgoingColor = QColor(0xDC, 0xF8, 0xC6);
    options.incomingColor = QColor(Qt::white);
    return options;
}

MessageBubble* makeBubble(ProviderContainer& container, MessageBubble::Options options, QWidget* parent) {
    // Without a parent the caller owns the bubble until a layout or window takes it.
    return new MessageBubble(container, std::move(options), parent);
}

ChatItem chatFixture(const QString& id, const QString& name, ChatItemType type) {
    ChatItem chat;
    chat.id = id;
    chat.name = name;
    chat.type = type;
    chat.lastMessage = u"See you at nine"_s;
    chat.lastMessageType = MessageContentType::text;
    chat.lastMessageTime = Timestamp::fromMillisecondsSinceEpoch(1'704'099'600'000);
    // 99,600 seconds before the last message, so the chat is older than what it shows.
    chat.createdAt = Timestamp::fromMillisecondsSinceEpoch(1'704'000'000'000);
    return chat;
}
