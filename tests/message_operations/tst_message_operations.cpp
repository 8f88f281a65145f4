// Operations on messages already in a chat, each test in a world of its own: a failed row is
// resent by its kind (and anonymously when it went out so), edits, recalls and reactions are
// stored, forwarding and reveals follow their rules.
#include "tests/support/message_list_world.h"

#include "app/core/models/message.h"
#include "app/core/models/message_content.h"
#include "app/features/chat/providers/message_anonymous_sends.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/providers/message_local_stores.h"
#include "app/features/chat/providers/message_media_sender.h"
#include "app/features/chat/providers/message_operations.h"
#include "framework/clock.h"
#include "tests/support/fake_realtime.h"
#include "tests/support/fake_service.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::HistorySeed;

namespace {

// Scripted refusals, held answers and request counts are all keyed by this path, so one constant
// keeps a script and the check on it from drifting apart.
const QString kSendPath = u"/api/v1/message/send"_s;

// Hands back a copy, so the result is a snapshot of the row: look it up again after each step to
// see what changed. An unknown id gives nullopt, which the tests also use to show that a row has
// gone.
std::optional<MessageItem> rowOf(const MessageListNotifier& list, const QString& id) {
    for (const MessageItem& row : list.messages()) {
        if (row.id == id)
            return row;
    }
    return std::nullopt;
}

// The same lookup in what the world has stored. The store follows the list with a delay, so
// callers poll this through advanceUntil instead of comparing once.
std::optional<MessageItem> storedRow(MessageListWorld& world, const QString& id) {
    for (const MessageItem& row : world.storedRows()) {
        if (row.id == id)
            return row;
    }
    return std::nullopt;
}

}  // namespace

// One object serves all the tests: init and cleanup replace the world around each test and each
// data row, while m_files lives on until the end. The usual path is to seed or store rows, call
// openAndLoad, act on the list, then check the shown row, the recorded requests and the stored
// row.
class TstMessageOperations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void resendLeavesRowsThatAreNotFailed_data();
    void resendLeavesRowsThatAreNotFailed();
    void resendTextKeepsItsIdUntilTheServerAnswers();
    void resendWithoutRuleFailsAtOnce_data();
    void resendWithoutRuleFailsAtOnce();
    void resendDataImageGivesANewRowAndNoGhost();
    void resendLocalImageGivesANewRowAndNoGhost();
    void resendRemoteImageAnnouncesItsType();
    void resendLocalMediaUploadsAgain_data();
    void resendLocalMediaUploadsAgain();
    void resendOfAMissingLocalFileFailsWithoutRequest();
    void anonymousTextIsResentAnonymously();
    void anonymousImageIsResentAnonymously();
    void anonymousRecordLeavesWithItsRow_data();
    void anonymousRecordLeavesWithItsRow();
    void resendLocation_data();
    void resendLocation();
    void refusedLocationLeavesNoRow();

    void forwardRules();
    void textEditIsStored();
    void imageEditFromPathUploadsAndKeepsAlbum();
    void revokeIsStoredAndSurvivesARebuild();
    void reactionAddedTwiceLeavesOneStored();
    void revealBurnMessage_data();
    void revealBurnMessage();

private:
    MessageListNotifier& openAndLoad();
    MessageItem failedRow(const QString& id, MessageItemType type);
    QString writeImage(const QString& name);

    // Declared before m_list so that it is destroyed after it: members go in reverse order, and
    // the subscription comes from this world.
    std::unique_ptr<MessageListWorld> m_world;
    Subscription<MessageListNotifier> m_list;
    QTemporaryDir m_files;
};

void TstMessageOperations::init() {
    m_world = std::make_unique<MessageListWorld>();
    QVERIFY(m_world->start());
}

void TstMessageOperations::cleanup() {
    // The subscription goes first, while the world that handed it out still exists.
    m_list = {};
    m_world.reset();
}

// Whatever the list should find on loading has to be seeded or stored before this call. The
// reference is good while m_list holds the subscription; a second call replaces that subscription.
MessageListNotifier& TstMessageOperations::openAndLoad() {
    m_list = m_world->watch();
    m_world->await(m_list->initialize());
    return *m_list;
}

// An outgoing row of the own user, dated five minutes back. It is only a value: the caller adds
// what its kind needs and passes it to storeRows before the list is opened.
MessageItem TstMessageOperations::failedRow(const QString& id, MessageItemType type) {
    MessageItem row = itemFor(m_world->chatId, id, 0, m_world->meUuid, true,
                              Clock::current().now() - std::chrono::minutes(5));
    row.type = type;
    row.status = MessageStatus::failed;
    return row;
}

