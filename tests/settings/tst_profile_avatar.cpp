// The own-profile editor's avatar (picked, photographed, cropped, uploaded, deleted, with Done
// tapped meanwhile) and its invite link, over a signed-in client of the service double.
#include "tests/settings/profile_editor_fixture.h"
#include "tests/support/test_class_runner.h"

// Drives the own-profile editor by taps and direct calls, then checks the traces it leaves:
// requests recorded by the service double, the signed-in user in the container, the snack bar and
// the clipboard. An avatar change runs one path: a file dialog or scripted camera supplies a
// picture, confirmCrop() accepts the crop, an upload POST answers with a URL, and a PUT to
// /api/v1/user/me stores it. avatarOperationFinished and inviteLinkFinished mark the end of the
// work, so their spies are created before the call that starts it. Scripted answers and provider
// overrides must likewise be in place before the step that consumes them.
class ProfileAvatarTest : public ProfileEditorFixture {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each data row, not just around each function.
    void init() { initEditor(); }
    void cleanup() { cleanupEditor(); }

    void avatarSheet();
    void avatarUploadFromTheLibrary();
    void doneDuringUpload_data();
    void doneDuringUpload();
    void avatarFailures_data();
    void avatarFailures();
    void cameraPhotoAndNoCamera();
    void deletePhoto_data();
    void deletePhoto();
    void inviteLink_data();
    void inviteLink();
    void inviteLinkWaitsForTheSettings();
};

// ---- avatar -----------------------------------------------------------------------------------

void ProfileAvatarTest::avatarSheet() {
    HapticsRecorder haptics;
    ProfilePage* page = openEditor();
    QVERIFY(page);
    QTest::mouseClick(page->avatarBlock(), Qt::LeftButton);
    ModalBottomSheet* sheet = page->avatarSheet();
    QVERIFY(sheet);
    QCOMPARE(haptics.platform.count(Haptics::Kind::selectionClick), 1);
    // The labels are gathered in the order findChildren() walks the object tree, so the comparison
    // fixes the order of the entries as well as their wording.
    QStringList labels;
    for (ProfileSheetItem* item : sheet->content()->findChildren<ProfileSheetItem*>())
        labels << item->options().label;
    QCOMPARE(labels, (QStringList{u"Take Photo"_s, u"Photo Library"_s, u"Delete Photo"_s, u"Cancel"_s}));
    auto* remove = sheet->content()->findChild<ProfileSheetItem*>(u"profileDeletePhoto"_s);
    QCOMPARE(remove->textColor(), QColor::fromRgba(0xFFE53935));
    QVERIFY(sheet->content()->findChild<ProfileSheetItem*>(u"profileSheetCancel"_s)->options().bold);
    QTest::mouseClick(sheet->content()->findChild<ProfileSheetItem*>(u"profileSheetCancel"_s),
                      Qt::LeftButton);
    QVERIFY(!page->avatarSheet());
    // Cancel must end without side effects: the dialog counter stays at 0 and no PUT goes out.
    QCOMPARE(m_dialogCalls, 0);
    QCOMPARE(puts().size(), 0);
}

void ProfileAvatarTest::avatarUploadFromTheLibrary() {
    ProfilePage* page = openEditor();
    QVERIFY(page);
    // A second page over the same container. The editor never addresses it, so its header can only
    // show the new avatar by following the published user.
    auto* hub = new SettingsPage(container(), false, &window());
    hub->resize(400, 700);
    hub->show();
    playFileDialog();
    ModalBottomSheet* sheet = page->changeAvatar();
    QSignalSpy finished(page, &ProfilePage::avatarOperationFinished);
    QTest::mouseClick(sheet->content()->findChild<ProfileSheetItem*>(u"profilePhotoLibrary"_s),
                      Qt::LeftButton);
    QVERIFY(!page->avatarSheet());
    QVERIFY(confirmCrop());
    // The wait polls and ends as soon as the signal has come; 10 s is only the limit. The signal's
    // first argument tells success from failure.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.first().first().toBool(), true);
    const QList<RecordedRequest> uploads = service().requestsTo(u"/api/v1/upload/avatar"_s, "POST");
    QCOMPARE(uploads.size(), 1);
    // The boundary that separates the parts is named in the Content-Type header, so header and
    // body are both needed to take the form apart.
    const QList<zuvaro::testing::MultipartPart> parts =
        zuvaro::testing::parseMultipart(uploads.first().header("Content-Type"), uploads.first().body);
    QCOMPARE(parts.size(), 1);
    QCOMPARE(parts.first().name, u"file"_s);
    QCOMPARE(puts().size(), 1);
    const QString url = bodyOf(puts().first()).value(u"avatar"_s).toString();
    QVERIFY(url.startsWith(u"/uploads/avatar/"_s));
    // The avatar is the sole key: an avatar change must not carry other profile fields along.
    QCOMPARE(bodyOf(puts().first()).keys(), QStringList{u"avatar"_s});
    // The published user carries it as an address on the media host.
    const std::optional<QString> shown = container().read(authServiceProvider).state().user->avatar;
    // `shown` is an optional, so it is tested before it is dereferenced. The path sent in the PUT
    // must be the tail of the full address.
    QVERIFY(shown && shown->endsWith(url));
    QCOMPARE(page->avatarView()->avatar(), shown);
    AvatarWidget* headerAvatar = hub->header()->findChild<AvatarWidget*>();
    QVERIFY(headerAvatar);
    // The editor's own view was compared at once; the hub's header is polled, as it may follow
    // later.
    QTRY_COMPARE_WITH_TIMEOUT(headerAvatar->avatar(), shown, 5000);
    QVERIFY(!page->isSaving());
    QVERIFY(!page->isAvatarBusy());
}

