// The publish screen against the service double with a signed-in client, embedded as the desktop
// panel and pushed as a route: the posting gate, picture and video uploads in order with their
// status lines, the topics, a failed upload, the outcomes and their bars, closing during an
// upload, the toolbar's rules, the tile sizes, the counter, the header and the permission texts;
// the pickers run over a folder tree of the test's own. The video cases and the screenshots are
// classes of their own in this executable.
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/moments/pages/media_picker_page.h"
#include "app/features/moments/pages/moment_publish_page.h"
#include "app/shared/utils/camera_capture.h"
#include "app/shared/utils/image_picker.h"
#include "app/shared/utils/photo_library.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "tests/moments/moment_publish_fixture.h"
#include "tests/moments/moment_screen_host.h"
#include "tests/moments/tst_moment_publish_screenshots.h"
#include "tests/moments/tst_moment_publish_video.h"
#include "tests/support/fake_camera.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_upload_media_routes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"
#include "tests/support/test_video.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

// Most tests build their page with newPublish, whose argument says whether the screen is embedded
// as the desktop panel (true) or pushed as a route (false), then drive the page's own methods and
// read the outcome from the page, its snack bar and the requests the service double recorded. A
// slot with a _data twin runs once per row, and QtTest calls init and cleanup around each row too.
class TstMomentPublish : public MomentPublishTestBase {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so all the tests pick from the same folder tree.
    void initTestCase() { makePickerTree(); }
    void init() { setUp(); }
    void cleanup() { cleanUpPublish(); }

    void gateStopsBeforeUploads();
    void picturesUploadInOrder();
    void topicsSent_data();
    void topicsSent();
    void customTopics_data();
    void customTopics();
    void chosenTrendingTopicClosesTheSheet();
    void failedPictureUploadKeepsEverything();
    void outcomes_data();
    void outcomes();
    void refusalKeepsTheScreen();
    void closingDuringAnUploadPostsNothing();
    void toolbarRules();
    void toolLabelsShareOneLook();
    void counterCountsCodeUnits();
    void headerNameAndReviewHint();
    void refusedPermission_data();
    void refusedPermission();
    void cameraPhotoIsThePreviewFrame();
};

// A picture is chosen as well as a text, so a gate checked only after the uploads would show up as
// a recorded upload. The refusal must also leave the picture in place and the page ready for
// another try.
void TstMomentPublish::gateStopsBeforeUploads() {
    QJsonObject settings = testing::settingsDocument(service());
    settings.insert(u"enable_moment_post"_s, false);
    testing::setSettingsDocument(service(), settings);
    MomentPublishPage* page = newPublish(true);
    pickPictures(page, 1);
    page->setText(u"hello"_s);
    // True here means the task ran to its end, not that a post went out: the failed upload and the
    // server's refusal further down give true as well.
    QVERIFY(run(page->_publish()));
    QCOMPARE(snackText(page), u"Posting is disabled. Browse only."_s);
    QVERIFY(testing::recordedUploads(service()).isEmpty());
    QVERIFY(requestsTo(service(), u"/moment/publish"_s, "POST").isEmpty());
    QCOMPARE(page->images().size(), 1);
    QVERIFY(!page->isPublishing());
}