// Writes a plain 8 by 6 picture. QImage picks the format from the suffix of the name, and a name
// used before is overwritten, since the directory is shared by all tests.
QString TstMessageOperations::writeImage(const QString& name) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = m_files.filePath(name);
    image.save(path);
    return path;
}

// ---- resend --------------------------------------------------------------------------------

void TstMessageOperations::resendLeavesRowsThatAreNotFailed_data() {
    QTest::addColumn<MessageStatus>("status");
    QTest::newRow("sending") << MessageStatus::sending;
    QTest::newRow("sent") << MessageStatus::sent;
}

void TstMessageOperations::resendLeavesRowsThatAreNotFailed() {
    QFETCH(MessageStatus, status);
    MessageListNotifier* list = nullptr;
    QString id;
    // The two states are reached in different ways: a sending row comes from a real send caught
    // halfway, a sent row is simply stored before the list loads.
    if (status == MessageStatus::sending) {
        // A text whose answer has not come yet.
        list = &openAndLoad();
        // Has to be scripted before the send starts, or the answer would come and the row would no
        // longer be sending.
        m_world->service().scriptHoldAnswer(kSendPath);
        // Started without waiting, because the answer is being held. The continuation drops the
        // refusal text, which has no part in this test, and pending keeps the task to the end of
        // the branch.
        auto pending =
            begin(list->sendTextMessage(u"on its way"_s, false, false).then([](std::optional<QString>) {}));
        QVERIFY(m_world->settle([&] { return m_world->service().heldAnswerCount() == 1; }));
        // The newest row stands first, so the text just sent is at the front. Its id was made by
        // the client and can only be learned from the list.
        id = list->messages().constFirst().id;
    } else {
        MessageItem row = failedRow(u"row-1"_s, MessageItemType::text);
        row.status = status;
        row.seq = 7;
        m_world->storeRows({row});
        list = &openAndLoad();
        id = row.id;
    }
    const MessageItem before = rowOf(*list, id).value();
    QCOMPARE(before.status, status);
    // In the sending case the path has already been used by the first send, so the check is that
    // the count does not grow, not that it is zero.
    const int sendsBefore = m_world->requestCount(kSendPath);
    // Passing here says only that the call ran through. It passes as well for resends that end in
    // failure, so the outcome is always read from the rows and the requests.
    QVERIFY(m_world->await(list->resendMessage(id)));
    // A send started by mistake could still be on its way when the call returns; this gives it
    // time to show up in the count.
    m_world->drain(100);
    QCOMPARE(m_world->requestCount(kSendPath), sendsBefore);
    // (the sending row's own echo may have come meanwhile; a sent row stays as it was)
    if (status == MessageStatus::sent)
        QCOMPARE(rowOf(*list, id).value(), before);
    // Lets the held send finish before cleanup takes the world down. In the sent case nothing is
    // held.
    m_world->service().releaseHeldAnswers();
}

// A text goes out again under its old id, so the row is updated in place, unlike pictures and
// files from disk, which get a new row.
void TstMessageOperations::resendTextKeepsItsIdUntilTheServerAnswers() {
    MessageItem row = failedRow(u"local-text"_s, MessageItemType::text);
    row.content = u"hello again"_s;
    m_world->storeRows({row});
    MessageListNotifier& list = openAndLoad();
    QVERIFY(m_world->await(list.resendMessage(u"local-text"_s)));
    const QList<testing::RecordedRequest> sends = m_world->requests(kSendPath);
    QCOMPARE(sends.size(), 1);
    QCOMPARE(sends[0].jsonObject().value(u"msg_id").toString(), u"local-text"_s);
    // The default of false lets a missing key pass as well as an explicit false.
    QCOMPARE(sends[0].jsonObject().value(u"anonymous").toBool(false), false);
    // The double keeps the client's id; the row is now numbered and sent.
    QTRY_VERIFY(rowOf(list, u"local-text"_s) && rowOf(list, u"local-text"_s)->status == MessageStatus::sent);
    QVERIFY(rowOf(list, u"local-text"_s)->seq > 0);
}

// Kinds that resendMessage has no way to send again: the row must stay failed and no request may
// go out.
void TstMessageOperations::resendWithoutRuleFailsAtOnce_data() {
    QTest::addColumn<MessageItemType>("type");
    QTest::newRow("sticker") << MessageItemType::sticker;
    QTest::newRow("contact") << MessageItemType::contact;
    QTest::newRow("call") << MessageItemType::call;
    QTest::newRow("audio") << MessageItemType::audio;
}