void ProfileAvatarTest::doneDuringUpload_data() {
    QTest::addColumn<bool>("uploadRefused");
    QTest::newRow("the save follows a successful upload") << false;
    QTest::newRow("and is dropped after a refused one") << true;
}

// Done tapped during an upload parks the save, and the upload's outcome decides whether it is
// sent. The held answer opens a gap in which the parked state can be checked.
void ProfileAvatarTest::doneDuringUpload() {
    QFETCH(bool, uploadRefused);
    ProfilePage* page = openEditor(false, {{u"gender"_s, u"male"_s}});
    QVERIFY(page);
    playFileDialog();
    // The upload's answer waits for the test.
    Script held{"POST", u"/api/v1/upload/avatar"_s};
    held.holdAnswer = true;
    service().addScript(held);
    // The held script carries no reply of its own, so this switch settles whether the released
    // answer is a success or a refusal.
    zuvaro::testing::setAvatarUploadFails(service(), uploadRefused);
    QSignalSpy finished(page, &ProfilePage::avatarOperationFinished);
    page->pickAvatarFromGallery();
    QVERIFY(confirmCrop());
    // One held answer proves that the upload has reached the service, so the checks below don't
    // race with its start.
    QTRY_COMPARE_WITH_TIMEOUT(service().heldAnswerCount(), 1, 10000);
    QVERIFY(page->isAvatarBusy());
    page->nicknameField()->setText(u"Pending"_s);
    // runSave() succeeds although nothing is sent yet: the save is only pending and no PUT may
    // exist.
    QVERIFY(runSave(page));
    QVERIFY(page->isSavePending());
    QCOMPARE(puts().size(), 0);
    QString shownAtTheEnd;
    // The bar is read inside the signal, because the loop below moves the clock and the bar could
    // time out before the test got to it.
    connect(page, &ProfilePage::avatarOperationFinished, page, [&] { shownAtTheEnd = barText(page); });
    service().releaseHeldAnswers();
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Each poll also moves the test's clock, so that waits bound to that clock can end.
            advance(100ms);
            return !finished.isEmpty();
        },
        10000));
    QVERIFY(!page->isSavePending());
    if (uploadRefused) {
        QCOMPARE(shownAtTheEnd, u"Avatar upload failed"_s);
        QCOMPARE(puts().size(), 0);
    } else {
        // The order matters: the avatar's PUT comes first, the parked nickname second. After a
        // refused upload neither is sent, so the nickname edit stays out of the service too.
        QCOMPARE(puts().size(), 2);
        QVERIFY(bodyOf(puts().at(0)).contains(u"avatar"_s));
        QCOMPARE(bodyOf(puts().at(1)).value(u"nickname"_s).toString(), u"Pending"_s);
    }
}

void ProfileAvatarTest::avatarFailures_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("expected");
    QTest::newRow("an answer without a URL") << u"no url"_s << u"Avatar upload failed"_s;
    QTest::newRow("the profile update refused")
        << u"update refused"_s
        << localizeServerMessage(u"头像格式错误"_s,
                                 {u"Failed to update avatar"_s, u"更新头像失败"_s, u"更新頭像失敗"_s});
}

