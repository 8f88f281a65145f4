// The upload service through the shared REST client against the service double.
#include "app/core/services/upload/upload_service.h"
#include "framework/diagnostics.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_routes.h"

#include <QFile>
#include <QJsonObject>
#include <QTest>

#include <QCoroTask>

using namespace Qt::StringLiterals;
using zuvaro::DiagnosticCapture;
using zuvaro::app::PickedFile;
using zuvaro::app::UploadService;
using zuvaro::testing::MultipartPart;
using zuvaro::testing::RecordedRequest;

namespace {

// Selects which upload call run() makes. kindOf() turns the same value into the last segment of
// the route, so one data column drives the call, the request lookup and the expected address.
enum class Operation { avatar, image, video };

QString kindOf(Operation operation) {
    switch (operation) {
        case Operation::avatar:
            return u"avatar"_s;
        case Operation::image:
            return u"image"_s;
        case Operation::video:
            return u"video"_s;
    }
    // Reached only by a value outside the three enumerators. The switch has no default, so a
    // compiler that checks enum switches can warn here when a new operation is added.
    return {};
}

}  // namespace

// addColumn<Operation>() and QFETCH carry the enum through Qt's metatype system. The macro has to
// stand at global scope, so it comes after the anonymous namespace has closed.
Q_DECLARE_METATYPE(Operation)

class TstUploadService : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init() and cleanup() around every test function and around every row of a
    // data-driven one. Each row therefore starts with its own environment, an empty request log
    // and a service with nothing in flight.
    void init();
    void cleanup();

    void mimeTypeForName_data();
    void mimeTypeForName();
    void filePart_data();
    void filePart();

    void uploadsOnePartWithTheBaseName_data();
    void uploadsOnePartWithTheBaseName();
    void fileWithoutPathGoesFromItsBytes();
    void imageDataIsAThumbnail();
    void progressReachesTheWholeBody();
    void unreadableFileSendsNothing();
    void answersWithoutAUrl_data();
    void answersWithoutAUrl();

    void sameImageTwiceSharesOneUpload();
    void disposeRefusesOnlyImages();

private:
    // Gives back the full path in the environment's folder, which goes into a PickedFile or is
    // compared with a part's filePath.
    QString writeFile(const QString& name, const QByteArray& bytes);
    std::optional<QString> run(Operation operation, const PickedFile& file);
    QList<MultipartPart> partsOf(const RecordedRequest& request) const;
    QList<RecordedRequest> uploadsTo(const QString& kind) const;

    // The service is declared after the environment, so even implicit destruction, which runs in
    // reverse order, takes the service down before the client it was built with.
    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<UploadService> m_service;
};

void TstUploadService::init() {
    m_env = std::make_unique<ApiEnvironment>();
    // QVERIFY returns from init() on failure, which leaves m_service null. Qt Test does not run
    // the test function after a failed init(), so no test body meets that null pointer.
    QVERIFY(m_env->start());
    m_env->client().setToken(m_env->signedInToken());
    m_service = std::make_unique<UploadService>(m_env->client());
}

void TstUploadService::cleanup() {
    // The service goes first because it was built with the client that the environment owns. The
    // other order would leave it alive after its client.
    m_service.reset();
    m_env.reset();
}

// A failed write only warns and the path is still returned, so the calling test fails later at its
// own comparisons, with the warning in the log as the reason. The QFile closes when it leaves
// scope, so the bytes are flushed before the caller uses the path.
QString TstUploadService::writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = m_env->dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qWarning("cannot write %s", qPrintable(path));
    }
    return path;
}

// waitFor() runs an event loop until the upload task has finished, so the caller can look at the
// recorded requests and the log right after this returns. A std::nullopt is the service's own
// answer for an upload that gave no address.
std::optional<QString> TstUploadService::run(Operation operation, const PickedFile& file) {
    switch (operation) {
        case Operation::avatar:
            return QCoro::waitFor(m_service->uploadAvatar(file));
        case Operation::image:
            return QCoro::waitFor(m_service->uploadImage(file));
        case Operation::video:
            return QCoro::waitFor(m_service->uploadVideo(file));
    }
    return std::nullopt;
}

// The boundary that separates the parts is stated in the request's Content-Type header, so the
// parser needs that header as well as the body.
QList<MultipartPart> TstUploadService::partsOf(const RecordedRequest& request) const {
    return zuvaro::testing::parseMultipart(request.header("Content-Type"), request.body);
}