void TstMessageOperations::resendWithoutRuleFailsAtOnce() {
    QFETCH(MessageItemType, type);
    MessageItem row = failedRow(u"row-x"_s, type);
    // With an address present, the failure comes from the kind of the row and not from missing
    // media.
    row.mediaUrl = u"/uploads/x.bin"_s;
    m_world->storeRows({row});
    MessageListNotifier& list = openAndLoad();
    QVERIFY(m_world->await(list.resendMessage(u"row-x"_s)));
    QCOMPARE(rowOf(list, u"row-x"_s)->status, MessageStatus::failed);
    QCOMPARE(m_world->requestCount(kSendPath), 0);
}

// The picture exists only as a data URL inside the row. Resending uploads it and sends it as a new
// row, and the old row must leave both the list and the store; if it stayed stored, the next load
// would bring it back beside the new one.
void TstMessageOperations::resendDataImageGivesANewRowAndNoGhost() {
    QByteArray png;
    {
        // The inner scope ends the buffer's life before its bytes are read for the URL.
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // The format is named because a buffer has no file suffix to take it from.
        image.save(&buffer, "PNG");
    }
    MessageItem row = failedRow(u"pasted"_s, MessageItemType::image);
    row.mediaUrl = u"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64());
    m_world->storeRows({row});
    MessageListNotifier& list = openAndLoad();
    QVERIFY(m_world->await(list.resendMessage(u"pasted"_s)));
    QVERIFY(!rowOf(list, u"pasted"_s));
    // The upload and the send can still be running when the resend returns, so both the request
    // and the status are polled. Once the row is sent, the number of uploads is final and can be
    // compared directly.
    QTRY_COMPARE(m_world->requestCount(kSendPath), 1);
    QTRY_VERIFY(list.messages().constFirst().status == MessageStatus::sent);
    QCOMPARE(m_world->requests(u"/api/v1/upload/image"_s).size(), 1);
    QVERIFY(m_world->advanceUntil([&] { return !storedRow(*m_world, u"pasted"_s); }, 2s));
}

void TstMessageOperations::resendLocalImageGivesANewRowAndNoGhost() {
    MessageItem row = failedRow(u"picked"_s, MessageItemType::image);
    // The address is a plain path on disk, which marks the picture as not uploaded yet. The sizes
    // below match the 8 by 6 picture that writeImage makes.
    row.mediaUrl = writeImage(u"photo.png"_s);
    row.mediaWidth = 8;
    row.mediaHeight = 6;
    m_world->storeRows({row});
    MessageListNotifier& list = openAndLoad();
    QVERIFY(m_world->await(list.resendMessage(u"picked"_s)));
    QVERIFY(!rowOf(list, u"picked"_s));
    QCOMPARE(m_world->requests(u"/api/v1/upload/image"_s).size(), 1);
    // The old id is gone by now, so the new row is found by its place at the front.
    QCOMPARE(list.messages().constFirst().status, MessageStatus::sent);
    QVERIFY(m_world->advanceUntil([&] { return !storedRow(*m_world, u"picked"_s); }, 2s));
}

// The picture already has a server address, and the type announced in the send is worked out from
// its suffix: a.webp gives image/webp, while noextension has none and falls back to image/jpeg.
void TstMessageOperations::resendRemoteImageAnnouncesItsType() {
    MessageItem webp = failedRow(u"remote-webp"_s, MessageItemType::image);
    webp.mediaUrl = u"/uploads/pictures/a.webp"_s;
    MessageItem bare = failedRow(u"remote-bare"_s, MessageItemType::image);
    bare.mediaUrl = u"/uploads/pictures/noextension"_s;
    m_world->storeRows({webp, bare});
    MessageListNotifier& list = openAndLoad();
    // Awaited one after the other, so that sends[0] belongs to the webp row and sends[1] to the
    // bare one.
    QVERIFY(m_world->await(list.resendMessage(u"remote-webp"_s)));
    QVERIFY(m_world->await(list.resendMessage(u"remote-bare"_s)));
    const QList<testing::RecordedRequest> sends = m_world->requests(kSendPath);
    QCOMPARE(sends.size(), 2);
    // A level missing from the body reads as an empty object, so a wrong shape ends in an empty
    // string and a failed comparison, not a crash.
    const auto mimeOf = [](const testing::RecordedRequest& request) {
        return request.jsonObject()
            .value(u"content")
            .toObject()
            .value(u"media")
            .toObject()
            .value(u"mime_type")
            .toString();
    };
    QCOMPARE(mimeOf(sends[0]), u"image/webp"_s);
    QCOMPARE(mimeOf(sends[1]), u"image/jpeg"_s);
    // Remote rows keep their ids.
    QVERIFY(rowOf(list, u"remote-webp"_s));
}

