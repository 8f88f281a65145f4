// Media sending against the service double over real HTTP, with the real local database and
// the virtual clock: what each send uploads (part, file name, content type), what it sends,
// and what the row and its stored copy become.
#include "app/core/services/api/api_config.h"
#include "app/core/services/media_cache/chat_media_cache.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/core/services/media_cache/chat_media_cache_provider.h"
#include "app/features/chat/providers/message_anonymous_sends.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/providers/message_media_sender.h"
#include "app/features/chat/providers/message_operations.h"
#include "app/shared/views/emoji_store_service.h"
#include "tests/support/fake_media_files.h"
#include "tests/support/fake_upload_media_routes.h"
#include "tests/support/message_list_world.h"
#include "tests/support/test_class_runner.h"
#include "tests/support/test_video.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QMediaPlayer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using app::MessageItem;
using app::MessageItemType;
using app::MessageListNotifier;
using app::MessageStatus;

namespace {

// Requests recorded under this path show what a send put on the wire. A refusal scripted here
// leaves the upload before it untouched.
const QString kSendPath = u"/api/v1/message/send"_s;

// toObject() turns a missing or non-object value into an empty object, so a body without content
// fails on the compared field and does not crash.
QJsonObject contentOf(const QJsonObject& body) {
    return body.value(u"content"_s).toObject();
}

// Hands the path back so the call can be nested in a send's arguments. An empty string means the
// file could not be opened; the folder must exist already. Empty bytes leave a file of length
// zero, which the empty voice recording relies on.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(bytes);
    return path;
}

// A picture that does not compress: its PNG is far above the 1 MiB threshold.
QString writeNoisePng(const QString& path, int side) {
    // Random colours leave PNG nothing to squeeze: at a side of 1100 that is 1100 x 1100 x 3 =
    // 3,630,000 bytes of colour, well over 1,048,576.
    QImage image(side, side, QImage::Format_RGB32);
    // A fixed seed draws the same picture on each run, so its size cannot drift across the
    // threshold.
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        // Format_RGB32 holds one 32-bit value per pixel, so a row can be written as QRgb. The
        // format wants the top byte at 0xFF, hence the OR on the random value.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = 0xFF000000u | random.generate();
    }
    // A failed save becomes an empty path, which the caller checks before it sends anything.
    return image.save(path, "PNG") ? path : QString();
}

// The variable has to be set before the player is made, because Qt Multimedia picks its backend at
// first use and keeps it for the process.
bool mediaBackendAvailable() {
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QMediaPlayer probe;
    return probe.isAvailable();
}

}  // namespace

// Drives each kind of media send through the notifier and compares three results: the upload the
// service recorded, the body of the send that followed, and the row on screen or in the database.
// A slot ending in _data supplies the rows for the slot of the same name. The helpers reach
// through m_world, so they work between init() and cleanup().
class MessageMediaTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test calls init() and cleanup() round each data row, not just each function, so every row
    // starts with a new world, database and request log.
    void init();
    void cleanup();

    void imageFromFile_data();
    void imageFromFile();
    void imageFailures_data();
    void imageFailures();
    void imageFromBytesIsStoredOnlyAfterItsAnswer_data();
    void imageFromBytesIsStoredOnlyAfterItsAnswer();
    void imageFromBytesEvictsTheCachedAddress();
    void imageByUrl_data();
    void imageByUrl();
    void stickerGoesOutUnderTheUsersName();

    void videoWithItsStill_data();
    void videoWithItsStill();
    void videoWithoutStillAndItsProgress();
    void videoFromBytes_data();
    void videoFromBytes();

    void file_data();
    void file();
    void missingFileFailsWithoutUpload_data();
    void missingFileFailsWithoutUpload();

    void voiceRetries_data();
    void voiceRetries();
    void voiceSendsWhatTheServiceKept();

    void anonymousSendsAreRecordedUntilSent_data();
    void anonymousSendsAreRecordedUntilSent();

private:
    MessageListNotifier& notifier() { return m_world->notifier(); }
    // Looks the row up again on each call, so it gives the state at that moment. It relies on the
    // newest message being at the front and on a list that is not empty: call it after a send has
    // put its row in.
    const MessageItem& head() { return notifier().messages().constFirst(); }
    // Needs at least one recorded send, as constLast() on an empty list is not allowed. Tests that
    // expect no send use requestCount() instead.
    QJsonObject lastSend() { return m_world->requests(kSendPath).constLast().jsonObject(); }
    // Reads the database afresh on each call and gives nullopt for an unknown id. Callers
    // therefore test the optional before they look inside it, and poll where the write may still
    // be on its way.
    std::optional<MessageItem> stored(const QString& id) {
        for (const MessageItem& row : m_world->storedRows())
            if (row.id == id)
                return row;
        return std::nullopt;
    }
    // Names a place in the world's temporary folder without creating it, so a path that was never
    // written serves as the missing file.
    QString path(const QString& name) { return m_world->env.dir.filePath(name); }
    // Virtual time, the same clock that stamps the upload names, so a test can work out a name
    // such as paste_<ms>.png before the send makes it.
    QString nowMs() { return QString::number(m_world->env.clock.now().millisecondsSinceEpoch()); }
    // Runs the send with the clock moving, for the steps that wait on it.
    bool run(QCoro::Task<void>&& task) {
        // The wait below asks this handle whether the task is done, so it has to stay alive until
        // the wait returns.
        auto pending = begin(std::move(task));
        // False when the task is still unfinished at the limit, so the QVERIFY round run() fails
        // and the test does not hang.
        return m_world->advanceUntil([&] { return pending->done(); }, std::chrono::seconds(60));
    }

    // Lives as long as the test object, unlike the world's folder, so the video is made once and
    // copied from here.
    QTemporaryDir m_fixtures;
    // Empty when the video could not be made; m_videoError then holds the reason, which becomes
    // the skip message.
    QString m_video;
    QString m_videoError;
    // Probed once at the start. False makes the test that needs a still skip itself.
    bool m_backend = false;
    std::unique_ptr<MessageListWorld> m_world;
    // Must be released before the world it watches. Being declared after m_world, it is also
    // destroyed first if cleanup() did not run.
    Subscription<MessageListNotifier> m_watch;
};