void ProfileAvatarTest::avatarFailures() {
    QFETCH(QString, failure);
    QFETCH(QString, expected);
    ProfilePage* page = openEditor();
    QVERIFY(page);
    playFileDialog();
    // The scripted request decides how far the operation gets. A successful POST without a URL
    // stops it before the profile update; a refused PUT lets the upload through and fails the
    // second step.
    if (failure == u"no url")
        service().addScript({"POST", u"/api/v1/upload/avatar"_s, FakeReply::ok(QJsonObject{{u"size"_s, 1}})});
    else
        service().addScript({"PUT", u"/api/v1/user/me"_s, FakeReply::failure(400, u"头像格式错误"_s)});
    QSignalSpy finished(page, &ProfilePage::avatarOperationFinished);
    page->pickAvatarFromGallery();
    QVERIFY(confirmCrop());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.first().first().toBool(), false);
    QCOMPARE(barText(page), expected);
    QCOMPARE(bar(page)->background(), PlainSnackBar::failureBackground());
    // The double records a refused PUT as well, hence 1 for that row and 0 where no URL arrived.
    QCOMPARE(puts().size(), failure == u"no url" ? 0 : 1);
}

void ProfileAvatarTest::cameraPhotoAndNoCamera() {
    // Filled in by the factory below when the provider is first built. The container owns the
    // camera; this pointer only lets the test script it.
    ScriptedCamera* camera = nullptr;
    QVERIFY(startSignedIn());
    // The override is registered before the page is shown, so the page's first request for a
    // camera already gets the scripted one.
    container().overrideProvider(cameraCaptureProvider, [&camera](ProviderContainer& c) {
        auto made = std::make_unique<ScriptedCamera>(c);
        camera = made.get();
        return made;
    });
    auto* page = show<ProfilePage>(false);
    // No camera: nothing happens.
    page->pickAvatarFromCamera();
    // The pointer is still null until the provider has been built, so it is tested before the
    // request count.
    QTRY_VERIFY_WITH_TIMEOUT(camera && camera->requests == 1, 5000);
    QCOMPARE(camera->lastOptions.quality, 85);
    QCOMPARE(camera->lastOptions.maxSize, QSize(1200, 1200));
    // Gives a wrongly opened crop dialog or upload a chance to appear before their absence is
    // checked.
    QCoreApplication::processEvents();
    QCOMPARE(window().findChild<AvatarCropDialog*>(), nullptr);
    QCOMPARE(service().requestsTo(u"/api/v1/upload/avatar"_s).size(), 0);
    // A photo: cropped and uploaded like a picked one.
    m_files = std::make_unique<QTemporaryDir>();
    // The directory is deleted together with its QTemporaryDir, so it is kept in a member rather
    // than in a local of a narrower scope.
    const QString shot = m_files->filePath(u"shot.jpg"_s);
    QImage frame(400, 300, QImage::Format_RGB32);
    frame.fill(Qt::darkCyan);
    QVERIFY(frame.save(shot, "JPEG"));
    camera->photo = CapturedPhoto{shot, u"shot.jpg"_s, {}};
    QSignalSpy finished(page, &ProfilePage::avatarOperationFinished);
    page->pickAvatarFromCamera();
    QVERIFY(confirmCrop());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    // The count covers both attempts: the one without a picture added nothing.
    QCOMPARE(service().requestsTo(u"/api/v1/upload/avatar"_s).size(), 1);
}

void ProfileAvatarTest::deletePhoto_data() {
    QTest::addColumn<bool>("hasAvatar");
    QTest::newRow("with an avatar") << true;
    QTest::newRow("without one") << false;
}

// Both rows expect the same: the removal is sent and reported even when there was no avatar to
// remove.
void ProfileAvatarTest::deletePhoto() {
    QFETCH(bool, hasAvatar);
    QJsonObject fields;
    if (hasAvatar)
        fields.insert(u"avatar"_s, u"/uploads/avatar/old.png"_s);
    ProfilePage* page = openEditor(false, fields);
    QVERIFY(page);
    ModalBottomSheet* sheet = page->changeAvatar();
    QSignalSpy finished(page, &ProfilePage::avatarOperationFinished);
    QTest::mouseClick(sheet->content()->findChild<ProfileSheetItem*>(u"profileDeletePhoto"_s),
                      Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(puts().size(), 1);
    // The whole body is compared, so the removal is an empty string under `avatar` and nothing
    // else.
    QCOMPARE(bodyOf(puts().first()), (QJsonObject{{u"avatar"_s, u""_s}}));
    QCOMPARE(barText(page), u"Avatar removed"_s);
    QCOMPARE(bar(page)->duration(), 1000ms);
    QCOMPARE(bar(page)->background(), PlainSnackBar::defaultBackground());
    // A refused removal shows nothing.
    PlainSnackBar::hideCurrent(PlainSnackBar::defaultHost(page));
    // The refusal is scripted only now, after the first removal has had its normal answer. The
    // earlier bar had to be hidden, or the null check at the end would find it.
    service().addScript({"PUT", u"/api/v1/user/me"_s, FakeReply::failure(400, u"no"_s)});
    page->deleteAvatar();
    // The spy still holds the first removal, so the second one brings the count to 2.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
    QCOMPARE(finished.last().first().toBool(), false);
    QCOMPARE(bar(page), nullptr);
}

// ---- invite link ------------------------------------------------------------------------------

void ProfileAvatarTest::inviteLink_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("bar");
    QTest::newRow("base with slashes, a name with a blank")
        << u"https://r.test//"_s << u"a b"_s << u"https://r.test/invite/a%20b"_s << u"Link copied"_s;
    QTest::newRow("no base: the hint, the clipboard untouched")
        << u""_s << u"ann"_s << u"untouched"_s
        << u"Configure the invite registration domain in the admin panel first"_s;
    // An empty username is replaced by "user", so the link is still copied.
    QTest::newRow("no username") << u"https://r.test"_s << u""_s << u"https://r.test/invite/user"_s
                                 << u"Link copied"_s;
}

