/*
 * Walks the publish screen through its main looks and saves a picture of each, once per row of
 * language and theme. One page goes from four chosen pictures through the topic and visibility
 * sheets to an upload in progress; a second page then shows a chosen video. Before each picture
 * the test waits for the state it wants to show, because tiles, sheets and stills appear only
 * after the event loop has run.
 */
#include "tests/moments/tst_moment_publish_screenshots.h"

#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/async.h"
#include "tests/support/fake_upload_media_routes.h"
#include "tests/support/screenshots.h"

void TstMomentPublishScreenshots::screenshots_data() {
    testing::addScreenshotRows();
}

void TstMomentPublishScreenshots::screenshots() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    // Set before the page is built, so its texts are made in the row's language from the start.
    AppLocalizations::setCurrentLanguage(language);
    const testing::ClientAppearance appearance(dark);
    const QString folder = testing::screenshotFolder(u"moments"_s);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    m_host = hostScreen(new MomentPublishPage(*m_container, dark, true), QSize(420, 820));
    auto* page = m_host.as<MomentPublishPage>();
    PhotoLibrary::Roots roots;
    // The page is built here by hand, so it must be pointed at the test's own folders before
    // anything is picked.
    roots.images = {QDir(m_tree.path()).filePath(u"Pictures"_s)};
    roots.videos = {QDir(m_tree.path()).filePath(u"Videos"_s)};
    page->setPhotoLibrary(PhotoLibrary(roots));
    page->setText(u"A day by the sea #travel"_s);
    page->addTopic(u"summer"_s);
    QTRY_VERIFY(!page->reviewHintText().isEmpty());
    pickPictures(page, 4);
    for (QWidget* tile : page->imageTiles()) {
        // A tile exists before its picture is decoded; without the wait it could be saved blank.
        QTRY_VERIFY(tile->property("decoded").toBool());
    }
    QVERIFY(!testing::saveScreenshot(*m_host.window, folder, u"publish_pictures_"_s + tag).isEmpty());
    page->_showTopicPicker();
    // The sheet gets its height when it is laid out, so a height above zero means there is
    // something to draw.
    QTRY_VERIFY(page->currentSheet()->sheetRect().height() > 0);
    QVERIFY(!testing::saveScreenshot(*m_host.window, folder, u"publish_topics_"_s + tag).isEmpty());
    page->currentSheet()->dismiss();
    page->_showVisibilityPicker();
    QTRY_VERIFY(page->currentSheet()->sheetRect().height() > 0);
    QVERIFY(!testing::saveScreenshot(*m_host.window, folder, u"publish_visibility_"_s + tag).isEmpty());
    page->currentSheet()->dismiss();
    // The status line while the second picture is held.
    service().addScript(
        testing::Script{.method = "POST", .path = u"/api/v1/upload/image"_s, .times = 1, .holdAnswer = true});
    fireAndForget(page->_publish());
    QTRY_VERIFY(!page->uploadStatusText().isEmpty());
    // One upload has arrived and its answer is held, which keeps the status line still while the
    // picture is taken.
    QTRY_COMPARE(testing::recordedUploads(service(), u"image"_s).size(), 1);
    QVERIFY(!testing::saveScreenshot(*m_host.window, folder, u"publish_uploading_"_s + tag).isEmpty());
    // Dropped before the answer is released, so the unfinished post has no screen to come back to
    // when the second page is built.
    m_host = {};
    service().releaseHeldAnswers();

    m_host = hostScreen(new MomentPublishPage(*m_container, dark, true), QSize(420, 820));
    page = m_host.as<MomentPublishPage>();
    page->setPhotoLibrary(PhotoLibrary(roots));
    pickVideo(page, QFileInfo(m_video).fileName());
    // The still has to be drawn from the video file first, hence the long limit.
    QTRY_VERIFY_WITH_TIMEOUT(page->videoThumbnail().has_value(), 30000);
    // The preview with the still is laid out on the next turn of the event loop.
    QTRY_VERIFY(page->findChild<QWidget*>(u"publish_video_preview"_s) &&
                page->findChild<QWidget*>(u"publish_video_preview"_s)->isVisible() &&
                page->findChild<QWidget*>(u"publish_video_preview"_s)->height() == 200);
    QVERIFY(!testing::saveScreenshot(*m_host.window, folder, u"publish_video_"_s + tag).isEmpty());
}

#include "moc_tst_moment_publish_screenshots.cpp"