// The double records full paths, so the API prefix is added here: "image" looks up POST requests
// to /api/v1/upload/image. An empty list means nothing was sent for that kind.
QList<RecordedRequest> TstUploadService::uploadsTo(const QString& kind) const {
    return m_env->service.requestsTo(u"/api/v1/upload/"_s + kind, "POST");
}

void TstUploadService::mimeTypeForName_data() {
    // The rows fix three rules: case does not matter, only the text after the last dot counts, and
    // a name without a known extension becomes application/octet-stream.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::newRow("jpg") << u"a.jpg"_s << u"image/jpeg"_s;
    QTest::newRow("upper case JPG") << u"IMG_1.JPG"_s << u"image/jpeg"_s;
    QTest::newRow("jpeg") << u"a.jpeg"_s << u"image/jpeg"_s;
    QTest::newRow("png") << u"a.png"_s << u"image/png"_s;
    QTest::newRow("gif") << u"a.gif"_s << u"image/gif"_s;
    QTest::newRow("webp") << u"a.webp"_s << u"image/webp"_s;
    QTest::newRow("heic") << u"a.HEIC"_s << u"image/heic"_s;
    QTest::newRow("heif") << u"a.heif"_s << u"image/heif"_s;
    QTest::newRow("mp4") << u"clip.mp4"_s << u"video/mp4"_s;
    QTest::newRow("m4v") << u"clip.m4v"_s << u"video/mp4"_s;
    QTest::newRow("mov") << u"clip.MOV"_s << u"video/quicktime"_s;
    QTest::newRow("webm") << u"clip.webm"_s << u"video/webm"_s;
    QTest::newRow("avi") << u"clip.avi"_s << u"video/x-msvideo"_s;
    // The last extension is "gz", which has no type of its own here, and the "tar" before it must
    // not be looked at.
    QTest::newRow("only the last extension") << u"backup.tar.gz"_s << u"application/octet-stream"_s;
    QTest::newRow("last extension wins") << u"photo.png.jpg"_s << u"image/jpeg"_s;
    QTest::newRow("no dot") << u"README"_s << u"application/octet-stream"_s;
    QTest::newRow("trailing dot") << u"photo."_s << u"application/octet-stream"_s;
    QTest::newRow("empty") << QString() << u"application/octet-stream"_s;
    QTest::newRow("no partial match") << u"a.jpgx"_s << u"application/octet-stream"_s;
}

void TstUploadService::mimeTypeForName() {
    QFETCH(QString, name);
    QFETCH(QString, type);
    QCOMPARE(UploadService::mimeTypeForName(name), type);
}

void TstUploadService::filePart_data() {
    QTest::addColumn<QString>("path");  // "<dir>/" is replaced by the test folder
    QTest::addColumn<bool>("onDisk");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("contentType");
    // PickedFile's own name is "picked" in every row and never appears in an expectation, so the
    // file name and the type have to come from the path.
    QTest::newRow("file on disk is streamed")
        << u"<dir>/Holiday Photo.PNG"_s << true << u"Holiday Photo.PNG"_s << u"image/png"_s;
    // The backslash must count as a separator on every platform the test runs on. Code that split
    // only at "/" would send the whole Windows path as the file name.
    QTest::newRow("windows path without a file")
        << u"C:\\Users\\me\\Pictures\\cat.jpg"_s << false << u"cat.jpg"_s << u"image/jpeg"_s;
    // Nothing follows the last separator, so the expected name is empty and the type falls back to
    // application/octet-stream, although clip.mp4 stands right before it.
    QTest::newRow("path ending in a backslash")
        << u"C:\\Users\\me\\clip.mp4\\"_s << false << QString() << u"application/octet-stream"_s;
    QTest::newRow("path ending in a slash")
        << u"/tmp/pics/"_s << false << QString() << u"application/octet-stream"_s;
    QTest::newRow("empty path") << QString() << false << QString() << u"application/octet-stream"_s;
}

