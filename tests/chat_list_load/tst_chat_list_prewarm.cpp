// The hot-chat prewarm over the service double, a real SQLite file and the virtual clock: its
// spacing, the candidates and their order, the skips, the sync or page it asks for, and what
// it writes to the store and the memory window.
#include "tests/chat_list_load/tst_chat_list_load.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/core/services/storage/models/message_model.h"
#include "app/features/chat/models/message_item.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/providers/message_local_stores.h"
#include "app/features/chat/providers/message_memory_window_cache.h"
#include "framework/clock.h"
#include "tests/support/chat_list_load_world.h"
#include "tests/support/message_store_flush.h"

#include <QJsonDocument>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

const QString kPagePath = u"/api/v1/message/list"_s;
const QString kSyncPath = u"/api/v1/message/sync"_s;

// Requests of the prewarm since `mark`: "list <chat> <limit>" or "sync <chat> <last seq>".
QStringList fetches(LoadWorld& world, qsizetype mark) {
    QStringList seen;
    const QList<testing::RecordedRequest> all = world.service().requests();
    for (qsizetype i = mark; i < all.size(); ++i) {
        const testing::RecordedRequest& request = all.at(i);
        if (request.path == kPagePath) {
            seen.append(u"list "_s + request.query.queryItemValue(u"chat_id"_s) + u" "_s +
                        request.query.queryItemValue(u"limit"_s));
        } else if (request.path == kSyncPath) {
            const QJsonObject body = request.jsonObject();
            seen.append(u"sync "_s + body.value(u"chat_id"_s).toVariant().toString() + u" "_s +
                        body.value(u"last_seq"_s).toVariant().toString());
        }
    }
    return seen;
}

// Lets the 900 ms start pass and the run end, its requests answered in between.
void letPrewarmRun(LoadWorld& world) {
    world.advance(901ms);
    world.runQueued();
    QVERIFY(world.auth.advanceUntil([&world] { return !world.notifier().prewarmRunning(); }, 10s, 20ms));
    world.runQueued();
}

MessageItem storedItem(const QString& chatId, qint64 seq) {
    MessageItem item;
    item.id = u"stored-"_s + chatId + u"-"_s + QString::number(seq);
    item.chatId = chatId;
    item.senderId = u"uuid-bob"_s;
    item.content = u"kept "_s + QString::number(seq);
    item.status = MessageStatus::sent;
    item.seq = seq;
    item.createdAt = Timestamp::fromMillisecondsSinceEpoch(1'704'000'000'000 + seq * 1000);
    return item;
}

// The ids stored for the account in the chat, once the store wrote what it holds.
QStringList storedMessageIds(LoadWorld& world, const QString& accountId, const QString& chatId) {
    QStringList ids;
    if (!testing::flushMessageStore(world.container())) {
        return ids;
    }
    storage::IsarDatabase* database = world.container().read(app::isarServiceProvider).isarOrNull();
    if (!database) {
        return ids;
    }
    auto rows =
        database->messageModels().filter().accountIdEqualTo(accountId).chatIdEqualTo(chatId).findAll();
    if (!rows) {
        return ids;
    }
    for (const storage::MessageModel& row : rows.value()) {
        ids.append(MessageItem::fromMessageModel(row).id);
    }
    ids.sort();
    return ids;
}

QStringList windowIds(const QString& accountId, const QString& chatId) {
    QStringList ids;
    for (const MessageItem& item : MessageMemoryWindowCache::read(accountId, chatId)) {
        ids.append(item.id);
    }
    ids.sort();
    return ids;
}

}  // namespace

// The avatar file cache lives in the test's own folders.
TstChatListPrewarm::TstChatListPrewarm() {
    QStandardPaths::setTestModeEnabled(true);
}
TstChatListPrewarm::~TstChatListPrewarm() = default;

void TstChatListPrewarm::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m = std::make_unique<LoadWorld>();
}

void TstChatListPrewarm::cleanup() {
    m.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

void TstChatListPrewarm::runsAtMostEveryThirtySeconds() {
    // Without a database every run fetches the chat again, so each run shows as one request.
    QVERIFY(m->start(false));
    const QList<qint64> ids = m->addChats(1);
    QVERIFY(m->signIn(u"ann"_s));
    const qsizetype mark = m->requestMark();
    const QString once = u"list "_s + chatKey(ids.first()) + u" 20"_s;

    load(*m);
    const Timestamp first = Clock::current().now();
    const auto moveTo = [&](std::chrono::milliseconds sinceFirst) {
        const auto passed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::current().now() - first);
        m->advance(sinceFirst - passed);
        m->runQueued();
    };
    moveTo(899ms);
    QCOMPARE(fetches(*m, mark), QStringList{});
    letPrewarmRun(*m);
    QCOMPARE(fetches(*m, mark), QStringList{once});

    moveTo(10s);
    m->run(m->notifier().loadFromServer());
    letPrewarmRun(*m);
    QCOMPARE(fetches(*m, mark), QStringList{once});

    moveTo(31s);
    m->run(m->notifier().loadFromServer());
    letPrewarmRun(*m);
    QCOMPARE(fetches(*m, mark), (QStringList{once, once}));
}

