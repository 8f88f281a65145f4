// The video still: a real two-second video decoded with Qt Multimedia's GStreamer backend.
#include "app/core/utils/video_thumbnailer.h"
#include "tests/support/test_class_runner.h"
#include "tests/support/test_video.h"

#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMediaPlayer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <optional>

using zuvaro::app::VideoThumbnailer;

namespace {

std::optional<QString> run(QCoro::Task<std::optional<QString>> task) {
    std::optional<std::optional<QString>> result;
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

class VideoThumbnailerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void firstFrameOfARealVideo();
    void undecodableInputGivesNone_data();
    void undecodableInputGivesNone();

private:
    QTemporaryDir m_dir;
    QString m_video;
    QString m_videoError;
};

void VideoThumbnailerTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    m_video = makeTestVideo(m_dir.path(), &m_videoError);
}

void VideoThumbnailerTest::firstFrameOfARealVideo() {
    if (m_video.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no test video: ") + m_videoError));
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    {
        QMediaPlayer probe;
        if (!probe.isAvailable())
            QSKIP(
                "Qt Multimedia has no usable backend here (the GStreamer plug-in did not load); "
                "the thumbnailer answers none on this machine");
    }
    const std::optional<QString> still = run(VideoThumbnailer::frameAt(m_video));
    QVERIFY2(still.has_value(), "the GStreamer backend loaded but gave no frame of a valid video");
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
    QCOMPARE(image.height(), 180);
    // The test source's first frame has its colour bars: not a blank picture.
    QVERIFY(image.pixelColor(20, 20) != image.pixelColor(300, 20));

    // Each call writes a file of its own.
    const std::optional<QString> again =
        run(VideoThumbnailer::frameAt(m_video, std::chrono::milliseconds(0), 100));
    QVERIFY(again.has_value());
    QVERIFY(*again != *still);
    QCOMPARE(QImage(*again).width(), 100);
}

void VideoThumbnailerTest::undecodableInputGivesNone_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("create");
    QTest::newRow("missing file") << QByteArray() << false;
    QTest::newRow("not a video") << QByteArray(4096, 'x') << true;
    QTest::newRow("empty file") << QByteArray() << true;
}

void VideoThumbnailerTest::undecodableInputGivesNone() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, create);
    const QString path =
        m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + u".mp4");
    if (create) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QCOMPARE(run(VideoThumbnailer::frameAt(path)), std::nullopt);
}

ZUVARO_TEST_MAIN(VideoThumbnailerTest)
#include "tst_video_thumbnailer.moc"
