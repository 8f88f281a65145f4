// The favourites screen with a signed-in client and a real preferences file, two accounts on
// one machine: the title count, copying, opening a saved place, removing by the dialog and by
// swiping (duplicates included), the unnamed chat and the empty state.

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api_providers.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/chat/utils/map_urls.h"
#include "app/features/favorites/favorite_message_service.h"
#include "app/features/favorites/pages/favorite_messages_page.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/line_clamp_label.h"
#include "app/shared/widgets/root_dialog.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "app/shared/widgets/snack_bar_view.h"
#include "framework/preferences.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/channel_double.h"
#include "tests/support/fake_media_files.h"
#include "tests/support/message_list_world.h"
#include "tests/support/png_bytes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using namespace zuvaro::engine;
using zuvaro::testing::ChannelDouble;

namespace {

// Runs the favourites page against stored data: a test writes entry() records as JSON under an
// account's key with store(), builds the page with open(), then clicks or drags cards and checks
// labels, clipboard, snack bar and the page's entry list. Storing comes before open(), because the
// page reads the list while it loads; a later store() shows only after another read. The page
// works asynchronously, so the tests attach signal spies first, act, and then let the world
// advance until the count or dialog they wait for appears. The world, the window and the map hosts
// are set up afresh around each test.
QJsonObject entry(const QString& chatId, const QString& messageId, const QString& type,
                  const QString& content, const QString& chatName = u"Team"_s) {
    return QJsonObject{{u"message_id"_s, messageId},
                       {u"chat_id"_s, chatId},
                       {u"chat_name"_s, chatName},
                       {u"sender_id"_s, u"30002"_s},
                       {u"sender_name"_s, u"Bob"_s},
                       {u"message_type"_s, type},
                       {u"content"_s, content},
                       {u"created_at"_s, u"2026-03-01T08:00:00Z"_s},
                       {u"collected_at"_s, u"2026-03-02T09:30:00Z"_s}};
}

// A map of a few streets and a park, served as the static map's picture.
QByteArray mapPng() {
    // At 800 by 360 the picture is about 2.2 times as wide as high, wider than the 1.9 at which
    // the card shows it, so the card has to crop it to fill its frame.
    QImage image(800, 360, QImage::Format_RGB32);
    image.fill(QColor(0xFFEDE9E1));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(520, 40, 200, 140), QColor(0xFFC8E6C0));
    painter.setPen(QPen(Qt::white, 14));
    // Draws five slanted streets, at x = 60, 230, 400, 570 and 740, each ending 60 pixels further
    // right at the bottom edge.
    for (int x = 60; x < 800; x += 170)
        painter.drawLine(x, 0, x + 60, 360);
    painter.drawLine(0, 120, 800, 90);
    painter.drawLine(0, 260, 800, 300);
    // Without this the marker would get the 14-pixel white outline still set from the streets.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFFE53935));
    painter.drawEllipse(QPoint(400, 170), 14, 14);
    // Painting has to finish before the image is encoded; the painter would otherwise stay active
    // on it until the function returns.
    painter.end();
    return testing::pngBytes(image);
}

}  // namespace

class TstFavoritesPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so every row of pictures()
    // also starts with a new world and window.
    void init();
    void cleanup();

    void titleCountsAndRefreshReadsAgain();
    void copyAndTheUnnamedChat();
    void aSavedPlaceOpensTheWebMap();
    void removalByDialogAndSwipeDropsDuplicates();
    void aDismissedDialogRemovesNothing();
    void longTextsAreCutWithAnEllipsis();
    void anotherAccountsEntriesAreNotListed();
    // The rows fill the language and dark columns that pictures() fetches, and their tags become
    // part of the screenshot names.
    void pictures_data() { testing::addScreenshotRows(); }
    void pictures();

