// The photo library over a real folder tree (pictures, videos, a sub-folder, a file whose name
// lies about its content, a folder of 2,100 pictures) and the media picker over it off screen:
// numbering, the limit on the virtual clock, album switches, confirming with its fallback files,
// and a thumbnail that cannot be read; with screenshots.
#include "app/core/i18n/app_localizations.h"
#include "app/features/moments/pages/media_picker_page.h"
#include "app/features/moments/pages/moment_publish_page.h"
#include "app/shared/utils/photo_library.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/haptics_recorder.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"
#include "tests/support/test_video.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Saves a one-colour picture and then sets its modification time back by ageSeconds. The library
// lists newest first, so the age fixes the place in an album: 10 comes before 300. A failed
// QVERIFY returns from this helper only; the test is marked as failed, but its caller runs on.
void writePicture(const QString& path, QSize size, QColor color, qint64 ageSeconds) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    // The format by the name, except for a name that lies about its content.
    QVERIFY(image.save(path, path.endsWith(u".jpg"_s) ? "JPEG" : "PNG"));
    // The time is set after the save, since writing the picture again would renew it. setFileTime
    // needs an open file, and ReadWrite opens it without truncating the picture just written.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds),
                             QFileDevice::FileModificationTime));
}

// Lets a plain test function wait for a coroutine: a wrapper task stores the result in out while
// qWaitFor keeps the event loop turning, for at most 60 seconds.
template <typename T>
T awaitTask(QCoro::Task<T> task) {
    std::optional<T> out;
    // The wrapper keeps using the captures of run after it first suspends, so run and out must
    // both outlive it. Naming the lambda, rather than calling a temporary one, ensures that. The
    // task itself goes in by value and lives in the coroutine's frame.
    auto run = [&out](QCoro::Task<T> t) -> QCoro::Task<void> { out = co_await std::move(t); };
    fireAndForget(run(std::move(task)));
    if (!QTest::qWaitFor([&] { return out.has_value(); }, 60000)) {
        // Without a result there is no T to return, and the suspended wrapper still refers to out,
        // so the whole run is aborted rather than leaving this frame.
        qFatal("task did not end");
    }
    return *out;
}

}  // namespace

// One folder tree serves the whole class, while the window, virtual clock and haptics recorder
// belong to a single test and are dropped in cleanup(). Tests that need other files point m_roots
// at a folder of their own for the length of openPicker() and set it back at once. Those that
// remove files do so in their own folder, because others count on the exact content of the shared
// tree.
class TstMediaPicker : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listsAlbumsAndItemsByKind();
    void idsAreStableAcrossRuns();
    void largeAlbumGivesItsFirst2000();
    void thumbnailsAndDurations();
    void deselectingRenumbers();
    void limitShowsForOneSecond_data();
    void limitShowsForOneSecond();
    void videoModeLimitAndFreeing();
    void selectionSurvivesAlbumSwitch();
    void confirmOnceInSelectionOrder();
    void closingGivesNothing();
    void fallbackFilesStayInThePrivateFolder_data();
    void fallbackFilesStayInThePrivateFolder();
    void vanishedItemsFallBackOrAreLeftOut();
    void unreadableThumbnailStaysSelectable();
    void durationText_data();
    void durationText();
    // The publish screen's picture tiles by the page's width.
    void tileSizes_data();
    void tileSizes();

    void screenshots_data();
    void screenshots();

private:
    // Returns null when the page is still loading after 20 seconds, so callers check it before
    // use. The page belongs to m_window and lives until cleanup().
    MediaPickerPage* openPicker(int max, bool video, QSize size = QSize(420, 760));
    void tapItem(MediaPickerPage* page, int index);

    QTemporaryDir m_tree;
    QString m_video;
    PhotoLibrary::Roots m_roots;
    std::unique_ptr<QWidget> m_window;
    // Declared before m_scoped, which is built from a reference to it: members are destroyed in
    // reverse order, so the scope goes first here too, as in cleanup().
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<ScopedClock> m_scoped;
    std::unique_ptr<testing::HapticsRecorder> m_haptics;
};

