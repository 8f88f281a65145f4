// Fifty texts while the double cuts the sender's connections ten times, some after it stored
// the message: every text ends up stored once and shown as sent. Bounded: loopback only, the
// virtual clock for every back-off, and a limit on each wait.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/offline_queue/offline_message_queue.h"
#include "tests/support/fake_routes.h"
#include "tests/support/message_live_world.h"
#include "tests/support/test_class_runner.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using app::MessageStatus;

class TstMessageLiveSoak : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en); }
    void fiftyTextsThroughTenDrops();
};

void TstMessageLiveSoak::fiftyTextsThroughTenDrops() {
    QElapsedTimer elapsed;
    elapsed.start();
    LiveWorld world;
    QVERIFY(world.start());
    LiveClient& alice = world.alice();
    testing::FakeService& service = world.service();
    const QString path = u"/api/v1/message/send"_s;
    const qint64 chat = world.chatId().toLongLong();

    QSet<int> drops;
    for (int i = 2; i < 50; i += 5)
        drops.insert(i);
    QCOMPARE(drops.size(), 10);
    int stored = 0;
    for (int i = 0; i < 50; ++i) {
        const QString text = u"text %1"_s.arg(i);
        if (!drops.contains(i)) {
            QCOMPARE(world.await(alice.notifier().sendTextMessage(text, false, false)), std::nullopt);
            ++stored;
            continue;
        }
        // Even drops come after the double stored the message, odd ones before.
        const bool afterStoring = (i / 5) % 2 == 0;
        const int script = afterStoring ? service.scriptHoldAnswer(path) : service.scriptDelay(path, 60000);
        auto pending = startTask(alice.notifier().sendTextMessage(text, false, false));
        // The request needs real I/O to reach the double: the clock stands meanwhile.
        QVERIFY(world.settle([&] { return service.pendingRequestCount() == 1; }));
        QCOMPARE(service.store().messages(chat).size(), afterStoring ? stored + 1 : stored);
        QVERIFY(service.dropClient(alice.userId) >= 1);
        service.removeScript(script);
        QVERIFY(world.advanceUntil([&] { return pending->done(); }, 2min, 100ms));
        ++stored;
    }

    // Whatever was queued goes out; every row ends up sent.
    QVERIFY(world.advanceUntil(
        [&] {
            if (!world.queue().messages().isEmpty() || alice.rows().size() != 50)
                return false;
            return std::all_of(alice.rows().cbegin(), alice.rows().cend(),
                               [](const app::MessageItem& row) { return row.status == MessageStatus::sent; });
        },
        5min, 200ms));
    const QList<QJsonObject> messages = service.store().messages(chat);
    QCOMPARE(messages.size(), 50);
    QSet<QString> serverIds;
    QSet<QString> texts;
    for (const QJsonObject& message : messages) {
        serverIds.insert(message.value(u"msg_id").toString());
        texts.insert(message.value(u"content").toObject().value(u"text").toString());
    }
    QCOMPARE(texts.size(), 50);
    QSet<QString> rowIds;
    for (const app::MessageItem& row : alice.rows())
        rowIds.insert(row.id);
    QCOMPARE(rowIds, serverIds);
    QVERIFY2(elapsed.elapsed() < 60000, qPrintable(u"took %1 ms"_s.arg(elapsed.elapsed())));
}

ZUVARO_TEST_MAIN(TstMessageLiveSoak)
#include "tst_message_live_soak.moc"
