// The video still: a real two-second video decoded with GStreamer.
#include "app/core/utils/video_thumbnailer.h"
#include "engine/module_loader.h"
#include "modules/media/media_module.h"
#include "tests/support/test_class_runner.h"
#include "tests/support/test_video.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <QCoroTask>

#include <optional>

using zuvaro::app::VideoThumbnailer;

namespace {

// Runs a task to its end from an ordinary test function. qWaitFor keeps the event loop turning, so
// the coroutine can resume; after 60 s without an answer the result is nullopt, just as for a
// video that gives no still.
std::optional<QString> run(QCoro::Task<std::optional<QString>> task) {
    // The outer optional says whether the task has finished, the inner one is its answer. A
    // finished task without a still is therefore a set outer value that holds nullopt.
    std::optional<std::optional<QString>> result;
    // Task and target are parameters, not captures: parameters live in the coroutine's frame,
    // captures only in the lambda object.
    auto wrapper = [](QCoro::Task<std::optional<QString>> inner,
                      std::optional<std::optional<QString>>* out) -> QCoro::Task<void> {
        *out = co_await inner;
    };
    auto started = wrapper(std::move(task), &result);
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 60000))
        return std::nullopt;
    return *result;
}

}  // namespace

// The cases share one temporary folder and one video, made once before the first of them. An empty
// m_video means that it could not be made; the cases that need it then skip with m_videoError as
// the reason.
class VideoThumbnailerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void firstFrameOfARealVideo();
    void aLaterPositionShowsItsOwnFrame();
    void undecodableInputGivesNone_data();
    void undecodableInputGivesNone();
    void aSoundWithoutPicturesGivesNone();
    void aCancelledStillIsNeverTold();

private:
    QTemporaryDir m_dir;
    QString m_video;
    QString m_videoError;
};

void VideoThumbnailerTest::initTestCase() {
    // Has to come before any still is written, as it sends QStandardPaths to test locations
    // instead of the user's own folders.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_video = makeTestVideo(m_dir.path(), &m_videoError);
}

