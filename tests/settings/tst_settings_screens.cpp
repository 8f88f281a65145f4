// The settings hub and its profile header, built as the app builds them over a signed-in
// client of the service double: the entries in both forms, the device count, the version lines,
// the sheets, the emoji status over HTTP, the VIP looks and the floating navigation.
#include "tests/settings/settings_screen_fixture.h"
#include "tests/support/test_class_runner.h"

// Checks the settings hub by reading its widgets, clicking them, and looking at the requests the
// service double recorded and the router's stack. A test signs a user in, seeds or scripts the
// answers, and then builds the hub with show<SettingsPage>(flag), where true gives the desktop
// panel form and false the page form. Scripts and provider overrides that shape the first build go
// in before that call, because the hub reads its providers while it is built. Values that come
// over HTTP are awaited with a timeout, while effects that must happen in the same turn are
// compared at once. The world, the window and the user id are shared through the fixture's
// members.
class SettingsScreensTest : public SettingsScreenFixture {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around each data row, not once per function, so what a row
    // seeds or scripts has to be set up again in the next one.
    void init() { initFixture(); }
    void cleanup() { cleanupFixture(); }

    void deviceCount_data();
    void deviceCount();
    void deviceCountInChineseAndWhileLoading();
    void deviceCountReloadsAfterAnInvalidation();
    void versionLineWithoutPackageInformation_data();
    void versionLineWithoutPackageInformation();
    void aboutSheetLoadingAndErrorForms();
    void panelEntriesSelectPanels_data();
    void panelEntriesSelectPanels();
    void pageEntriesPushScreens_data();
    void pageEntriesPushScreens();
    void versionLines_data();
    void versionLines();
    void aboutSheet();
    void themeAndLanguageSheets();
    void emojiStatus();
    void vipLooks_data();
    void vipLooks();
    void floatingNavigationShowsAgainUnderThePage();
};

// The rows pin down how the count is derived and what it falls back to. Several of them end at "1
// device" for different reasons; the logged column tells a broken answer from a counted one.
void SettingsScreensTest::deviceCount_data() {
    QTest::addColumn<QString>("devices");  // seeded list, or "script:<json data>" / "code"
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("logged");
    // " a " and "a" trim to the same id and "b" is the second, so three entries count as 2.
    QTest::newRow("distinct trimmed ids")
        << uR"([{"device_id":" a "},{"device_id":"a"},{"device_id":"b"}])"_s << u"2 devices"_s << false;
    // Entries without an id are not merged into one: two empty objects give 2.
    QTest::newRow("entries without ids") << uR"([{},{}])"_s << u"2 devices"_s << false;
    // A list that arrives empty is a real 0 and does not take the fallback of 1 that a failed read
    // gets.
    QTest::newRow("empty list") << u"[]"_s << u"0 devices"_s << false;
    // An id that is a number still counts, and without a log line, so this 1 does not come from
    // the path for malformed answers.
    QTest::newRow("numeric id") << uR"([{"device_id":7}])"_s << u"1 device"_s << false;
    // A refused request falls back to 1 silently. The two malformed answers below fall back to 1
    // as well, but write the log line.
    QTest::newRow("non-zero code") << u"code"_s << u"1 device"_s << false;
    QTest::newRow("devices of another kind") << uR"(script:{"devices":"x"})"_s << u"1 device"_s << true;
    // One bad entry spoils the whole answer. Counting "a" alone would also give 1, so the expected
    // log line is what shows that the list was rejected.
    QTest::newRow("an entry that is no object")
        << uR"(script:{"devices":[{"device_id":"a"},5]})"_s << u"1 device"_s << true;
}