// Builds the tree once. The ages give the Pictures album the order new.jpg (10), middle.png (100),
// liar.mp4 (200), old.png (300), and tests that tap by index rely on it.
void TstMediaPicker::initTestCase() {
    QVERIFY(m_tree.isValid());
    const QDir root(m_tree.path());
    QVERIFY(root.mkpath(u"Pictures/Trips"_s));
    QVERIFY(root.mkpath(u"Pictures/Many"_s));
    QVERIFY(root.mkpath(u"Videos"_s));
    writePicture(root.filePath(u"Pictures/old.png"_s), QSize(640, 480), Qt::red, 300);
    writePicture(root.filePath(u"Pictures/new.jpg"_s), QSize(480, 640), Qt::blue, 10);
    writePicture(root.filePath(u"Pictures/middle.png"_s), QSize(100, 100), Qt::green, 100);
    // A picture under a video's name counts as a picture.
    writePicture(root.filePath(u"Pictures/liar.mp4"_s), QSize(50, 50), Qt::yellow, 200);
    QFile text(root.filePath(u"Pictures/notes.txt"_s));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    writePicture(root.filePath(u"Pictures/Trips/beach.png"_s), QSize(300, 200), Qt::cyan, 50);
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::gray);
    // 2,100 files lie above the page's limit of 2,000, so the cut can be seen. The number is
    // padded to four digits, giving p0000.png to p2099.png.
    for (int i = 0; i < 2100; ++i) {
        QVERIFY(small.save(root.filePath(u"Pictures/Many/p%1.png"_s.arg(i, 4, 10, QLatin1Char('0')))));
    }
    QString error;
    m_video = makeTestVideo(root.filePath(u"Videos"_s), &error);
    QVERIFY2(!m_video.isEmpty(), qPrintable(error));
    m_roots.images = {root.filePath(u"Pictures"_s)};
    m_roots.videos = {root.filePath(u"Videos"_s)};
}

void TstMediaPicker::init() {
    // Data-driven tests switch the language, and others compare English texts such as "Done (3)",
    // so each test starts from English again.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_haptics = std::make_unique<testing::HapticsRecorder>();
}