// Each kind has an upload address of its own; the row must go to the one that fits its type.
void TstMessageOperations::resendLocalMediaUploadsAgain_data() {
    QTest::addColumn<MessageItemType>("type");
    QTest::addColumn<QString>("uploadPath");
    QTest::newRow("voice") << MessageItemType::voice << u"/api/v1/upload/voice"_s;
    QTest::newRow("file") << MessageItemType::file << u"/api/v1/upload/file"_s;
}

void TstMessageOperations::resendLocalMediaUploadsAgain() {
    QFETCH(MessageItemType, type);
    QFETCH(QString, uploadPath);
    const QString path = m_files.filePath(u"payload.m4a"_s);
    {
        // The scope closes the file, so all 2048 bytes are on disk before the upload reads them.
        // They are no real recording, so a duration could not be read from them.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2048, 'a'));
    }
    MessageItem row = failedRow(u"local-media"_s, type);
    row.mediaUrl = path;  // the upload failed: the row still points at the file
    row.localPath = path;
    row.mediaDuration = 4200;
    row.fileName = u"notes.m4a"_s;
    m_world->storeRows({row});
    MessageListNotifier& list = openAndLoad();
    QVERIFY(m_world->await(list.resendMessage(u"local-media"_s)));
    QCOMPARE(m_world->requests(uploadPath).size(), 1);
    QVERIFY(!rowOf(list, u"local-media"_s));
    const MessageItem resent = list.messages().constFirst();
    QCOMPARE(resent.status, MessageStatus::sent);
    // Both values must be carried over from the old row. The duration 4200 stands nowhere in the
    // file, and the file on disk is called payload.m4a, so notes.m4a can only come from the row's
    // fileName.
    if (type == MessageItemType::voice)
        QCOMPARE(m_world->requests(kSendPath)
                     .constFirst()
                     .jsonObject()
                     .value(u"content")
                     .toObject()
                     .value(u"voice")
                     .toObject()
                     .value(u"duration")
                     .toInteger(),
                 4200);
    else
        QCOMPARE(resent.fileName, std::optional<QString>(u"notes.m4a"_s));
    QVERIFY(m_world->advanceUntil([&] { return !storedRow(*m_world, u"local-media"_s); }, 2s));
}

// Nothing is ever written at this path. The row has to stay under its old id as failed: dropping
// it before finding the file missing would lose the message from view.
void TstMessageOperations::resendOfAMissingLocalFileFailsWithoutRequest() {
    MessageItem row = failedRow(u"gone-video"_s, MessageItemType::video);
    row.mediaUrl = m_files.filePath(u"missing.mp4"_s);
    row.localPath = row.mediaUrl;
    m_world->storeRows({row});
    MessageListNotifier& list = openAndLoad();
    QVERIFY(m_world->await(list.resendMessage(u"gone-video"_s)));
    QCOMPARE(rowOf(list, u"gone-video"_s)->status, MessageStatus::failed);
    QCOMPARE(m_world->requests(u"/api/v1/upload/video"_s).size(), 0);
    QCOMPARE(m_world->requestCount(kSendPath), 0);
}

void TstMessageOperations::anonymousTextIsResentAnonymously() {
    MessageListNotifier& first = openAndLoad();
    // Refuses the first send, which leaves a failed row that went out anonymously.
    m_world->service().scriptCode(kSendPath, 403, u"try later"_s);
    const std::optional<QString> refusal = m_world->await(first.sendTextMessage(u"secret"_s, true, false));
    QVERIFY(refusal);
    const MessageItem failed = first.messages().constFirst();
    QCOMPARE(failed.status, MessageStatus::failed);
    // Builds a new store on each call, so it shows what the preferences hold now and not what an
    // earlier store has read.
    const auto recorded = [this] {
        return AnonymousSendStore(&m_world->preferences(), m_world->meUuid, m_world->chatId).ids();
    };
    QCOMPARE(recorded(), QStringList{failed.id});

    // The record outlives the notifier: a list built again from the stored rows resends the
    // text anonymously too.
    const QPointer<MessageListNotifier> old(&first);
    m_list = {};
    // Giving up the subscription is not enough, since the notifier is kept for
    // kMessageListKeepAlive. One second more takes the clock past it; otherwise the next open
    // could return the same notifier with its memory intact, and the stored record would not be
    // put to use.
    m_world->env.clock.advance(kMessageListKeepAlive + 1s);
    QVERIFY(m_world->settle([&] { return old.isNull(); }));
    MessageListNotifier& rebuilt = openAndLoad();
    QCOMPARE(rowOf(rebuilt, failed.id)->status, MessageStatus::failed);
    QVERIFY(m_world->await(rebuilt.resendMessage(failed.id)));
    const QList<testing::RecordedRequest> sends = m_world->requests(kSendPath);
    // The refused send is sends[0] and the resend sends[1]. Both are counted, as a refusal still
    // records its request.
    QCOMPARE(sends.size(), 2);
    QCOMPARE(sends[1].jsonObject().value(u"msg_id").toString(), failed.id);
    // Without a default, a missing key reads as false, so the flag must really be in the body.
    QCOMPARE(sends[1].jsonObject().value(u"anonymous").toBool(), true);
    // Sent now: nothing is left to resend under the local id.
    QVERIFY(m_world->advanceUntil([&] { return recorded().isEmpty(); }, 5s));
}