// Checks the order twice: as the uploads reach the service, and again in the media_urls of the
// published body.
void TstMomentPublish::picturesUploadInOrder() {
    MomentPublishPage* page = newPublish(true);
    pickPictures(page, 3);
    QStringList statuses;
    QTimer watch;
    // Polls the page, skipping empty texts and repeats of the last one, so statuses ends up as the
    // list of distinct lines in the order they appeared.
    connect(&watch, &QTimer::timeout, this, [&] {
        const QString status = page ? page->uploadStatusText() : QString();
        if (!status.isEmpty() && (statuses.isEmpty() || statuses.last() != status)) {
            statuses << status;
        }
    });
    // Each upload waits until the test has seen its status line.
    service().addScript(
        testing::Script{.method = "POST", .path = u"/api/v1/upload/image"_s, .times = 3, .holdAnswer = true});
    watch.start(1);
    // Started without waiting: the task can't finish until the loop below has released the three
    // held answers.
    const auto pending = started(page->_publish());
    for (int i = 1; i <= 3; ++i) {
        // The order of the steps matters. Upload i has arrived and is held, its status line is
        // seen, and only then is the answer released; released sooner, the line could come and go
        // between two ticks of the timer.
        QTRY_COMPARE(testing::recordedUploads(service(), u"image"_s).size(), i);
        QTRY_VERIFY(statuses.contains(u"Uploading images (%1/3)..."_s.arg(i)));
        service().releaseHeldAnswers();
    }
    QTRY_VERIFY(fakeMoments(service()).publishedBodies.size() == 1);
    const QJsonObject body = lastPublished();
    QCOMPARE(body.value(u"content_type"_s).toInt(), 2);
    const QList<testing::RecordedUpload> uploads = testing::recordedUploads(service(), u"image"_s);
    QStringList sent;
    for (const QJsonValue& url : body.value(u"media_urls"_s).toArray()) {
        sent << url.toString();
    }
    QStringList expected;
    // Upload i must carry the file name of picture i, and its address must come i-th in the body.
    // value(i) gives an empty path when out of range, so a page without its pictures fails the
    // comparison instead of reading past the list.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(uploads.at(i).fileName, QFileInfo(page->images().value(i)).fileName());
        expected << u"/uploads/image/"_s + uploads.at(i).fileName;
    }
    QCOMPARE(sent.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Compared by ending, since the part before /uploads/image/ depends on where the double is
        // reached.
        QVERIFY2(sent.at(i).endsWith(expected.at(i)), qPrintable(sent.at(i)));
    }
}

void TstMomentPublish::topicsSent_data() {
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("sent");
    // Chosen topics come before those found in the text, and nothing is merged: travel is chosen
    // and also written as #travel, so it is sent twice, followed by food.
    QTest::newRow("chosen, then the text's, duplicates kept")
        << QStringList{u"travel"_s} << u"#travel #food"_s << QStringList{u"travel"_s, u"travel"_s, u"food"_s};
    // One leading sign marks the topic and the second stays part of its name, which gives #abc.
    QTest::newRow("two signs") << QStringList{} << u"##abc"_s << QStringList{u"#abc"_s};
    QTest::newRow("none") << QStringList{} << u"plain words"_s << QStringList{};
}

// The same row goes first through the static publishTopics and then through a whole post, so a
// failure tells whether the rule or the page's use of it is at fault. The content must go out as
// typed, signs included.
void TstMomentPublish::topicsSent() {
    QFETCH(QStringList, chosen);
    QFETCH(QString, text);
    QFETCH(QStringList, sent);
    QCOMPARE(MomentPublishPage::publishTopics(chosen, text), sent);
    MomentPublishPage* page = newPublish(false);
    for (const QString& topic : chosen) {
        page->addTopic(topic);
    }
    page->setText(text);
    QVERIFY(run(page->_publish()));
    QStringList topics;
    for (const QJsonValue& topic : lastPublished().value(u"topics"_s).toArray()) {
        topics << topic.toString();
    }
    QCOMPARE(topics, sent);
    QCOMPARE(lastPublished().value(u"content"_s).toString(), text);
}

void TstMomentPublish::customTopics_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("topics");
    QTest::addColumn<bool>("sheetOpen");
    QTest::newRow("signs around") << u"#summer#"_s << QStringList{u"summer"_s} << false;
    // Nothing but spaces adds no topic and keeps the sheet open, unlike the two accepted inputs,
    // which close it.
    QTest::newRow("spaces") << u"   "_s << QStringList{} << true;
    QTest::newRow("trimmed") << u"  rain "_s << QStringList{u"rain"_s} << false;
}

void TstMomentPublish::customTopics() {
    QFETCH(QString, typed);
    QFETCH(QStringList, topics);
    QFETCH(bool, sheetOpen);
    MomentPublishPage* page = newPublish(true);
    QTest::mouseClick(page->toolButton(4), Qt::LeftButton);
    QVERIFY(page->currentSheet());
    auto* input = page->currentSheet()->findChild<QLineEdit*>(u"publish_topic_input"_s);
    input->setText(typed);
    QTest::keyClick(input, Qt::Key_Return);
    QCOMPARE(page->topics(), topics);
    // A sheet that still exists but is already dismissed counts as closed, so the check doesn't
    // depend on when the widget itself is deleted.
    QCOMPARE(page->currentSheet() != nullptr && !page->currentSheet()->isDismissed(), sheetOpen);
}

