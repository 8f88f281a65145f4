// Pictures of the settings screens for review, in English and simplified Chinese, light and
// dark: the hub in the desktop panel with the default, silver, gold and picture headers, the hub
// as a page, the emoji-status sheet, and the chat settings with both sheets and the solid
// colour dialog.
#include "app/core/i18n/language_notifier.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/app_theme.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/app_lock/pages/app_lock_gate_page.h"
#include "app/features/app_lock/services/app_lock_passcode_store.h"
#include "app/features/app_lock/services/app_lock_service.h"
#include "app/features/settings/pages/blocked_users_page.h"
#include "app/features/settings/pages/chat_settings_page.h"
#include "app/features/settings/pages/chat_settings_sheets.h"
#include "app/features/settings/pages/devices_page.h"
#include "app/features/settings/pages/privacy_app_lock_setup.h"
#include "app/features/settings/pages/privacy_settings_page.h"
#include "app/features/settings/pages/settings_page.h"
#include "app/features/settings/pages/settings_profile_header.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/features/vip/providers/vip_providers.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/root_dialog.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/desktop_shell_world.h"
#include "tests/support/fake_privacy_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_upload_media_routes.h"
#include "tests/support/fake_vip_routes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QCoroTask>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

// Builds settings screens over a signed-in world, waits until their data is there and saves a
// picture of each; some tests also check pixels or texts. start prepares the look, the world and
// the window, in that order, and the screens are created as children of that window. It also
// fetches the row's dark column itself, so the data of each test has to provide it beside the
// language. save adds the row's tag to the picture's name, and cleanup takes the three objects
// down in reverse order.
class SettingsScreenshotsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void hubInThePanel_data();
    void hubInThePanel();
    void hubAsAPage_data();
    void hubAsAPage();
    void emojiStatusSheet_data();
    void emojiStatusSheet();
    void chatSettings_data();
    void chatSettings();
    void privacyScreens_data();
    void privacyScreens();
    void lockGate_data();
    void lockGate();
    void screensFollowAThemeChange_data();
    void screensFollowAThemeChange();
    void hubInTheSidebarsWidth_data();
    void hubInTheSidebarsWidth();

private:
    // A signed-in world at the VIP level (0: none) with the user's extra fields, its window
    // shown in the row's look.
    bool start(AppLanguage language, int vipLevel = 0, const QJsonObject& userFields = {});
    void save(QWidget& widget, const QString& name);

    // Declared in the order in which start builds them, so the destructor, like cleanup, releases
    // the window first, then the world, then the look.
    std::unique_ptr<testing::ClientAppearance> m_look;
    std::unique_ptr<ShellWorld> m_world;
    std::unique_ptr<QWidget> m_window;
    QString m_folder;
};

void SettingsScreenshotsTest::initTestCase() {
    // Set once, before the first screen is built, so that the pictures find the bundled assets.
    MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR));
    m_folder = testing::screenshotFolder(u"settings"_s);
}

// The window goes first because its child screens hold on to the world's container. Resetting an
// empty pointer does nothing, so calling this twice in a row is fine.
void SettingsScreenshotsTest::cleanup() {
    m_window.reset();
    m_world.reset();
    m_look.reset();
}

// Reports failure as a bool so that the caller's QVERIFY can end the test; a QVERIFY in here would
// leave just this function, and needs a void one.
bool SettingsScreenshotsTest::start(AppLanguage language, int vipLevel, const QJsonObject& userFields) {
    QFETCH(bool, dark);
    // The look comes before the world and the widgets, so they are created under the row's
    // brightness.
    m_look = std::make_unique<testing::ClientAppearance>(dark);
    m_world = std::make_unique<ShellWorld>();
    if (!m_world->start()) {
        return false;
    }
    const qint64 id = m_world->addAccount(u"ann"_s);
    // The stored user is read, extended and written back whole, so fields that are not passed keep
    // their values and a passed key replaces the stored one.
    QJsonObject user = m_world->env.service.store().user(id);
    for (auto it = userFields.begin(); it != userFields.end(); ++it) {
        user.insert(it.key(), it.value());
    }
    m_world->env.service.store().updateUser(id, user);
    // Level 0 stores no membership at all. Otherwise it is in place before the sign-in, with 30
    // days left so that it counts as active.
    if (vipLevel > 0) {
        testing::VipState::Membership membership;
        membership.level = vipLevel;
        membership.expiresAt = QDateTime::currentDateTimeUtc().addDays(30);
        testing::fakeVip(m_world->env.service).members.insert(id, membership);
    }
    if (!m_world->signIn(u"ann"_s)) {
        return false;
    }
    m_world->container().read(languageProvider).setLanguage(language);
    m_window = std::make_unique<QWidget>();
    m_window->resize(480, 900);
    m_window->show();
    if (vipLevel > 0) {
        // The status arrives over HTTP.
        VipStatusNotifier& vip = m_world->container().read(vipStatusProvider);
        // Until the status has arrived the header would be drawn in its default look, and the
        // silver and gold pictures would be wrong.
        if (!QTest::qWaitFor([&] { return vip.state().hasValue(); }, 10000)) {
            return false;
        }
    }
    return QTest::qWaitForWindowExposed(m_window.get());
}