private:
    // Replaces the account's whole list; nothing is merged with what was stored before. The
    // account id is part of the key, so two accounts keep separate lists in the same preferences.
    // An empty array is written as an empty list, not as a missing key.
    void store(const QString& account, const QJsonArray& entries) {
        m_world->preferences().setString(
            FavoriteMessageService::kStorageKeyPrefix + account,
            QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)));
    }
    // Adding the page to the layout makes the window its parent, so the window deletes it and
    // callers need not. Returns null if loading has not ended when the wait runs out, which is why
    // callers check the result before using it.
    FavoriteMessagesPage* open(const QString& account = u"30001"_s) {
        auto* page = new FavoriteMessagesPage(*m_world->container, account);
        m_window->layout()->addWidget(page);
        page->show();
        if (!m_world->advanceUntil([page] { return !page->isLoading(); }))
            return nullptr;
        return page;
    }
    // Gives an empty string both when there is no host and when no bar is showing, so a comparison
    // with an expected message fails instead of dereferencing null.
    QString shownBar() const {
        const SnackBarHost* host = SnackBarHost::of(m_window.get());
        return host && host->currentBar() ? host->currentBar()->message() : QString();
    }

    // Declared before the window, so it is destroyed after it: pages inside the window were built
    // on this world's container.
    std::unique_ptr<MessageListWorld> m_world;
    std::unique_ptr<QWidget> m_window;
};

void TstFavoritesPage::init() {
    // The expected labels are written in English, so the language has to be set before a page
    // builds its texts.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<MessageListWorld>();
    // A failed check here returns from init() at once and Qt Test skips the test body. cleanup()
    // can then meet a window that was never created, and resetting an empty pointer does nothing.
    QVERIFY(m_world->start());
    m_window = std::make_unique<QWidget>();
    // The width decides how texts wrap, and so whether the long texts reach their line limits.
    m_window->resize(420, 760);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // Installed on the window rather than on a page, since shownBar() looks the host up from the
    // window.
    SnackBarHost::install(m_window.get());
    m_window->show();
    // Mouse events and screenshots need a window that is really on screen, not just asked to show.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // This host lives outside the world object, so a new world does not reset it; cleanup() has
    // to. The saved-place test expects its link to start with it.
    map_urls::setWebMapHost(u"https://maps.example.test"_s);
}

void TstFavoritesPage::cleanup() {
    map_urls::setWebMapHost({});
    // The window goes first because its pages hold on to the container, which belongs to the
    // world.
    m_window.reset();
    m_world.reset();
}

void TstFavoritesPage::titleCountsAndRefreshReadsAgain() {
    store(u"30001"_s, QJsonArray{entry(u"c1"_s, u"m1"_s, u"text"_s, u"hello"_s),
                                 entry(u"c1"_s, u"m2"_s, u"text"_s, u"again"_s)});
    FavoriteMessagesPage* page = open();
    QVERIFY(page);
    // Attached after open() has finished, so the first load is not counted and a count above zero
    // can only come from the refresh.
    QSignalSpy loaded(page, &FavoriteMessagesPage::favoritesLoaded);
    QCOMPARE(page->findChild<QLabel*>(u"favorites_title"_s)->text(), u"Favorites (2)"_s);
    // A card's key is the chat id and the message id joined by an underscore: c1 and m1 give
    // c1_m1.
    QVERIFY(page->cardFor(u"c1_m1"_s));
    // The refresh button reads the list again.
    store(u"30001"_s, QJsonArray{});
    // The store() above changed the preferences behind the page's back, so the title can drop from
    // 2 to 0 only if the click causes a new read.
    QTest::mouseClick(page->findChild<QToolButton*>(u"favorites_refresh"_s), Qt::LeftButton);
    QVERIFY(m_world->advanceUntil([&loaded] { return loaded.count() > 0; }));
    QCOMPARE(page->findChild<QLabel*>(u"favorites_title"_s)->text(), u"Favorites (0)"_s);
    // isVisible() also needs every parent to be visible, so an empty-state widget that exists but
    // is hidden does not pass.
    QVERIFY(page->findChild<QWidget*>(u"favorites_empty"_s)->isVisible());
    QCOMPARE(page->findChild<QLabel*>(u"favorites_empty_text"_s)->text(), u"No saved messages yet"_s);
}