void MessageMediaTest::initTestCase() {
    // Compressed copies and stills go to the app's own folders: the test's, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    // A failed check in initTestCase() keeps Qt Test from running the test functions at all, so
    // this is for what they cannot do without. A missing video or backend is just noted in a
    // member.
    QVERIFY(m_fixtures.isValid());
    m_video = makeTestVideo(m_fixtures.path(), &m_videoError);
    m_backend = mediaBackendAvailable();
}

void MessageMediaTest::init() {
    m_world = std::make_unique<MessageListWorld>();
    QVERIFY(m_world->start());
    m_watch = m_world->watch();
    // Without the realtime connection: the own echo of a send (merged by the live handlers)
    // would race the send's answer, and the rows here are the sends' own outcome.
    testing::FakeRealtime& realtime = m_world->service().realtime();
    // Refusing comes before dropping: in the other order the client could reconnect in between and
    // its echoes would be back. The count is large enough to outlast a test.
    realtime.refuseNextHandshakes(1'000'000);
    for (const int connection : realtime.connectionIdsOf(MessageListWorld::kMe))
        realtime.dropConnection(connection);
    // The drop takes effect through the event loop, so wait until the service has no connection of
    // this user left.
    QVERIFY(m_world->settle([&] { return realtime.connectionIdsOf(MessageListWorld::kMe).isEmpty(); }));
    // Starting the world makes requests of its own. Clearing both records last lets the tests
    // count uploads and sends from zero.
    m_world->service().clearRequests();
    testing::clearRecordedUploads(m_world->service());
}

void MessageMediaTest::cleanup() {
    // The subscription goes first, while the notifier it refers to still exists.
    m_watch = {};
    m_world.reset();
}

// ---- images ------------------------------------------------------------------------------------

void MessageMediaTest::imageFromFile_data() {
    // Besides the size, the columns are expectations: the small picture is uploaded as the PNG it
    // is, the large one arrives as a JPEG with a matching name.
    QTest::addColumn<bool>("large");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("contentType");
    QTest::newRow("small png goes as it is") << false << u"png"_qs << u"image/png"_qs;
    QTest::newRow("1 MiB or more is compressed first") << true << u"jpg"_qs << u"image/jpeg"_qs;
}

void MessageMediaTest::imageFromFile() {
    QFETCH(bool, large);
    QFETCH(QString, extension);
    QFETCH(QString, contentType);
    const QString original = large
                                 ? writeNoisePng(path(u"big.png"_s), 1100)
                                 : writeFile(path(u"small.png"_s), testing::fakePicturePng(40, 30, 0x336699));
    QVERIFY(!original.isEmpty());
    const qint64 originalSize = QFileInfo(original).size();
    // Checks the fixture itself. If the small picture reached 1,048,576 bytes (1024 x 1024), or
    // the noise fell below it, the row would pass through the wrong branch.
    QCOMPARE(originalSize >= 1'048'576, large);

    app::ImageSendOptions options;
    options.caption = u"look"_s;
    options.width = 40;
    options.height = 30;
    options.mediaGroupId = u"album-1"_s;
    // Set but empty is not the same as unset: this has to reach the body as an empty array, while
    // the paste test leaves the option alone and expects no mentions key.
    options.mentions = QStringList();
    // The checks that follow run without any wait, so the send has to put its row in the list
    // before it first suspends.
    auto pending = begin(notifier().media().sendImageMessage(original, false, options));
    // On screen before any compression or upload.
    QCOMPARE(head().status, MessageStatus::sending);
    QCOMPARE(head().type, MessageItemType::image);
    QCOMPARE(head().mediaUrl, original);
    // Taken while the row is still sending, to be compared with the msg_id in the body. Later
    // look-ups in the database read the id from the row again.
    const QString localId = head().id;
    // The limit leaves room for the large picture, which is encoded before its upload can begin.
    QVERIFY(m_world->settle([&] { return pending->done(); }, 30000));

    const QList<testing::RecordedUpload> uploads = testing::recordedUploads(m_world->service(), u"image"_s);
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads[0].partName, u"file"_s);
    // The name is a prefix, a millisecond stamp of 13 digits and the extension, as in
    // image_1700000000000.jpg. The closing $ rules out a second extension left over from the
    // original.
    QVERIFY2(
        QRegularExpression(u"^image_\\d{13}\\."_s + extension + u'$').match(uploads[0].fileName).hasMatch(),
        qPrintable(uploads[0].fileName));
    QCOMPARE(uploads[0].contentType, contentType.toLatin1());
    // The size an encoder yields cannot be told in advance, so the compressed copy just has to be
    // smaller. The small file must arrive at its exact size.
    if (large)
        QVERIFY(uploads[0].size < originalSize);
    else
        QCOMPARE(uploads[0].size, originalSize);

    const QJsonObject body = lastSend();
    // The number on the wire follows the kind of send: 2 for an image here, and in the tests below
    // 3 for a video, 4 for a voice note, 5 for a file and 8 for a sticker.
    QCOMPARE(body.value(u"type"_s).toInt(), 2);
    QCOMPARE(body.value(u"msg_id"_s).toString(), localId);
    QCOMPARE(body.value(u"mentions"_s), QJsonValue(QJsonArray()));  // an empty list goes as one
    const QJsonObject content = contentOf(body);
    QCOMPARE(content.value(u"text"_s).toString(), u"look"_s);
    const QJsonObject media = content.value(u"media"_s).toObject();
    const QString url = media.value(u"url"_s).toString();
    // An image keeps the relative address the service answered with, whereas a video's is made
    // absolute.
    QCOMPARE(url, u"/uploads/image/"_s + uploads[0].fileName);
    QCOMPARE(media.value(u"width"_s).toInt(), 40);
    QCOMPARE(media.value(u"height"_s).toInt(), 30);
    // Size and type describe what was uploaded, not what was picked: for the large row that means
    // the JPEG's size and image/jpeg, though the original is a PNG.
    QCOMPARE(media.value(u"size"_s).toInteger(), uploads[0].size);
    QCOMPARE(media.value(u"mime_type"_s).toString(), contentType);
    QCOMPARE(media.value(u"media_group_id"_s).toString(), u"album-1"_s);

    const MessageItem& row = head();
    QCOMPARE(row.status, MessageStatus::sent);
    QVERIFY(row.seq > 0);
    QCOMPARE(row.mediaUrl, url);
    QCOMPARE(row.localPath, original);  // the uncompressed file stays the local copy
    QCOMPARE(row.mediaSize, uploads[0].size);
    QCOMPARE(row.content, u"look"_s);
    QCOMPARE(row.mediaGroupId, u"album-1"_s);
    // The row may reach the database after the send's task has finished, so this polls. The first
    // half of the condition guards the dereference while nothing is stored yet.
    QTRY_VERIFY(stored(row.id) && stored(row.id)->status == MessageStatus::sent);
    QCOMPARE(stored(row.id)->mediaUrl, url);
}