// The topic is added before the sheet opens, so its chip starts out chosen. Clicking it closes the
// sheet and leaves the list as it was: travel is neither added a second time nor taken off.
void TstMomentPublish::chosenTrendingTopicClosesTheSheet() {
    fakeMoments(service()).hotTopics = QJsonArray{
        QJsonObject{{u"id"_s, 1}, {u"name"_s, u"travel"_s}, {u"post_count"_s, 12}, {u"is_hot"_s, true}}};
    // Loaded to the end before the sheet opens, because the chips are looked up right after the
    // click with no waiting.
    QVERIFY(run(moments().loadHotTopics()));
    MomentPublishPage* page = newPublish(true);
    page->addTopic(u"travel"_s);
    QTest::mouseClick(page->toolButton(4), Qt::LeftButton);
    const QList<QPushButton*> chips =
        page->currentSheet()->findChildren<QPushButton*>(u"publish_trending_chip"_s);
    QCOMPARE(chips.size(), 1);
    // Built from the hot topic's fields: the name behind a sign, the flame for is_hot, then
    // post_count.
    QCOMPARE(chips.first()->text(), u"#travel 🔥 12"_s);
    QVERIFY(chips.first()->property("chosen").toBool());
    QTest::mouseClick(chips.first(), Qt::LeftButton);
    QVERIFY(!page->currentSheet() || page->currentSheet()->isDismissed());
    QCOMPARE(page->topics(), QStringList{u"travel"_s});
}

// Fills in pictures, text, a topic and a visibility other than the default before the failure, so
// that losing one of them would be noticed.
void TstMomentPublish::failedPictureUploadKeepsEverything() {
    MomentPublishPage* page = newPublish(true);
    pickPictures(page, 3);
    page->setText(u"keep me"_s);
    page->addTopic(u"rain"_s);
    page->_showVisibilityPicker();
    // Options are found by position; the one at index 3 is private, as the next check confirms.
    QTest::mouseClick(page->currentSheet()->findChildren<CompactVisibilityOption*>().at(3), Qt::LeftButton);
    QCOMPARE(page->visibility(), MomentVisibility::private_);
    testing::failNthUpload(service(), u"image"_s, 2);
    QVERIFY(run(page->_publish()));
    QCOMPARE(snackText(page), u"Upload failed. Please try again."_s);
    QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(page))->background(),
             PlainSnackBar::failureBackground());
    // The first upload succeeds and the second fails, so two are recorded: the third picture is
    // not tried, and no post follows.
    QCOMPARE(testing::recordedUploads(service(), u"image"_s).size(), 2);
    QVERIFY(requestsTo(service(), u"/moment/publish"_s, "POST").isEmpty());
    QCOMPARE(page->text(), u"keep me"_s);
    QCOMPARE(page->images().size(), 3);
    QCOMPARE(page->topics(), QStringList{u"rain"_s});
    QCOMPARE(page->visibility(), MomentVisibility::private_);
    QVERIFY(!page->isPublishing());
    QVERIFY(page->uploadStatusText().isEmpty());
}

// The status in the service's answer picks the text and colour of the bar: 0 is a post waiting for
// review, 1 a post already out. Both are tried embedded and as a route, since the screen closes
// differently in the two.
void TstMomentPublish::outcomes_data() {
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("color");
    QTest::newRow("embedded, review")
        << true << 0 << u"Post submitted for review"_s << PlainSnackBar::reviewBackground();
    QTest::newRow("embedded, posted")
        << true << 1 << u"Posted successfully"_s << PlainSnackBar::successBackground();
    QTest::newRow("route, review") << false << 0 << u"Post submitted for review"_s
                                   << PlainSnackBar::reviewBackground();
    QTest::newRow("route, posted") << false << 1 << u"Posted successfully"_s
                                   << PlainSnackBar::successBackground();
}