void TstMessageOperations::anonymousImageIsResentAnonymously() {
    MessageListNotifier& list = openAndLoad();
    m_world->service().scriptCode(kSendPath, 403, u"try later"_s);
    app::ImageSendOptions options;
    options.anonymous = true;
    // This passes although the server refuses the message, so the failure is read from the row's
    // status, which may follow later.
    QVERIFY(m_world->await(list.media().sendImageMessage(writeImage(u"anon.png"_s), false, options)));
    QTRY_COMPARE(list.messages().constFirst().status, MessageStatus::failed);
    const QString failedId = list.messages().constFirst().id;
    // The image reached the server, so the failed row keeps its remote address or its path;
    // either way the resend must stay anonymous.
    QVERIFY(m_world->await(list.resendMessage(failedId)));
    // One refused send and one resend. The second may wait for an upload first, hence the polling,
    // and index 1 is the resend.
    QTRY_COMPARE(m_world->requestCount(kSendPath), 2);
    QCOMPARE(m_world->requests(kSendPath)[1].jsonObject().value(u"anonymous").toBool(), true);
}

// The ways in which a local id stops being one that could be resent. After each of them the record
// of anonymous sends must be empty.
void TstMessageOperations::anonymousRecordLeavesWithItsRow_data() {
    QTest::addColumn<QString>("end");
    QTest::newRow("the answer re-keys it") << u"answer"_s;
    QTest::newRow("its echo under the server's id takes its place") << u"echo"_s;
    QTest::newRow("deleted here after a refusal") << u"delete"_s;
}

void TstMessageOperations::anonymousRecordLeavesWithItsRow() {
    QFETCH(QString, end);
    MessageListNotifier& list = openAndLoad();
    // A store of its own each time: the record is read once per store.
    const auto recorded = [this] {
        return AnonymousSendStore(&m_world->preferences(), m_world->meUuid, m_world->chatId).ids();
    };
    // Both scripts are set before the send begins. The plain answer case needs none: the double
    // accepts the message.
    if (end == u"delete"_s)
        m_world->service().scriptCode(kSendPath, 403, u"try later"_s);
    else if (end == u"echo"_s) {
        // The double's own echo (under the client's id) stays away: the echo here is the one of
        // a service that numbers the message under an id of its own.
        testing::FakeRealtime& realtime = m_world->service().realtime();
        // The count is far above what the test can use up, so every reconnect is refused. It is
        // set before the connections are dropped, or the client could be back online in between.
        realtime.refuseNextHandshakes(1'000'000);
        for (const int connection : realtime.connectionIdsOf(MessageListWorld::kMe))
            realtime.dropConnection(connection);
        QVERIFY(m_world->settle([&] { return realtime.connectionIdsOf(MessageListWorld::kMe).isEmpty(); }));
        // The echo has to arrive while the answer is still out; an earlier answer would settle the
        // row by itself.
        m_world->service().scriptHoldAnswer(kSendPath);
    }
    // Not awaited, because the next lines check that the row and its record are there as soon as
    // the send has started, before any answer.
    auto pending = startTask(list.sendTextMessage(u"secret"_s, true, false));
    const QString localId = list.messages().constFirst().id;
    QCOMPARE(recorded(), QStringList{localId});
    if (end == u"echo"_s) {
        QVERIFY(m_world->advanceUntil([&] { return m_world->service().heldAnswerCount() == 1; }, 5s));
        QString error;
        // Nothing in this message names the local id, so the list has to pair it with the waiting
        // row by its other fields.
        const std::optional<Message> echo =
            Message::fromJson(QJsonObject{{u"msg_id"_s, u"srv-9"_s},
                                          {u"chat_id"_s, m_world->chatId},
                                          {u"seq"_s, 9},
                                          {u"sender_id"_s, m_world->meUuid},
                                          {u"type"_s, 1},
                                          {u"content"_s, QJsonObject{{u"text"_s, u"secret"_s}}},
                                          {u"created_at"_s, Clock::current().now().toIso8601Utc()}},
                              &error);
        QVERIFY2(echo, qPrintable(error));
        // Handed straight to the list, since the connection is down. The checks below do not wait:
        // the swap of rows and the removal of the record must both happen within this call.
        list.handleRealtimeMessage(*echo, u"ws_handler"_s);
        QVERIFY(rowOf(list, u"srv-9"_s));
        QVERIFY(!rowOf(list, localId));
        QCOMPARE(recorded(), QStringList());
        // The answer now comes for a row that has already been replaced. The last check of the
        // test shows that it does not bring the record back.
        m_world->service().releaseHeldAnswers();
    }
    QVERIFY(m_world->advanceUntil([&] { return pending->done(); }, 10s));
    // A refusal alone must keep the record, because the failed row can still be resent and has to
    // stay anonymous. Only deleting the row ends that.
    if (end == u"delete"_s) {
        QCOMPARE(rowOf(list, localId)->status, MessageStatus::failed);
        QCOMPARE(recorded(), QStringList{localId});
        QVERIFY(m_world->await(list.deleteMessage(localId)));
    }
    QCOMPARE(recorded(), QStringList());
}