// Turns the devices column into one of three set-ups: a scripted failure, a scripted data object,
// or a list seeded in the double's account state. The checks that follow are the same for all
// three.
void SettingsScreensTest::deviceCount() {
    QFETCH(QString, devices);
    QFETCH(QString, expected);
    QFETCH(bool, logged);
    QVERIFY(startSignedIn());
    if (devices == u"code") {
        m_world->env.service.addScript(
            {"GET", u"/api/v1/user/devices"_s, FakeReply::failure(500, u"boom"_s)});
    } else if (devices.startsWith(u"script:"_s)) {
        // "script:" is 7 characters long, so mid(7) leaves the bare JSON of the data object.
        const QJsonObject data = QJsonDocument::fromJson(devices.mid(7).toUtf8()).object();
        m_world->env.service.addScript({"GET", u"/api/v1/user/devices"_s, FakeReply::ok(data)});
    } else {
        // The list is stored under the signed-in user's id, so it has to follow startSignedIn,
        // which provides m_userId.
        m_world->env.service.familyState<AccountState>().devices.insert(
            m_userId, QJsonDocument::fromJson(devices.toUtf8()).array());
    }
    // Capturing starts before the hub is built, so a message logged early in the read is caught
    // too.
    DiagnosticCapture capture;
    SettingsPage* hub = show<SettingsPage>(false);
    // The loading text "..." equals none of the expected values, so the wait ends after the read
    // has finished and the log can be judged.
    QTRY_VERIFY_WITH_TIMEOUT(hub->entry(u"devices"_s)->value() == expected, 10000);
    // Compared in both directions: a row with logged false fails if the message does appear.
    QCOMPARE(capture.contains(u"[Settings] Get device count error: "), logged);
}

// Holds the answer back so that the loading text can be seen, then releases it and switches the
// language on the finished count.
void SettingsScreensTest::deviceCountInChineseAndWhileLoading() {
    QVERIFY(startSignedIn());
    m_world->env.service.familyState<AccountState>().devices.insert(
        m_userId, QJsonArray{QJsonObject{{u"device_id"_s, u"a"_s}}, QJsonObject{{u"device_id"_s, u"b"_s}}});
    // The script carries no reply of its own, it just delays the answer. After the release the
    // count comes from the two devices seeded above.
    Script held{"GET", u"/api/v1/user/devices"_s};
    held.holdAnswer = true;
    m_world->env.service.addScript(held);
    SettingsPage* hub = show<SettingsPage>(false);
    QCOMPARE(hub->entry(u"devices"_s)->value(), u"..."_s);
    // Once the request has been recorded, the next comparison covers the time spent waiting for
    // the answer, where the one before covered the freshly built hub.
    QTRY_VERIFY_WITH_TIMEOUT(!m_world->env.service.requestsTo(u"/api/v1/user/devices"_s).isEmpty(), 10000);
    QCOMPARE(hub->entry(u"devices"_s)->value(), u"..."_s);
    m_world->env.service.releaseHeldAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(hub->entry(u"devices"_s)->value() == u"2 devices"_s, 10000);
    m_world->container().read(languageProvider).setLanguage(AppLanguage::zhCN);
    // Compared without a wait: the language change rewrites the finished count in place, with no
    // new read of the devices.
    QCOMPARE(hub->entry(u"devices"_s)->value(), u"2 台设备"_s);
    QCOMPARE(hub->entry(u"devices"_s)->title(), AppLocalizations(AppLanguage::zhCN).get(u"devices"));
}

// Takes the count from 1 to 3 through an invalidation and checks that the old number is not left
// standing during the reload.
void SettingsScreensTest::deviceCountReloadsAfterAnInvalidation() {
    QVERIFY(startSignedIn());
    AccountState& accounts = m_world->env.service.familyState<AccountState>();
    accounts.devices.insert(m_userId, QJsonArray{QJsonObject{{u"device_id"_s, u"a"_s}}});
    SettingsPage* hub = show<SettingsPage>(false);
    QTRY_VERIFY_WITH_TIMEOUT(hub->entry(u"devices"_s)->value() == u"1 device"_s, 10000);
    accounts.devices.insert(
        m_userId, QJsonArray{QJsonObject{{u"device_id"_s, u"a"_s}}, QJsonObject{{u"device_id"_s, u"b"_s}},
                             QJsonObject{{u"device_id"_s, u"c"_s}}});
    // Added after the first count has arrived, so the hold applies to the reload and not to the
    // first read.
    Script held{"GET", u"/api/v1/user/devices"_s};
    held.holdAnswer = true;
    m_world->env.service.addScript(held);
    // Past the client's window for repeated reads of one address.
    m_world->env.clock.advance(std::chrono::seconds(5));
    // The invalidation is what makes the hub read again. The comparison right after it expects
    // "..." at once, not the "1 device" shown before.
    m_world->container().read(deviceCountProvider).invalidate();
    QCOMPARE(hub->entry(u"devices"_s)->value(), u"..."_s);
    // The provider reports a reload here, not a first load, so the hub has to treat isReloading
    // like loading.
    QVERIFY(m_world->container().read(deviceCountProvider).state().isReloading);
    // Waiting until an answer is held proves that the reload reached the service and was not
    // served from the earlier read.
    QTRY_VERIFY_WITH_TIMEOUT(m_world->env.service.heldAnswerCount() > 0, 10000);
    QCOMPARE(hub->entry(u"devices"_s)->value(), u"..."_s);
    m_world->env.service.releaseHeldAnswers();
    QTRY_VERIFY_WITH_TIMEOUT(hub->entry(u"devices"_s)->value() == u"3 devices"_s, 10000);
}