void TstUploadService::filePart() {
    QFETCH(QString, path);
    QFETCH(bool, onDisk);
    QFETCH(QString, fileName);
    QFETCH(QString, contentType);
    const QByteArray bytes = "picture bytes";
    if (onDisk) {
        // "<dir>/" is six characters long, so mid(6) leaves "Holiday Photo.PNG". The variable then
        // holds the real path, which the filePath comparison below needs.
        path = writeFile(path.mid(6), bytes);
    }
    // A row has either a file or bytes, never both. The second branch names
    // std::optional<QByteArray> because std::nullopt and a plain QByteArray have no common type
    // for the conditional operator.
    const PickedFile file{path, u"picked"_s, onDisk ? std::nullopt : std::optional<QByteArray>(bytes)};
    QString error;
    const std::optional<zuvaro::api::MultipartFile> part = UploadService::toMultipartFile(file, &error);
    QVERIFY2(part, qPrintable(error));
    QCOMPARE(part->fieldName, u"file"_s);
    QCOMPARE(part->fileName, fileName);
    QCOMPARE(part->contentType, contentType);
    // A file on disk is streamed from there, never read into memory first.
    QCOMPARE(part->filePath, onDisk ? path : QString());
    // Together with the check above, this shows that exactly one source is filled in: the path for
    // a file on disk, the bytes for all other rows.
    QCOMPARE(part->bytes, onDisk ? QByteArray() : bytes);
}

void TstUploadService::uploadsOnePartWithTheBaseName_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("contentType");
    QTest::newRow("avatar") << Operation::avatar << u"me.jpeg"_s << u"image/jpeg"_s;
    QTest::newRow("image") << Operation::image << u"shot.PNG"_s << u"image/png"_s;
    QTest::newRow("video") << Operation::video << u"clip.mov"_s << u"video/quicktime"_s;
    // An extension without a known type is no reason to refuse the file: it is still sent, as
    // application/octet-stream.
    QTest::newRow("unknown kind") << Operation::image << u"notes.txt"_s << u"application/octet-stream"_s;
}

void TstUploadService::uploadsOnePartWithTheBaseName() {
    QFETCH(Operation, operation);
    QFETCH(QString, name);
    QFETCH(QString, contentType);
    // Binary, with line breaks and dashes that look like a boundary.
    const QByteArray bytes = QByteArray(QByteArray(2, '\0') + "binary\r\n--not-a-boundary\r\n").repeated(100);
    const QString path = writeFile(name, bytes);

    const std::optional<QString> url = run(operation, PickedFile::fromPath(path));
    const QString kind = kindOf(operation);
    // The double answers with the kind and the file name it received, so for the image row this is
    // /uploads/image/shot.PNG, with the case of the name unchanged.
    QCOMPARE(url, std::optional<QString>(u"/uploads/"_s + kind + u'/' + name));
    const QList<RecordedRequest> requests = uploadsTo(kind);
    // The size is checked before first() is called, because first() on an empty list is undefined
    // behaviour. The same order is used for the parts.
    QCOMPARE(requests.size(), 1);
    const QList<MultipartPart> parts = partsOf(requests.first());
    QCOMPARE(parts.size(), 1);
    QCOMPARE(parts.first().name, u"file"_s);
    // The local path never leaves the machine.
    QCOMPARE(parts.first().fileName, name);
    // Searches the raw body rather than the parsed parts, so the test folder would be found in a
    // part header as well as in the content.
    QVERIFY(!requests.first().body.contains(m_env->dir.path().toUtf8()));
    QCOMPARE(QString::fromLatin1(parts.first().contentType), contentType);
    // One repetition is 28 bytes (two null bytes and 26 characters), so all 2800 bytes must
    // arrive. QByteArray compares by length, so the null bytes do not cut the comparison short.
    QCOMPARE(parts.first().body, bytes);
}

void TstUploadService::fileWithoutPathGoesFromItsBytes() {
    const std::optional<QString> url =
        QCoro::waitFor(m_service->uploadAvatar(PickedFile::fromBytes("pasted", u"clipboard.png"_s)));
    // The address ends in a slash because the part had no file name. The picked name clipboard.png
    // is not used in its place, and it does not set the content type either.
    QCOMPARE(url, std::optional<QString>(u"/uploads/avatar/"_s));
    const QList<MultipartPart> parts = partsOf(uploadsTo(u"avatar"_s).first());
    QCOMPARE(parts.size(), 1);
    QCOMPARE(parts.first().fileName, QString());
    QCOMPARE(parts.first().contentType, QByteArray("application/octet-stream"));
    QCOMPARE(parts.first().body, QByteArray("pasted"));
}