// The window goes first, while the clock and recorder that its page ran with are still in place.
// The scope goes before the clock it refers to. Last, objects waiting on deleteLater are deleted
// now, so that none reaches into the next test.
void TstMediaPicker::cleanup() {
    m_window.reset();
    m_scoped.reset();
    m_clock.reset();
    m_haptics.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

MediaPickerPage* TstMediaPicker::openPicker(int max, bool video, QSize size) {
    m_window = std::make_unique<QWidget>();
    m_window->resize(size);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The last two flags both follow video here, whereas screenshots() sets them apart. The first
    // is the dark appearance, off in these tests.
    auto* page = new MediaPickerPage(false, max, video, video, PhotoLibrary(m_roots));
    layout->addWidget(page);
    m_window->show();
    if (!QTest::qWaitFor([page] { return !page->isLoading(); }, 20000)) {
        return nullptr;
    }
    // The end of loading does not by itself mean that tiles exist, and most tests tap one straight
    // away. The result is ignored on purpose of the return value: a page without tiles is still
    // handed back, after two seconds.
    QTest::qWaitFor([page] { return !page->tiles().isEmpty(); }, 2000);
    return page;
}

// The index counts in the items of the album now shown, not in the selection. The tile is looked
// up by the item's id and must already exist; if it does not, the test is marked as failed but its
// caller goes on.
void TstMediaPicker::tapItem(MediaPickerPage* page, int index) {
    MediaThumbnailTile* tile = page->tileFor(page->items().at(index).id);
    QVERIFY(tile);
    QTest::mouseClick(tile, Qt::LeftButton);
}

void TstMediaPicker::listsAlbumsAndItemsByKind() {
    const PhotoLibrary library(m_roots);
    const QList<PhotoAlbum> images = awaitTask(library.albums(PhotoRequestType::image));
    QStringList names;
    for (const PhotoAlbum& album : images) {
        names << album.name;
    }
    // The root folder comes first, then its sub-folders. Other tests build on this order: they
    // take first() as Pictures, at(1) as Many and row 2 of the sheet as Trips.
    QCOMPARE(names, (QStringList{u"Pictures"_s, u"Many"_s, u"Trips"_s}));
    QStringList files;
    for (const PhotoItem& item : awaitTask(PhotoLibrary::items(images.first(), 0, 100))) {
        files << QFileInfo(item.path).fileName();
        QCOMPARE(item.kind, PhotoItemKind::image);
    }
    // Newest first; the text file is left out, the picture named like a video is in.
    QCOMPARE(files, (QStringList{u"new.jpg"_s, u"middle.png"_s, u"liar.mp4"_s, u"old.png"_s}));
    // The count follows the same rule as the list: five files lie directly in Pictures, the text
    // file does not count, and sub-folders are albums of their own.
    QCOMPARE(awaitTask(PhotoLibrary::count(images.first())), 4);

    const QList<PhotoAlbum> videos = awaitTask(library.albums(PhotoRequestType::video));
    QCOMPARE(videos.size(), 1);
    const QList<PhotoItem> clips = awaitTask(PhotoLibrary::items(videos.first(), 0, 10));
    QCOMPARE(clips.size(), 1);
    QCOMPARE(clips.first().kind, PhotoItemKind::video);
    QCOMPARE(QFileInfo(clips.first().path).fileName(), QFileInfo(m_video).fileName());
}

// Two separate library objects over the same roots stand in for two runs. Equal ids must therefore
// come from the path, which the comparison with idForPath confirms, and not from a counter or an
// object's address.
void TstMediaPicker::idsAreStableAcrossRuns() {
    const QList<PhotoAlbum> first = awaitTask(PhotoLibrary(m_roots).albums(PhotoRequestType::image));
    const QList<PhotoAlbum> second = awaitTask(PhotoLibrary(m_roots).albums(PhotoRequestType::image));
    QCOMPARE(first, second);
    const QList<PhotoItem> a = awaitTask(PhotoLibrary::items(first.first(), 0, 10));
    const QList<PhotoItem> b = awaitTask(PhotoLibrary::items(second.first(), 0, 10));
    QCOMPARE(a, b);
    QCOMPARE(a.first().id, PhotoLibrary::idForPath(a.first().path));
    QVERIFY(!a.first().id.contains(u'/'));
}

void TstMediaPicker::largeAlbumGivesItsFirst2000() {
    const QList<PhotoAlbum> albums = awaitTask(PhotoLibrary(m_roots).albums(PhotoRequestType::image));
    const PhotoAlbum many = albums.at(1);
    // The count covers the whole album, while the list stops at the limit asked for: of 2,100
    // pictures, 100 are left out.
    QCOMPARE(awaitTask(PhotoLibrary::count(many)), 2100);
    QCOMPARE(awaitTask(PhotoLibrary::items(many, 0, MediaPickerPage::kMaxItems)).size(), 2000);
}

void TstMediaPicker::thumbnailsAndDurations() {
    const QList<PhotoAlbum> albums = awaitTask(PhotoLibrary(m_roots).albums(PhotoRequestType::image));
    const PhotoItem picture = awaitTask(PhotoLibrary::items(albums.first(), 0, 1)).first();
    const std::optional<QByteArray> bytes = awaitTask(PhotoLibrary::thumbnail(picture, QSize(300, 300), 85));
    QVERIFY(bytes);
    // The first item is new.jpg, 480 by 640, so a square result shows that the thumbnail takes the
    // size asked for and not the source's proportions.
    QCOMPARE(QImage::fromData(*bytes).size(), QSize(300, 300));

    const PhotoAlbum videos = awaitTask(PhotoLibrary(m_roots).albums(PhotoRequestType::video)).first();
    const PhotoItem clip = awaitTask(PhotoLibrary::items(videos, 0, 1)).first();
    const std::optional<QByteArray> still = awaitTask(PhotoLibrary::thumbnail(clip, QSize(300, 300), 85));
    QVERIFY(still);
    QCOMPARE(QImage::fromData(*still).size(), QSize(300, 300));
    const std::optional<int> seconds = awaitTask(PhotoLibrary::durationSeconds(clip));
    QVERIFY(seconds);
    // Depends on the length of the clip that makeTestVideo() writes; a change there has to be
    // followed here.
    QCOMPARE(*seconds, 2);
}

void TstMediaPicker::deselectingRenumbers() {
    MediaPickerPage* page = openPicker(9, false);
    QVERIFY(page);
    tapItem(page, 0);
    tapItem(page, 1);
    tapItem(page, 2);
    QCOMPARE(page->doneText(), u"Done (3)"_s);
    tapItem(page, 1);
    // Indexes start at 0, and -1 means not selected. Items 0, 1 and 2 held indexes 0, 1 and 2;
    // taking out item 1 moves item 2 from index 2 to 1.
    QCOMPARE(page->tileFor(page->items().at(2).id)->selectionIndex(), 1);
    QCOMPARE(page->tileFor(page->items().at(1).id)->selectionIndex(), -1);
    QCOMPARE(page->doneText(), u"Done (2)"_s);
    // Three selections and one deselection: every one of the four taps gives a click.
    QCOMPARE(m_haptics->platform.count(Haptics::Kind::selectionClick), 4);
}

void TstMediaPicker::limitShowsForOneSecond_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("English") << AppLanguage::en << u"You can select up to 0"_s;
    QTest::newRow("simplified") << AppLanguage::zhCN << u"最多选择 0 个"_s;
    QTest::newRow("traditional") << AppLanguage::zhTW << u"最多選擇 0 個"_s;
}