// Both rows are states without package data. The hub has to show the same line for a package read
// that is still running and for one that failed.
void SettingsScreensTest::versionLineWithoutPackageInformation_data() {
    QTest::addColumn<bool>("failed");
    QTest::newRow("loading") << false;
    QTest::newRow("failed") << true;
}

// Until the package information is there, the line is the bare system name, even though the server
// has already sent a version.
void SettingsScreensTest::versionLineWithoutPackageInformation() {
    QFETCH(bool, failed);
    QVERIFY(startSignedIn(QJsonObject{{u"system_name"_s, u"Acme"_s}, {u"system_version"_s, u"2.1.0"_s}}));
    // Overridden before the hub is built, so that its version line starts from the row's state and
    // not from the real package information.
    m_world->container().overrideProvider(appVersionProvider, [failed](ProviderContainer&) {
        return std::make_unique<AppVersionNotifier>(failed ? AsyncValue<PackageInfo>::failure(u"no package"_s)
                                                           : AsyncValue<PackageInfo>::loading());
    });
    SettingsPage* hub = show<SettingsPage>(false);
    QTRY_VERIFY_WITH_TIMEOUT(hub->versionLine() == u"Acme"_s, 10000);
    // The package says 9.9, yet the line becomes "Acme v2.1.0": the server's version wins, and the
    // package data merely lets the version part appear.
    m_world->container().read(appVersionProvider).set(AsyncValue<PackageInfo>::data({u"9.9"_s, u"3"_s}));
    QCOMPARE(hub->versionLine(), u"Acme v2.1.0"_s);
}

namespace {

// The server settings in a state the test publishes.
class PublishedSettings : public SystemSettingsNotifier {
public:
    using SystemSettingsNotifier::SystemSettingsNotifier;
    // Sets a whole state at once, so a test can step through loading and error without arranging
    // an HTTP answer.
    void publish(SystemSettingsState state) { setState(std::move(state)); }
};

}  // namespace

// Keeps one sheet open while the settings state changes under it, which shows that the sheet
// follows the provider after it has opened.
void SettingsScreensTest::aboutSheetLoadingAndErrorForms() {
    QVERIFY(startSignedIn());
    m_world->container().overrideProvider(systemSettingsProvider, [](ProviderContainer& c) {
        return std::make_unique<PublishedSettings>(c, c.read(systemSettingsServiceProvider));
    });
    // The cast is valid because the override above makes the provider build a PublishedSettings.
    // This read must therefore stay after the override.
    auto& settings = static_cast<PublishedSettings&>(m_world->container().read(systemSettingsProvider));
    // A state with neither settings nor an error stands for loading.
    settings.publish(SystemSettingsState{});
    SettingsPage* hub = show<SettingsPage>(false);
    // Without server settings the hub falls back to the app's own name and the package version.
    QCOMPARE(hub->versionLine(), QString(u"Zuvaro v"_s + PackageInfo::current().version));
    auto* about = hub->showAboutSheet()->findChild<SettingsAboutSheet*>();
    QCOMPARE(about->form(), SettingsAboutSheet::Form::loading);
    // No settings together with an error text is what selects the error form; the open sheet
    // changes without being shown again.
    settings.publish(SystemSettingsState{std::nullopt, u"offline"_s});
    QCOMPARE(about->form(), SettingsAboutSheet::Form::error);
    QCOMPARE(about->nameText(), u"Zuvaro"_s);
    // The error form does not borrow the package version, although the hub's own line shows it in
    // the same situation.
    QCOMPARE(about->versionText(), u"Unknown version"_s);
}