void TstMomentPublish::outcomes() {
    QFETCH(bool, embedded);
    QFETCH(int, status);
    QFETCH(QString, text);
    QFETCH(QColor, color);
    fakeMoments(service()).publishStatus = status;
    router::Router& router = m_container->read(appRouterProvider);
    MomentPublishPage* page = newPublish(embedded);
    // Read after newPublish, so in the route rows the publish screen is already counted and a
    // depth one lower means that it popped itself.
    const qsizetype depth = router.stack().size();
    // Looked up while the page still exists; the bar is read through this host after the page has
    // been deleted.
    QWidget* host = PlainSnackBar::defaultHost(page);
    page->setText(u"hello"_s);
    QVERIFY(run(page->_publish()));
    // An embedded screen closes by clearing the desktop selection, while a pushed one leaves the
    // router's stack.
    if (embedded) {
        QCOMPARE(m_container->read(desktopProfileProvider).value(), noDesktopPanel());
    } else {
        QCOMPARE(router.stack().size(), depth - 1);
    }
    QVERIFY(!moments().state().successMessage);
    // The screen goes; the bar stays on the window.
    delete m_host.screen.data();
    const PlainSnackBar* bar = PlainSnackBar::current(host);
    QVERIFY(bar);
    QCOMPARE(bar->text(), text);
    QCOMPARE(bar->background(), color);
}

void TstMomentPublish::refusalKeepsTheScreen() {
    service().scriptCode(u"/api/v1/moment/publish"_s, 500, u"server busy"_s);
    MomentPublishPage* page = newPublish(true);
    page->setText(u"hello"_s);
    QVERIFY(run(page->_publish()));
    // The selection still names the publish panel, so the user can try again with the text in
    // place.
    QCOMPARE(m_container->read(desktopProfileProvider).value()->type, DesktopPanelType::momentPublish);
    QCOMPARE(snackText(page), moments().state().error.value_or(QString()));
    // Needed beside the comparison above: with no error in the state, value_or gives an empty
    // string, which would equal the text of a missing or blank bar.
    QVERIFY(!snackText(page).isEmpty());
    QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(page))->background(),
             PlainSnackBar::failureBackground());
    QCOMPARE(page->text(), u"hello"_s);
}

// Two pictures are chosen so there is something left to send after the held one. A task that
// carried on after the close would show up as a second upload or as a post.
void TstMomentPublish::closingDuringAnUploadPostsNothing() {
    MomentPublishPage* page = newPublish(true);
    pickPictures(page, 2);
    service().addScript(
        testing::Script{.method = "POST", .path = u"/api/v1/upload/image"_s, .holdAnswer = true});
    fireAndForget(page->_publish());
    QTRY_COMPARE(testing::recordedUploads(service(), u"image"_s).size(), 1);
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QCOMPARE(m_container->read(desktopProfileProvider).value(), noDesktopPanel());
    // The page is deleted before the answer is released, so the answer arrives when the screen
    // that asked for it no longer exists.
    delete m_host.screen.data();
    service().releaseHeldAnswers();
    // Another round trip to the double: nothing more follows the held upload.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(testing::recordedUploads(service(), u"image"_s).size(), 1);
    QVERIFY(requestsTo(service(), u"/moment/publish"_s, "POST").isEmpty());
}

void TstMomentPublish::toolbarRules() {
    MomentPublishPage* page = newPublish(true);
    QVERIFY(!page->postButton()->isEnabled());
    // Picked in two rounds, so the second must add to the first: 6 + 3 = 9, the full count in the
    // 9/9 label.
    pickPictures(page, 6);
    pickPictures(page, 3);
    QCOMPARE(page->images().size(), 9);
    QCOMPARE(page->toolButton(1)->label(), u"9/9"_s);
    // At the limit Album stays enabled, unlike Camera and Video, which are both off.
    QVERIFY(!page->toolButton(1)->isDisabled());
    QVERIFY(page->toolButton(2)->isDisabled());  // Camera
    QVERIFY(page->toolButton(3)->isDisabled());  // Video
    QCOMPARE(page->mediaChipText(), u"▣ 9"_s);
    QVERIFY(page->postButton()->isEnabled());
    // Album still opens a picker, which takes nothing.
    QTest::mouseClick(page->toolButton(1), Qt::LeftButton);
    MediaPickerPage* picker = nullptr;
    QTRY_VERIFY((picker = topPicker()) != nullptr);
    // The picker is given what is left of the limit: 9 - 9 = 0.
    QCOMPARE(picker->maxCount(), 0);
    // The items are read from disk and may take longer than QTRY_VERIFY's usual five seconds;
    // first() on the next line needs at least one to be there.
    QTRY_VERIFY_WITH_TIMEOUT(!picker->isLoading(), 20000);
    picker->_toggleSelect(picker->items().first());
    QVERIFY(picker->selectionOrder().isEmpty());
    QTest::mouseClick(picker->closeButton(), Qt::LeftButton);
    delete picker;
    QCOMPARE(page->images().size(), 9);
    // Removing them all frees Video; a video disables Album and Camera.
    while (!page->images().isEmpty()) {
        // Index 0 each time, because a removal moves the remaining pictures down by one; the loop
        // ends when none is left.
        page->_removeImage(0);
    }
    QVERIFY(!page->toolButton(3)->isDisabled());
    pickVideo(page, QFileInfo(m_video).fileName());
    QVERIFY(page->toolButton(1)->isDisabled());
    QVERIFY(page->toolButton(2)->isDisabled());
    QCOMPARE(page->toolButton(3)->label(), u"Selected"_s);
    QCOMPARE(page->mediaChipText(), u"▶ 1"_s);
    QCOMPARE(m_haptics->platform.count(Haptics::Kind::selectionClick) > 0, true);
}