void TstMediaPicker::limitShowsForOneSecond() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, text);
    AppLocalizations::setCurrentLanguage(language);
    // With a limit of 0 the very first tap is already one too many, so the message appears without
    // any selection.
    MediaPickerPage* page = openPicker(0, false);
    QVERIFY(page);
    // Installed only once the picker has loaded, so the load and its waits do not hang on a clock
    // that moves by hand.
    m_clock = std::make_unique<VirtualClock>();
    m_scoped = std::make_unique<ScopedClock>(*m_clock);
    // No virtual time passes between the two taps, so the second one comes within the first
    // message's second. Both must be refused and leave the message showing.
    for (int i = 0; i < 2; ++i) {
        tapItem(page, i);
        QVERIFY(page->selectionOrder().isEmpty());
        const PlainSnackBar* bar = PlainSnackBar::current(PlainSnackBar::defaultHost(page));
        QVERIFY(bar);
        QCOMPARE(bar->text(), text);
    }
    // 1,100 ms is just past the one second. The check after it retries, which lets the event loop
    // run between attempts.
    m_clock->advance(1100ms);
    QTRY_VERIFY(!PlainSnackBar::current(PlainSnackBar::defaultHost(page)));
}

void TstMediaPicker::videoModeLimitAndFreeing() {
    // The video root with a second clip beside the first.
    QTemporaryDir folder;
    QVERIFY(QFile::copy(m_video, folder.filePath(u"a.webm"_s)));
    QVERIFY(QFile::copy(m_video, folder.filePath(u"b.webm"_s)));
    m_roots.videos = {folder.path()};
    MediaPickerPage* page = openPicker(1, true);
    // Set back before the QVERIFY, which returns from the test on failure and would leave later
    // tests on a temporary folder that no longer exists.
    m_roots.videos = {QDir(m_tree.path()).filePath(u"Videos"_s)};
    QVERIFY(page);
    QCOMPARE(page->requestType(), PhotoRequestType::video);
    QCOMPARE(page->items().size(), 2);
    // With a limit of 1, the first tap selects item 0 and the second is refused with the message.
    // Tapping item 0 again frees the place, and item 1 then takes it. The two copies may stand in
    // either order, so the check goes by id and not by file name.
    tapItem(page, 0);
    tapItem(page, 1);
    QCOMPARE(page->selectionOrder().size(), 1);
    QCOMPARE(PlainSnackBar::current(PlainSnackBar::defaultHost(page))->text(), u"You can select up to 1"_s);
    tapItem(page, 0);
    tapItem(page, 1);
    QCOMPARE(page->selectionOrder().size(), 1);
    QCOMPARE(page->selectionOrder().first().id, page->items().at(1).id);
}