void MessageMediaTest::imageFailures_data() {
    QTest::addColumn<QString>("script");  // the path refused, or empty: the file is missing
    QTest::addColumn<int>("uploads");
    QTest::addColumn<int>("sends");
    QTest::newRow("missing file: no request") << QString() << 0 << 0;
    // The service records a request it refuses, so a refused upload still counts as one. No
    // address came back, so nothing can be sent.
    QTest::newRow("upload refused: nothing sent") << u"/api/v1/upload/image"_qs << 1 << 0;
    // One upload and one send: neither step is repeated after this refusal.
    QTest::newRow("send refused") << kSendPath << 1 << 1;
}

void MessageMediaTest::imageFailures() {
    QFETCH(QString, script);
    QFETCH(int, uploads);
    QFETCH(int, sends);
    // Never created when the script is empty, which makes it the missing file.
    QString file = path(u"gone.png"_s);
    if (!script.isEmpty()) {
        file = writeFile(path(u"pic.png"_s), testing::fakePicturePng(8, 8, 0xFF0000));
        m_world->service().scriptCode(script, 500, u"refused"_s);
    }
    // The task has to finish normally even in the failing rows, because the outcome is reported in
    // the row's status.
    QVERIFY(m_world->await(notifier().media().sendImageMessage(file, false)));
    QCOMPARE(testing::recordedUploads(m_world->service(), u"image"_s).size(), uploads);
    QCOMPARE(m_world->requestCount(kSendPath), sends);
    const MessageItem& row = head();
    QCOMPARE(row.status, MessageStatus::failed);
    // The failed row keeps its local media for a resend, and is stored so.
    QCOMPARE(row.localPath, file);
    QTRY_VERIFY(stored(row.id) && stored(row.id)->status == MessageStatus::failed);
    QCOMPARE(stored(row.id)->localPath, file);
}

void MessageMediaTest::imageFromBytesIsStoredOnlyAfterItsAnswer_data() {
    QTest::addColumn<QString>("ext");
    QTest::addColumn<bool>("anonymous");
    QTest::newRow("default png") << QString() << false;
    QTest::newRow("webp, anonymous") << u"webp"_qs << true;
}