void SettingsScreenshotsTest::save(QWidget& widget, const QString& name) {
    // The tag keeps the rows apart: "theme_change_before" in the row "en_light_to_dark" becomes
    // "theme_change_before_en_light_to_dark".
    QString row = QString::fromLatin1(QTest::currentDataTag());
    // A failure here is recorded for the running test but returns just from save, so the caller
    // goes on to its next step.
    QVERIFY(!testing::saveScreenshot(widget, m_folder, name + u'_' + row).isEmpty());
}

void SettingsScreenshotsTest::hubInThePanel_data() {
    testing::addScreenshotRows();
}

// Takes four looks in one row. Each gets a fresh world, since the VIP level and the user's fields
// have to be stored before the sign-in.
void SettingsScreenshotsTest::hubInThePanel() {
    QFETCH(AppLanguage, language);
    struct Look {
        QString name;
        int vip;
        QJsonObject fields;
    };
    const QList<Look> looks = {
        {u"default"_s, 0, {}},
        {u"silver"_s, 1, {}},
        {u"gold"_s, 2, {}},
        {u"picture"_s,
         0,
         {{u"profile_background_url"_s, u"/uploads/bg/header.png"_s}, {u"nickname_color"_s, u"bg:4"_s}}},
    };
    for (const Look& look : looks) {
        QVERIFY(start(language, look.vip, look.fields));
        // Seeded after start, which creates the service, and before the hub, which asks for the
        // picture.
        testing::seedFakeMediaPicture(m_world->env.service, u"uploads/bg/header.png"_s, 480, 250, 0x3A6EA5);
        auto* hub = new SettingsPage(m_world->container(), true, m_window.get());
        hub->resize(m_window->size());
        hub->show();
        if (look.name == u"picture") {
            auto* image = hub->header()->findChild<CachedNetworkImage*>();
            QVERIFY(image);
            // Waits for any end of the loading and then compares, so a failed picture is reported
            // by its status and not as a timeout.
            QTRY_VERIFY_WITH_TIMEOUT(image->status() != CachedNetworkImage::Status::loading, 10000);
            QCOMPARE(image->status(), CachedNetworkImage::Status::loaded);
            // Past the picture's fade-in, on the app's clock.
            m_world->env.clock.advance(std::chrono::milliseconds(600));
            QCoreApplication::processEvents();
        }
        // "..." is the device count's loading text; the picture is taken once it has been
        // replaced.
        QTRY_VERIFY_WITH_TIMEOUT(hub->entry(u"devices"_s)->value() != u"..."_s, 10000);
        save(*m_window, u"hub_panel_"_s + look.name);
        // Qt Test calls cleanup after the whole row. Without this call the next start would
        // replace the look while the old world and window were still alive.
        cleanup();
    }
}

void SettingsScreenshotsTest::hubAsAPage_data() {
    testing::addScreenshotRows();
}

void SettingsScreenshotsTest::hubAsAPage() {
    QFETCH(AppLanguage, language);
    QVERIFY(start(language));
    auto* hub = new SettingsPage(m_world->container(), false, m_window.get());
    hub->resize(m_window->size());
    hub->show();
    QTRY_VERIFY_WITH_TIMEOUT(hub->entry(u"devices"_s)->value() != u"..."_s, 10000);
    save(*m_window, u"hub_page"_s);
    // The sheet opens over the same hub, so this picture shows both.
    hub->showThemeSheet();
    save(*m_window, u"hub_theme_sheet"_s);
}

void SettingsScreenshotsTest::emojiStatusSheet_data() {
    testing::addScreenshotRows();
}