void TstMediaPicker::selectionSurvivesAlbumSwitch() {
    MediaPickerPage* page = openPicker(9, false);
    QVERIFY(page);
    tapItem(page, 0);
    tapItem(page, 3);
    // Copied now, because the switch to Trips replaces the page's items.
    const QString second = page->items().at(3).id;
    QTest::mouseClick(page->albumChip(), Qt::LeftButton);
    QVERIFY(page->albumSheet());
    const QList<QAbstractButton*> rows =
        page->albumSheet()->findChildren<QAbstractButton*>(u"media_picker_album_row"_s);
    QCOMPARE(rows.size(), 3);
    // Retried because the count may be filled in after the sheet has opened.
    QTRY_COMPARE(rows.at(0)->findChild<QLabel*>(u"media_picker_album_count"_s)->text(), u"4 items"_s);
    QVERIFY(rows.at(0)->findChild<QLabel*>(u"media_picker_album_check"_s));
    // One item takes the singular.
    QTRY_COMPARE(rows.at(2)->findChild<QLabel*>(u"media_picker_album_count"_s)->text(), u"1 item"_s);
    QTest::mouseClick(rows.at(2), Qt::LeftButton);  // Trips
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 20000);
    QCOMPARE(page->albumChipText(), u"Trips"_s);
    QCOMPARE(page->items().size(), 1);
    // Trips shows one item, yet two stay selected: the selection is kept apart from the album on
    // screen.
    QCOMPARE(page->selectionOrder().size(), 2);
    // Back to the first album: the two keep their numbers.
    QTest::mouseClick(page->albumChip(), Qt::LeftButton);
    // The rows are looked up afresh in the newly opened sheet; the pointers in rows belong to the
    // earlier one.
    QTest::mouseClick(page->albumSheet()->findChildren<QAbstractButton*>(u"media_picker_album_row"_s).at(0),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 20000);
    QCOMPARE(page->albumChipText(), u"Pictures"_s);
    QCOMPARE(page->items().size(), 4);
    QTRY_VERIFY_WITH_TIMEOUT(page->tileFor(second), 20000);
    QCOMPARE(page->tileFor(second)->selectionIndex(), 1);
    QCOMPARE(page->doneText(), u"Done (2)"_s);
}

void TstMediaPicker::confirmOnceInSelectionOrder() {
    MediaPickerPage* page = openPicker(9, false);
    QVERIFY(page);
    QSignalSpy finished(page, &MediaPickerPage::finished);
    tapItem(page, 2);
    tapItem(page, 0);
    QTest::mouseClick(page->doneButton(), Qt::LeftButton);
    // The second click comes while the first confirmation may still be under way. It must cause
    // neither a second signal nor a second haptic impact, which is why events are processed once
    // more before the signals are counted again.
    QTest::mouseClick(page->doneButton(), Qt::LeftButton);
    QTRY_COMPARE(finished.size(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 1);
    const auto media = finished.first().first().value<std::optional<QList<SelectedMedia>>>();
    QVERIFY(media);
    QCOMPARE(media->size(), 2);
    // Tapped as item 2, then item 0, so the result runs against the album's order and follows the
    // taps.
    QCOMPARE(media->at(0).path, page->items().at(2).path);
    QCOMPARE(media->at(1).path, page->items().at(0).path);
    QVERIFY(page->isConfirming());
    QCOMPARE(m_haptics->platform.count(Haptics::Kind::mediumImpact), 1);
}

void TstMediaPicker::closingGivesNothing() {
    MediaPickerPage* page = openPicker(9, false);
    QVERIFY(page);
    QSignalSpy finished(page, &MediaPickerPage::finished);
    tapItem(page, 0);
    QTest::mouseClick(page->closeButton(), Qt::LeftButton);
    // Compared without waiting: closing has to emit the signal within the click itself. The result
    // is an empty optional, not an empty list, although an item was selected.
    QCOMPARE(finished.size(), 1);
    QVERIFY(!finished.first().first().value<std::optional<QList<SelectedMedia>>>());
}

void TstMediaPicker::fallbackFilesStayInThePrivateFolder_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("picture") << u"abc"_s << u"image/png"_s << u".png"_s;
    QTest::newRow("video keeps its kind") << u"abc2"_s << u"video/webm"_s << u".webm"_s;
    // Joined to the folder as it stands, this id would climb two levels up. The file must still
    // land directly in the folder, with a suffix that follows the MIME type.
    QTest::newRow("an id like a path") << u"../../x"_s << u"image/jpeg"_s << u".jpg"_s;
    QTest::newRow("an id with a slash and dots") << u"/etc/passwd"_s << u"image/jpeg"_s << u".jpg"_s;
}