void MessageMediaTest::imageFromBytesIsStoredOnlyAfterItsAnswer() {
    QFETCH(QString, ext);
    QFETCH(bool, anonymous);
    const QString effective = ext.isEmpty() ? u"png"_s : ext;
    const QByteArray bytes = testing::fakePicturePng(12, 12, 0x00FF00);
    app::ImageBytesOptions options;
    // Left unset for the first row, so that the default extension is what gets tested.
    if (!ext.isEmpty())
        options.ext = ext;
    options.anonymous = anonymous;
    options.caption = u"pasted"_s;
    // Scripted before the send starts. Holding the answer freezes the send between upload and
    // result, the span in which nothing may be stored.
    m_world->service().scriptHoldAnswer(u"/api/v1/upload/image"_s);
    // Read before the send begins. The name checked below matches because the virtual clock stands
    // still until the upload has been named.
    const QString ms = nowMs();
    auto pending = begin(notifier().media().sendImageFromBytes(bytes, true, options));
    const QString localId = head().id;
    // A paste has no file behind it, so the row shows the bytes themselves as a base64 data
    // address and has no local path.
    QCOMPARE(head().mediaUrl,
             u"data:image/"_s + effective + u";base64,"_s + QString::fromLatin1(bytes.toBase64()));
    QCOMPARE(head().localPath, std::nullopt);
    QVERIFY(m_world->settle([&] { return m_world->service().heldAnswerCount() == 1; }));
    // Gives a write that should not happen time to happen. Without this pause the next check could
    // pass merely because the write had not run yet.
    m_world->drain(100);
    QVERIFY2(!stored(localId), "a data-address row is not written before its answer");

    // Exactly one answer was held: the upload's. Once it is released the send goes on to its
    // message.
    QCOMPARE(m_world->service().releaseHeldAnswers(), 1);
    QVERIFY(m_world->settle([&] { return pending->done(); }));
    const QList<testing::RecordedUpload> uploads = testing::recordedUploads(m_world->service(), u"image"_s);
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads[0].fileName, u"paste_"_s + ms + u'.' + effective);
    // Both rows pass PNG bytes, so image/webp in the second shows that the type follows the
    // extension and not the content.
    QCOMPARE(uploads[0].contentType, QByteArray("image/" + effective.toLatin1()));
    const QJsonObject body = lastSend();
    QCOMPARE(body.value(u"anonymous"_s).toBool(), anonymous);
    QCOMPARE(body.value(u"burn_after_read"_s).toBool(), true);
    // The option was never set, so the key must be absent, not an empty array.
    QVERIFY(!body.contains(u"mentions"_s));
    const QJsonObject media = contentOf(body).value(u"media"_s).toObject();
    QCOMPARE(media.value(u"size"_s).toInteger(), bytes.size());
    QCOMPARE(media.value(u"mime_type"_s).toString(), u"image/"_s + effective);
    QCOMPARE(contentOf(body).value(u"text"_s).toString(), u"pasted"_s);
    QCOMPARE(head().status, MessageStatus::sent);
    QCOMPARE(head().mediaUrl, media.value(u"url"_s).toString());
    QCOMPARE(head().mediaSize, bytes.size());
    QTRY_VERIFY(stored(head().id) && stored(head().id)->status == MessageStatus::sent);
}

void MessageMediaTest::imageFromBytesEvictsTheCachedAddress() {
    // An older picture cached under the very address the paste will get, in the container's
    // cache, which the list was given.
    app::ChatMediaCache& cache = m_world->container->read(app::chatMediaCacheProvider);
    // The paste below gets this very name, since both read a virtual clock that is not moved in
    // between.
    const QString name = u"paste_"_s + nowMs() + u".png"_s;
    testing::seedFakeMediaFile(m_world->service(), u"image"_s, name, testing::fakePicturePng(4, 4, 0x0000FF));
    // The cache is asked by absolute address, while the row keeps the relative one. The eviction
    // has to bridge the two.
    const QString absolute = api::ApiConfig::getMediaUrl(u"/uploads/image/"_s + name);
    QVERIFY(m_world->await(cache.downloadFile(absolute)).has_value());
    // Proves that the entry exists first; otherwise the final check would hold even if nothing was
    // evicted.
    QVERIFY(cache.getFileFromCache(absolute));

    QVERIFY(m_world->await(
        notifier().media().sendImageFromBytes(testing::fakePicturePng(6, 6, 0xFFFF00), false)));
    QCOMPARE(head().status, MessageStatus::sent);
    QCOMPARE(head().mediaUrl, u"/uploads/image/"_s + name);
    // Were the entry left in place, the new message would show the older picture cached under the
    // same address.
    QCOMPARE(cache.getFileFromCache(absolute), std::nullopt);
}

void MessageMediaTest::imageByUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("mime");
    // The three rows cover the ways to a type: cat.GIF matches in spite of its capitals, a name
    // without extension counts as png, and .bmp falls through to the general binary type.
    QTest::newRow("known extension") << u"/uploads/image/cat.GIF"_qs << u"image/gif"_qs;
    QTest::newRow("no extension: png") << u"/uploads/image/cat"_qs << u"image/png"_qs;
    QTest::newRow("extension outside the table")
        << u"/uploads/image/cat.bmp"_qs << u"application/octet-stream"_qs;
}

void MessageMediaTest::imageByUrl() {
    QFETCH(QString, url);
    QFETCH(QString, mime);
    QVERIFY(m_world->await(notifier().media().sendImageByUrl(url, false, false)));
    // The picture is already on the service, so its address is sent without uploading anything.
    QCOMPARE(testing::recordedUploads(m_world->service()).size(), 0);
    const QJsonObject media = contentOf(lastSend()).value(u"media"_s).toObject();
    // The expected address comes from the same helper, so this checks that body and row both use
    // the normalised form, not what that form looks like.
    const QString normalized = api::ApiConfig::normalizeMediaUrlForMessage(url);
    QCOMPARE(media.value(u"url"_s).toString(), normalized);
    QCOMPARE(media.value(u"mime_type"_s).toString(), mime);
    // There is no local file to measure, so the body carries 1 as the size.
    QCOMPARE(media.value(u"size"_s).toInt(), 1);
    QCOMPARE(head().status, MessageStatus::sent);
    QCOMPARE(head().mediaUrl, normalized);
    QCOMPARE(head().content, QString());
}