void TstMessageOperations::resendLocation_data() {
    QTest::addColumn<bool>("withCoordinates");
    QTest::newRow("coordinates") << true;
    QTest::newRow("no coordinates") << false;
}

// A location is resent as a new row built from the old row's fields. Without coordinates there is
// nothing to build it from, so the old row stays failed and no request is made.
void TstMessageOperations::resendLocation() {
    QFETCH(bool, withCoordinates);
    MessageItem row = failedRow(u"place"_s, MessageItemType::location);
    if (withCoordinates) {
        row.latitude = 31.2;
        row.longitude = 121.5;
    }
    // Only spaces, so the title is not empty as a string but counts as blank.
    row.locationTitle = u"  "_s;
    row.locationAddress = u"1 Harbour Road"_s;
    m_world->storeRows({row});
    MessageListNotifier& list = openAndLoad();
    if (!withCoordinates) {
        QVERIFY(m_world->await(list.resendMessage(u"place"_s)));
        QCOMPARE(rowOf(list, u"place"_s)->status, MessageStatus::failed);
        QCOMPARE(m_world->requestCount(kSendPath), 0);
        return;
    }
    // Holding the answer makes the state in between visible: the failed row has already gone and
    // its successor is shown as sending.
    m_world->service().scriptHoldAnswer(kSendPath);
    auto pending = begin(list.resendMessage(u"place"_s));
    QVERIFY(m_world->settle([&] { return m_world->service().heldAnswerCount() == 1; }));
    QVERIFY(!rowOf(list, u"place"_s));
    const MessageItem shown = list.messages().constFirst();
    QCOMPARE(shown.type, MessageItemType::location);
    QCOMPARE(shown.content, u"1 Harbour Road"_s);  // a blank title gives way to the address
    QCOMPARE(shown.status, MessageStatus::sending);
    m_world->service().releaseHeldAnswers();
    QVERIFY(m_world->settle([&] { return pending->done(); }));
    QTRY_COMPARE(list.messages().constFirst().status, MessageStatus::sent);
    const QJsonObject location = m_world->requests(kSendPath)
                                     .constFirst()
                                     .jsonObject()
                                     .value(u"content")
                                     .toObject()
                                     .value(u"location")
                                     .toObject();
    QCOMPARE(location.value(u"latitude").toDouble(), 31.2);
    QCOMPARE(location.value(u"address").toString(), u"1 Harbour Road"_s);
    QVERIFY(m_world->advanceUntil([&] { return !storedRow(*m_world, u"place"_s); }, 2s));
}

// Unlike a refused text, which stays as a failed row, a refused location sent for the first time
// is taken out again, and the caller gets the server's reason as the result.
void TstMessageOperations::refusedLocationLeavesNoRow() {
    MessageListNotifier& list = openAndLoad();
    m_world->service().scriptCode(kSendPath, 403, u"location sharing is off"_s);
    const std::optional<QString> refusal =
        m_world->await(list.media().sendLocationMessage(std::nullopt, false, 0, std::nullopt, 1.0, 2.0));
    QCOMPARE(refusal, std::optional<QString>(u"location sharing is off"_s));
    QVERIFY(list.messages().isEmpty());
    // The condition is never true, so the full 400 ms pass. That gives a delayed write time to
    // land before the store is checked for being empty.
    m_world->advanceUntil([] { return false; }, 400ms, 50ms);
    QVERIFY(m_world->storedRows().isEmpty());
}