void TstMediaPicker::fallbackFilesStayInThePrivateFolder() {
    QFETCH(QString, id);
    QFETCH(QString, mime);
    QFETCH(QString, suffix);
    QTemporaryDir folder;
    PhotoItem item;
    item.id = id;
    item.mimeType = mime;
    item.kind = PhotoLibrary::kindForMimeType(mime);
    const std::optional<QString> path = MediaPickerPage::writeFallbackFile(folder.path(), item, "bytes");
    QVERIFY(path);
    QCOMPARE(QFileInfo(*path).absolutePath(), QFileInfo(folder.path()).absoluteFilePath());
    QVERIFY(path->endsWith(suffix));
    QVERIFY(!QFileInfo(*path).fileName().contains(u".."_s));
    QFile file(*path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("bytes"));
    // Neither the group nor others may read the file; the mask leaves the owner's bits out of the
    // comparison.
    QCOMPARE(file.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
             QFileDevice::Permissions());
}

void TstMediaPicker::vanishedItemsFallBackOrAreLeftOut() {
    // A folder of its own whose files go while the picker is open.
    QTemporaryDir folder;
    // Ages 30 and 20 put kept.png at index 0 and gone.png at index 1.
    writePicture(folder.filePath(u"gone.png"_s), QSize(20, 20), Qt::red, 30);
    writePicture(folder.filePath(u"kept.png"_s), QSize(20, 20), Qt::blue, 20);
    m_roots.images = {folder.path()};
    MediaPickerPage* page = openPicker(9, false);
    m_roots.images = {QDir(m_tree.path()).filePath(u"Pictures"_s)};
    QVERIFY(page);
    QSignalSpy finished(page, &MediaPickerPage::finished);
    tapItem(page, 1);  // gone.png, the older
    tapItem(page, 0);
    // Removed after the selection and before Done, so the page holds an item that it can no longer
    // read when it confirms.
    QVERIFY(QFile::remove(folder.filePath(u"gone.png"_s)));
    QTest::mouseClick(page->doneButton(), Qt::LeftButton);
    QTRY_COMPARE(finished.size(), 1);
    const auto media = finished.first().first().value<std::optional<QList<SelectedMedia>>>();
    // Neither its file nor its bytes are left: only the other comes back.
    QCOMPARE(media->size(), 1);
    QCOMPARE(QFileInfo(media->first().path).fileName(), u"kept.png"_s);

    // An item whose file moved but whose bytes are still readable: the picker's own
    // fallback, through the library's readers.
    QTemporaryDir fallback;
    PhotoItem moved;
    moved.id = u"../../x"_s;
    moved.mimeType = u"image/png"_s;
    moved.kind = PhotoItemKind::image;
    moved.path = folder.filePath(u"kept.png"_s);
    const std::optional<QByteArray> bytes = PhotoLibrary::bytes(moved);
    QVERIFY(bytes);
    const std::optional<QString> written = MediaPickerPage::writeFallbackFile(fallback.path(), moved, *bytes);
    QVERIFY(written);
    // The added slash rules out a sibling folder whose name merely begins with the same letters.
    QVERIFY(written->startsWith(fallback.path() + u'/'));
    QVERIFY(written->endsWith(u".png"_s));
    QVERIFY(MediaPickerPage::fallbackRoot().startsWith(
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
}

void TstMediaPicker::unreadableThumbnailStaysSelectable() {
    QTemporaryDir folder;
    // A PNG signature with nothing after it: a picture by content, but one that cannot be decoded.
    QFile broken(folder.filePath(u"broken.png"_s));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray::fromHex("89504E470D0A1A0A0000000D49484452"));
    broken.close();
    m_roots.images = {folder.path()};
    MediaPickerPage* page = openPicker(9, false);
    m_roots.images = {QDir(m_tree.path()).filePath(u"Pictures"_s)};
    QVERIFY(page);
    QCOMPARE(page->items().size(), 1);
    MediaThumbnailTile* tile = page->tiles().first();
    QTRY_VERIFY(!tile->isLoadingThumbnail());
    QVERIFY(tile->isBroken());
    // A failed thumbnail leaves no entry in the cache, and the tile can still be tapped and
    // numbered.
    QCOMPARE(page->cachedThumbnailCount(), 0);
    QTest::mouseClick(tile, Qt::LeftButton);
    QCOMPARE(tile->selectionIndex(), 0);
}

void TstMediaPicker::durationText_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << u"0:00"_s;
    QTest::newRow("9") << 9 << u"0:09"_s;
    QTest::newRow("65") << 65 << u"1:05"_s;
    // 671 seconds are 11 minutes and 11 seconds. Minutes are not padded, seconds take two digits:
    // 65 gives 1:05.
    QTest::newRow("over ten minutes") << 671 << u"11:11"_s;
}