void MessageMediaTest::stickerGoesOutUnderTheUsersName() {
    // The backslashes make the address differ from its display form, so the two can be told apart:
    // the body must carry it untouched, the row must show it resolved.
    const QString url = u"uploads\\stickers\\pack1\\wave.png"_s;
    QVERIFY(m_world->await(notifier().media().sendStickerByUrl(true, u"👋"_s, u"pack1"_s, u"s-7"_s, url)));
    const QJsonObject body = lastSend();
    QCOMPARE(body.value(u"type"_s).toInt(), 8);
    // The default accepts a missing key as well as an explicit false. The seconds below are
    // treated in the same way, with 0.
    QCOMPARE(body.value(u"anonymous"_s).toBool(false), false);
    QCOMPARE(body.value(u"burn_after_read"_s).toBool(), true);
    QCOMPARE(body.value(u"burn_after_seconds"_s).toInt(0), 0);
    const QJsonObject sticker = contentOf(body).value(u"sticker"_s).toObject();
    QCOMPARE(sticker.value(u"pack_id"_s).toString(), u"pack1"_s);
    QCOMPARE(sticker.value(u"sticker_id"_s).toString(), u"s-7"_s);
    QCOMPARE(sticker.value(u"url"_s).toString(), url);  // as passed on the wire
    QCOMPARE(sticker.value(u"emoji"_s).toString(), u"👋"_s);
    const MessageItem& row = head();
    QCOMPARE(row.type, MessageItemType::sticker);
    QCOMPARE(row.mediaUrl, app::EmojiStoreService::resolveStickerDisplayPath(url));  // the display path
    // Without this, the check above would also pass if resolving changed nothing.
    QVERIFY(row.mediaUrl != url);
    QCOMPARE(row.content, u"👋"_s);
    QCOMPARE(row.status, MessageStatus::sent);
    QVERIFY(row.burnAfterRead);
}

// ---- videos --------------------------------------------------------------------------------------

void MessageMediaTest::videoWithItsStill_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    QTest::newRow("webm") << u"clip.webm"_qs << u"video/webm"_qs;
    // Both rows copy the same video, so the type and the uploaded extension can come from nothing
    // but the name.
    QTest::newRow("mov is quicktime") << u"clip.MOV"_qs << u"video/quicktime"_qs;
}

void MessageMediaTest::videoWithItsStill() {
    QFETCH(QString, name);
    QFETCH(QString, mime);
    // A machine that cannot make the video or decode it skips this test, with the reason in the
    // log, and does not fail it.
    if (m_video.isEmpty())
        QSKIP(qPrintable(u"no test video: "_s + m_videoError));
    if (!m_backend)
        QSKIP(
            "Qt Multimedia has no usable backend here (the GStreamer plug-in did not load): no still to "
            "test");
    const QString video = path(name);
    QVERIFY(QFile::copy(m_video, video));

    // Has to be caught while sending: once the send succeeds, the row's thumbnail is the uploaded
    // still's address.
    std::optional<QString> localStill;
    // Ends the connection when the function returns. The lambda refers to local variables and must
    // not run after that, for instance while cleanup() takes the world down.
    QObject context;
    connect(&notifier(), &MessageListNotifier::stateChanged, &context, [&] {
        const MessageItem& row = head();
        if (row.status == MessageStatus::sending && row.thumbnail && !localStill)
            localStill = row.thumbnail;
    });
    QVERIFY(m_world->await(notifier().media().sendVideoMessage(video, false, false)));

    QVERIFY2(localStill.has_value(), "the row showed no still while sending");
    // The local still is a readable image file, scaled to a width of 320.
    QCOMPARE(QImage(*localStill).width(), 320);
    const QList<testing::RecordedUpload> videos = testing::recordedUploads(m_world->service(), u"video"_s);
    QCOMPARE(videos.size(), 1);
    QVERIFY(QRegularExpression(u"^video_\\d{13}\\.[a-z]+$"_s).match(videos[0].fileName).hasMatch());
    // The extension is lowered for the upload, so clip.MOV goes up as video_<ms>.mov.
    QVERIFY(videos[0].fileName.endsWith(u'.' + name.section(u'.', -1).toLower()));
    QCOMPARE(videos[0].contentType, mime.toLatin1());
    // The still is an upload of its own, sent to the image address and not alongside the video.
    const QList<testing::RecordedUpload> stills = testing::recordedUploads(m_world->service(), u"image"_s);
    QCOMPARE(stills.size(), 1);
    QVERIFY(QRegularExpression(u"^thumb_\\d{13}\\.jpg$"_s).match(stills[0].fileName).hasMatch());
    QCOMPARE(stills[0].contentType, QByteArray("image/jpeg"));

    const QJsonObject media = contentOf(lastSend()).value(u"media"_s).toObject();
    QCOMPARE(lastSend().value(u"type"_s).toInt(), 3);
    QCOMPARE(media.value(u"mime_type"_s).toString(), mime);
    // Video and still are sent with absolute addresses, unlike an image's relative one.
    QCOMPARE(media.value(u"url"_s).toString(),
             api::ApiConfig::getMediaUrl(u"/uploads/video/"_s + videos[0].fileName));
    const QString stillUrl = api::ApiConfig::getMediaUrl(u"/uploads/image/"_s + stills[0].fileName);
    QCOMPARE(media.value(u"thumbnail"_s).toString(), stillUrl);
    QCOMPARE(media.value(u"size"_s).toInteger(), QFileInfo(video).size());
    const MessageItem& row = head();
    QCOMPARE(row.status, MessageStatus::sent);
    QCOMPARE(row.thumbnail, stillUrl);
    QCOMPARE(row.localPath, video);
    QCOMPARE(row.mediaUrl, media.value(u"url"_s).toString());
    QCOMPARE(row.mediaSize, QFileInfo(video).size());
}

