// Pictures of the own-profile screens for review, in English and simplified Chinese, light and
// dark: the editor while a name is checked, available and taken, the username question and the
// avatar sheet, the QR card in its five styles and the personalization screen with a gradient
// name.
#include "app/core/i18n/language_notifier.h"
#include "app/features/settings/pages/personalization_page.h"
#include "app/features/settings/pages/profile_editor_views.h"
#include "app/features/settings/pages/profile_page.h"
#include "app/features/settings/pages/profile_qr_code_page.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "tests/settings/settings_screenshot_case.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/desktop_shell_world.h"
#include "tests/support/fake_service.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

// Each picture slot runs once for every row of its data function: it fetches the row's language,
// builds a signed-in world through start(), lays one page over m_window and saves pictures of that
// window under fixed names. cleanup() runs after each row, so a changed user does not reach the
// next.
class ProfileScreenshotsTest : public testing::SettingsScreenshotCase {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void editor_data() { testing::addScreenshotRows(); }
    void editor();
    void qrCard_data() { testing::addScreenshotRows(); }
    void qrCard();
    void personalization_data() { testing::addScreenshotRows(); }
    void personalization();

private:
    bool start(AppLanguage language, const QJsonObject& userFields = {});
    // Moves the world's clock by 600 ms in 30 steps of 20 ms and runs the event loop after each
    // one. A single jump would give queued work just one turn, while small steps let follow-up
    // timers and repaints run before the picture.
    void settle() {
        for (int i = 0; i < 30; ++i) {
            m_world->env.clock.advance(20ms);
            QCoreApplication::processEvents();
        }
    }
};

void ProfileScreenshotsTest::initTestCase() {
    setUpPictures();
}

void ProfileScreenshotsTest::cleanup() {
    resetWorld();
}

// Gives false when sign-in returns id 0, in which case openWindow is not called.
bool ProfileScreenshotsTest::start(AppLanguage language, const QJsonObject& userFields) {
    const qint64 id = signInAnn({}, [&](qint64 ann) {
        // Makes the name "bob" belong to someone else, which the taken picture in editor() relies
        // on.
        m_world->addAccount(u"bob"_s);
        QJsonObject user = m_world->env.service.store().user(ann);
        // Merged into the stored user, so fields that are not named keep their values.
        for (auto it = userFields.begin(); it != userFields.end(); ++it)
            user.insert(it.key(), it.value());
        m_world->env.service.store().updateUser(ann, user);
    });
    return id != 0 && openWindow(language);
}

void ProfileScreenshotsTest::editor() {
    QFETCH(AppLanguage, language);
    QVERIFY(start(language, {{u"gender"_s, u"female"_s},
                             {u"bio"_s, u"Tea, trains and typography."_s},
                             {u"nickname_color"_s, u"bg:3,name:12"_s}}));
    auto* page = new ProfilePage(m_world->container(), false, m_window.get());
    page->resize(m_window->size());
    page->show();
    const auto type = [&](const QString& name) {
        // Selecting first makes the typed keys replace the old name instead of adding to it.
        page->usernameField()->selectAll();
        QTest::keyClicks(page->usernameField(), name);
    };
    type(u"annie"_s);
    // Laid out, and the debounce not run out yet.
    QCoreApplication::processEvents();
    save(*m_window, u"profile_editor_checking"_s);
    // Set up before the clock moves, so the first answer cannot be missed. The count grows across
    // the slot, hence the 1, 2 and 3 awaited below.
    QSignalSpy answered(page, &ProfilePage::usernameCheckAnswered);
    m_world->env.clock.advance(ProfilePage::kCheckDebounce);
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 10000);
    settle();
    save(*m_window, u"profile_editor_available"_s);
    type(u"bob"_s);
    m_world->env.clock.advance(ProfilePage::kCheckDebounce);
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 2, 10000);
    settle();
    save(*m_window, u"profile_editor_taken"_s);
    // Back to the free name, and its answer awaited, so that saving leads to the username question
    // and not to a refused name.
    type(u"annie"_s);
    m_world->env.clock.advance(ProfilePage::kCheckDebounce);
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 3, 10000);
    page->saveProfile();
    QTRY_VERIFY_WITH_TIMEOUT(page->usernameConfirm(), 5000);
    save(*m_window, u"profile_username_question"_s);
    // Turned down, with a turn of the event loop, before the avatar sheet opens over the same
    // page.
    page->usernameConfirm()->answer(false);
    QCoreApplication::processEvents();
    page->changeAvatar();
    settle();
    save(*m_window, u"profile_avatar_sheet"_s);
}

void ProfileScreenshotsTest::qrCard() {
    QFETCH(AppLanguage, language);
    QVERIFY(start(language, {{u"nickname"_s, u"Ann Lee"_s}}));
    auto* page = new ProfileQRCodePage(m_world->container(), 0ms, m_window.get());
    page->resize(m_window->size());
    page->show();
    // One page goes through the styles. The picture's name ends in the style's name in lower case,
    // so those names must differ.
    for (int style = 0; style < kQrCardStyleCount; ++style) {
        page->selectStyle(style);
        settle();
        save(*m_window, u"profile_qr_"_s + qrCardStyles()[style].name.toLower());
    }
}

void ProfileScreenshotsTest::personalization() {
    QFETCH(AppLanguage, language);
    QVERIFY(start(language, {{u"nickname_color"_s, u"bg:4,name:11"_s}}));
    auto* page = new PersonalizationPage(m_world->container(), m_window.get());
    page->resize(m_window->size());
    page->show();
    settle();
    save(*m_window, u"personalization_gradient_name"_s);
}

// The class has Q_OBJECT inside a source file, so its moc output must be included after it.
ZUVARO_TEST_MAIN(ProfileScreenshotsTest)
#include "tst_profile_screenshots.moc"