// ---- other operations ---------------------------------------------------------------------

void TstMessageOperations::forwardRules() {
    // Index 0 becomes m1 and is made a burn message; m2 stays an ordinary one.
    m_world->seed(
        HistorySeed{.count = 2, .senders = {MessageListWorld::kMe}, .shape = [](int i, QJsonObject& m) {
                        if (i == 0)
                            testing::makeBurn(m, 5);
                    }});
    const QString target = m_world->addChat();
    MessageListNotifier& list = openAndLoad();
    // A burn message is turned down by the client itself, which is why no forward request is
    // recorded.
    QVERIFY(!m_world->await(list.operations().forwardMessage(u"m1"_s, target)));
    QCOMPARE(m_world->requests(u"/api/v1/message/forward"_s).size(), 0);
    QVERIFY(m_world->await(list.operations().forwardMessage(u"m2"_s, target)));
    // An id the list does not hold still asks the server, which refuses it.
    QVERIFY(!m_world->await(list.operations().forwardMessage(u"not-here"_s, target)));
    // One request for m2 and one for the unknown id; m1 added none.
    QCOMPARE(m_world->requests(u"/api/v1/message/forward"_s).size(), 2);
}

void TstMessageOperations::textEditIsStored() {
    m_world->seed(HistorySeed{.count = 1, .senders = {MessageListWorld::kMe}});
    MessageListNotifier& list = openAndLoad();
    QVERIFY(m_world->await(list.operations().editMessage(u"m1"_s, u"fixed text"_s)));
    QCOMPARE(rowOf(list, u"m1"_s)->content, u"fixed text"_s);
    QVERIFY(rowOf(list, u"m1"_s)->isEdited);
    // The list shows the edit at once, the store only after a delay, so the stored row is polled
    // for both the text and the edited mark.
    QVERIFY(m_world->advanceUntil(
        [&] {
            const std::optional<MessageItem> stored = storedRow(*m_world, u"m1"_s);
            return stored && stored->content == u"fixed text"_s && stored->isEdited;
        },
        2s));
    // A refusal changes nothing.
    QVERIFY(!m_world->await(list.operations().editMessage(u"unknown"_s, u"x"_s)));
}

void TstMessageOperations::imageEditFromPathUploadsAndKeepsAlbum() {
    m_world->seed(
        HistorySeed{.count = 1, .senders = {MessageListWorld::kMe}, .shape = [](int, QJsonObject& m) {
                        testing::makeImage(m, u"/uploads/old.png"_s);
                        // QJsonObject hands out copies, so a change to the inner object has to be
                        // put back level by level: media into content, then content into the
                        // message.
                        QJsonObject content = m.value(u"content").toObject();
                        QJsonObject media = content.value(u"media").toObject();
                        media.insert(u"media_group_id"_s, u"album-7"_s);
                        content.insert(u"media"_s, media);
                        m.insert(u"content"_s, content);
                    }});
    MessageListNotifier& list = openAndLoad();
    // Makes sure that the album id was loaded at all; the check on the edit request would mean
    // little otherwise.
    QCOMPARE(rowOf(list, u"m1"_s)->mediaGroupId, std::optional<QString>(u"album-7"_s));
    QVERIFY(
        m_world->await(list.operations().editImageMessageFromPath(u"m1"_s, writeImage(u"edit.png"_s), 6, 8)));
    const QList<testing::RecordedRequest> uploads = m_world->requests(u"/api/v1/upload/image"_s);
    QCOMPARE(uploads.size(), 1);
    // The uploaded file gets a name of its own starting with image_edit_, not the edit.png of the
    // path.
    QVERIFY(uploads[0].body.contains("filename=\"image_edit_"));
    const QJsonObject media =
        m_world->requests(u"/api/v1/message/edit"_s).constFirst().jsonObject().value(u"media"_s).toObject();
    // The caller passes no album id, so the edit has to take it from the row. Without it the
    // edited picture would be sent as one that belongs to no album.
    QCOMPARE(media.value(u"media_group_id").toString(), u"album-7"_s);
    QVERIFY(rowOf(list, u"m1"_s)->isEdited);
    QVERIFY(rowOf(list, u"m1"_s)->content.isEmpty());
}