// Each tool's label is drawn as the same label under no icon: what an icon draws (the text signs
// of Topic and the at sign) leaves the label's font and colour alone.
void TstMomentPublish::toolLabelsShareOneLook() {
    MomentPublishPage* page = newPublish(true);
    for (int i = 0; i < 6; ++i) {
        CompactToolButton* tool = page->toolButton(i);
        QVERIFY(tool);
        // Built with the tool's own label, disabled state, active state and parent, but with no
        // icon, so a difference in the pixels can only come from what the icon does.
        CompactToolButton plain({}, tool->label(), {}, tool->isDisabled(), tool->isActive(), false,
                                tool->parentWidget());
        plain.resize(tool->size());
        // Cuts out the strip with the label, from 30 to 46 pixels down, and leaves the icon above
        // it out of the comparison. Both buttons have the same size, so the strip falls on the
        // same place in each.
        const QRect band(0, 30, tool->width(), 16);
        const QImage drawn = tool->grab(band).toImage();
        QVERIFY2(drawn == plain.grab(band).toImage(), qPrintable(tool->label()));
    }
}

// The emoji is a thumb plus a skin tone, two code points that each take a surrogate pair in
// UTF-16, hence 4 although one sign is seen. With no text the counter is empty and doesn't show 0.
void TstMomentPublish::counterCountsCodeUnits() {
    MomentPublishPage* page = newPublish(true);
    QVERIFY(page->counterText().isEmpty());
    page->setText(u"👍🏽"_s);
    QCOMPARE(page->counterText(), u"4"_s);
    QVERIFY(page->postButton()->isEnabled());
    // A text of spaces counts.
    page->setText(u"  "_s);
    QVERIFY(page->postButton()->isEnabled());
}

// The name falls back in steps: the nickname, then the username once the nickname is empty, then
// Me when both are. Each change is made in the service's store and reaches the page through
// getCurrentUser.
void TstMomentPublish::headerNameAndReviewHint() {
    MomentPublishPage* page = newPublish(true);
    QCOMPARE(page->userNameText(), u"Nick ann"_s);
    // The hint depends on the service's settings and may arrive after the page is shown, hence the
    // retry; the name above is there at once.
    QTRY_COMPARE(page->reviewHintText(), u"Posts will appear immediately"_s);
    AuthService& auth = m_container->read(authServiceProvider);
    QJsonObject user = service().store().user(kAnn);
    user.insert(u"nickname"_s, QString());
    QVERIFY(service().store().updateUser(kAnn, user));
    QVERIFY(run(auth.getCurrentUser()));
    QCOMPARE(page->userNameText(), u"ann"_s);
    user.insert(u"username"_s, QString());
    QVERIFY(service().store().updateUser(kAnn, user));
    passThrottle();
    QVERIFY(run(auth.getCurrentUser()));
    QCOMPARE(page->userNameText(), u"Me"_s);

    QJsonObject settings = testing::settingsDocument(service());
    settings.insert(u"moment_post_review_enabled"_s, true);
    testing::setSettingsDocument(service(), settings);
    // The changed setting is checked on a new page, not on the one that has already shown the
    // other hint.
    MomentPublishPage* second = newPublish(true);
    QTRY_COMPARE(second->reviewHintText(), u"Posts currently require review"_s);
}

