// Pictures for review, in English and simplified Chinese, light and dark: data and storage with
// its bar, the manage-storage sheet and the usage sheet; stickers on both tabs with the detail
// and options sheets; the help centre's list, an answer and the support sheet.
#include "app/core/i18n/language_notifier.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/settings/pages/data_storage_page.h"
#include "app/features/settings/pages/faq_page.h"
#include "app/features/settings/pages/stickers_page.h"
#include "app/features/settings/providers/data_storage_provider.h"
#include "app/shared/views/emoji_store_session.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/views/sticker_pack.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/preferences.h"
#include "tests/settings/settings_files.h"
#include "tests/settings/settings_screenshot_case.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/desktop_shell_world.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

using settings_test::writeFile;

// Each test runs once per row of addScreenshotRows(), and start() takes the language from the
// current row. The steps are always the same: start the world, show a page over the window, let it
// settle, save a picture. Sheets are opened by calling the page's methods, not by clicking. Little
// is asserted beyond the start and the loading, since the pictures are the result.
class StorageHelpScreenshotsTest : public testing::SettingsScreenshotCase {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void dataStorage_data() { testing::addScreenshotRows(); }
    void dataStorage();
    void stickers_data() { testing::addScreenshotRows(); }
    void stickers();
    void helpCentre_data() { testing::addScreenshotRows(); }
    void helpCentre();

private:
    bool start(const QJsonObject& settings = {});
    // A picture of the whole window.
    void save(const QString& name) { SettingsScreenshotCase::save(*m_window, name); }
    // Lets a sheet rise into place and the pictures in it draw.
    void settle();
};

void StorageHelpScreenshotsTest::initTestCase() {
    // Must come before the paths are asked for: test mode redirects them, so the files below do
    // not land in the user's real data and cache folders. This runs once, so all rows measure the
    // same files.
    QStandardPaths::setTestModeEnabled(true);
    setUpPictures();
    // Something to measure: pictures, a video, other files and a cache.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    writeFile(data + u"/pictures/a.jpg"_s, 3'400'000);
    writeFile(data + u"/videos/b.mp4"_s, 12'800'000);
    writeFile(data + u"/default.isar"_s, 2'100'000);
    writeFile(cache + u"/chatMediaCache/c"_s, 6'500'000);
}

void StorageHelpScreenshotsTest::cleanup() {
    // The session holds a plain pointer into the world's container, so it is cleared before
    // resetWorld() destroys what it points to.
    emoji_store_detail::StoreSession::setAppContainer(nullptr);
    resetWorld();
}

// Returns false if the sign-in gives 0 or the window does not open, so callers wrap it in QVERIFY.
// QFETCH needs a current data row, so this works only from a test that has a matching _data
// function.
bool StorageHelpScreenshotsTest::start(const QJsonObject& settings) {
    QFETCH(AppLanguage, language);
    if (signInAnn(settings) == 0)
        return false;
    emoji_store_detail::StoreSession::setAppContainer(&m_world->container());
    return openWindow(language);
}

void StorageHelpScreenshotsTest::settle() {
    // Six steps of 100 ms move the world's clock on by 600 ms without really waiting. Events are
    // processed after each step, so that what has become due runs before the clock moves again.
    for (int i = 0; i < 6; ++i) {
        m_world->env.clock.advance(100ms);
        QCoreApplication::processEvents();
    }
}

void StorageHelpScreenshotsTest::dataStorage() {
    QVERIFY(start());
    Preferences& prefs = m_world->container().read(preferencesProvider);
    // Written before the page is built, so that it finds them when it loads. The values are exact
    // multiples of 1024 × 1024: 3 times that sent and 50 times received.
    prefs.setInt(DataStorageService::networkSentKey(), 3'145'728);
    prefs.setInt(DataStorageService::networkReceivedKey(), 52'428'800);
    // A fixed moment keeps the date in the picture the same on every run.
    prefs.setString(DataStorageService::networkResetDateKey(), u"2026-03-05T14:07:09"_s);
    auto* page = new DataStoragePage(m_world->container(), false, m_window.get());
    page->resize(m_window->size());
    page->show();
    QSignalSpy measured(page, &DataStoragePage::storageMeasured);
    QVERIFY(measured.wait());
    settle();
    save(u"data_storage"_s);
    // The rest of the list: the save and data usage cards with the red reset row.
    QScrollBar* scroll = page->findChild<QScrollArea*>(u"dataStorageList"_s)->verticalScrollBar();
    scroll->setValue(scroll->maximum());
    settle();
    save(u"data_storage_end"_s);
    // Back to the top, so that the start of the list is behind the sheet in the next picture.
    scroll->setValue(0);
    page->showManageStorageSheet();
    settle();
    save(u"data_storage_manage_sheet"_s);
    page->openSheet()->dismiss();
    // Lets the closed sheet leave the window before the next one opens; otherwise both could be in
    // the picture.
    settle();
    page->showNetworkUsageDetail();
    settle();
    save(u"data_storage_usage_sheet"_s);
}

void StorageHelpScreenshotsTest::stickers() {
    QVERIFY(start());
    auto* page = new StickersPage(m_world->container(), false, m_window.get());
    page->resize(m_window->size());
    page->show();
    QSignalSpy loaded(page, &StickersPage::loaded);
    QVERIFY(loaded.wait());
    // Puts the cat first among the recent emojis, so the picture shows a used list and not the
    // plain defaults.
    page->onEmojiTap(u"🐱"_s);
    settle();
    save(u"stickers_installed"_s);
    page->setCurrentTab(1);
    settle();
    save(u"stickers_discover"_s);
    page->showPackDetail(BuiltInStickerPacks::all().at(1));
    settle();
    save(u"stickers_detail_sheet"_s);
    page->openSheet()->dismiss();
    settle();
    page->showPackOptions(BuiltInStickerPacks::all().at(6));
    settle();
    save(u"stickers_options_sheet"_s);
}

void StorageHelpScreenshotsTest::helpCentre() {
    // The support details are passed in with the sign-in, so they are there before the page and
    // its support sheet are built.
    QVERIFY(start(QJsonObject{{u"support_online_url"_s, u"https://help.example.com"_s},
                              {u"support_qq"_s, u"12345"_s}}));
    auto* page = new FAQPage(m_world->container(), false, m_window.get());
    page->resize(m_window->size());
    page->show();
    settle();
    save(u"faq_list"_s);
    // The categories are built for the language the app is now in, so the answer matches the row.
    // This is the second question of the first category.
    page->showAnswer(
        FAQPage::buildCategories(m_world->container().read(languageProvider).state()).at(0).items.at(1));
    settle();
    save(u"faq_answer_sheet"_s);
    page->openSheet()->dismiss();
    settle();
    page->contactSupport();
    settle();
    save(u"faq_support_sheet"_s);
}

ZUVARO_TEST_MAIN(StorageHelpScreenshotsTest)
#include "tst_storage_help_screenshots.moc"