// A recalled message keeps its row and is marked isDeleted. The mark has to reach the store,
// because a list built again starts from the stored rows and would otherwise show the message as
// before.
void TstMessageOperations::revokeIsStoredAndSurvivesARebuild() {
    m_world->seed(HistorySeed{.count = 1, .senders = {MessageListWorld::kMe}});
    MessageListNotifier& list = openAndLoad();
    QVERIFY(m_world->await(list.operations().revokeMessage(u"m1"_s)));
    QVERIFY(rowOf(list, u"m1"_s)->isDeleted);
    QVERIFY(m_world->advanceUntil(
        [&] {
            const std::optional<MessageItem> stored = storedRow(*m_world, u"m1"_s);
            return stored && stored->isDeleted;
        },
        2s));
    QVERIFY(!m_world->await(list.operations().revokeMessage(u"unknown"_s)));
}

void TstMessageOperations::reactionAddedTwiceLeavesOneStored() {
    m_world->seed(HistorySeed{.count = 1, .senders = {MessageListWorld::kPeer}});
    MessageListNotifier& list = openAndLoad();
    QVERIFY(m_world->await(list.operations().addReaction(u"m1"_s, u"👍"_s, u"Me"_s)));
    // The repeated call succeeds too, but must not add a second entry for the same user and emoji.
    QVERIFY(m_world->await(list.operations().addReaction(u"m1"_s, u"👍"_s, u"Me"_s)));
    m_world->drain(200);  // the double's "reaction" frames come back as well
    const QList<MessageReaction> reactions = rowOf(list, u"m1"_s)->reactions;
    // Compared after the drain, so it covers both the two local additions and the frames that came
    // back for them.
    QCOMPARE(reactions.size(), 1);
    QCOMPARE(reactions[0].userId, m_world->meUuid);
    QVERIFY(m_world->advanceUntil(
        [&] {
            const std::optional<MessageItem> stored = storedRow(*m_world, u"m1"_s);
            return stored && stored->reactions.size() == 1;
        },
        2s));
    QVERIFY(m_world->await(list.operations().removeReaction(u"m1"_s, u"👍"_s)));
    QVERIFY(rowOf(list, u"m1"_s)->reactions.isEmpty());
}

// An empty expected value means that nothing is revealed. The first three rows each break one
// condition: the message must be incoming, locked and a burn message. The last two give the time
// returned: 5 seconds stay 5, and 0, which sets no time, becomes 10.
void TstMessageOperations::revealBurnMessage_data() {
    QTest::addColumn<bool>("outgoing");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("burn");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<std::optional<qint64>>("expected");
    QTest::newRow("own") << true << true << true << qint64(5) << std::optional<qint64>();
    QTest::newRow("unlocked") << false << false << true << qint64(5) << std::optional<qint64>();
    QTest::newRow("normal") << false << true << false << qint64(5) << std::optional<qint64>();
    QTest::newRow("locked 5 s") << false << true << true << qint64(5) << std::optional<qint64>(5);
    QTest::newRow("locked 0 s") << false << true << true << qint64(0) << std::optional<qint64>(10);
}

void TstMessageOperations::revealBurnMessage() {
    QFETCH(bool, outgoing);
    QFETCH(bool, locked);
    QFETCH(bool, burn);
    QFETCH(qint64, seconds);
    QFETCH(std::optional<qint64>, expected);
    MessageItem row = itemFor(m_world->chatId, u"burn-1"_s, 0, outgoing ? m_world->meUuid : m_world->peerUuid,
                              outgoing, Clock::current().now());
    row.status = MessageStatus::sent;
    row.burnAfterRead = burn;
    row.burnAfterSeconds = seconds;
    // An incoming burn row that was read loads locked; an unread one stays open.
    row.burnLocked = locked;
    // The row and its lock are both written before the list opens, since they are read while it
    // loads.
    m_world->storeRows({row});
    // The lock lives beside the stored row, as the list keeps it.
    BurnStateStore(&m_world->preferences(), m_world->meUuid, m_world->chatId)
        .write({{u"burn-1"_s, QJsonObject{{u"burn_locked"_s, locked}}}});
    MessageListNotifier& list = openAndLoad();
    QVERIFY(rowOf(list, u"burn-1"_s));
    // The reveal answers at once, without a task to await, and returns the seconds the message may
    // still be seen.
    QCOMPARE(list.revealBurnMessage(u"burn-1"_s), expected);
    // Where a time was returned, the row must be open as well; the other cases check only that no
    // time is given.
    if (expected)
        QVERIFY(!rowOf(list, u"burn-1"_s)->burnLocked);
}

// A core application is enough here: QImage draws, saves and loads without a GUI application.
QTEST_GUILESS_MAIN(TstMessageOperations)
#include "tst_message_operations.moc"
