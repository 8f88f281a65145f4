// The data and storage options over a real preferences file, the measuring and clearing of the
// app's own folders over a fixture tree in a home of each test's own, and the screen under
// offscreen.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/media_cache/avatar_file_cache.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/settings/pages/data_storage_page.h"
#include "app/features/settings/providers/data_storage_provider.h"
#include "app/features/settings/utils/storage_usage.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/avatar/avatar_cache_manager.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"
#include "tests/avatar/avatar_test_support.h"
#include "tests/settings/settings_files.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_media_files.h"
#include "tests/support/test_class_runner.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

using settings_test::writeFile;

// The three locations are asked for on each call instead of being kept, because init() moves HOME
// for every test and a remembered path would point into an earlier test's home.
QString appData() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString appCache() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

// This folder holds the user's own files. The tests put files here to show that they are neither
// counted nor removed.
QString documents() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// Makes `path` impossible to remove: no write right on its folder for a user, the immutable
// mark for root. False when neither can be had here.
bool makeUnremovable(const QString& path) {
    // Deleting a file needs the write right on its folder, not on the file, so that is what a
    // normal user loses. Root ignores permission bits, which is why the immutable mark is used
    // there.
    if (::geteuid() != 0)
        return QFile::setPermissions(QFileInfo(path).absolutePath(),
                                     QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // execute() gives the exit code, or a negative number when the program cannot be started or
    // crashes, so anything but 0 means the file is not locked.
    return QProcess::execute(u"chattr"_s, {u"+i"_s, path}) == 0;
}

// Undoes makeUnremovable by the same branch. It has to run before the temporary home is deleted,
// or the locked file would keep its folder on disk.
void makeRemovable(const QString& path) {
    if (::geteuid() != 0)
        QFile::setPermissions(QFileInfo(path).absolutePath(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    else
        QProcess::execute(u"chattr"_s, {u"-i"_s, path});
}

}  // namespace

// Tests of three layers share one set-up: the pure helpers for sizes and modes, the service over a
// preferences file, and the page that measures and clears folders. Each test works on real files
// below its own home, and the page is created only after the fixture files and stored values are
// in place.
class DataStorageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void formatSizeTable_data();
    void formatSizeTable();
    void downloadModes_data();
    void downloadModes();
    void firstStartDefaultsAndResets();
    void storedValuesLoad();
    void wrongKindKeepsDefaults();

    void measuresOnlyTheAppsFolders();
    void missingFoldersCountZero();
    void clearingEmptiesTheCacheOnly();
    void avatarShownBeforeIsFetchedAgain();
    void noCacheFolderStillClears();
    void unlistableCacheFailsToClear();

    void beforeTheFirstMeasurement();
    void barWeights();
    void pickersMarkTheStoredMode();
    void usageSheetDates_data();
    void usageSheetDates();
    void sheetButtonAsksTheSameConfirmation();
    void pageAndPanelForms();

private:
    DataStoragePage* showPage(bool panel = false);
    Preferences& prefs() { return m_container->read(preferencesProvider); }

    // Two separate folders: the home is what gets measured and cleared, and the preferences file
    // lives outside it, so it cannot disturb the byte counts.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<Haptics> m_haptics;
    QByteArray m_previousHome;
    QByteArray m_previousTmp;
    // Files locked by a test. cleanup() unlocks them even when a check failed halfway.
    QStringList m_unremovable;
};

void DataStorageTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    // The environment is remembered once, before the first init() replaces it, so cleanup() can
    // put the real values back after each test.
    m_previousHome = qgetenv("HOME");
    m_previousTmp = qgetenv("TMPDIR");
}

void DataStorageTest::init() {
    // A home of each test's own, and the shared temporary folder inside it, so the tests see
    // what is left in both.
    m_home = std::make_unique<QTemporaryDir>();
    // Both temporary folders are created while TMPDIR still has its real value; created after the
    // change below, the second would land inside the first one's home.
    m_config = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid() && m_config->isValid());
    qputenv("HOME", QFile::encodeName(m_home->path()));
    QDir().mkpath(m_home->filePath(u"tmp"_s));
    qputenv("TMPDIR", QFile::encodeName(m_home->filePath(u"tmp"_s)));
    m_container = std::make_unique<ProviderContainer>();
    const QString file = m_config->filePath(u"app.ini"_s);
    // The override must come before the first read of the provider. The language set next, like
    // the service and page later, then works over this file and not over the user's own
    // preferences.
    m_container->overrideProvider(preferencesProvider,
                                  [file](ProviderContainer&) { return std::make_unique<Preferences>(file); });
    m_container->read(languageProvider).setLanguage(AppLanguage::en);
    m_haptics = std::make_unique<Haptics>();
    // Installed for the whole test, so taps can be checked by the haptics they caused; tests call
    // clearRecord() just before the part they count.
    Haptics::install(m_haptics.get());
    m_window = std::make_unique<QWidget>();
    m_window->resize(480, 900);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void DataStorageTest::cleanup() {
    // The locks are lifted first, while the paths still exist and HOME still points at them.
    for (const QString& path : std::as_const(m_unremovable))
        makeRemovable(path);
    m_unremovable.clear();
    // The order matters: the window's pages refer to the container, and widgets waiting for
    // deleteLater are deleted by sending the pending events, all before the container goes.
    m_window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_container.reset();
    // The global pointer is cleared before the object behind it is destroyed.
    Haptics::install(nullptr);
    m_haptics.reset();
    qputenv("HOME", m_previousHome);
    qputenv("TMPDIR", m_previousTmp);
    m_home.reset();
    m_config.reset();
}