void SettingsScreenshotsTest::emojiStatusSheet() {
    QFETCH(AppLanguage, language);
    // The user already has a status, which makes the sheet offer its Clear button in the picture.
    QVERIFY(start(language, 0, {{u"emoji_avatar"_s, u"😀"_s}}));
    auto* hub = new SettingsPage(m_world->container(), true, m_window.get());
    hub->resize(m_window->size());
    hub->show();
    hub->header()->showEmojiStatusPicker();
    save(*m_window, u"emoji_status_sheet"_s);
}

void SettingsScreenshotsTest::chatSettings_data() {
    testing::addScreenshotRows();
}

// One page goes through its sheets in turn; what is open at each step is part of the next picture
// of the window.
void SettingsScreenshotsTest::chatSettings() {
    QFETCH(AppLanguage, language);
    QVERIFY(start(language));
    auto* page = new ChatSettingsPage(m_world->container(), false, m_window.get());
    page->resize(m_window->size());
    page->show();
    save(*m_window, u"chat_settings"_s);
    ModalBottomSheet* bubbles = page->showBubbleSheet();
    QCoreApplication::processEvents();
    save(*m_window, u"chat_settings_bubble_sheet"_s);
    // Dismissed before the next sheet is opened, so that the two are not stacked.
    bubbles->dismiss();
    ModalBottomSheet* backgrounds = page->showBackgroundSheet();
    save(*m_window, u"chat_settings_background_sheet"_s);
    RootDialog* dialog = backgrounds->findChild<BackgroundPickerSheet*>()->showSolidColorDialog();
    // The dialog is a window of its own: it has to be exposed before it is grabbed, and it is
    // saved by itself, not through m_window.
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    save(*dialog, u"chat_settings_solid_dialog"_s);
    dialog->close();
}

// The rows name the direction of the change, which a plain light or dark row would not tell, and
// they provide the dark column that start fetches.
void SettingsScreenshotsTest::screensFollowAThemeChange_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<bool>("dark");  // the look the screens are built under
    QTest::newRow("en_light_to_dark") << AppLanguage::en << false;
    QTest::newRow("en_dark_to_light") << AppLanguage::en << true;
}