void TstMediaPicker::durationText() {
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(MediaThumbnailTile::durationText(seconds), text);
}

void TstMediaPicker::tileSizes_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("size");
    // A single picture gets a 4:3 tile with the fraction dropped: 229 * 3 / 4 is 171.75, so 171.
    // Several pictures get squares, which stay between 80 and 150 in these rows.
    QTest::newRow("360, one") << 360 << 1 << QSize(229, 171);
    QTest::newRow("360, two") << 360 << 2 << QSize(150, 150);
    QTest::newRow("360, three") << 360 << 3 << QSize(106, 106);
    QTest::newRow("360, four") << 360 << 4 << QSize(150, 150);
    QTest::newRow("360, five") << 360 << 5 << QSize(106, 106);
    QTest::newRow("800, one") << 800 << 1 << QSize(537, 402);
    QTest::newRow("800, two") << 800 << 2 << QSize(150, 150);
    QTest::newRow("800, three") << 800 << 3 << QSize(150, 150);
    QTest::newRow("800, four") << 800 << 4 << QSize(150, 150);
    QTest::newRow("800, five") << 800 << 5 << QSize(150, 150);
    QTest::newRow("narrow, clamped up") << 200 << 3 << QSize(80, 80);
}

void TstMediaPicker::tileSizes() {
    QFETCH(int, width);
    QFETCH(int, count);
    QFETCH(QSize, size);
    // The function takes the count first and the width second, the reverse of the data columns.
    // Both are int, so a swap would compile.
    QCOMPARE(MomentPublishPage::imageTileSize(count, width), size);
}

void TstMediaPicker::screenshots_data() {
    testing::addScreenshotRows();
}

void TstMediaPicker::screenshots() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    AppLocalizations::setCurrentLanguage(language);
    const testing::ClientAppearance appearance(dark);
    // The pictures of the first album with a video beside them.
    QTemporaryDir folder;
    const QDir root(m_tree.path());
    for (const QString& name : {u"new.jpg"_s, u"middle.png"_s, u"old.png"_s, u"liar.mp4"_s}) {
        QVERIFY(QFile::copy(root.filePath(u"Pictures/"_s + name), folder.filePath(name)));
    }
    QVERIFY(QFile::copy(m_video, folder.filePath(u"clip.webm"_s)));
    m_window = std::make_unique<QWidget>();
    m_window->resize(420, 760);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    PhotoLibrary::Roots roots;
    roots.images = {folder.path()};
    // No video root is given, yet the clip in the picture folder is expected in the grid: four
    // pictures and one video make the five tiles awaited below.
    roots.videos = {};
    auto* page = new MediaPickerPage(dark, 9, true, false, PhotoLibrary(roots));
    layout->addWidget(page);
    m_window->show();
    QTRY_VERIFY_WITH_TIMEOUT(!page->isLoading(), 20000);
    QTRY_COMPARE(page->tiles().size(), 5);
    // Each thumbnail has to finish before the picture is taken, or the grid would be caught half
    // loaded.
    for (MediaThumbnailTile* tile : page->tiles()) {
        QTRY_VERIFY_WITH_TIMEOUT(!tile->isLoadingThumbnail(), 20000);
    }
    tapItem(page, 0);
    tapItem(page, 2);
    tapItem(page, 3);
    // Waits until the Done button is fully opaque, so the screenshot does not catch it part-way.
    QTRY_COMPARE(page->doneOpacity(), 1.0);
    const QString folderOut = testing::screenshotFolder(u"moments"_s);
    // The row's name goes into the file name, so that rows do not overwrite each other's
    // screenshots.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    QVERIFY(!testing::saveScreenshot(*m_window, folderOut, u"media_picker_grid_"_s + tag).isEmpty());
    QTest::mouseClick(page->albumChip(), Qt::LeftButton);
    QVERIFY(page->albumSheet());
    QTRY_VERIFY(page->albumSheet()->sheetRect().height() > 0);
    QVERIFY(!testing::saveScreenshot(*m_window, folderOut, u"media_picker_albums_"_s + tag).isEmpty());
}

ZUVARO_TEST_MAIN(TstMediaPicker)
#include "tst_media_picker.moc"