// The window owns the page. Measuring begins with the page itself, so everything it should find
// has to be written before this call.
DataStoragePage* DataStorageTest::showPage(bool panel) {
    auto* page = new DataStoragePage(*m_container, panel, m_window.get());
    page->resize(m_window->size());
    page->show();
    return page;
}

void DataStorageTest::formatSizeTable_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    // The rows sit on the edges between units: 1023 is still bytes, 1024 is the first KB. GB get
    // two decimals, the smaller units one.
    QTest::newRow("zero") << qint64(0) << u"0 B"_s;
    QTest::newRow("below a KB") << qint64(1023) << u"1023 B"_s;
    QTest::newRow("one KB") << qint64(1024) << u"1.0 KB"_s;
    QTest::newRow("a KB and a half") << qint64(1536) << u"1.5 KB"_s;
    // The unit is chosen before rounding: 1048575 / 1024 is 1023.999, which stays in KB and prints
    // as 1024.0 instead of moving up to 1.0 MB.
    QTest::newRow("just under a MB rounds up in KB") << qint64(1048575) << u"1024.0 KB"_s;
    QTest::newRow("one MB") << qint64(1048576) << u"1.0 MB"_s;
    QTest::newRow("one GB with two decimals") << qint64(1073741824) << u"1.00 GB"_s;
    // GB is the largest unit and digits are not grouped. The product starts from a qint64, since
    // 5,368,709,120,000 does not fit in an int.
    QTest::newRow("no grouping") << qint64(5) * 1073741824 * 1000 << u"5000.00 GB"_s;
}

void DataStorageTest::formatSizeTable() {
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(formatSize(bytes), text);
}

void DataStorageTest::downloadModes_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("label");
    const AppLocalizations texts(AppLanguage::en);
    // The store may hold a display text in one of several languages instead of a code. Such texts
    // are turned into the code, and the label is then looked up in the current language.
    QTest::newRow("English text") << u"Download Images Only"_s << u"images_only"_s
                                  << texts.get(u"download_images_only");
    QTest::newRow("traditional text")
        << u"僅下載圖片"_s << u"images_only"_s << texts.get(u"download_images_only");
    QTest::newRow("code with blanks") << u" no_download "_s << u"no_download"_s << texts.get(u"no_download");
    QTest::newRow("simplified text") << u"仅下载小文件"_s << u"small_files_only"_s
                                     << texts.get(u"download_small_files_only");
    // The comparison is exact, so "ALL_MEDIA" is not taken for "all_media". A value that is not
    // recognised is kept as its own code and label, and nothing is replaced by a default.
    QTest::newRow("other case is unknown") << u"ALL_MEDIA"_s << u"ALL_MEDIA"_s << u"ALL_MEDIA"_s;
    // Blanks are cut from the code but not from the label, so the two results differ for the same
    // input.
    QTest::newRow("unknown kept, label untrimmed") << u" weird "_s << u"weird"_s << u" weird "_s;
}

void DataStorageTest::downloadModes() {
    QFETCH(QString, stored);
    QFETCH(QString, code);
    QFETCH(QString, label);
    QCOMPARE(normalizeDownloadMode(stored), code);
    QCOMPARE(downloadModeLabel(AppLanguage::en, stored), label);
}