void SettingsScreensTest::panelEntriesSelectPanels_data() {
    QTest::addColumn<QString>("entry");  // a title key, or "centre" / "edit"
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("id");
    // The panel type travels as an int to match the column, and the entry doubles as the row's
    // tag, so entries must differ from each other.
    const auto row = [](const QString& entry, DesktopPanelType type, const QString& id) {
        QTest::newRow(qPrintable(entry)) << entry << int(type) << id;
    };
    row(u"notification_settings"_s, DesktopPanelType::settingsNotification, u"settingsNotification"_s);
    row(u"privacy"_s, DesktopPanelType::settingsPrivacy, u"settingsPrivacy"_s);
    row(u"data_storage"_s, DesktopPanelType::settingsDataStorage, u"settingsDataStorage"_s);
    row(u"chat_settings"_s, DesktopPanelType::settingsChatSettings, u"settingsChatSettings"_s);
    row(u"devices"_s, DesktopPanelType::settingsDevices, u"settingsDevices"_s);
    row(u"stickers_emoji"_s, DesktopPanelType::settingsStickers, u"settingsStickers"_s);
    row(u"faq"_s, DesktopPanelType::settingsFaq, u"settingsFaq"_s);
    // The id does not always repeat the type's name: About uses "about", and both ways into the
    // profile use "profile".
    row(u"about"_s, DesktopPanelType::settingsAbout, u"about"_s);
    row(u"centre"_s, DesktopPanelType::settingsProfile, u"profile"_s);
    row(u"edit"_s, DesktopPanelType::settingsProfile, u"profile"_s);
}

// In the panel form a click publishes a selection through desktopProfileProvider. The test checks
// that selection and then that the click neither pushed a page nor opened a sheet.
void SettingsScreensTest::panelEntriesSelectPanels() {
    QFETCH(QString, entry);
    QFETCH(int, type);
    QFETCH(QString, id);
    QVERIFY(startSignedIn());
    SettingsPage* hub = show<SettingsPage>(true);
    router::Router& router = m_world->container().read(appRouterProvider);
    const int depth = router.stack().size();
    // "centre" and "edit" stand for parts of the profile header, which are not hub entries and
    // cannot be looked up by a title key.
    if (entry == u"centre") {
        clickWidget(hub->header()->centreColumn());
    } else if (entry == u"edit") {
        clickWidget(hub->header()->editButton());
    } else {
        clickWidget(hub->entry(entry));
    }
    const DesktopProfileInfoPtr& selected = m_world->container().read(desktopProfileProvider).value();
    QCOMPARE(int(selected->type), type);
    QCOMPARE(selected->id, id);
    // A settings panel is described by its type and id alone; name, avatar and chat id stay unset.
    QVERIFY(!selected->name && !selected->avatar && !selected->chatId);
    // The depth was taken before the click, so an unchanged size means that the router was left
    // alone.
    QCOMPARE(router.stack().size(), depth);
    QVERIFY(!openSheet(&window()));
}

// Covers the page form, plus the entries that act the same in both forms: language, appearance and
// the QR button open their sheet or page from the panel as well.
void SettingsScreensTest::pageEntriesPushScreens_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("page");  // the pushed widget's object name, or "sheet"
    QTest::addColumn<bool>("inDesktopPanel");
    const auto row = [](const QString& entry, const QString& page, bool panel = false) {
        // Language, appearance and qr occur twice, so the panel rows get a suffix that keeps their
        // tags apart.
        QTest::newRow(qPrintable(entry + (panel ? u" in the panel"_s : QString()))) << entry << page << panel;
    };
    row(u"notification_settings"_s, u"NotificationSettingsPage"_s);
    row(u"privacy"_s, u"PrivacySettingsPage"_s);
    row(u"data_storage"_s, u"DataStoragePage"_s);
    row(u"chat_settings"_s, u"ChatSettingsPage"_s);
    row(u"devices"_s, u"DevicesPage"_s);
    row(u"stickers_emoji"_s, u"StickersPage"_s);
    row(u"faq"_s, u"FAQPage"_s);
    row(u"about"_s, u"sheet"_s);
    row(u"language"_s, u"sheet"_s);
    row(u"appearance"_s, u"sheet"_s);
    row(u"language"_s, u"sheet"_s, true);
    row(u"appearance"_s, u"sheet"_s, true);
    row(u"centre"_s, u"ProfilePage"_s);
    row(u"qr"_s, u"ProfileQRCodePage"_s);
    row(u"qr"_s, u"ProfileQRCodePage"_s, true);
}