void MessageMediaTest::videoWithoutStillAndItsProgress() {
    // Not decodable, so no still; large enough that the upload reports more than once.
    const QByteArray bytes(6 * 1024 * 1024, 'x');
    const QString video = writeFile(path(u"noise.mp4"_s), bytes);
    QList<double> fractions;
    QObject context;
    connect(&notifier(), &MessageListNotifier::stateChanged, &context, [&] {
        const std::optional<double> progress = head().uploadProgress;
        // The signal also fires for changes that leave the progress alone, so a value equal to the
        // last one is skipped. The list then holds the real steps.
        if (progress && (fractions.isEmpty() || fractions.constLast() != *progress))
            fractions.append(*progress);
    });
    QVERIFY(m_world->await(notifier().media().sendVideoMessage(video, true, false)));

    QCOMPARE(head().status, MessageStatus::sent);
    // No still may show as an unset or an empty thumbnail; both are accepted.
    QVERIFY2(head().thumbnail.value_or(QString()).isEmpty(),
             qPrintable(head().thumbnail.value_or(QString())));
    QCOMPARE(testing::recordedUploads(m_world->service(), u"image"_s).size(), 0);
    const QJsonObject body = lastSend();
    // Without a still the key is left out of the body altogether.
    QVERIFY(!contentOf(body).value(u"media"_s).toObject().contains(u"thumbnail"_s));
    QCOMPARE(contentOf(body).value(u"media"_s).toObject().value(u"mime_type"_s).toString(), u"video/mp4"_s);
    QCOMPARE(body.value(u"anonymous"_s).toBool(), true);
    // The fractions rise to the whole file in many steps (at least one in every 5 %), and the
    // last one stays on the sent row.
    QVERIFY2(fractions.size() >= 20, qPrintable(QString::number(fractions.size())));
    for (qsizetype i = 1; i < fractions.size(); ++i)
        QVERIFY2(fractions[i] - fractions[i - 1] <= 0.05, qPrintable(QString::number(fractions[i])));
    // The loop above lets a drop through, as a negative difference is also below 0.05. This check
    // is what rules out progress running backwards.
    QVERIFY(std::is_sorted(fractions.cbegin(), fractions.cend()));
    // A first value of 1.0 would mean that the row learned of the upload when it was already over.
    QVERIFY(fractions.constFirst() > 0.0 && fractions.constFirst() < 1.0);
    QCOMPARE(fractions.constLast(), 1.0);
    QCOMPARE(head().uploadProgress, 1.0);
}

void MessageMediaTest::videoFromBytes_data() {
    QTest::addColumn<QString>("name");
    // A pattern, because the name made up for an unnamed video contains a time stamp.
    QTest::addColumn<QString>("uploadName");  // a regular expression
    QTest::addColumn<QString>("mime");
    QTest::newRow("name without a dot: mp4") << u"clip"_qs << u"^clip$"_qs << u"video/mp4"_qs;
    QTest::newRow("no name: video_<ms>.mp4") << QString() << u"^video_\\d{13}\\.mp4$"_qs << u"video/mp4"_qs;
    // The extension keeps its capitals here, whereas a video sent from a file has it lowered. The
    // type is found regardless of case.
    QTest::newRow("mov by its extension") << u"take.MOV"_qs << u"^take\\.MOV$"_qs << u"video/quicktime"_qs;
    // First the folders go, leaving a"b.webm, then the quote becomes an underscore: a_b.webm.
    QTest::newRow("path and quote cleaned") << u"/tmp/a\"b.webm"_qs << u"^a_b\\.webm$"_qs << u"video/webm"_qs;
}

void MessageMediaTest::videoFromBytes() {
    QFETCH(QString, name);
    QFETCH(QString, uploadName);
    QFETCH(QString, mime);
    const QByteArray bytes(70'000, 'v');
    QVERIFY(m_world->await(notifier().media().sendVideoFromBytes(bytes, name, false, false)));
    const QList<testing::RecordedUpload> uploads = testing::recordedUploads(m_world->service(), u"video"_s);
    QCOMPARE(uploads.size(), 1);
    QVERIFY2(QRegularExpression(uploadName).match(uploads[0].fileName).hasMatch(),
             qPrintable(uploads[0].fileName));
    QCOMPARE(uploads[0].contentType, mime.toLatin1());
    const QJsonObject media = contentOf(lastSend()).value(u"media"_s).toObject();
    QCOMPARE(media.value(u"mime_type"_s).toString(), mime);
    QCOMPARE(media.value(u"size"_s).toInteger(), bytes.size());
    const MessageItem& row = head();
    QCOMPARE(row.status, MessageStatus::sent);
    QCOMPARE(row.mediaUrl, media.value(u"url"_s).toString());
    QVERIFY(row.mediaUrl->startsWith(u"http"_s));  // absolute
    QCOMPARE(row.mediaSize, bytes.size());
    QCOMPARE(row.uploadProgress, 1.0);
}

// ---- files -----------------------------------------------------------------------------------------

void MessageMediaTest::file_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("uploadName");
    // This name goes into a quoted field of the multipart header, where a quote or a line break
    // would end the field early. Each becomes an underscore, so the two in the third row give
    // a_b_c.docx.
    QTest::addColumn<QString>("mime");
    QTest::newRow("pdf") << u"Report.PDF"_qs << u"Report.PDF"_qs << u"application/pdf"_qs;
    QTest::newRow("no extension") << u"README"_qs << u"README"_qs << u"application/octet-stream"_qs;
    QTest::newRow("quote and newline cleaned")
        << u"a\"b\nc.docx"_qs << u"a_b_c.docx"_qs << u"application/msword"_qs;
    // Everything up to the last slash is cut, so the folders in the name do not reach the service.
    QTest::newRow("a path gives its base name")
        << u"../../secret/notes.zip"_qs << u"notes.zip"_qs << u"application/zip"_qs;
}