void DataStorageTest::firstStartDefaultsAndResets() {
    // The service takes its time from the app clock, so a virtual one makes the reset date exact.
    // ScopedClock keeps it in force until the test ends.
    VirtualClock clock(Timestamp::fromMillisecondsSinceEpoch(1'772'719'629'000));  // 2026-03-05T14:07:09Z
    ScopedClock scoped(clock);
    DataStorageService& service = m_container->read(dataStorageProvider);
    QSignalSpy published(&service, &NotifierBase::stateChanged);
    // With an empty store, loading may change nothing and publish nothing, so the wait also
    // accepts a state that already equals the defaults.
    QTRY_VERIFY(published.count() > 0 || service.state() == DataStorageSettings{});
    QCoreApplication::processEvents();
    const DataStorageSettings& loaded = service.state();
    QCOMPARE(loaded, DataStorageSettings{});
    QVERIFY(loaded.autoDownloadPhoto && !loaded.autoDownloadVideo && !loaded.autoDownloadFile);
    QCOMPARE(loaded.mobileDownloadMode, u"images_only"_s);
    QVERIFY(!loaded.networkUsageLastReset);

    // A count other than 0 is stored first, so the 0 found later can only come from the reset. The
    // spy is made after this write and sees the reset's writes alone.
    prefs().setInt(DataStorageService::networkSentKey(), 5);
    QSignalSpy writes(&prefs(), &Preferences::changed);
    service.resetNetworkUsage();
    QCOMPARE(writes.count(), 3);
    // The two counters are written before the date, so the date is stored only after the counts it
    // speaks of.
    QCOMPARE(writes.at(0).first().toString(), DataStorageService::networkSentKey());
    QCOMPARE(writes.at(1).first().toString(), DataStorageService::networkReceivedKey());
    QCOMPARE(writes.at(2).first().toString(), DataStorageService::networkResetDateKey());
    const QString first = service.state().networkUsageLastReset.value_or(QString());
    QCOMPARE(first, u"2026-03-05T14:07:09.000000"_s);
    QCOMPARE(prefs().getString(DataStorageService::networkResetDateKey()), first);
    // The fallback of -1 tells a stored 0 from a missing key.
    QCOMPARE(prefs().getInt(DataStorageService::networkSentKey(), -1), 0);

    // 90 minutes after 14:07:09 is 15:37:09. Putting the first date back into the second state
    // must give the earlier state exactly, which shows that a repeated reset changes the date and
    // nothing else.
    clock.advance(std::chrono::minutes(90));
    const DataStorageSettings before = service.state();
    service.resetNetworkUsage();
    QCOMPARE(service.state().networkUsageLastReset.value_or(QString()), u"2026-03-05T15:37:09.000000"_s);
    QCOMPARE(service.state().copyWith({.networkUsageLastReset = first}), before);
}

void DataStorageTest::storedValuesLoad() {
    // Everything is stored before the provider is first read, because the service loads its values
    // when it is created.
    prefs().setBool(DataStorageService::autoVideoKey(), true);
    prefs().setString(DataStorageService::wifiModeKey(), u"下载所有媒体"_s);
    prefs().setString(DataStorageService::roamingModeKey(), u"weird"_s);
    prefs().setInt(DataStorageService::networkReceivedKey(), 2048);
    prefs().setString(DataStorageService::networkResetDateKey(), u"2026-03-05T14:07:09"_s);
    DataStorageService& service = m_container->read(dataStorageProvider);
    // Loading finishes later, so the test waits for a value that differs from its default: video
    // download is off until the stored true arrives.
    QTRY_VERIFY(service.state().autoDownloadVideo);
    // The Chinese text arrives as its code, while "weird" is kept as it is.
    QCOMPARE(service.state().wifiDownloadMode, u"all_media"_s);
    QCOMPARE(service.state().roamingDownloadMode, u"weird"_s);
    QCOMPARE(service.state().networkUsageReceived, 2048);
    QCOMPARE(service.state().networkUsageLastReset, std::optional<QString>(u"2026-03-05T14:07:09"_s));

    // An update publishes before it writes.
    bool publishedFirst = false;
    connect(&service, &NotifierBase::stateChanged, this, [&] {
        // Evaluated while the signal is being delivered: the new mode is already in the state and
        // its key is not yet in the store. Listeners must therefore read the state, not the
        // preferences.
        publishedFirst = service.state().mobileDownloadMode == u"no_download" &&
                         !prefs().contains(DataStorageService::mobileModeKey());
    });
    service.updateMobileDownloadMode(u"不下载"_s);
    QVERIFY(publishedFirst);
    // The code is stored, not the text that was passed in.
    QCOMPARE(prefs().getString(DataStorageService::mobileModeKey()), u"no_download"_s);
}

void DataStorageTest::wrongKindKeepsDefaults() {
    // One value of the wrong type is enough to end the loading. The error is reported and the
    // whole state stays at its defaults.
    prefs().setString(DataStorageService::autoPhotoKey(), u"yes"_s);
    // The capture starts before the service exists, so a message from its first load cannot be
    // missed.
    DiagnosticCapture capture;
    DataStorageService& service = m_container->read(dataStorageProvider);
    QTRY_VERIFY(capture.contains(u"[DataStorage] Error loading: "));
    QCOMPARE(service.state(), DataStorageSettings{});
}