// The hub in the panel and the privacy screen beside it, as the desktop shell shows them, stay
// while the theme changes under them (the hub's Appearance sheet): both take the new colours.
void SettingsScreenshotsTest::screensFollowAThemeChange() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    QVERIFY(start(language));
    // Three screens with equal stretch share the width, 1350 / 3 = 450 for each, with no margins
    // or spacing between them.
    m_window->resize(1350, 900);
    auto* row = new QHBoxLayout(m_window.get());
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* hub = new SettingsPage(m_world->container(), true, m_window.get());
    auto* privacy = new PrivacySettingsPage(m_world->container(), true, m_window.get());
    auto* devices = new DevicesPage(m_world->container(), true, m_window.get());
    row->addWidget(hub, 1);
    row->addWidget(privacy, 1);
    row->addWidget(devices, 1);
    // All three screens must have finished loading before the change, or the two pictures could
    // differ by more than their colours.
    QTRY_VERIFY_WITH_TIMEOUT(hub->entry(u"devices"_s)->value() != u"..."_s, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!privacy->blockedCountLoading(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!devices->findChildren<QLabel*>().isEmpty(), 10000);
    save(*m_window, u"theme_change_before"_s);

    // What the client's root does when the theme mode changes.
    const Brightness now = dark ? Brightness::light : Brightness::dark;
    AppTheme::forBrightness(now).applyToApplication();
    // Lets the repaints and style updates queued by the change run before the second picture and
    // the checks.
    QCoreApplication::processEvents();
    save(*m_window, u"theme_change_after"_s);

    // The samples come from one grab of the window. A point in a widget is first mapped to the
    // window's coordinates, because the picture starts at the window's corner.
    const QImage shot = m_window->grab().toImage();
    const auto pixel = [&](QWidget* widget, QPoint at) {
        return shot.pixelColor(widget->mapTo(m_window.get(), at));
    };
    const QList<SettingsCard*> cards = m_window->findChildren<SettingsCard*>();
    // Guards the loop below, which would pass without checking anything if no cards were found.
    QVERIFY(cards.size() > 4);
    int seen = 0;
    for (SettingsCard* card : cards) {
        // Halfway across and 2 pixels below the top edge, where the card shows its plain fill and
        // no text.
        const QPoint top(card->width() / 2, 2);
        if (!card->isVisible() || !card->visibleRegion().contains(top))
            continue;  // scrolled out of its screen
        QCOMPARE(pixel(card, top), AppColors::cardFor(now));
        ++seen;
    }
    // Cards can be skipped above, so the number actually sampled is checked as well.
    QVERIFY(seen > 4);
    SettingsProfileHeader* header = hub->header();
    // Near its lower edge the header must already show the page's background of the new theme.
    QCOMPARE(pixel(header, QPoint(header->width() / 2, header->height() - 2)), AppColors::backgroundFor(now));
    // The texts: the pixel farthest from the page's background is the text's own colour.
    const QColor background = AppColors::backgroundFor(now);
    // The distance is the sum of the three channel differences: black on white gives 3 * 255 =
    // 765, and a half-covered edge pixel gives less.
    const auto textColor = [&](QLabel* label) {
        const QImage picture = label->grab().toImage();
        QColor farthest = background;
        // Starts below zero so that the first pixel is taken even if it equals the background.
        int distance = -1;
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                const int d = std::abs(c.red() - background.red()) +
                              std::abs(c.green() - background.green()) +
                              std::abs(c.blue() - background.blue());
                if (d > distance) {
                    distance = d;
                    farthest = c;
                }
            }
        }
        return farthest;
    };
    // Allows 6 steps per channel for rounding and blending: 100 and 106 are near, 100 and 107 are
    // not.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
               std::abs(a.blue() - b.blue()) <= 6;
    };
    const QColor tertiary = AppColors::textTertiaryFor(now);
    const QColor secondary = AppColors::textSecondaryFor(now);
    // The muted tone: the secondary colour at 70 % over the page.
    const QColor muted = QColor::fromRgbF(float(secondary.redF() * 0.7 + background.redF() * 0.3),
                                          float(secondary.greenF() * 0.7 + background.greenF() * 0.3),
                                          float(secondary.blueF() * 0.7 + background.blueF() * 0.3));
    int titles = 0;
    for (SettingsSectionTitle* title : m_window->findChildren<SettingsSectionTitle*>()) {
        if (!title->isVisible() || title->visibleRegion().isEmpty())
            continue;
        const QColor drawn = textColor(title);
        // A title may use any of the three tones of the new theme; the message names the colour
        // found and the title's text.
        QVERIFY2(near(drawn, tertiary) || near(drawn, secondary) || near(drawn, muted),
                 qPrintable(drawn.name() + u' ' + title->text()));
        ++titles;
    }
    // Titles out of view were skipped, so this makes sure that at least two were really measured.
    QVERIFY(titles >= 2);
    QLabel* version = hub->findChild<QLabel*>(u"settingsVersion"_s);
    QVERIFY2(near(textColor(version), tertiary), qPrintable(textColor(version).name()));
    // No label keeps a text colour of the theme before in a sheet of its own (the profile
    // header's texts take their colours from its background, not from the theme).
    const Brightness before = dark ? Brightness::dark : Brightness::light;
    // The text colours of the theme the screens were built under.
    const QList<QColor> old{AppColors::textPrimaryFor(before), AppColors::textSecondaryFor(before),
                            AppColors::textTertiaryFor(before)};
    for (QLabel* label : m_window->findChildren<QLabel*>()) {
        if (header->isAncestorOf(label))
            continue;
        for (const QColor& color : old) {
            // color.name(HexArgb) gives the "#aarrggbb" form, so the search finds colours that
            // were written into a style sheet that way.
            QVERIFY2(!label->styleSheet().contains(color.name(QColor::HexArgb)),
                     qPrintable(label->text() + u": "_s + label->styleSheet()));
        }
    }
}

void SettingsScreenshotsTest::hubInTheSidebarsWidth_data() {
    testing::addScreenshotRows();
}

// The hub at the width the desktop shell gives its sidebar by default (320): every entry's title
// is whole, the values give way.
void SettingsScreenshotsTest::hubInTheSidebarsWidth() {
    QFETCH(AppLanguage, language);
    QVERIFY(start(language));
    // start sized the window to 480, so it is narrowed before the hub takes over its size.
    m_window->resize(320, 900);
    auto* hub = new SettingsPage(m_world->container(), true, m_window.get());
    hub->resize(m_window->size());
    hub->show();
    QTRY_VERIFY_WITH_TIMEOUT(hub->entry(u"devices"_s)->value() != u"..."_s, 10000);
    QCoreApplication::processEvents();
    save(*m_window, u"hub_sidebar_width"_s);
    // shownTexts gives the text as it is drawn in the tile; a shortened title would differ from
    // the full one.
    for (SettingsTile* tile : hub->findChildren<SettingsTile*>())
        QCOMPARE(tile->shownTexts().title, tile->title());
    // A value may be cut short at this width, but it must not vanish altogether.
    QVERIFY(!hub->entry(u"appearance"_s)->shownTexts().value.isEmpty());
}