void MessageMediaTest::file() {
    QFETCH(QString, name);
    QFETCH(QString, uploadName);
    QFETCH(QString, mime);
    // The local file is called payload.bin, so neither the expected name nor the type can have
    // come from the path.
    const QString local = writeFile(path(u"payload.bin"_s), QByteArray(5000, 'f'));
    // The third argument asks for anonymity, the fourth for burning after reading, which the row
    // is checked for at the end.
    QVERIFY(m_world->await(notifier().media().sendFileMessage(local, name, false, true)));
    const QList<testing::RecordedUpload> uploads = testing::recordedUploads(m_world->service(), u"file"_s);
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads[0].partName, u"file"_s);
    QCOMPARE(uploads[0].fileName, uploadName);
    QCOMPARE(uploads[0].contentType, mime.toLatin1());
    QCOMPARE(uploads[0].size, 5000);
    const QJsonObject body = lastSend();
    QCOMPARE(body.value(u"type"_s).toInt(), 5);
    const QJsonObject file = contentOf(body).value(u"file"_s).toObject();
    // The message carries the name as it was passed, uncleaned; the cleaned form is for the upload
    // alone.
    QCOMPARE(file.value(u"name"_s).toString(), name);
    QCOMPARE(file.value(u"size"_s).toInt(), 5000);
    QCOMPARE(file.value(u"mime_type"_s).toString(), mime);
    const MessageItem& row = head();
    QCOMPARE(row.status, MessageStatus::sent);
    QCOMPARE(row.fileName, name);
    QCOMPARE(row.localPath, local);
    QCOMPARE(row.mediaSize, 5000);
    QCOMPARE(row.mediaUrl, file.value(u"url"_s).toString());
    QVERIFY(row.burnAfterRead);
}

void MessageMediaTest::missingFileFailsWithoutUpload_data() {
    QTest::addColumn<int>("kind");  // 0 file, 1 video, 2 voice, 3 empty voice
    QTest::newRow("file") << 0;
    QTest::newRow("video") << 1;
    QTest::newRow("voice") << 2;
    QTest::newRow("empty voice recording") << 3;
}

void MessageMediaTest::missingFileFailsWithoutUpload() {
    QFETCH(int, kind);
    // Never created, so the first three kinds fail because the file does not exist.
    const QString missing = path(u"nothing-here"_s);
    switch (kind) {
        case 0:
            QVERIFY(m_world->await(notifier().media().sendFileMessage(missing, u"x.pdf"_s, false, false)));
            // The row still appears for a file that cannot be read, with a size of 0.
            QCOMPARE(head().mediaSize, 0);
            break;
        case 1:
            QVERIFY(m_world->await(notifier().media().sendVideoMessage(missing, false, false)));
            break;
        case 2:
            QVERIFY(m_world->await(notifier().media().sendVoiceMessage(missing, 1000, false, false)));
            break;
        default:
            // This file exists but has no bytes; it has to fail like a missing one, before any
            // upload.
            QVERIFY(m_world->await(notifier().media().sendVoiceMessage(writeFile(path(u"empty.m4a"_s), {}),
                                                                       1000, false, false)));
            break;
    }
    QCOMPARE(head().status, MessageStatus::failed);
    // Asked without a kind, this counts the uploads of every kind, so one sent to a wrong address
    // would show too.
    QCOMPARE(testing::recordedUploads(m_world->service()).size(), 0);
    QCOMPARE(m_world->requestCount(kSendPath), 0);
}

// ---- voice notes -------------------------------------------------------------------------------------

void MessageMediaTest::voiceRetries_data() {
    QTest::addColumn<int>("script");  // 0 none, HTTP status, or -1: the connection drops
    QTest::addColumn<int>("times");
    // The upload's own attempts: the REST client repeats none of them.
    QTest::addColumn<int>("attempts");
    QTest::addColumn<bool>("sent");
    QTest::newRow("accepted at once") << 0 << 0 << 1 << true;
    // The script would answer any number of attempts, so a count of 1 shows that a 413 is not
    // tried again.
    QTest::newRow("413 is final") << 413 << testing::Script::kPersistent << 1 << false;
    QTest::newRow("502 twice") << 502 << testing::Script::kPersistent << 2 << false;
    // The script applies once: the first attempt gets the 502, the second is accepted and the
    // message goes out.
    QTest::newRow("502 then accepted") << 502 << 1 << 2 << true;
    QTest::newRow("dropped connection") << -1 << testing::Script::kPersistent << 2 << false;
}