void DataStorageTest::measuresOnlyTheAppsFolders() {
    // Kinds go by the file's last extension, whatever its case: Trip.JPG is an image and
    // photo.jpg.bak is an ordinary file.
    writeFile(appData() + u"/pictures/Trip.JPG"_s, 100);
    writeFile(appData() + u"/photo.jpg.bak"_s, 50);
    // A folder is not a file of its kind, even when it is called clip.mp4. Its contents are
    // counted one by one: inner.txt as a file, inner.png as an image.
    writeFile(appData() + u"/clip.mp4/inner.txt"_s, 10);
    writeFile(appData() + u"/clip.mp4/inner.png"_s, 20);
    writeFile(appData() + u"/v.MOV"_s, 30);
    writeFile(appData() + u"/.hidden.webp"_s, 5);
    writeFile(EmojiStoreService::customEmojiFolder() + u"/smile.png"_s, 40);
    // A link to a folder outside, and the user's other documents and the shared temporary
    // folder: neither followed nor counted.
    writeFile(m_home->filePath(u"outside/big.jpg"_s), 100000);
    // The target holds 100000 bytes, so a followed link, to the folder or to the file, would show
    // up in the sums at once.
    QVERIFY(QFile::link(m_home->filePath(u"outside"_s), appData() + u"/linked"_s));
    QVERIFY(QFile::link(m_home->filePath(u"outside/big.jpg"_s), appData() + u"/linked.jpg"_s));
    writeFile(documents() + u"/holiday.jpg"_s, 7000);
    writeFile(QDir::tempPath() + u"/shared.mp4"_s, 9000);
    writeFile(appCache() + u"/avatarCache/a"_s, 70);
    // Inside the cache the kind does not matter: this video counts as cache and not under videos.
    writeFile(appCache() + u"/x.mp4"_s, 80);

    const StorageMeasurement measured = measureStorage(StorageFolders::ofThisApp());
    QVERIFY(measured.failure.isEmpty());
    QVERIFY(measured.walkErrors.isEmpty());
    // Images are 100 + 20 + 5 + 40 = 165, videos 30, files 50 + 10 = 60, which makes the total
    // 255. The cache, 70 + 80 = 150, is held apart and is not part of the total.
    QCOMPARE(measured.info,
             (StorageInfo{.total = 255, .images = 165, .videos = 30, .files = 60, .cache = 150}));

    // The page shows the same, measured off the UI thread.
    DataStoragePage* page = showPage();
    // The result reaches the page through the event loop, which has not run since the page was
    // made, so the spy is still in time.
    QSignalSpy measuredSpy(page, &DataStoragePage::storageMeasured);
    QTRY_VERIFY(!measuredSpy.isEmpty());
    QCOMPARE(page->storageInfo(), std::optional<StorageInfo>(measured.info));
    // The header adds both numbers, 255 + 150 = 405, whereas the row for clearing shows the cache
    // alone.
    QCOMPARE(page->findChild<QLabel*>(u"storageUsed"_s)->text(), u"405 B"_s);
    QCOMPARE(page->findChild<TapTile*>(u"clearCacheRow"_s)->valueText(), u"150 B"_s);
}

void DataStorageTest::missingFoldersCountZero() {
    // None of the folders exists in the fresh home. That is an ordinary state and gives zeros.
    QCOMPARE(measureStorage(StorageFolders::ofThisApp()).info, StorageInfo{});
    QCOMPARE(getDirSize(m_home->filePath(u"nowhere"_s)), 0);
    // A default-made set of folders is another case: the measurement reports a failure text, and
    // its numbers stay at zero.
    StorageFolders none;
    const StorageMeasurement failed = measureStorage(none);
    QVERIFY(!failed.failure.isEmpty());
    QCOMPARE(failed.info, StorageInfo{});
}