void TstUploadService::imageDataIsAThumbnail() {
    // The length counts four marker bytes and the ten characters of " thumbnail", which leaves out
    // the terminating null.
    const QByteArray jpeg = QByteArray("\xff\xd8\xff\xe0 thumbnail", 14);
    const std::optional<QString> url = QCoro::waitFor(m_service->uploadImageData(jpeg));
    QCOMPARE(url, std::optional<QString>(u"/uploads/image/video_thumb.jpg"_s));
    const QList<MultipartPart> parts = partsOf(uploadsTo(u"image"_s).first());
    QCOMPARE(parts.size(), 1);
    QCOMPARE(parts.first().name, u"file"_s);
    QCOMPARE(parts.first().fileName, u"video_thumb.jpg"_s);
    // The part is named video_thumb.jpg and still goes out as application/octet-stream. Unlike
    // uploadImage() with a .jpg path, this call does not take the type from the name.
    QCOMPARE(parts.first().contentType, QByteArray("application/octet-stream"));
    QCOMPARE(parts.first().body, jpeg);
}

void TstUploadService::progressReachesTheWholeBody() {
    const QByteArray bytes(3 * 1024 * 1024, 'v');
    const QString path = writeFile(u"long.mp4"_s, bytes);
    QList<QPair<qint64, qint64>> calls;
    const std::optional<QString> url = QCoro::waitFor(
        m_service->uploadVideo(PickedFile::fromPath(path), [&calls](qint64 sent, qint64 total) {
            calls.append({sent, total});
        }));
    QCOMPARE(url, std::optional<QString>(u"/uploads/video/long.mp4"_s));
    QVERIFY(!calls.isEmpty());
    const qint64 total = calls.last().second;
    // The file has 3,145,728 bytes, and the total must be larger because it also counts the
    // boundaries and part headers around them.
    QVERIFY2(total > bytes.size(), "the total is the whole multipart body");
    QCOMPARE(calls.last().first, total);
    // Starting at 1 gives each entry a predecessor to compare with. The sent count may repeat but
    // must not fall, and the total must not change on the way.
    for (qsizetype i = 1; i < calls.size(); ++i) {
        QVERIFY(calls[i].first >= calls[i - 1].first);
        QCOMPARE(calls[i].second, total);
    }
    // Ties the reported total to what the double received, so the progress numbers describe the
    // body that was really sent.
    QCOMPARE(uploadsTo(u"video"_s).first().body.size(), total);
}

void TstUploadService::unreadableFileSendsNothing() {
    DiagnosticCapture capture;
    // The path lies in the test folder but no file is written there, and there are no bytes to
    // fall back on.
    const PickedFile missing{m_env->dir.filePath(u"gone.jpg"_s), u"gone.jpg"_s, std::nullopt};
    QCOMPARE(QCoro::waitFor(m_service->uploadAvatar(missing)), std::nullopt);
    // One capture runs through the whole test. Each operation logs under its own label, so a line
    // from an earlier call cannot satisfy a later check.
    QVERIFY(capture.contains(u"[Upload] Avatar error: "));
    QCOMPARE(QCoro::waitFor(m_service->uploadImage(missing)), std::nullopt);
    QVERIFY(capture.contains(u"[Upload] Image error: "));
    // An empty PickedFile has neither a path nor bytes, which must fail in the same way as a path
    // that cannot be read.
    QCOMPARE(QCoro::waitFor(m_service->uploadVideo(PickedFile{})), std::nullopt);
    QVERIFY(capture.contains(u"[Upload] Video error: "));
    QVERIFY(uploadsTo(u"avatar"_s).isEmpty() && uploadsTo(u"image"_s).isEmpty() &&
            uploadsTo(u"video"_s).isEmpty());
    // The failed image upload must also leave the in-flight table, or a later try with the same
    // file could join an upload that no longer runs.
    QCOMPARE(m_service->inFlightCount(), 0);
}