void TstMomentPublish::refusedPermission_data() {
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("text");
    QTest::newRow("pictures") << false << u"Photo library permission is required to select images"_s;
    QTest::newRow("videos") << true << u"Photo library permission is required to select videos"_s;
}

void TstMomentPublish::refusedPermission() {
    QFETCH(bool, video);
    QFETCH(QString, text);
    PhotoLibraryPermission::setRefusedForTesting(true);
    MomentPublishPage* page = newPublish(true);
    const qsizetype depth = m_container->read(appRouterProvider).stack().size();
    QVERIFY(run(video ? page->_pickVideo() : page->_pickImages()));
    QCOMPARE(snackText(page), text);
    // An unchanged depth shows that the permission is checked before a picker is pushed.
    QCOMPARE(m_container->read(appRouterProvider).stack().size(), depth);
}

void TstMomentPublish::cameraPhotoIsThePreviewFrame() {
    // Replaced before the first read below, which then gives the fake; the static_cast there is
    // valid only because this factory returns that type.
    m_container->overrideProvider(cameraRecorderProvider, [](ProviderContainer&) {
        return std::make_unique<testing::FakeCameraRecorder>();
    });
    auto& cameras = static_cast<testing::FakeCameraRecorder&>(m_container->read(cameraRecorderProvider));
    MomentPublishPage* page = newPublish(true);
    // The dialog is a window of its own, not a child of the page, so it is searched for among the
    // top-level widgets, afresh at each call. Hidden ones are passed over, so null means that no
    // dialog is showing.
    const auto dialog = [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->objectName() == u"camera_capture_dialog" && top->isVisible())
                return top;
        }
        return static_cast<QWidget*>(nullptr);
    };
    // Without a camera nothing opens and the screen changes nothing.
    cameras.cameras.clear();
    auto pending = started(page->_takePhoto());
    QTRY_VERIFY(pending->done());
    QVERIFY(!dialog());
    QVERIFY(cameras.opened.isEmpty());
    QVERIFY(page->images().isEmpty());
    QVERIFY(snackText(page).isEmpty());
    // With a camera, the shutter keeps the frame the viewfinder shows, re-encoded within the
    // bound into the picker's folder; the camera's own file goes.
    cameras.cameras = {testing::FakeCameraRecorder::backCamera()};
    // Started, not run to the end: the task waits for the shutter, which the test itself presses
    // further down.
    pending = started(page->_takePhoto());
    // All three are needed before a frame can be shown: the dialog is up, it has opened a camera,
    // and that camera is ready.
    QTRY_VERIFY(dialog() && cameras.current() && cameras.current()->isInitialized());
    QImage frame(4000, 3000, QImage::Format_RGB32);
    frame.fill(QColor(0x2E, 0x7D, 0x32));
    // A guarded pointer, because the controller may be deleted along with the dialog; the check
    // near the end accepts a null as well as a disposed controller.
    const QPointer<testing::FakeCameraController> live = cameras.current();
    live->showFrame(frame);
    auto* shutter = dialog()->findChild<QPushButton*>(u"camera_capture_shutter"_s);
    QVERIFY(shutter->isEnabled());
    shutter->click();
    QTRY_VERIFY(pending->done());
    QCOMPARE(page->images().size(), 1);
    QVERIFY(page->images().first().startsWith(ImagePicker::outputFolder()));
    const QImage photo(page->images().first());
    // The longer side comes down to 1920 and the shape is kept: 4000 × 0.48 = 1920 and 3000 × 0.48
    // = 1440.
    QCOMPARE(photo.size(), QSize(1920, 1440));
    // The middle pixel's green may be off by up to 4 from 0x7D, which is 125, so 121 to 129 pass;
    // encoding the picture again can shift colours slightly.
    QVERIFY(qAbs(photo.pixelColor(960, 720).green() - 0x7D) <= 4);
    // The camera is released with the dialog.
    QVERIFY(!live || live->isDisposed());
    QVERIFY(QDir(CameraCapture::outputFolder()).entryList(QDir::Files).isEmpty());
}

// Three classes, each a test of its own so that each stays short.
ZUVARO_TEST_MAIN(TstMomentPublish)
ZUVARO_TEST_MAIN(TstMomentPublishVideo)
ZUVARO_TEST_MAIN(TstMomentPublishScreenshots)

#include "tst_moment_publish.moc"