void DataStorageTest::clearingEmptiesTheCacheOnly() {
    // The cache holds 10 + 20 + 30 + 40 = 100 bytes: a loose file, a nested folder, a file to be
    // locked, and below a link that adds nothing to the sum.
    writeFile(appCache() + u"/loose.bin"_s, 10);
    writeFile(appCache() + u"/chatMediaCache/obj"_s, 20);
    writeFile(appCache() + u"/chatMediaCache/deep/more"_s, 30);
    writeFile(appCache() + u"/stuck/locked.bin"_s, 40);
    writeFile(m_home->filePath(u"target/keep.txt"_s), 5);
    QVERIFY(QFile::link(m_home->filePath(u"target"_s), appCache() + u"/link"_s));
    writeFile(appData() + u"/default.isar"_s, 60);
    writeFile(documents() + u"/mine.txt"_s, 1);
    writeFile(QDir::tempPath() + u"/shared.bin"_s, 1);
    const QString locked = appCache() + u"/stuck/locked.bin"_s;
    // The lock may be unavailable here, so the result is kept and the expectations further down
    // depend on it.
    const bool canLock = makeUnremovable(locked);
    if (canLock)
        m_unremovable.append(locked);

    DataStoragePage* page = showPage();
    QSignalSpy measured(page, &DataStoragePage::storageMeasured);
    QTRY_VERIFY(!measured.isEmpty());
    QCOMPARE(page->storageInfo()->cache, 100);
    QSignalSpy cleared(page, &DataStoragePage::cacheCleared);
    m_haptics->clearRecord();
    // The row's signal is raised directly, without a mouse click, so the haptic counted next comes
    // from the page's reaction and not from the row.
    page->findChild<TapTile*>(u"clearCacheRow"_s)->tapped();
    QCOMPARE(m_haptics->count(Haptics::Kind::mediumImpact), 1);
    RootDialog* dialog = page->openDialog();
    QVERIFY(dialog);
    QCOMPARE(dialog->titleText(), AppLocalizations(AppLanguage::en).get(u"clear_cache"));
    // While clearing the row shows its ring and takes no taps.
    QList<bool> rowLoading;
    connect(page, &DataStoragePage::clearingChanged, this, [&](bool clearing) {
        rowLoading.append(clearing && page->isClearing() &&
                          page->findChild<TapTile*>(u"clearCacheRow"_s)->options().loading);
    });
    dialog->button(u"clear"_s)->click();
    QTRY_VERIFY(!cleared.isEmpty());
    QCOMPARE(rowLoading, (QList<bool>{true, false}));
    // An entry that cannot be removed is passed over and the clearing still counts as a success.
    QCOMPARE(cleared.first().first().toBool(), true);
    QVERIFY(!page->isClearing());
    // The page measures again after a successful clear, and by the time cacheCleared arrives that
    // second measurement is already in.
    QCOMPARE(measured.count(), 2);

    QVERIFY(!QFileInfo::exists(appCache() + u"/loose.bin"_s));
    QVERIFY(!QFileInfo::exists(appCache() + u"/chatMediaCache"_s));
    // The link is left in place and its target is not touched, so clearing cannot reach files
    // outside the cache through it.
    QVERIFY(QFileInfo(appCache() + u"/link"_s).isSymLink());
    QVERIFY(QFileInfo::exists(m_home->filePath(u"target/keep.txt"_s)));
    QVERIFY(QFileInfo::exists(appData() + u"/default.isar"_s));
    QVERIFY(QFileInfo::exists(documents() + u"/mine.txt"_s));
    QVERIFY(QFileInfo::exists(QDir::tempPath() + u"/shared.bin"_s));
    // With the lock in force only the 40 bytes of locked.bin remain of the 100, otherwise nothing
    // does.
    QCOMPARE(page->storageInfo()->cache, canLock ? 40 : 0);
    if (canLock)
        QVERIFY(QFileInfo::exists(locked));
    const PlainSnackBar* bar = PlainSnackBar::current(PlainSnackBar::defaultHost(page));
    QVERIFY(bar);
    QCOMPARE(bar->text(), u"Cache cleared"_s);
    // The skip comes last, so all other checks have already run when locking is impossible.
    if (!canLock)
        QSKIP("No way to make a file unremovable here; the skipped entry was not tried");
}

void DataStorageTest::avatarShownBeforeIsFetchedAgain() {
    ApiEnvironment env;
    QVERIFY(avatar_test::startWithMedia(env));
    seedFakeMediaFile(env.service, u"avatar"_s, u"red.png"_s, avatar_test::png(QSize(40, 40), Qt::red));
    const QString path = u"/media/uploads/avatar/red.png"_s;
    // The cache works in its default folder, which lies inside the one the page clears. The test
    // keeps ownership; install() is given only a pointer.
    auto cache = std::make_unique<AvatarFileCache>(AvatarFileCache::defaultFolder());
    AvatarCacheManager::install(cache.get());
    {
        // The first avatar lives in a block of its own, so it is gone before the cache is cleared
        // and the second one has to start anew.
        AvatarWidget first(u"ann"_s, u"/uploads/avatar/red.png"_s, u"u1"_s, 40);
        QTRY_COMPARE(first.display(), AvatarWidget::Display::image);
    }
    QCOMPARE(env.service.requestsTo(path).size(), 1);

    DataStoragePage* page = showPage();
    QSignalSpy measured(page, &DataStoragePage::storageMeasured);
    QTRY_VERIFY(!measured.isEmpty());
    QVERIFY(page->storageInfo()->cache > 0);
    QSignalSpy cleared(page, &DataStoragePage::cacheCleared);
    page->showClearCacheConfirm();
    page->openDialog()->button(u"clear"_s)->click();
    QTRY_VERIFY(!cleared.isEmpty());
    // The avatar cache is not told by the test that its folder has vanished. It must notice by
    // itself, or the next widget would look for a file that no longer exists.
    QVERIFY(!QFileInfo::exists(AvatarFileCache::defaultFolder()));

    // Shown again: decoded anew, so fetched again, stored again and shown.
    AvatarWidget again(u"ann"_s, u"/uploads/avatar/red.png"_s, u"u1"_s, 40);
    QTRY_COMPARE(again.display(), AvatarWidget::Display::image);
    // A second request shows that no decoded copy left in memory was used. The file is then stored
    // again, so the cache has to create its folder anew.
    QCOMPARE(env.service.requestsTo(path).size(), 2);
    QVERIFY(cache->contains(again.displayUrl()));
    QVERIFY(QFileInfo::exists(cache->fileFromCache(again.displayUrl())));
    // The manager lets go of the cache before the local object is destroyed.
    AvatarCacheManager::install(nullptr);
}

