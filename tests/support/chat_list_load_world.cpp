/*
 * Drives the chat list notifier of a signed-in session through loads, restarts and realtime
 * subscriptions. Chats and texts are put straight into the service double, a load then fetches
 * them through the notifier, and the double's recorded requests and frames show what was asked
 * for. Time moves only on the environment's virtual clock, so a load has to be preceded by a step
 * past the throttle.
 */
#include "tests/support/chat_list_load_world.h"

#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/core/services/storage/models/chat_model.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "tests/support/fake_message_history.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

void LoadProbe::loseChatService() {
    // Only the pointer is cleared; the service itself is untouched and stays usable through the
    // container.
    _chatService = nullptr;
}

bool LoadWorld::start(bool database) {
    return startSession(database, {u"ann"_s, u"bob"_s});
}

bool LoadWorld::restart() {
    // The override was installed on the old container. Without forgetting it, `probeNotifier`
    // would skip installing it on the new one and cast an ordinary notifier to the probe type.
    forgetProbe();
    auth.restart();
    if (!auth.waitRestored()) {
        return false;
    }
    passThrottle();
    return auth.auth().state().status == app::AuthStatus::authenticated;
}

qint64 LoadWorld::addChat(int type, const QJsonObject& extra) {
    // Ann gets role 3 and bob role 1, so both users must exist already, which `start` sees to.
    return addChatWith(type, {{userId(u"ann"_s), 3}, {userId(u"bob"_s), 1}}, extra,
                       u"2023-12-01T00:00:00Z"_s);
}

void LoadWorld::addText(qint64 chatId, const QString& sender, int minute, const QString& text) {
    const QDateTime at = QDateTime(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC).addSecs(qint64(minute) * 60);
    // The number comes from the chat's stored messages, so the third text in chat 7 gets the id
    // "msg-7-3". Minute 90 gives 09:30.
    const qsizetype seq = service().store().messages(chatId).size() + 1;
    service().addMessage(
        chatId, testing::textMessage(u"msg-"_s + QString::number(chatId) + u"-"_s + QString::number(seq),
                                     userId(sender), text, at));
}

QList<qint64> LoadWorld::addChats(int count) {
    QList<qint64> ids;
    for (int i = 0; i < count; ++i) {
        const qint64 id = addChat(2);
        // Minutes count from 1: with three chats the texts are at 08:01, 08:02 and 08:03, and the
        // last id returned has the newest text.
        addText(id, u"ann"_s, i + 1);
        ids.append(id);
    }
    return ids;
}

void LoadWorld::run(QCoro::Task<void> task) {
    auth.await(std::move(task));
}

void LoadWorld::advance(std::chrono::milliseconds step) {
    auth.env.clock.advance(step);
}

// Writes a row directly to the database, bypassing the notifier, and does nothing when no database
// is open. The fixed time is 2023-12-31 05:20 UTC, earlier than the texts of `addChats`.
void LoadWorld::storeChat(const QString& accountId, const QString& chatId, const QString& name) {
    storage::IsarDatabase* database = container().read(app::isarServiceProvider).isarOrNull();
    if (!database) {
        return;
    }
    storage::ChatModel row;
    row.accountId = accountId;
    row.id = chatId;
    row.name = name;
    row.lastMessage = u"stored"_s;
    row.lastMessageTime = Timestamp::fromMillisecondsSinceEpoch(1'704'000'000'000);
    (void)database->chatModels().put(row);
}

QStringList LoadWorld::subscribedIds() const {
    QStringList ids;
    for (const auto& frame : auth.env.service.realtime().receivedFrames(u"subscribe"_s)) {
        // Ids are flattened across frames and repeats are kept, so a chat subscribed twice shows
        // up twice.
        for (const QJsonValue& id : frame.frame.value(u"data").toObject().value(u"chat_ids").toArray()) {
            ids.append(id.toString());
        }
    }
    return ids;
}

int LoadWorld::subscribeFrames() const {
    return int(auth.env.service.realtime().receivedFrames(u"subscribe"_s).size());
}

// `from` is an index into the full request log: pass an earlier `requestMark()` to see only what
// came after it. This overload hides the counting one of the base class.
QList<testing::RecordedRequest> LoadWorld::requestsTo(const QString& path, qsizetype from) const {
    QList<testing::RecordedRequest> found;
    const QList<testing::RecordedRequest> all = auth.env.service.requests();
    for (qsizetype i = from; i < all.size(); ++i) {
        if (all[i].path == path) {
            found.append(all[i]);
        }
    }
    return found;
}

QString chatKey(qint64 chatId) {
    return QString::number(chatId);
}

void load(LoadWorld& world) {
    world.passThrottle();
    world.run(world.notifier().loadFromServer());
    // The load leaves work on the event queue; running it here lets a test look at the stored rows
    // directly afterwards.
    world.runQueued();
}