// Clicks one entry and expects either a sheet over an unchanged stack or exactly one pushed page,
// recognised by its widget's object name.
void SettingsScreensTest::pageEntriesPushScreens() {
    QFETCH(QString, entry);
    QFETCH(QString, page);
    QFETCH(bool, inDesktopPanel);
    QVERIFY(startSignedIn());
    SettingsPage* hub = show<SettingsPage>(inDesktopPanel);
    router::Router& router = m_world->container().read(appRouterProvider);
    const int depth = router.stack().size();
    if (entry == u"centre") {
        clickWidget(hub->header()->centreColumn());
    } else if (entry == u"qr") {
        clickWidget(hub->header()->qrButton());
    } else {
        clickWidget(hub->entry(entry));
    }
    // Sheets are not routes. These rows end here, since there is no pushed page to inspect.
    if (page == u"sheet") {
        QVERIFY(openSheet(&window()));
        QCOMPARE(router.stack().size(), depth);
        return;
    }
    QCOMPARE(router.stack().size(), depth + 1);
    // The helper hands over ownership of the widget, so it is deleted when the test function
    // returns.
    const std::unique_ptr<QWidget> pushed = topPageWidget(router);
    QCOMPARE(pushed->objectName(), page);
    if (page == u"ProfileQRCodePage") {
        // The QR page comes in with a fade, and the page's own entrance has to match the forward
        // timing of that transition.
        QCOMPARE(router.stack().last().page.kind, router::PageKind::fade);
        QCOMPARE(static_cast<ProfileQRCodePage*>(pushed.get())->entrance(),
                 router::transitionTiming(router::PageKind::fade).forward);
    } else {
        const QVariant embedded = pushed->property("embeddedForTest");
        Q_UNUSED(embedded);
        // These two pages can also run inside the desktop panel. Pushed as routes, they must have
        // been built in their page form.
        if (auto* chat = qobject_cast<ChatSettingsPage*>(pushed.get())) {
            QVERIFY(!chat->inDesktopPanel());
        }
        if (auto* profile = qobject_cast<ProfilePage*>(pushed.get())) {
            QVERIFY(!profile->inDesktopPanel());
        }
    }
}

// The package version and build number are read at run time, so the expected texts follow the
// package information of the build under test.
void SettingsScreensTest::versionLines_data() {
    QTest::addColumn<QString>("systemName");
    QTest::addColumn<QString>("systemVersion");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("aboutName");
    QTest::addColumn<QString>("aboutVersion");
    const QString package = PackageInfo::current().version;
    const QString build = PackageInfo::current().buildNumber;
    // Names and versions made of blanks trim to nothing and count as missing, so the app's name
    // and the package version take their place.
    QTest::newRow("blanks") << u"  "_s << u"  "_s << QString(u"Zuvaro v"_s + package) << u"Zuvaro"_s
                            << QString(u"v"_s + package + u" (Build "_s + build +
                                       u") - Patch Test P3 2026-05-11"_s);
    // The server's trimmed name and version are used, but the build number in the sheet still
    // comes from the package.
    QTest::newRow("trimmed") << u" Acme "_s << u" 2.1.0 "_s << u"Acme v2.1.0"_s << u"Acme"_s
                             << QString(u"v2.1.0 (Build "_s + build + u") - Patch Test P3 2026-05-11"_s);
}

// Checks the hub's line and the About sheet against the same server settings; the sheet adds the
// build number and the patch suffix.
void SettingsScreensTest::versionLines() {
    QFETCH(QString, systemName);
    QFETCH(QString, systemVersion);
    QFETCH(QString, line);
    QFETCH(QString, aboutName);
    QFETCH(QString, aboutVersion);
    QVERIFY(startSignedIn(QJsonObject{{u"system_name"_s, systemName}, {u"system_version"_s, systemVersion}}));
    SettingsPage* hub = show<SettingsPage>(false);
    // In the blanks row the fallback line is already correct before the settings arrive, so this
    // wait can end early. The sheet therefore gets its own wait for the data form below.
    QTRY_VERIFY_WITH_TIMEOUT(hub->versionLine() == line, 10000);
    ModalBottomSheet* sheet = hub->showAboutSheet();
    auto* about = sheet->findChild<SettingsAboutSheet*>();
    QVERIFY(about);
    QTRY_VERIFY_WITH_TIMEOUT(about->form() == SettingsAboutSheet::Form::data, 10000);
    QCOMPARE(about->nameText(), aboutName);
    QCOMPARE(about->versionText(), aboutVersion);
}