void TstUploadService::answersWithoutAUrl_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("logged");  // empty: nothing logged
    // The rows fall into two groups. A missing or null address, a refusal code and an HTTP error
    // give std::nullopt without a log line, while data or url of the wrong JSON type is logged
    // under the operation's label.
    QTest::newRow("url null") << Operation::avatar << 200 << QByteArray(R"({"code":0,"data":{"url":null}})")
                              << QString();
    QTest::newRow("url missing") << Operation::image << 200 << QByteArray(R"({"code":0,"data":{"u":"x"}})")
                                 << QString();
    QTest::newRow("data null") << Operation::video << 200 << QByteArray(R"({"code":0,"data":null})")
                               << QString();
    // The answer carries an address, but its code is not 0, so the address must be ignored.
    QTest::newRow("refused") << Operation::avatar << 200
                             << QByteArray(
                                    R"({"code":4001,"message":"too large","data":{"url":"/uploads/x"}})")
                             << QString();
    QTest::newRow("http error") << Operation::image << 413 << QByteArray(R"({"code":413,"message":"big"})")
                                << QString();
    QTest::newRow("data a list") << Operation::image << 200 << QByteArray(R"({"code":0,"data":[]})")
                                 << u"[Upload] Image error: "_s;
    QTest::newRow("url a number") << Operation::avatar << 200 << QByteArray(R"({"code":0,"data":{"url":7}})")
                                  << u"[Upload] Avatar error: "_s;
    QTest::newRow("video data a text")
        << Operation::video << 200 << QByteArray(R"({"code":0,"data":"x"})") << u"[Upload] Video error: "_s;
}

void TstUploadService::answersWithoutAUrl() {
    QFETCH(Operation, operation);
    QFETCH(int, httpStatus);
    QFETCH(QByteArray, body);
    QFETCH(QString, logged);
    const QString kind = kindOf(operation);
    m_env->service.scriptRaw(u"/api/v1/upload/"_s + kind, httpStatus, body, "application/json");
    DiagnosticCapture capture;
    QCOMPARE(run(operation, PickedFile::fromBytes("x")), std::nullopt);
    // Shows that the request went out, so the missing result comes from the answer and not from an
    // upload that never started.
    QCOMPARE(uploadsTo(kind).size(), 1);
    if (logged.isEmpty()) {
        // The bare prefix is shared by all three labels, so this excludes a line from any of the
        // operations.
        QVERIFY2(!capture.contains(u"[Upload] "), qPrintable(capture.lines().join(u'\n')));
    } else {
        QVERIFY2(capture.contains(logged), qPrintable(capture.lines().join(u'\n')));
    }
}

void TstUploadService::sameImageTwiceSharesOneUpload() {
    const QString path = writeFile(u"double-tap.jpg"_s, "same picture");
    const PickedFile file = PickedFile::fromPath(path);
    // startTask() lets the uploads overlap, where waitFor() would finish each one before the next
    // began.
    auto first = startTask(m_service->uploadImage(file));
    auto second = startTask(m_service->uploadImage(file));
    auto other = startTask(m_service->uploadImage(PickedFile::fromPath(writeFile(u"other.jpg"_s, "other"))));
    // Three calls, but two files: the doubled path is counted once and other.jpg once.
    QCOMPARE(m_service->inFlightCount(), 2);
    // Runs the event loop until all three are done or the time limit passes. The values may only
    // be read after that.
    QTRY_VERIFY(first->done() && second->done() && other->done());
    // One request for the doubled file, and both callers get its address.
    QCOMPARE(*first->value, std::optional<QString>(u"/uploads/image/double-tap.jpg"_s));
    QCOMPARE(*second->value, *first->value);
    QCOMPARE(*other->value, std::optional<QString>(u"/uploads/image/other.jpg"_s));
    QCOMPARE(uploadsTo(u"image"_s).size(), 2);
    QCOMPARE(m_service->inFlightCount(), 0);

    // Once it has finished, the same file uploads again.
    QCOMPARE(QCoro::waitFor(m_service->uploadImage(file)), *first->value);
    QCOMPARE(uploadsTo(u"image"_s).size(), 3);
}

void TstUploadService::disposeRefusesOnlyImages() {
    const PickedFile file = PickedFile::fromPath(writeFile(u"after.png"_s, "png"));
    m_service->dispose();
    QVERIFY(m_service->isDisposed());
    // After dispose() an image upload gives std::nullopt and sends no request, while the avatar
    // and video calls below still work with the same file.
    QCOMPARE(QCoro::waitFor(m_service->uploadImage(file)), std::nullopt);
    QCOMPARE(uploadsTo(u"image"_s).size(), 0);
    QCOMPARE(QCoro::waitFor(m_service->uploadAvatar(file)),
             std::optional<QString>(u"/uploads/avatar/after.png"_s));
    QCOMPARE(QCoro::waitFor(m_service->uploadVideo(file)),
             std::optional<QString>(u"/uploads/video/after.png"_s));
}

// Starts the tests with a QCoreApplication, since nothing here needs a GUI. The .moc include after
// it is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstUploadService)
#include "tst_upload_service.moc"