void DataStorageTest::noCacheFolderStillClears() {
    // Confirms the starting point: nothing in the set-up has created the cache folder.
    QVERIFY(!QFileInfo::exists(appCache()));
    DataStoragePage* page = showPage();
    QSignalSpy measured(page, &DataStoragePage::storageMeasured);
    QTRY_VERIFY(!measured.isEmpty());
    QCOMPARE(page->findChild<TapTile*>(u"clearCacheRow"_s)->valueText(), u"0 B"_s);
    QSignalSpy cleared(page, &DataStoragePage::cacheCleared);
    page->showClearCacheConfirm();
    page->openDialog()->button(u"clear"_s)->click();
    QTRY_VERIFY(!cleared.isEmpty());
    // Having nothing to clear is a success, with the same message as a real clear.
    QCOMPARE(cleared.first().first().toBool(), true);
    QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(page))->text(), u"Cache cleared"_s);
}

// A cache path that cannot be listed (here a plain file where the folder should be): the
// failure message, no measurement, and the flag cleared.
void DataStorageTest::unlistableCacheFailsToClear() {
    writeFile(appCache(), 10);
    DataStoragePage* page = showPage();
    QSignalSpy measured(page, &DataStoragePage::storageMeasured);
    QTRY_VERIFY(!measured.isEmpty());
    QSignalSpy cleared(page, &DataStoragePage::cacheCleared);
    DiagnosticCapture capture;
    page->showClearCacheConfirm();
    page->openDialog()->button(u"clear"_s)->click();
    QTRY_VERIFY(!cleared.isEmpty());
    QCOMPARE(cleared.first().first().toBool(), false);
    QVERIFY(!page->isClearing());
    // A failed clear starts no second measurement, so the count stays at 1 and the page keeps the
    // numbers it had.
    QCOMPARE(measured.count(), 1);
    // The plain file in the folder's place is left alone.
    QVERIFY(QFileInfo(appCache()).isFile());
    QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(page))->text(),
             u"Clear failed. Please try again."_s);
    // In Chinese, by the current language.
    m_container->read(languageProvider).setLanguage(AppLanguage::zhCN);
    page->showClearCacheConfirm();
    page->openDialog()->button(u"clear"_s)->click();
    QTRY_COMPARE(cleared.count(), 2);
    QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(page))->text(), u"清除失败，请重试"_s);
}

void DataStorageTest::beforeTheFirstMeasurement() {
    writeFile(appCache() + u"/a.bin"_s, 10);
    DataStoragePage* page = showPage();
    // No events have been processed since the page was made, so a result cannot have arrived, and
    // the checks up to the spy see the page's first look.
    QVERIFY(page->isCalculating());
    const AppLocalizations texts(AppLanguage::en);
    QCOMPARE(page->findChild<TapTile*>(u"clearCacheRow"_s)->valueText(), texts.get(u"calculating"));
    QVERIFY(page->findChild<QWidget*>(u"storageHeaderRing"_s));
    QVERIFY(!page->findChild<QLabel*>(u"storageUsed"_s));
    // The four kinds are listed from the start with 0 B, so only the texts have to change once
    // numbers come in.
    const QList<QLabel*> sizes = page->findChildren<QLabel*>(u"storageItemSize"_s);
    QCOMPARE(sizes.size(), 4);
    for (const QLabel* size : sizes)
        QCOMPARE(size->text(), u"0 B"_s);
    const QList<StorageUsageBar::Segment> segments = page->findChild<StorageUsageBar*>()->segments();
    // With no sizes to share out, the bar is one neutral piece. Its weight of 1 keeps it filling
    // the width, which a weight of 0 would not express.
    QCOMPARE(segments.size(), 1);
    QCOMPARE(segments.first().name, u"track"_s);
    QCOMPARE(segments.first().weight, 1);
    // Numbers arrive; the ring goes and does not come back on a later measurement.
    QSignalSpy measured(page, &DataStoragePage::storageMeasured);
    QTRY_VERIFY(!measured.isEmpty());
    QVERIFY(!page->isCalculating());
    QVERIFY(!page->findChild<QWidget*>(u"storageHeaderRing"_s));
}

void DataStorageTest::barWeights() {
    const StorageInfo info{.total = 500, .images = 300, .videos = 100, .files = 100, .cache = 500};
    QStringList names;
    QList<qint64> weights;
    for (const StorageUsageBar::Segment& segment : StorageUsageBar::segmentsFor(info, false)) {
        names.append(segment.name);
        weights.append(segment.weight);
    }
    QCOMPARE(names, (QStringList{u"images"_s, u"videos"_s, u"files"_s, u"cache"_s, u"track"_s}));
    // The free part weighs four times what is used: 300 + 100 + 100 + 500 = 1000 gives a track of
    // 4000, so the used part covers a fifth of the bar. For the cache of 10 alone the track is 40.
    QCOMPARE(weights, (QList<qint64>{300, 100, 100, 500, 4000}));
    // A kind at 0 has no segment.
    const StorageInfo onlyCache{.cache = 10};
    QCOMPARE(StorageUsageBar::segmentsFor(onlyCache, true).size(), 2);
    QCOMPARE(StorageUsageBar::segmentsFor(onlyCache, true).last().weight, 40);
}