// Separates the sheet's buttons by effect: rate and share leave everything as it was, while the
// privacy policy closes the sheet and pushes a page.
void SettingsScreensTest::aboutSheet() {
    QVERIFY(startSignedIn());
    SettingsPage* hub = show<SettingsPage>(false);
    clickWidget(hub->entry(u"about"_s));
    // The sheet may be deleted once it is dismissed. QPointer turns null in that case, where a
    // plain pointer would dangle.
    QPointer<ModalBottomSheet> sheet = openSheet(&window());
    QVERIFY(sheet);
    auto* about = sheet->findChild<SettingsAboutSheet*>();
    QTRY_VERIFY_WITH_TIMEOUT(about->form() == SettingsAboutSheet::Form::data, 10000);
    // Counted after the sheet has reached its data form, so the request for the settings is not
    // mistaken for an effect of the buttons.
    const int requests = m_world->env.service.requests().size();
    router::Router& router = m_world->container().read(appRouterProvider);
    const int depth = router.stack().size();
    clickWidget(about->findChild<QAbstractButton*>(u"aboutRate"_s));
    clickWidget(about->findChild<QAbstractButton*>(u"aboutShare"_s));
    QVERIFY(!sheet->isDismissed());
    QCOMPARE(m_world->env.service.requests().size(), requests);
    QCOMPARE(router.stack().size(), depth);
    clickWidget(about->findChild<QPushButton*>(u"aboutPrivacyPolicy"_s));
    // Dismissal may already have deleted the sheet or just have marked it, and both count as
    // closed.
    QVERIFY(sheet.isNull() || sheet->isDismissed());
    QCOMPARE(router.stack().size(), depth + 1);
    QCOMPARE(router.stack().last().state.name, AgreementPage::pageName());
}

// Runs the two selection sheets one after the other on one hub. The steps build on each other: the
// theme chosen in the first part is what the last part reads in Chinese.
void SettingsScreensTest::themeAndLanguageSheets() {
    QVERIFY(startSignedIn());
    ProviderContainer& container = m_world->container();
    container.read(themeModeProvider).setThemeMode(ThemeMode::dark);
    SettingsPage* hub = show<SettingsPage>(true);
    QCOMPARE(hub->entry(u"appearance"_s)->value(), AppLocalizations(AppLanguage::en).get(u"dark_mode"));
    ModalBottomSheet* theme = hub->showThemeSheet();
    auto* themeSheet = theme->findChild<SelectionSheet*>();
    // The options are addressed by position: 2 is dark here, and choosing 0 further down gives the
    // system mode.
    QCOMPARE(themeSheet->selectedIndex(), 2);
    QCOMPARE(themeSheet->options().at(0).subtitle, u"Auto switch dark/light"_s);
    // The sheet keeps the mode it opened with.
    container.read(themeModeProvider).setThemeMode(ThemeMode::light);
    QCOMPARE(themeSheet->selectedIndex(), 2);
    // A choice closes the sheet, changes the provider and writes the preference, and all three are
    // visible without a wait.
    themeSheet->choose(0);
    QVERIFY(theme->isDismissed());
    QCOMPARE(container.read(themeModeProvider).state(), ThemeMode::system);
    QCOMPARE(*container.read(preferencesProvider).readString(u"theme_mode"_s), u"system"_s);

    ModalBottomSheet* language = hub->showLanguageSheet();
    auto* languageSheet = language->findChild<SelectionSheet*>();
    QCOMPARE(languageSheet->options().size(), 3);
    // English, the current language, sits at index 2, after simplified Chinese at 0 and
    // traditional Chinese at 1.
    QCOMPARE(languageSheet->selectedIndex(), 2);
    QCOMPARE(languageSheet->options().at(0).title, appLanguageDisplayName(AppLanguage::zhCN));
    languageSheet->choose(1);
    QCOMPARE(container.read(languageProvider).state(), AppLanguage::zhTW);
    QCOMPARE(*container.read(preferencesProvider).readString(u"app_language"_s), u"zh_TW"_s);
    // Every text of the hub follows.
    QCOMPARE(hub->entry(u"privacy"_s)->title(), AppLocalizations(AppLanguage::zhTW).get(u"privacy"));
    QCOMPARE(hub->entry(u"language"_s)->value(), appLanguageDisplayName(AppLanguage::zhTW));
    // The value is the system mode because option 0 was chosen in the theme sheet above, now in
    // the new language.
    QCOMPARE(hub->entry(u"appearance"_s)->value(), AppLocalizations(AppLanguage::zhTW).get(u"system_mode"));
    QCOMPARE(hub->header()->editButton()->accessibleName(), AppLocalizations(AppLanguage::zhTW).get(u"edit"));
}