void VideoThumbnailerTest::firstFrameOfARealVideo() {
    if (m_video.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no test video: ") + m_videoError));
    const std::optional<QString> still = run(VideoThumbnailer::frameAt(m_video));
    QVERIFY2(still.has_value(), "GStreamer made the video but gave no frame of it");
    const QFileInfo file(*still);
    QVERIFY(file.isFile());
    // Inside the app's own folder, under a name of its own.
    QCOMPARE(file.absolutePath(), QFileInfo(VideoThumbnailer::outputFolder()).absoluteFilePath());
    QVERIFY(file.fileName().startsWith(QStringLiteral("thumb_")));
    QImageReader reader(*still);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage image = reader.read();
    QVERIFY(!image.isNull());
    // 640 x 360 scaled to the width limit, keeping its shape.
    QCOMPARE(image.width(), 320);
    // 320 is half of 640, so the height is half of 360.
    QCOMPARE(image.height(), 180);
    // The test source's first frame has its colour bars: not a blank picture.
    QVERIFY(image.pixelColor(20, 20) != image.pixelColor(300, 20));

    // Each call writes a file of its own.
    const std::optional<QString> again =
        run(VideoThumbnailer::frameAt(m_video, std::chrono::milliseconds(0), 100));
    QVERIFY(again.has_value());
    // A second call must not overwrite the first still, which its caller may still be showing.
    QVERIFY(*again != *still);
    QCOMPARE(QImage(*again).width(), 100);
}

// A moving picture: the still at 1.5 s is not the first frame, and a position past the end
// has none.
void VideoThumbnailerTest::aLaterPositionShowsItsOwnFrame() {
    QString error;
    const QString video = makeTestVideo(m_dir.path(), &error, QSize(160, 90), 60, QStringLiteral("ball"));
    if (video.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no test video: ") + error));
    const std::optional<QString> first = run(VideoThumbnailer::frameAt(video));
    const std::optional<QString> later = run(VideoThumbnailer::frameAt(video, std::chrono::milliseconds(1500)));
    QVERIFY(first && later);
    const QImage firstImage(*first);
    const QImage laterImage(*later);
    // The source is narrower than the 320 limit and keeps its size: stills are scaled down, not
    // up.
    QCOMPARE(laterImage.size(), QSize(160, 90));
    // Compares every third pixel both ways, 30 rows of 54, in four steps of grey: 10 and 200 fall
    // into steps 0 and 3 and count, 70 and 90 both into step 1 and don't. Small compression noise
    // thus rarely counts, and the limit of 20 leaves room for pixels at the edge of a step.
    int differing = 0;
    for (int y = 0; y < 90; y += 3) {
        for (int x = 0; x < 160; x += 3)
            differing += qGray(firstImage.pixel(x, y)) / 64 != qGray(laterImage.pixel(x, y)) / 64 ? 1 : 0;
    }
    QVERIFY2(differing > 20, qPrintable(QString::number(differing)));
    QCOMPARE(run(VideoThumbnailer::frameAt(video, std::chrono::milliseconds(10'000))), std::nullopt);
}

void VideoThumbnailerTest::undecodableInputGivesNone_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("create");
    // With create false no file is written at all, which sets this row apart from the empty file,
    // whose bytes are the same.
    QTest::newRow("missing file") << QByteArray() << false;
    QTest::newRow("not a video") << QByteArray(4096, 'x') << true;
    QTest::newRow("empty file") << QByteArray() << true;
}

void VideoThumbnailerTest::undecodableInputGivesNone() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, create);
    // The row's name becomes the file's name, "not a video" giving not_a_video.mp4. Since the rows
    // share the folder, this keeps the missing file missing.
    const QString path =
        m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + u".mp4");
    if (create) {
        // The file object ends with this block, which flushes and closes it before the decoder
        // opens the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QCOMPARE(run(VideoThumbnailer::frameAt(path)), std::nullopt);
}

void VideoThumbnailerTest::aSoundWithoutPicturesGivesNone() {
    QString error;
    // Unlike the rows above, this is proper media that merely has no picture to take.
    const QString sound = makeTestSound(m_dir.path(), &error);
    if (sound.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no test sound: ") + error));
    QCOMPARE(run(VideoThumbnailer::frameAt(sound)), std::nullopt);
}

// A still whose caller went is never answered, and its worker stops.
void VideoThumbnailerTest::aCancelledStillIsNeverTold() {
    if (m_video.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no test video: ") + m_videoError));
    QString error;
    // Goes to the module directly, because its grab object is what a caller drops to cancel.
    auto* media = qobject_cast<zuvaro::modules::MediaModule*>(zuvaro::engine::loadModule(QStringLiteral("media"), &error));
    QVERIFY2(media, qPrintable(error));
    int told = 0;
    std::unique_ptr<QObject> grab =
        media->grabVideoFrame(m_video, std::chrono::milliseconds(0), [&](std::optional<QImage>, const QString&) { ++told; });
    // Dropped before the event loop has turned again, so an answer that is queued for this thread
    // can't have been delivered yet.
    grab.reset();
    // Found by its object name among the application's children, so the pool has to keep both the
    // name and that parent.
    auto* stills = QCoreApplication::instance()->findChild<QThreadPool*>(QStringLiteral("videoStills"));
    QVERIFY(stills);
    QVERIFY(stills->waitForDone(10'000));
    // An answer already on its way would come with the next turns of the event loop.
    QTest::qWait(50);
    QCOMPARE(told, 0);

    // One that stays is answered once.
    grab = media->grabVideoFrame(m_video, std::chrono::milliseconds(0), [&](std::optional<QImage> frame, const QString&) {
        // A failure adds 100, so it can't pass for the one expected frame; a second frame would
        // make 2.
        told += frame ? 1 : 100;
    });
    QTRY_COMPARE_WITH_TIMEOUT(told, 1, 30'000);
    // The check above returns as soon as the count is 1, so a repeated answer would only show
    // after a further wait.
    QTest::qWait(50);
    QCOMPARE(told, 1);
}

ZUVARO_TEST_MAIN(VideoThumbnailerTest)
#include "tst_video_thumbnailer.moc"