void MessageMediaTest::voiceRetries() {
    QFETCH(int, script);
    QFETCH(int, times);
    QFETCH(int, attempts);
    QFETCH(bool, sent);
    const QString voicePath = u"/api/v1/upload/voice"_s;
    if (script > 0)
        m_world->service().scriptHttpStatus(voicePath, script, times);
    else if (script < 0)
        m_world->service().scriptDrop(voicePath, times);
    const QString recording = writeFile(path(u"rec.m4a"_s), QByteArray(3000, 'a'));
    // run() and not await(), because the pause before the second attempt is on the virtual clock
    // and ends when that clock is moved.
    QVERIFY(run(notifier().media().sendVoiceMessage(recording, 4321, false, false)));

    // Each attempt builds its form again, under a name of its own; the network stack's own
    // repeat of a dropped attempt (at most one, on a fresh connection) carries the same name.
    const QList<testing::RecordedUpload> uploads = testing::recordedUploads(m_world->service(), u"voice"_s);
    // Distinct names in order of arrival. Their number is the number of attempts, even where one
    // attempt reached the service twice.
    QStringList names;
    for (const testing::RecordedUpload& upload : uploads) {
        if (!names.contains(upload.fileName))
            names.append(upload.fileName);
    }
    QCOMPARE(names.size(), attempts);
    if (script < 0) {
        // Two attempts, each possibly repeated once by the network stack, make between 2 and 4
        // recorded uploads.
        QVERIFY2(uploads.size() >= attempts && uploads.size() <= 2 * attempts,
                 qPrintable(QString::number(uploads.size())));
    } else {
        QCOMPARE(uploads.size(), attempts);
    }
    if (attempts == 2) {
        // "voice_" is 6 characters long and the stamp 13, so voice_1700000000000.m4a yields
        // 1700000000000.
        const qint64 first = names[0].mid(6, 13).toLongLong();
        const qint64 second = names[1].mid(6, 13).toLongLong();
        // The stamps come from the virtual clock, so this gap shows that the second attempt waited
        // and did not follow at once.
        QVERIFY2(second - first >= 450, qPrintable(names.join(u' ')));
    }
    QCOMPARE(head().status, sent ? MessageStatus::sent : MessageStatus::failed);
    // The message is sent once after an accepted upload, however many attempts that took, and not
    // at all otherwise.
    QCOMPARE(m_world->requestCount(kSendPath), sent ? 1 : 0);
}

void MessageMediaTest::voiceSendsWhatTheServiceKept() {
    const QString recording = writeFile(path(u"note.m4a"_s), QByteArray(2345, 'n'));
    QVERIFY(m_world->await(notifier().media().sendVoiceMessage(recording, 4321, false, false)));
    const QList<testing::RecordedUpload> uploads = testing::recordedUploads(m_world->service(), u"voice"_s);
    QCOMPARE(uploads.size(), 1);
    QVERIFY(QRegularExpression(u"^voice_\\d{13}\\.m4a$"_s).match(uploads[0].fileName).hasMatch());
    QCOMPARE(uploads[0].contentType, QByteArray("audio/mp4"));
    QCOMPARE(uploads[0].duration, u"4321"_s);
    // Compared in order: the file part comes first, then the duration. The parentheses keep the
    // comma inside the braces from splitting the macro's arguments.
    QCOMPARE(uploads[0].partNames, (QStringList{u"file"_s, u"duration"_s}));
    const QJsonObject body = lastSend();
    QCOMPARE(body.value(u"type"_s).toInt(), 4);
    const QJsonObject voice = contentOf(body).value(u"voice"_s).toObject();
    // The relative address from the service's answer goes into both the message and the row.
    const QString kept = u"/uploads/voice/"_s + uploads[0].fileName;
    QCOMPARE(voice.value(u"url"_s).toString(), kept);  // not rewritten
    QCOMPARE(voice.value(u"duration"_s).toInt(), 4321);
    QCOMPARE(voice.value(u"size"_s).toInt(), 2345);  // the size the service reported
    const MessageItem& row = head();
    QCOMPARE(row.status, MessageStatus::sent);
    QCOMPARE(row.mediaUrl, kept);
    QCOMPARE(row.localPath, recording);
    QCOMPARE(row.mediaSize, 2345);
    QCOMPARE(row.mediaDuration, 4321);
}

// ---- anonymity ------------------------------------------------------------------------------------

void MessageMediaTest::anonymousSendsAreRecordedUntilSent_data() {
    // The record outlives the row's failure so that a later resend can still go out anonymously.
    // After a successful send it has no further use.
    QTest::addColumn<bool>("anonymous");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("recorded");
    QTest::newRow("anonymous, failed: kept for the resend") << true << true << true;
    QTest::newRow("anonymous, sent: forgotten") << true << false << false;
    // This send fails as well, which shows that a failure alone does not create a record.
    QTest::newRow("under the user's name: never recorded") << false << true << false;
}

void MessageMediaTest::anonymousSendsAreRecordedUntilSent() {
    QFETCH(bool, anonymous);
    QFETCH(bool, refused);
    QFETCH(bool, recorded);
    // Refusing the upload is enough to fail the send before its message goes out.
    if (refused)
        m_world->service().scriptCode(u"/api/v1/upload/file"_s, 500, u"refused"_s);
    const QString local = writeFile(path(u"doc.pdf"_s), QByteArray(100, 'd'));
    QVERIFY(m_world->await(notifier().media().sendFileMessage(local, u"doc.pdf"_s, anonymous, false)));
    QCOMPARE(head().status, refused ? MessageStatus::failed : MessageStatus::sent);
    // Read back from the preferences, as a later notifier of this chat would.
    const app::AnonymousSendStore record(&m_world->preferences(), m_world->meUuid, m_world->chatId);
    // The id is read from the row as it stands after the send, which is what a resend would have
    // to look up.
    QCOMPARE(record.contains(head().id), recorded);
}

ZUVARO_TEST_MAIN(MessageMediaTest)
#include "tst_message_media.moc"