// Follows the status through setting, refusal and clearing, and counts the calls to one address
// along the way. The expected counts are running totals, so the order of the steps matters.
void SettingsScreensTest::emojiStatus() {
    QVERIFY(startSignedIn());
    SettingsPage* hub = show<SettingsPage>(true);
    SettingsProfileHeader* header = hub->header();
    QCOMPARE(header->emojiStatus(), QString());

    // No status: no Clear; the delete key keeps the sheet open and sends nothing.
    ModalBottomSheet* sheet = header->showEmojiStatusPicker();
    QVERIFY(sheet->hasBlurredBackdrop());
    QVERIFY(!sheet->findChild<QPushButton*>(u"emojiStatusClear"_s));
    QCOMPARE(sheet->fraction(), 0.5);
    // Starts the totals at zero; the reads made during sign-in would otherwise be counted below.
    m_world->env.service.clearRequests();
    header->chooseEmojiStatus({PickerChoice::Kind::deleteKey, {}});
    QVERIFY(!sheet->isDismissed());
    QVERIFY(m_world->env.service.requestsTo(u"/api/v1/user/me"_s).isEmpty());

    header->chooseEmojiStatus({PickerChoice::Kind::emoji, u"😀"_s});
    // The sheet closes on the choice itself, without waiting for the answer; the new status in the
    // header does need a wait.
    QVERIFY(sheet->isDismissed());
    QTRY_VERIFY_WITH_TIMEOUT(header->emojiStatus() == u"😀"_s, 10000);
    const QList<testing::RecordedRequest> calls = m_world->env.service.requestsTo(u"/api/v1/user/me"_s);
    // An accepted change takes two calls: a PUT that carries just the changed field, then a GET
    // that reads the user back.
    QCOMPARE(calls.size(), 2);
    QCOMPARE(calls.at(0).method, QByteArray("PUT"));
    QCOMPARE(QJsonDocument::fromJson(calls.at(0).body).object(), QJsonObject({{u"emoji_avatar"_s, u"😀"_s}}));
    QCOMPARE(calls.at(1).method, QByteArray("GET"));

    // A refusal leaves the old status and shows nothing.
    m_world->env.service.addScript({"PUT", u"/api/v1/user/me"_s, FakeReply::failure(400, u"no"_s)});
    header->chooseEmojiStatus({PickerChoice::Kind::builtInSticker, u"duck_3"_s});
    // Two calls from the accepted change plus the refused PUT make 3.
    QTRY_VERIFY_WITH_TIMEOUT(m_world->env.service.requestsTo(u"/api/v1/user/me"_s).size() == 3, 10000);
    // Give a refresh that should not come time to arrive.
    QVERIFY(!m_world->advanceUntil([] { return false; }, std::chrono::milliseconds(500)));
    // Still the one GET from the first change: a refused PUT is not followed by a read.
    QCOMPARE(m_world->env.service.requestsTo(u"/api/v1/user/me"_s, "GET").size(), 1);
    QCOMPARE(header->emojiStatus(), u"😀"_s);

    // With a status: Clear sends "".
    sheet = header->showEmojiStatusPicker();
    // The button exists now because a status is set; the first sheet of this test had none.
    auto* clear = sheet->findChild<QPushButton*>(u"emojiStatusClear"_s);
    QVERIFY(clear);
    clear->click();
    QVERIFY(sheet->isDismissed());
    QTRY_VERIFY_WITH_TIMEOUT(header->emojiStatus().isEmpty(), 10000);
    // Only the two accepted changes read the user again.
    QCOMPARE(m_world->env.service.requestsTo(u"/api/v1/user/me"_s, "GET").size(), 2);
    // Clearing sends the field with an empty string. Leaving the field out would not match this
    // object.
    QCOMPARE(QJsonDocument::fromJson(m_world->env.service.requestsTo(u"/api/v1/user/me"_s, "PUT").last().body)
                 .object(),
             QJsonObject({{u"emoji_avatar"_s, QString()}}));
}