// No line here writes "untouched" to the clipboard; the row without a base relies on the fixture
// having put it there.
void ProfileAvatarTest::inviteLink() {
    QFETCH(QString, base);
    QFETCH(QString, username);
    QFETCH(QString, clipboard);
    QFETCH(QString, bar);
    HapticsRecorder haptics;
    QVERIFY(startSignedIn(QJsonObject{{u"register_base_url"_s, base}}));
    container().read(systemSettingsProvider);
    // The settings must have arrived before the tap; an early tap is the subject of
    // inviteLinkWaitsForTheSettings().
    QTRY_VERIFY_WITH_TIMEOUT(container().read(systemSettingsProvider).state().settings.has_value(), 10000);
    // The account is called "ann". Another name is written to the service's store and read back by
    // the client, so that the page sees it as the signed-in user's.
    if (username != u"ann") {
        QJsonObject user = service().store().user(m_userId);
        user.insert(u"username"_s, username);
        service().store().updateUser(m_userId, user);
        startTask(container().read(authServiceProvider).getCurrentUser());
        QCOMPARE(container().read(authServiceProvider).state().user->username, username);
    }
    auto* page = show<ProfilePage>(false);
    QSignalSpy finished(page, &ProfilePage::inviteLinkFinished);
    QTest::mouseClick(page->inviteItem(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    // The haptic is expected in each row, also where only the hint appears.
    QCOMPARE(haptics.platform.count(Haptics::Kind::mediumImpact), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    QCOMPARE(barText(page), bar);
}

namespace {

// The server settings in a state the test publishes.
class HeldSettings : public SystemSettingsNotifier {
public:
    using SystemSettingsNotifier::SystemSettingsNotifier;
    // Makes setState() callable from the test, which can then play back any loading state.
    void publish(SystemSettingsState state) { setState(std::move(state)); }
};

}  // namespace

// A link asked for before the settings are known must wait for them, and not report a missing
// base.
void ProfileAvatarTest::inviteLinkWaitsForTheSettings() {
    QVERIFY(startSignedIn());
    HeldSettings* settings = nullptr;
    container().overrideProvider(systemSettingsProvider, [&settings](ProviderContainer& c) {
        auto made = std::make_unique<HeldSettings>(c, c.read(systemSettingsServiceProvider));
        settings = made.get();
        return made;
    });
    container().read(systemSettingsProvider);
    QVERIFY(settings);
    // Its own first read done, the provider is played back to "not loaded yet".
    QTRY_VERIFY_WITH_TIMEOUT(settings->state().settings.has_value(), 10000);
    // Emptied only after the provider's own load has ended; otherwise that answer could overwrite
    // the empty state halfway through the test.
    settings->publish(SystemSettingsState{});
    auto* page = show<ProfilePage>(false);
    QSignalSpy finished(page, &ProfilePage::inviteLinkFinished);
    page->copyInviteLink();
    // Lets a premature finish or copy show itself before both are ruled out.
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 0);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"untouched"_s);
    const std::optional<SystemSettings> arrived =
        SystemSettings::fromJson(QJsonObject{{u"register_base_url"_s, u"https://late.test"_s}});
    QVERIFY(arrived);
    // Publishing the settings is the only trigger here: copyInviteLink() isn't called again, so
    // the waiting call itself must go on.
    settings->publish(SystemSettingsState{arrived, std::nullopt});
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"https://late.test/invite/ann"_s);
}

// The Q_OBJECT class lives in a .cpp file, so its moc output has to be included after the class
// definition.
ZUVARO_TEST_MAIN(ProfileAvatarTest)
#include "tst_profile_avatar.moc"