void TstChatListPrewarm::candidatesFollowListOrderWithoutActiveChat() {
    QVERIFY(m->start());
    // Chat i last spoke at minute i + 1; the eight oldest are unread, so the two newest,
    // listed first by the server, are not among the hot chats.
    QList<qint64> ids;
    for (int i = 0; i < 10; ++i) {
        ids.append(m->addChat(2));
        m->addText(ids.last(), i < 8 ? u"bob"_s : u"ann"_s, i + 1);
    }
    QVERIFY(m->signIn(u"ann"_s));
    m->notifier().setActiveChatId(chatKey(ids.at(6)));
    const qsizetype mark = m->requestMark();
    load(*m);
    letPrewarmRun(*m);
    QStringList expected;
    for (int i : {7, 5, 4, 3, 2}) {
        expected.append(u"list "_s + chatKey(ids.at(i)) + u" 20"_s);
    }
    QCOMPARE(fetches(*m, mark), expected);
    // Each fetched chat is warmed: stored and in the memory window.
    QCOMPARE(storedMessageIds(*m, m->uuidOf(u"ann"_s), chatKey(ids.at(7))).size(), 1);
    QCOMPARE(windowIds(m->uuidOf(u"ann"_s), chatKey(ids.at(7))).size(), 1);
    QCOMPARE(windowIds(m->uuidOf(u"ann"_s), chatKey(ids.at(6))).size(), 0);
}

void TstChatListPrewarm::skipsAndFetches_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<int>("storedMax");       // highest stored seq, 0: none
    QTest::addColumn<int>("serverMessages");  // the row's last seq
    QTest::addColumn<bool>("unread");         // the last message comes from bob
    QTest::addColumn<QString>("expected");    // "skip", "list 20" or "sync <seq>"
    QTest::newRow("quiet refresh, nothing stored, nothing unread: skipped")
        << u"silent"_s << 0 << 3 << false << u"skip"_s;
    QTest::newRow("quiet refresh, nothing stored, unread: newest 20")
        << u"silent"_s << 0 << 3 << true << u"list 20"_s;
    QTest::newRow("load, nothing stored, nothing unread: newest 20")
        << u"load"_s << 0 << 3 << false << u"list 20"_s;
    QTest::newRow("stored up to the last seq: current, skipped") << u"load"_s << 3 << 3 << true << u"skip"_s;
    QTest::newRow("stored beyond the last seq: current, skipped") << u"load"_s << 5 << 3 << true << u"skip"_s;
    QTest::newRow("stored below the last seq: sync from it") << u"load"_s << 2 << 5 << true << u"sync 2"_s;
    QTest::newRow("row without a seq, messages stored: sync")
        << u"silent"_s << 4 << 0 << false << u"sync 4"_s;
}

void TstChatListPrewarm::skipsAndFetches() {
    QFETCH(QString, reason);
    QFETCH(int, storedMax);
    QFETCH(int, serverMessages);
    QFETCH(bool, unread);
    QFETCH(QString, expected);
    QVERIFY(m->start());
    const qint64 chat = m->addChat(2);
    for (int i = 1; i <= serverMessages; ++i) {
        m->addText(chat, unread && i == serverMessages ? u"bob"_s : u"ann"_s, i,
                   u"text "_s + QString::number(i));
    }
    QVERIFY(m->signIn(u"ann"_s));
    const QString account = m->uuidOf(u"ann"_s);
    QList<MessageItem> stored;
    for (int seq = 1; seq <= storedMax; ++seq) {
        stored.append(storedItem(chatKey(chat), seq));
    }
    MessageListNotifier::persistMessageItemsToIsarCache(m->container().read(messageStoreProvider), stored,
                                                        account);
    QVERIFY(testing::flushMessageStore(m->container()));

    const qsizetype mark = m->requestMark();
    if (reason == u"load"_s) {
        load(*m);
    } else {
        m->notifier().fill({}, {});  // shown already: the refresh stays quiet
        m->passThrottle();
        m->run(m->notifier().silentRefresh(true));
    }
    letPrewarmRun(*m);
    const QStringList made = fetches(*m, mark);
    if (expected == u"skip"_s) {
        QCOMPARE(made, QStringList{});
        QCOMPARE(windowIds(account, chatKey(chat)), QStringList{});
        return;
    }
    QCOMPARE(made.size(), 1);
    const QStringList parts = made.constFirst().split(u' ');
    QCOMPARE(parts.at(1), chatKey(chat));
    QCOMPARE(parts.at(0) + u" "_s + parts.at(2), expected);
    // What came back is stored beside what was, and remembered in the memory window.
    const int fetched =
        expected.startsWith(u"sync"_s) ? std::max(0, serverMessages - storedMax) : serverMessages;
    QCOMPARE(windowIds(account, chatKey(chat)).size(), fetched);
    QCOMPARE(storedMessageIds(*m, account, chatKey(chat)).size(), storedMax + fetched);
}

void TstChatListPrewarm::deletedMessagesStayGone() {
    QVERIFY(m->start());
    const qint64 chat = m->addChat(2);
    for (int i = 1; i <= 3; ++i) {
        m->addText(chat, u"bob"_s, i, u"text "_s + QString::number(i));
    }
    QVERIFY(m->signIn(u"ann"_s));
    const QString account = m->uuidOf(u"ann"_s);
    const QString removed = u"msg-"_s + chatKey(chat) + u"-2"_s;
    DeletedMessageIdStore(&m->preferences(), account, chatKey(chat)).add(removed);

    const qsizetype mark = m->requestMark();
    load(*m);
    letPrewarmRun(*m);
    QCOMPARE(fetches(*m, mark).size(), 1);
    const QStringList kept = {u"msg-"_s + chatKey(chat) + u"-1"_s, u"msg-"_s + chatKey(chat) + u"-3"_s};
    QCOMPARE(storedMessageIds(*m, account, chatKey(chat)), kept);
    QCOMPARE(windowIds(account, chatKey(chat)), kept);
}

ZUVARO_TEST_MAIN(TstChatListPrewarm)