void TstFavoritesPage::copyAndTheUnnamedChat() {
    // Three special cases in one list: a text with outer spaces and no chat name, a photo with no
    // content, and a place with neither text nor coordinates.
    store(u"30001"_s, QJsonArray{entry(u"c1"_s, u"m1"_s, u"text"_s, u"  saved words  "_s, QString()),
                                 entry(u"c1"_s, u"m2"_s, u"image"_s, QString()),
                                 entry(u"c2"_s, u"m3"_s, u"location"_s, QString())});
    FavoriteMessagesPage* page = open();
    QVERIFY(page);
    QWidget* text = page->cardFor(u"c1_m1"_s);
    QCOMPARE(text->findChild<QLabel*>(u"favorite_chat_name"_s)->text(), u"Unnamed Chat"_s);
    // This is the time of saving, taken from collected_at (2 March, 09:30); created_at would have
    // given 03-01 08:00.
    QCOMPARE(text->findChild<QLabel*>(u"favorite_saved_time"_s)->text(), u"03-02 09:30"_s);
    QCOMPARE(text->findChild<QToolButton*>(u"favorite_action"_s)->toolTip(), u"Copy"_s);
    QSignalSpy handled(page, &FavoriteMessagesPage::itemHandled);
    QTest::mouseClick(text->findChild<QToolButton*>(u"favorite_action"_s), Qt::LeftButton);
    // The same spy serves all three copies, so the awaited count grows from 1 to 3 and is never
    // reset.
    QVERIFY(m_world->advanceUntil([&handled] { return handled.count() == 1; }));
    // The two spaces on each side of the stored text are trimmed before it is copied.
    QCOMPARE(QApplication::clipboard()->text(), u"saved words"_s);
    QCOMPARE(shownBar(), u"Favorite content copied"_s);
    // A photo without a caption copies its label; a tap anywhere on the card does the same.
    QWidget* photo = page->cardFor(u"c1_m2"_s)->findChild<QWidget*>(u"favorite_card_face"_s);
    QTest::mouseClick(photo, Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(m_world->advanceUntil([&handled] { return handled.count() == 2; }));
    QCOMPARE(QApplication::clipboard()->text(), u"[Photo]"_s);
    // A place without coordinates has no map and copies its text.
    QWidget* place = page->cardFor(u"c2_m3"_s);
    QVERIFY(!place->findChild<QWidget*>(u"favorite_location_map"_s));
    QCOMPARE(place->findChild<QToolButton*>(u"favorite_action"_s)->toolTip(), u"Copy"_s);
    QTest::mouseClick(place->findChild<QToolButton*>(u"favorite_action"_s), Qt::LeftButton);
    QVERIFY(m_world->advanceUntil([&handled] { return handled.count() == 3; }));
    // The expected text comes from the page's own third entry, the place, so the label's wording
    // is not fixed here. The index relies on the page keeping the stored order.
    QCOMPARE(QApplication::clipboard()->text(), page->entries().at(2).previewText().trimmed());
}

void TstFavoritesPage::aSavedPlaceOpensTheWebMap() {
    QJsonObject place = entry(u"c1"_s, u"m1"_s, u"location"_s, QString());
    // entry() sets no coordinates. These two keys make the difference between a card with a map
    // and the plain place in the copying test.
    place.insert(u"location_latitude"_s, 31.2304);
    place.insert(u"location_longitude"_s, 121.4737);
    store(u"30001"_s, QJsonArray{place});
    // Stands in for the platform's link opener: it answers any method with success and records the
    // call, so no browser starts. It has to exist before the click.
    ChannelDouble launcher(u"url_launcher"_s, [](const MethodCall&) { return MethodResult::success(true); });
    FavoriteMessagesPage* page = open();
    QVERIFY(page);
    QWidget* card = page->cardFor(u"c1_m1"_s);
    QVERIFY(card->findChild<QWidget*>(u"favorite_location_map"_s));
    QVERIFY(card->findChild<QWidget*>(u"favorite_location_pill"_s));
    QToolButton* action = card->findChild<QToolButton*>(u"favorite_action"_s);
    QCOMPARE(action->toolTip(), u"Open Location"_s);
    QSignalSpy handled(page, &FavoriteMessagesPage::itemHandled);
    QTest::mouseClick(action, Qt::LeftButton);
    QVERIFY(m_world->advanceUntil([&handled] { return handled.count() == 1; }));
    // Coordinates are written with six decimals, so 31.2304 becomes 31.230400.
    const QString expected = u"https://maps.example.test/?q=31.230400,121.473700"_s;
    bool found = false;
    // Searching the printed arguments of all recorded calls keeps the test independent of the
    // method name and of the argument that carries the link.
    for (const QString& method : launcher.methods()) {
        for (const MethodCall& call : launcher.callsOf(method))
            found = found || call.arguments.toDiagnosticNotation().contains(expected);
    }
    QVERIFY(found);
}

// The preview holds three lines and the chat name one, each cut with "…"; the delete question
// holds five lines as the paragraph wraps, though it has no line break.
void TstFavoritesPage::longTextsAreCutWithAnEllipsis() {
    QString paragraph;
    // Twelve copies of a 70-character sentence make about 840 characters, far more than three
    // lines of a card or five of the dialog can hold.
    for (int i = 0; i < 12; ++i)
        paragraph += u"Every word of this saved paragraph runs on past the edge of the card. "_s;
    // Drops the space left after the last sentence.
    paragraph = paragraph.trimmed();
    const QString longName = u"The hiking club's weekend planning chat for the whole summer season"_s;
    store(u"30001"_s, QJsonArray{entry(u"c1"_s, u"m1"_s, u"text"_s, paragraph, longName)});
    FavoriteMessagesPage* page = open();
    QVERIFY(page);
    QWidget* card = page->cardFor(u"c1_m1"_s);
    auto* preview = card->findChild<LineClampLabel*>(u"favorite_preview"_s);
    auto* name = card->findChild<LineClampLabel*>(u"favorite_chat_name"_s);
    QVERIFY(preview && name);
    QCOMPARE(preview->shownLines().size(), 3);
    QVERIFY(preview->isElided());
    // The label must also get the height its lines need at this width; otherwise three lines could
    // be counted while the layout clips the last one.
    QVERIFY(preview->height() >= preview->heightForWidth(preview->width()));
    QCOMPARE(name->shownLines().size(), 1);
    QVERIFY(name->isElided());
    // An empty result means that no picture was saved, and it fails the test.
    QVERIFY(!testing::saveScreenshot(*m_window, testing::screenshotFolder(u"channel_screens"_s),
                                     u"favorites_long_texts"_s)
                 .isEmpty());

    QTest::mouseClick(card->findChild<QToolButton*>(u"favorite_delete"_s), Qt::LeftButton);
    RootDialog* dialog = nullptr;
    // The dialog appears some time after the click, so it is looked up again at each step, and
    // existing is not enough: it must be visible.
    QVERIFY(m_world->advanceUntil([&dialog, this] {
        dialog = m_window->findChild<RootDialog*>(u"favorite_delete_dialog"_s);
        return dialog && dialog->isVisible();
    }));
    auto* body = dialog->findChild<LineClampLabel*>(u"dialogText"_s);
    QVERIFY(body);
    // The question takes the first of the five lines, which leaves fewer for the saved text.
    QCOMPARE(body->shownLines().size(), 5);
    QVERIFY(body->isElided());
    QCOMPARE(body->shownLines().first(), u"Delete this favorite?"_s);
    QVERIFY(!testing::saveScreenshot(*dialog, testing::screenshotFolder(u"channel_screens"_s),
                                     u"favorites_delete_long"_s)
                 .isEmpty());
    dialog->close();
}

void TstFavoritesPage::removalByDialogAndSwipeDropsDuplicates() {
    store(u"30001"_s, QJsonArray{entry(u"c1"_s, u"m1"_s, u"text"_s, u"one"_s),
                                 entry(u"c1"_s, u"m1"_s, u"text"_s, u"one"_s),
                                 entry(u"c1"_s, u"m2"_s, u"text"_s, u"two"_s),
                                 entry(u"c1"_s, u"m3"_s, u"text"_s, u"three"_s)});
    FavoriteMessagesPage* page = open();
    QVERIFY(page);
    // Taken from the page rather than written as 4, so the checks after the first removal hold
    // whether or not the page lists the duplicate twice.
    const int before = int(page->entries().size());
    QSignalSpy removed(page, &FavoriteMessagesPage::favoriteRemoved);
    QTest::mouseClick(page->cardFor(u"c1_m2"_s)->findChild<QToolButton*>(u"favorite_delete"_s),
                      Qt::LeftButton);
    RootDialog* dialog = nullptr;
    QVERIFY(m_world->advanceUntil([&dialog, this] {
        dialog = m_window->findChild<RootDialog*>(u"favorite_delete_dialog"_s);
        return dialog && dialog->isVisible();
    }));
    QCOMPARE(dialog->titleText(), u"Delete Favorite"_s);
    // The dialog puts the question first, then a blank line, then the preview of the entry.
    QCOMPARE(dialog->bodyText(), u"Delete this favorite?\n\ntwo"_s);
    QTest::mouseClick(dialog->button(u"delete"_s), Qt::LeftButton);
    QVERIFY(m_world->advanceUntil([&removed] { return removed.count() == 1; }));
    QCOMPARE(int(page->entries().size()), before - 1);
    QCOMPARE(shownBar(), u"Removed from favorites"_s);
    QCOMPARE(page->findChild<QLabel*>(u"favorites_title"_s)->text(), u"Favorites (%1)"_s.arg(before - 1));

    // Swiped away from the end towards the start: gone without a question, its twin too.
    QWidget* face = page->cardFor(u"c1_m1"_s)->findChild<QWidget*>(u"favorite_card_face"_s);
    // The drag runs between points 20 pixels inside the right and left edges, in the face's own
    // coordinates, so it covers nearly the whole card at whatever width the layout gave.
    const QPoint start(face->width() - 20, 20);
    const QPoint end(20, 20);
    QTest::mousePress(face, Qt::LeftButton, {}, start);
    // Two moves, to the middle and then to the end, so the card sees a drag in progress rather
    // than one jump before the release.
    for (const QPoint point : {QPoint(face->width() / 2, 20), end}) {
        // A move event changes no button, hence NoButton; the held left button goes into the next
        // argument, which marks the move as a drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(point), face->mapToGlobal(QPointF(point)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(face, &move);
    }
    QTest::mouseRelease(face, Qt::LeftButton, {}, end);
    // One signal for the swipe, though it removes both stored copies: the count goes from 1 to 2,
    // not to 3.
    QVERIFY(m_world->advanceUntil([&removed] { return removed.count() == 2; }));
    // The dialog from the first removal may still exist as a hidden child, so both a missing and
    // an invisible dialog are accepted.
    QVERIFY(!m_window->findChild<RootDialog*>(u"favorite_delete_dialog"_s) ||
            !m_window->findChild<RootDialog*>(u"favorite_delete_dialog"_s)->isVisible());
    for (const FavoriteMessageEntry& left : page->entries())
        QVERIFY(left.messageId != u"m1");
    // Four entries were stored; m2 went by the dialog and both copies of m1 by the swipe, so only
    // m3 is left.
    QCOMPARE(page->entries().size(), 1);
    // Stored too: a fresh read agrees.
    FavoriteMessageService service(m_world->container->read(preferencesProvider),
                                   m_world->container->read(tokenStorageProvider));
    QCOMPARE(m_world->await(service.loadFavorites(u"30001"_s)).size(), 1);
}

void TstFavoritesPage::aDismissedDialogRemovesNothing() {
    store(u"30001"_s, QJsonArray{entry(u"c1"_s, u"m1"_s, u"text"_s, u"one"_s)});
    FavoriteMessagesPage* page = open();
    QVERIFY(page);
    QTest::mouseClick(page->cardFor(u"c1_m1"_s)->findChild<QToolButton*>(u"favorite_delete"_s),
                      Qt::LeftButton);
    RootDialog* dialog = nullptr;
    QVERIFY(m_world->advanceUntil([&dialog, this] {
        dialog = m_window->findChild<RootDialog*>(u"favorite_delete_dialog"_s);
        return dialog && dialog->isVisible();
    }));
    // Dismisses the dialog with no button pressed; the second round below uses the cancel button.
    dialog->reject();
    // No signal tells that a removal did not happen, so the world is run on for a while to let a
    // wrong one show itself.
    m_world->drain(50);
    QCOMPARE(page->entries().size(), 1);
    QTest::mouseClick(page->cardFor(u"c1_m1"_s)->findChild<QToolButton*>(u"favorite_delete"_s),
                      Qt::LeftButton);
    QVERIFY(m_world->advanceUntil([&dialog, this] {
        // The rejected dialog may still be a child of the window, hidden, and a search for a
        // single child could keep returning it. The last of the list is the newer one.
        const QList<RootDialog*> dialogs = m_window->findChildren<RootDialog*>(u"favorite_delete_dialog"_s);
        dialog = dialogs.isEmpty() ? nullptr : dialogs.constLast();
        return dialog && dialog->isVisible();
    }));
    QTest::mouseClick(dialog->button(u"cancel"_s), Qt::LeftButton);
    m_world->drain(50);
    QCOMPARE(page->entries().size(), 1);
}

void TstFavoritesPage::anotherAccountsEntriesAreNotListed() {
    store(u"30001"_s, QJsonArray{entry(u"c1"_s, u"mine"_s, u"text"_s, u"mine"_s)});
    // Both lists sit in the same preferences, so only the account id in the key keeps them apart.
    store(u"30003"_s, QJsonArray{entry(u"c9"_s, u"theirs"_s, u"text"_s, u"theirs"_s)});
    FavoriteMessagesPage* page = open();
    QVERIFY(page);
    QCOMPARE(page->entries().size(), 1);
    QCOMPARE(page->entries().first().messageId, u"mine"_s);
    // cardFor() gives null for a key that is not on the page.
    QVERIFY(!page->cardFor(u"c9_theirs"_s));
}

// Pictures for review, in English and simplified Chinese, light and dark: a list with a saved
// place (its static map served by the double), a text, a photo and a file, and the empty state.
void TstFavoritesPage::pictures() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    const testing::ClientAppearance look(dark);
    // Replaces the English set by init(), and must come before the page is built.
    AppLocalizations::setCurrentLanguage(language);
    const QString folder = testing::screenshotFolder(u"channel_screens"_s);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // Folder and file name have to agree with the static map host set next, or the page's request
    // would not find this picture.
    testing::seedFakeMediaFile(m_world->service(), u"maps"_s, u"staticmap.php"_s, mapPng());
    map_urls::setStaticMapHost(m_world->service().mediaBaseUrl().toString() + u"/uploads/maps"_s);
    QJsonObject place =
        entry(u"c1"_s, u"m1"_s, u"location"_s, u"People's Square, Shanghai"_s, u"Weekend trip"_s);
    place.insert(u"location_latitude"_s, 31.2304);
    place.insert(u"location_longitude"_s, 121.4737);
    store(u"30001"_s,
          QJsonArray{place,
                     entry(u"c2"_s, u"m2"_s, u"text"_s,
                           u"The meeting moved to Thursday at 10:00, room 4B. Bring the printed plans."_s),
                     entry(u"c2"_s, u"m3"_s, u"image"_s, QString(), u"Design"_s),
                     entry(u"c3"_s, u"m4"_s, u"file"_s, u"budget-2026.xlsx"_s, QString())});
    FavoriteMessagesPage* page = open();
    QVERIFY(page);
    auto* map = page->cardFor(u"c1_m1"_s)->findChild<CachedNetworkImage*>(u"favorite_location_map"_s);
    // The map widget exists only because the place has coordinates.
    QVERIFY(map);
    // Served over real loopback: waited for with the clock standing.
    QVERIFY(m_world->settle([map] { return map->status() == CachedNetworkImage::Status::loaded; }));
    // Cropped to 1.9 at the card's width.
    QVERIFY(qAbs(map->height() - qRound(map->width() / 1.9)) <= 1);
    // The condition is never true, so this runs the full 500 ms in steps of 50 and its result is
    // of no interest. Timed changes within that span are over before the picture is taken.
    m_world->advanceUntil([] { return false; }, 500ms, 50ms);
    QVERIFY(!testing::saveScreenshot(*m_window, folder, u"favorites_"_s + tag).isEmpty());
    // Deleting the first page also takes it out of the layout, so the second one has the window to
    // itself.
    delete page;
    store(u"30001"_s, QJsonArray{});
    page = open();
    QVERIFY(page);
    m_world->advanceUntil([] { return false; }, 500ms, 50ms);
    QVERIFY(!testing::saveScreenshot(*m_window, folder, u"favorites_empty_"_s + tag).isEmpty());
    map_urls::setStaticMapHost({});
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

ZUVARO_TEST_MAIN(TstFavoritesPage)
#include "tst_favorites_page.moc"