// The level column is what the service stores and headerLevel is what the header must use. The
// colours are 0xAARRGGBB, first the top of the background, then the name.
void SettingsScreensTest::vipLooks_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("active");
    QTest::addColumn<qint64>("headerLevel");
    QTest::addColumn<quint32>("top");
    QTest::addColumn<quint32>("name");
    QTest::newRow("svip") << 2 << true << qint64(2) << 0xFF18130Cu << 0xFFFFFFFFu;
    QTest::newRow("vip") << 1 << true << qint64(1) << 0xFFDDE7F2u << 0xFF24394Fu;
    // Level 2 is stored, but the membership has run out, so the header falls back to level 0 and
    // the default colours.
    QTest::newRow("inactive") << 2 << false << qint64(0) << 0xFF74BDF5u << 0xFFFFFFFFu;
}

void SettingsScreensTest::vipLooks() {
    QFETCH(int, level);
    QFETCH(bool, active);
    QFETCH(qint64, headerLevel);
    QFETCH(quint32, top);
    QFETCH(quint32, name);
    // The steps are written out here because the membership has to be stored between adding the
    // account, which yields the id, and signing in.
    QVERIFY(m_world->start());
    m_userId = m_world->addAccount(u"ann"_s);
    testing::VipState::Membership membership;
    membership.level = level;
    // Thirty days ahead makes the membership active; one day back makes it expired.
    membership.expiresAt = QDateTime::currentDateTimeUtc().addDays(active ? 30 : -1);
    testing::fakeVip(m_world->env.service).members.insert(m_userId, membership);
    QVERIFY(m_world->signIn(u"ann"_s));
    // The accessible name is compared with the English word below, so the language is fixed before
    // the hub is built.
    m_world->container().read(languageProvider).setLanguage(AppLanguage::en);
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 800);
    m_window->show();
    SettingsPage* hub = show<SettingsPage>(true);
    SettingsProfileHeader* header = hub->header();
    // The answer first: while the status loads the level is 0 anyway.
    QTRY_VERIFY_WITH_TIMEOUT(m_world->container().read(vipStatusProvider).state().hasValue(), 10000);
    QCOMPARE(header->vipLevel(), headerLevel);
    QCOMPARE(header->background().colors.first().rgba(), top);
    QCOMPARE(header->foreground().name.rgba(), name);
    QCOMPARE(header->displayName(), u"Nick ann"_s);
    QCOMPARE(header->usernameLine(), u"@ann"_s);
    QCOMPARE(header->accessibleName(), u"Profile"_s);
}

// The flag lives in a provider and outlasts the widgets, so the test can watch what each form of
// the hub does to it while mounted and after deletion.
void SettingsScreensTest::floatingNavigationShowsAgainUnderThePage() {
    QVERIFY(startSignedIn());
    FlagNotifier& hidden = m_world->container().read(floatingNavHiddenProvider);
    hidden.set(true);
    auto* panel = show<SettingsPage>(true);
    QCoreApplication::processEvents();
    QVERIFY(hidden.value());  // the panel form never writes it
    // The panel is gone before the page is built, so a later change of the flag is the page's
    // doing.
    delete panel;
    auto* page = show<SettingsPage>(false);
    QVERIFY(hidden.value());  // after the current frame, not during the build
    QTRY_VERIFY(!hidden.value());
    hidden.set(true);
    QTRY_VERIFY(!hidden.value());  // it follows the flag while mounted
    delete page;
    hidden.set(true);
    // Gives a queued write its chance to run. The flag staying true shows that the deleted page no
    // longer follows it.
    QCoreApplication::processEvents();
    QVERIFY(hidden.value());
}

// The class with Q_OBJECT is defined in this .cpp file, so its moc output has to be included here,
// after the class.
ZUVARO_TEST_MAIN(SettingsScreensTest)
#include "tst_settings_screens.moc"