// The slots defined below still run: Qt Test finds them through the class declaration, not through
// their place in the file.
ZUVARO_TEST_MAIN(SettingsScreenshotsTest)

void SettingsScreenshotsTest::privacyScreens_data() {
    testing::addScreenshotRows();
}

// The privacy screen as a page and in the panel, the passcode dialog, the blocked list and
// its empty view.
void SettingsScreenshotsTest::privacyScreens() {
    // The screens are shown one after another in the same window, and each is deleted before the
    // next is built, so that they do not cover each other.
    QFETCH(AppLanguage, language);
    QVERIFY(start(language));
    auto* page = new PrivacySettingsPage(m_world->container(), false, m_window.get());
    page->resize(m_window->size());
    page->show();
    QTRY_VERIFY_WITH_TIMEOUT(!page->blockedCountLoading(), 10000);
    save(*m_window, u"privacy_page"_s);
    // The spy is connected before the tap, so it cannot miss the signal, even if it is emitted at
    // once.
    QSignalSpy shown(&page->appLockSetup(), &PrivacyAppLockSetup::passcodeDialogShown);
    // Emits the row's own signal directly, without a mouse click, so the row need not be scrolled
    // into view.
    page->tapRow(u"appLockRow"_s)->tapped();
    QTRY_COMPARE(shown.size(), 1);
    save(*page->appLockSetup().passcodeDialog(), u"privacy_passcode_dialog"_s);
    // Closed while the page still exists, since the dialog is reached through the page's setup
    // object.
    page->appLockSetup().passcodeDialog()->close();
    delete page;

    auto* panel = new PrivacySettingsPage(m_world->container(), true, m_window.get());
    panel->resize(m_window->size());
    panel->show();
    QTRY_VERIFY_WITH_TIMEOUT(!panel->blockedCountLoading(), 10000);
    save(*m_window, u"privacy_panel"_s);
    delete panel;

    // No user is blocked in this world, so the list ends in its empty view once it has loaded.
    auto* empty = new BlockedUsersPage(m_world->container(), m_window.get());
    empty->resize(m_window->size());
    empty->show();
    QTRY_VERIFY_WITH_TIMEOUT(!empty->isLoading(), 10000);
    save(*m_window, u"blocked_empty"_s);
    delete empty;
}

void SettingsScreenshotsTest::lockGate_data() {
    testing::addScreenshotRows();
}

// The lock gate with its passcode field, then with the error of a wrong passcode.
void SettingsScreenshotsTest::lockGate() {
    QFETCH(AppLanguage, language);
    QVERIFY(start(language));
    ProviderContainer& c = m_world->container();
    // The preference and the passcode are stored before the service is initialized, which then has
    // to come up locked.
    c.read(preferencesProvider).setBool(u"privacy_app_lock"_s, true);
    // waitFor keeps the event loop running until the coroutine is done, so the passcode is stored
    // before the next line.
    QCoro::waitFor(c.read(appLockPasscodeStoreProvider).set(u"246810"_s));
    AppLockService& lock = c.read(appLockServiceProvider);
    QCoro::waitFor(lock.initialize(true));
    QVERIFY(lock.state().isLocked);
    auto* gate = new AppLockGatePage(c, m_window.get());
    gate->resize(m_window->size());
    gate->show();
    save(*m_window, u"lock_gate"_s);
    // Six digits like the stored passcode, but different ones, so the check runs and fails.
    QTest::keyClicks(gate->passcodeField(), u"111111"_s);
    // Waits for both effects of the refusal, the visible error and the emptied field, so the
    // picture does not catch the state between them.
    QTRY_VERIFY_WITH_TIMEOUT(gate->errorLabel()->isVisible() && gate->passcodeField()->text().isEmpty(),
                             10000);
    save(*m_window, u"lock_gate_error"_s);
}

#include "tst_settings_screenshots.moc"
