/*
 * Drives the publish page through picking a WebM file and publishing it, then compares what the
 * service double recorded. The still is made asynchronously, so each test waits on the page's own
 * state, up to 30 seconds of real time, before it goes on. Extra clips are written into the shared
 * picker tree before their pick and removed at the end.
 */
#include "tests/moments/tst_moment_publish_video.h"

#include "tests/support/fake_upload_media_routes.h"

#include <QFile>

void TstMomentPublishVideo::videoWithItsStill() {
    MomentPublishPage* page = newPublish(true);
    pickVideo(page, QFileInfo(m_video).fileName());
    QTRY_VERIFY_WITH_TIMEOUT(page->videoThumbnail().has_value(), 30000);
    QVERIFY(!page->videoSpinnerShown());
    QVERIFY(run(page->_publish()));
    const QList<testing::RecordedUpload> uploads = testing::recordedUploads(service());
    QCOMPARE(uploads.size(), 2);
    QCOMPARE(uploads.at(0).kind, u"image"_s);
    QCOMPARE(uploads.at(0).fileName, u"video_thumb.jpg"_s);
    QCOMPARE(uploads.at(1).kind, u"video"_s);
    QCOMPARE(uploads.at(1).fileName, QFileInfo(m_video).fileName());
    QCOMPARE(uploads.at(1).contentType, QByteArray("video/webm"));
    const QJsonObject body = lastPublished();
    QCOMPARE(body.value(u"content_type"_s).toInt(), 3);
    QVERIFY(body.value(u"video_thumbnail"_s).toString().endsWith(u"video_thumb.jpg"_s));
}

void TstMomentPublishVideo::videoWithoutAStill() {
    // A file that is a video by its content but cannot be decoded: the start of one, cut short.
    QFile whole(m_video);
    QVERIFY(whole.open(QIODevice::ReadOnly));
    QFile fake(QDir(m_tree.path()).filePath(u"Videos/broken.webm"_s));
    QVERIFY(fake.open(QIODevice::WriteOnly));
    fake.write(whole.read(300));
    // Closing puts the 300 bytes on disk before the picker looks at the folder.
    fake.close();
    MomentPublishPage* page = newPublish(true);
    pickVideo(page, u"broken.webm"_s);
    // The decoder gives up on the cut file, at the latest at its time limit on the app's clock.
    m_env->clock.advance(21s);
    QTRY_VERIFY_WITH_TIMEOUT(!page->isMakingVideoStill(), 30000);
    QVERIFY(!page->videoThumbnail());
    // The spinner stands for a missing still, not for work under way, so it stays on after the
    // attempt has ended.
    QVERIFY(page->videoSpinnerShown());
    QVERIFY(run(page->_publish()));
    QVERIFY(testing::recordedUploads(service(), u"image"_s).isEmpty());
    const QJsonObject body = lastPublished();
    QCOMPARE(body.value(u"content_type"_s).toInt(), 3);
    // A missing still may be left out of the body or sent as null.
    QVERIFY(!body.contains(u"video_thumbnail"_s) || body.value(u"video_thumbnail"_s).isNull());
    QFile::remove(fake.fileName());
}

void TstMomentPublishVideo::secondVideoReplacesTheFirst() {
    MomentPublishPage* page = newPublish(true);
    pickVideo(page, QFileInfo(m_video).fileName());
    QTRY_VERIFY_WITH_TIMEOUT(page->videoThumbnail().has_value(), 30000);
    // The second one arrives now: the first picker decodes one tile only.
    const QString copy = QDir(m_tree.path()).filePath(u"Videos/second.webm"_s);
    QVERIFY(QFile::copy(m_video, copy));
    pickVideo(page, u"second.webm"_s);
    // Checked without waiting: the first still has to go at once, so the wait below can only be
    // met by the second video's own.
    QVERIFY(!page->videoThumbnail());
    QVERIFY(page->videoSpinnerShown());
    QTRY_VERIFY_WITH_TIMEOUT(page->videoThumbnail().has_value(), 30000);
    QVERIFY(!page->videoSpinnerShown());
    QFile::remove(copy);
}

#include "moc_tst_moment_publish_video.cpp"