void DataStorageTest::pickersMarkTheStoredMode() {
    // One mode is stored as an old display text and one as an unknown value, so the rows and the
    // pickers can be compared for both.
    prefs().setString(DataStorageService::mobileModeKey(), u"Download Images Only"_s);
    prefs().setString(DataStorageService::roamingModeKey(), u"weird"_s);
    DataStoragePage* page = showPage();
    // Waiting for the unknown text shows that loading is finished, after which the other rows can
    // be read at once. Wi-Fi has nothing stored and shows its default.
    QTRY_COMPARE(page->findChild<TapTile*>(u"roamingModeRow"_s)->valueText(), u"weird"_s);
    const AppLocalizations texts(AppLanguage::en);
    QCOMPARE(page->findChild<TapTile*>(u"mobileModeRow"_s)->valueText(), texts.get(u"download_images_only"));
    QCOMPARE(page->findChild<TapTile*>(u"wifiModeRow"_s)->valueText(), texts.get(u"download_all_media"));

    m_haptics->clearRecord();
    page->findChild<TapTile*>(u"mobileModeRow"_s)->tapped();
    ModalBottomSheet* sheet = page->openSheet();
    QVERIFY(sheet);
    auto* picker = sheet->findChild<SelectionSheet*>();
    QCOMPARE(picker->findChild<QLabel*>(u"selectionSheetTitle"_s)->text(),
             AppLocalizations(AppLanguage::en).get(u"mobile_network"));
    QCOMPARE(picker->options().size(), 4);
    // The stored English text is matched by its code, so the second of the four options is
    // checked.
    QCOMPARE(picker->selectedIndex(), 1);
    sheet->dismiss();

    page->showNetworkPicker(DataStoragePage::Network::roaming);
    picker = page->openSheet()->findChild<SelectionSheet*>();
    // An unknown mode matches no option, so none is checked; the stored value stays until the user
    // picks one.
    QCOMPARE(picker->selectedIndex(), -1);
    // The sheet is remembered before the choice, because its dismissed state is read afterwards.
    sheet = page->openSheet();
    picker->choose(3);
    QVERIFY(sheet->isDismissed());
    QCOMPARE(prefs().getString(DataStorageService::roamingModeKey()), u"no_download"_s);
    QTRY_COMPARE(page->findChild<TapTile*>(u"roamingModeRow"_s)->valueText(), texts.get(u"no_download"));

    // Choosing the checked mode stores it again.
    page->showNetworkPicker(DataStoragePage::Network::wifi);
    picker = page->openSheet()->findChild<SelectionSheet*>();
    QCOMPARE(picker->findChild<QLabel*>(u"selectionSheetTitle"_s)->text(), u"Wi-Fi"_s);
    QCOMPARE(picker->selectedIndex(), 0);
    // The spy is made after the picker is open, so it counts only what the choice itself writes.
    QSignalSpy writes(&prefs(), &Preferences::changed);
    picker->choose(0);
    QCOMPARE(writes.count(), 1);
    // Five since the record was cleared: three pickers opened and two options chosen.
    QCOMPARE(m_haptics->count(Haptics::Kind::selectionClick), 5);
}

void DataStorageTest::usageSheetDates_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no fraction") << u"2026-03-05T14:07:09"_s << u"2026-03-05"_s;
    // Only the day is shown: the time and the six fraction digits that a reset writes are dropped,
    // so 2026-11-25T23:59:59.123456 reads 2026-11-25.
    QTest::newRow("as a reset writes it") << u"2026-11-25T23:59:59.123456"_s << u"2026-11-25"_s;
    QTest::newRow("unreadable") << u"yesterday"_s << QString();
    QTest::newRow("none") << QString() << QString();
}

void DataStorageTest::usageSheetDates() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    // An empty entry means that the key is not stored at all, which is different from storing an
    // empty text.
    if (!stored.isEmpty())
        prefs().setString(DataStorageService::networkResetDateKey(), stored);
    prefs().setInt(DataStorageService::networkSentKey(), 1536);
    DataStoragePage* page = showPage();
    // The row shows the stored 1536 bytes as 1.5 KB only after loading, so this wait has to come
    // before the sheet is opened.
    QTRY_VERIFY(page->findChild<TapTile*>(u"networkUsageRow"_s)->valueText().startsWith(u"Sent: 1.5 KB"));
    const AppLocalizations texts(AppLanguage::en);
    QCOMPARE(page->findChild<TapTile*>(u"networkUsageRow"_s)->valueText(),
             texts.get(u"sent") + u": 1.5 KB / "_s + texts.get(u"received") + u": 0 B"_s);
    page->findChild<TapTile*>(u"networkUsageRow"_s)->tapped();
    ModalBottomSheet* sheet = page->openSheet();
    QVERIFY(sheet);
    // The rows of the sheet use the same name for their value label, so the row is looked up first
    // and the label inside it. The row must exist, since its pointer is used directly.
    const auto value = [sheet](const QString& row) {
        return sheet->findChild<QWidget*>(row)->findChild<QLabel*>(u"usageValue"_s)->text();
    };
    QCOMPARE(value(u"usageSent"_s), u"1.5 KB"_s);
    // The total is sent plus received, here 1536 + 0.
    QCOMPARE(value(u"usageTotal"_s), u"1.5 KB"_s);
    // A date that cannot be read is treated like a missing one and gives the text for "never
    // reset".
    QCOMPARE(value(u"usageLastReset"_s), shown.isEmpty() ? texts.get(u"never_reset") : shown);
}

