// A realtime text frame as the open connection receives it: handed to the container's real
// WebSocketService (handleIncomingText, the path of every frame the socket delivers), which
// decodes it and dispatches it to the handlers registered then: the chat list's and those of
// one open chat's message list. The account is signed in from an in-memory secure store, the
// chat list holds two chats from its JSON cache, the local database is a temporary SQLite
// file, the endpoints are a closed loopback port (no request leaves the machine) and the clock
// is virtual, so no timer fires between inputs.
#include "app/core/services/api/endpoint_config.h"
#include "app/core/services/api/endpoint_manager.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/background_keep_alive_policy_store_provider.h"
#include "app/core/services/keep_alive_mode_store_adapter.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/realtime/ws_message.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_rest.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/chat/providers/chat_list_json_cache.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"
#include "fuzz/fuzz_support.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

namespace {

const QString kAccountId = u"1001"_s;
const QString kOpenChatId = u"c1"_s;

// The chat list's JSON cache: a group with the signed-in user and a private chat.
const QString kCachedChats =
    uR"([{"id": "c1", "name": "Team", "last_message": "hello",
 "last_message_time": "2024-01-02T03:04:05.000", "unread_count": 2, "is_pinned": true,
 "type": "group", "member_ids": ["1001", "1002"], "last_message_seq": 12},
 {"id": "c2", "name": "Bob", "type": "private", "last_message_time": null,
 "target_user_id": "1002", "target_user_uuid": "1002"}])"_s;

quint16 closedLoopbackPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// Runs what the handlers posted (queued calls, failed requests to the closed port); bounded.
void settle() {
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

struct Client {
    QTemporaryDir dir;
    VirtualClock clock;
    ScopedClock scopedClock{clock};
    QHash<QString, QString> secure{{u"auth_token"_s, u"fuzz-token"_s}, {u"user_id"_s, kAccountId}};
    std::unique_ptr<ProviderContainer> container;
    Subscription<ChatListNotifier> chatList;
    Subscription<MessageListNotifier> messageList;
    WebSocketService* service = nullptr;

    Client() {
        engine::MethodChannel(u"secure_storage"_s)
            .setMethodCallHandler([this](engine::MethodCall call) -> QCoro::Task<engine::MethodResult> {
                const QString key = call.arguments[u"key"_s].toString();
                if (call.method == u"read") {
                    co_return secure.contains(key) ? engine::MethodResult::success(secure.value(key))
                                                   : engine::MethodResult::success(QCborValue(nullptr));
                }
                if (call.method == u"write") {
                    secure.insert(key, call.arguments[u"value"_s].toString());
                    co_return engine::MethodResult::success();
                }
                if (call.method == u"delete") {
                    secure.remove(key);
                    co_return engine::MethodResult::success();
                }
                co_return engine::MethodResult::notImplemented();
            });
        const QString preferencesFile = dir.filePath(u"preferences.ini"_s);
        Preferences(preferencesFile).setString(chatListWebCacheKey(kAccountId), kCachedChats);

        container = std::make_unique<ProviderContainer>();
        container->overrideProvider(preferencesProvider, [preferencesFile](ProviderContainer&) {
            return std::make_unique<Preferences>(preferencesFile);
        });
        const quint16 port = closedLoopbackPort();
        const api::EndpointSettings settings = api::EndpointSettings::forDefaults(
            u"http://127.0.0.1:%1"_s.arg(port), u"ws://127.0.0.1:%1"_s.arg(port));
        container->overrideProvider(endpointManagerProvider, [settings](ProviderContainer& c) {
            auto manager = std::make_unique<api::EndpointManager>(settings, c.read(preferencesProvider));
            manager->publish();
            return manager;
        });

        // As start-up installs them.
        container->overrideProvider(keepAliveModeStoreProvider, [](ProviderContainer& c) {
            return std::make_unique<KeepAliveModeStoreAdapter>(
                c.read(backgroundKeepAlivePolicyStoreProvider));
        });
        container->overrideProvider(systemSettingsApiProvider, [](ProviderContainer& c) {
            return std::make_unique<ApiClientSettingsApi>(c.read(apiClientProvider));
        });

        AuthService& auth = container->read(authServiceProvider);
        for (int round = 0; round < 200 && auth.state().status == AuthStatus::initial; ++round) {
            settle();
        }
        if (auth.state().status != AuthStatus::authenticated || auth.state().accountId() != kAccountId) {
            std::abort();  // the handlers would serve nobody
        }
        service = &container->read(webSocketServiceProvider);
        chatList = container->watch(chatListProvider);
        fireAndForget(chatList->loadFromServer());
        settle();
        // The local database in a temporary file, handed over once the chat list shows its
        // cached rows (with a database the list reads its rows from there, and this one is
        // empty): what the handlers store goes to a real SQLite file.
        auto opened = storage::IsarDatabase::open(dir.filePath(u"default.isar"_s));
        if (!opened || !container->read(isarServiceProvider).setIsar(std::move(opened).value())) {
            std::abort();
        }
        // The message list's store opens the database named then.
        messageList = container->watch(messageListProvider(kOpenChatId));
        settle();
        if (chatList->state().allChats().size() != 2 || service->handlerCount(u"new_message"_s) < 2) {
            std::abort();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zuvaro::fuzz::startQtApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Client* const client = new Client;  // lives until the process ends
    const QString text = QString::fromUtf8(zuvaro::fuzz::inputBytes(data, size));
    QString error;
    if (!decodeServerFrame(text, &error) && error.isEmpty()) {
        __builtin_trap();  // a dropped frame has its reason
    }
    client->service->handleIncomingText(text);
    settle();
    return 0;
}