void DataStorageTest::sheetButtonAsksTheSameConfirmation() {
    DataStoragePage* page = showPage();
    // Before a measurement the sheet holds only its title and the button.
    page->findChild<TapTile*>(u"manageStorageRow"_s)->tapped();
    QVERIFY(page->openSheet());
    // The rows are found by the start of their object names, so the test does not depend on which
    // kinds are listed.
    QVERIFY(page->openSheet()->findChildren<QWidget*>(QRegularExpression(u"^storageRow_"_s)).isEmpty());
    page->openSheet()->dismiss();
    QSignalSpy measured(page, &DataStoragePage::storageMeasured);
    QTRY_VERIFY(!measured.isEmpty());
    page->showManageStorageSheet();
    ModalBottomSheet* sheet = page->openSheet();
    QCOMPARE(sheet->findChildren<QWidget*>(QRegularExpression(u"^storageRow_"_s)).size(), 4);
    m_haptics->clearRecord();
    sheet->findChild<QPushButton*>(u"clearAllCacheButton"_s)->click();
    // The sheet closes itself before the question appears, so the dialog does not stand on top of
    // it. All of this happens within the click.
    QVERIFY(sheet->isDismissed());
    RootDialog* fromSheet = page->openDialog();
    QVERIFY(fromSheet);
    QCOMPARE(m_haptics->count(Haptics::Kind::mediumImpact), 1);
    const QString title = fromSheet->titleText();
    const QString body = fromSheet->bodyText();
    fromSheet->button(u"cancel"_s)->click();
    // The cancelled dialog must be gone first, or the next openDialog() could return it and the
    // comparison would be of the dialog with itself.
    QTRY_VERIFY(!page->openDialog());
    page->findChild<TapTile*>(u"clearCacheRow"_s)->tapped();
    QVERIFY(page->openDialog());
    // Title and text are compared with those asked from the sheet, so the two ways to the question
    // cannot drift apart.
    QCOMPARE(page->openDialog()->titleText(), title);
    QCOMPARE(page->openDialog()->bodyText(), body);
    QCOMPARE(page->openDialog()->objectName(), u"clearCacheDialog"_s);

    // The reset confirmation resets and says so.
    page->openDialog()->button(u"cancel"_s)->click();
    prefs().setInt(DataStorageService::networkSentKey(), 99);
    page->showResetDataConfirm();
    page->openDialog()->button(u"reset"_s)->click();
    // The counter is already 0 when the click returns; the reset, unlike the clearing of the
    // cache, needs no waiting.
    QCOMPARE(prefs().getInt(DataStorageService::networkSentKey(), -1), 0);
    QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(page))->text(),
             AppLocalizations(AppLanguage::en).get(u"stats_reset"));
}

void DataStorageTest::pageAndPanelForms() {
    // Both forms live in the same window, so every search starts from the page concerned and not
    // from the window.
    DataStoragePage* page = showPage(false);
    auto* frame = page->findChild<SettingsScreenFrame*>();
    QVERIFY(frame->appBar());
    QCOMPARE(frame->titleLabel()->text(), AppLocalizations(AppLanguage::en).get(u"data_and_storage"));
    QVERIFY(frame->backButton());
    DataStoragePage* panel = showPage(true);
    QVERIFY(!panel->findChild<SettingsScreenFrame*>()->appBar());
    QVERIFY(!panel->findChild<SettingsScreenFrame*>()->backButton());
    // The reset row has a coloured title, and by the kit's rule for plain rows that is enough to
    // leave out the chevron.
    QVERIFY(panel->findChild<TapTile*>(u"resetUsageRow"_s)->options().titleColor);
    QVERIFY(!panel->findChild<TapTile*>(u"resetUsageRow"_s)->showsChevron());
    // A switch gives a selection haptic and stores its key.
    m_haptics->clearRecord();
    // The signal is raised by hand, so the haptic and the write below come from the page's own
    // handler and not from a click on the switch.
    Q_EMIT panel->findChild<SwitchTile*>(u"autoVideoSwitch"_s)->changed(true);
    QCOMPARE(m_haptics->count(Haptics::Kind::selectionClick), 1);
    QCOMPARE(prefs().getBool(DataStorageService::autoVideoKey()), true);
}

ZUVARO_TEST_MAIN(DataStorageTest)
#include "tst_data_storage.moc"
