// The announcement channel over the service double with a signed-in client on the virtual clock:
// its order and day dividers, the age, divider and view-count texts, image cards, the
// scroll-to-top button, the options and about sheets, an account switch and a live message.

#include "app/core/i18n/app_localizations.h"
#include "app/core/utils/stable_hash.h"
#include "app/features/channel/pages/official_announcement_page.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/fake_message_history.h"
#include "tests/support/fake_realtime.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_upload_media_routes.h"
#include "tests/support/message_list_world.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using namespace zuvaro::testing;

// Makes Timestamp storable in a QVariant, which the "date" column of dividerText_data and its
// QFETCH rely on. The macro has to stand at global scope, hence the fully qualified name ahead of
// the anonymous namespace.
Q_DECLARE_METATYPE(zuvaro::Timestamp)

namespace {

// Builds a fixed moment from UTC date and time parts, so the expected texts below do not depend on
// when the tests run. With the time left out it gives noon: at(2026, 3, 7) is 12:00 on 7 March.
Timestamp at(int year, int month, int day, int hour = 12, int minute = 0) {
    return Timestamp::fromDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC));
}

// Collects the texts of the labels with this object name at any depth below root.
// isVisibleTo(root) skips labels hidden explicitly or through a parent, but still counts one that
// is merely scrolled out of view. The texts come in the order of the object tree, not sorted by
// position on screen.
QStringList visibleTexts(QWidget* root, const QString& name) {
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>(name)) {
        if (label->isVisibleTo(root))
            texts.append(label->text());
    }
    return texts;
}

}  // namespace

// Runs every slot, and every data row of it, between init() and cleanup(), so each starts with a
// new world and a new empty window. The text tests call the page's static formatters with fixed
// input; the others usually seed the chat, open a page on it and wait for its rows before
// checking. Ages, loading and animation follow the world's virtual clock, so a test has to move
// that clock or let real work settle before it reads the widgets.
class TstAnnouncementPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void age_data();
    void age();
    void dividerText_data();
    void dividerText();
    void viewCounts();
    void viewText_data();
    void viewText();
    void oldestOnTopWithOneDividerPerDay();
    void emptyChannelShowsTheHeaderOnly();
    void imageCards();
    void topButtonPast300();
    void copyForwardAndAbout();
    void anotherAccountReloads();
    void liveMessagesArrive();
    // The shared rows have to supply the "language" and "dark" columns that pictures() fetches,
    // and their tags become part of the file names.
    void pictures_data() { addScreenshotRows(); }
    void pictures();

private:
    // Opens a page on the world's default chat. Adding it to the layout makes the window its
    // parent, so the window deletes it. Tests that need messages call seed() first, so that the
    // page's first load finds them.
    OfficialAnnouncementPage* open() {
        auto* page = new OfficialAnnouncementPage(*m_world->container, m_world->chatId, u"Zuvaro Team"_s,
                                                  u"channel_x"_s);
        m_window->layout()->addWidget(page);
        page->show();
        return page;
    }
    // The list's first rows come from the message store's worker and the double, in real time:
    // they are waited for with the clock standing (the clock alone can run its limit out while a
    // loaded machine's worker still reads), then the clock moves for what waits on it.
    bool waitShown(OfficialAnnouncementPage* page, int count) {
        // Asks for the exact number, so a list holding duplicates or extra messages does not pass
        // as shown.
        const auto shown = [page, count] { return page->shownMessages().size() == count; };
        return m_world->settle(shown, 3000) || m_world->advanceUntil(shown);
    }
    // Counts back from the virtual clock rather than the system's, so seeded messages keep their
    // age relative to the time the world runs on. hoursAgo(0) is the present moment of that clock.
    QDateTime hoursAgo(int hours) const {
        return QDateTime::fromMSecsSinceEpoch(m_world->env.clock.now().millisecondsSinceEpoch(), Qt::UTC)
            .addSecs(-hours * 3600);
    }

    // Declared before the window so that, should the members be destroyed without cleanup(), the
    // window and its pages still go first: members are destroyed in reverse order.
    std::unique_ptr<MessageListWorld> m_world;
    std::unique_ptr<QWidget> m_window;
};

// The language is set back to English because pictures() changes this global setting and may
// return early on a failed check. The world has to be started before a page can be given its
// container, and the window has to be exposed before tests ask whether widgets are visible or send
// them clicks.
void TstAnnouncementPage::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<MessageListWorld>();
    QVERIFY(m_world->start());
    m_window = std::make_unique<QWidget>();
    // The width matters to several checks: at 420 the English pill text needs two lines, and the
    // place of the top button is measured from the page's right edge.
    m_window->resize(420, 700);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // copyForwardAndAbout() looks up the "Copied" bar through the page's default host.
    SnackBarHost::install(m_window.get());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

// The window goes first because it owns the pages, and they were built on the world's container.
// The other way round, their destructors would run with that container already gone.
void TstAnnouncementPage::cleanup() {
    m_window.reset();
    m_world.reset();
}

// The rows sit at the edges of the units and show that ages are cut off, not rounded. 59 * 60 + 59
// is 3599 s, one second short of an hour, and still reads 59m; 23 * 3600 + 3599 is 86399 s and
// still reads 23h. At 7 * 86400 s the age gives way to the date and time of creation.
void TstAnnouncementPage::age_data() {
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("expected");
    const Timestamp created = at(2026, 3, 7, 9, 5);
    Q_UNUSED(created);
    QTest::newRow("59 s") << qint64(59) << AppLanguage::en << u"Just now"_s;
    QTest::newRow("59 s, simplified") << qint64(59) << AppLanguage::zhCN << u"刚刚"_s;
    QTest::newRow("59 min") << qint64(59 * 60 + 59) << AppLanguage::en << u"59m ago"_s;
    QTest::newRow("59 min, traditional") << qint64(59 * 60) << AppLanguage::zhTW << u"59分鐘前"_s;
    QTest::newRow("23 h") << qint64(23 * 3600 + 3599) << AppLanguage::en << u"23h ago"_s;
    QTest::newRow("6 days 23 hours") << qint64(6 * 86400 + 23 * 3600) << AppLanguage::en << u"6d ago"_s;
    QTest::newRow("6 days, simplified") << qint64(6 * 86400) << AppLanguage::zhCN << u"6天前"_s;
    QTest::newRow("exactly 7 days") << qint64(7 * 86400) << AppLanguage::en << u"03/07 09:05"_s;
}

// The present is passed in as created plus the row's seconds, so neither the virtual nor the
// system clock plays a part in the result.
void TstAnnouncementPage::age() {
    QFETCH(qint64, seconds);
    QFETCH(AppLanguage, language);
    QFETCH(QString, expected);
    const Timestamp created = at(2026, 3, 7, 9, 5);
    QCOMPARE(OfficialAnnouncementPage::formatTime(created, created + std::chrono::seconds(seconds), language),
             expected);
}

// All rows are read against 20 May 2026, 10:00, the present that dividerText() passes. They pin
// calendar days rather than elapsed hours: 23:59 the evening before is only about ten hours back
// yet reads "Yesterday", while 23:00 on the 20th lies ahead and still reads "Today". The year
// likewise appears as soon as it differs, so 31 December 2025 is written out in full though less
// than five months old.
void TstAnnouncementPage::dividerText_data() {
    QTest::addColumn<Timestamp>("date");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("today") << at(2026, 5, 20, 0, 1) << AppLanguage::en << u"Today"_s;
    QTest::newRow("today, traditional") << at(2026, 5, 20, 23, 0) << AppLanguage::zhTW << u"今天"_s;
    QTest::newRow("yesterday") << at(2026, 5, 19, 23, 59) << AppLanguage::en << u"Yesterday"_s;
    QTest::newRow("yesterday, simplified") << at(2026, 5, 19, 0, 0) << AppLanguage::zhCN << u"昨天"_s;
    // Within the year the month and day carry no leading zeros (3/7), unlike the English form with
    // a year below (2024/03/07).
    QTest::newRow("this year") << at(2026, 3, 7) << AppLanguage::en << u"3/7"_s;
    QTest::newRow("older, English") << at(2024, 3, 7) << AppLanguage::en << u"2024/03/07"_s;
    QTest::newRow("older, simplified") << at(2024, 3, 7) << AppLanguage::zhCN << u"2024年3月7日"_s;
    QTest::newRow("older, traditional") << at(2025, 12, 31) << AppLanguage::zhTW << u"2025年12月31日"_s;
}

void TstAnnouncementPage::dividerText() {
    QFETCH(Timestamp, date);
    QFETCH(AppLanguage, language);
    QFETCH(QString, expected);
    QCOMPARE(OfficialAnnouncementPage::formatDateDivider(date, at(2026, 5, 20, 10), language), expected);
}

// The count is made from the message id alone: an index below 8000 plus 2000, which gives 2000 to
// 9999. The 8124 expected for "announcement-1" is thus index 6124. A change to the hash or to
// either number would alter the count shown for existing messages, which the fixed values here
// catch.
void TstAnnouncementPage::viewCounts() {
    for (int i = 0; i < 2000; ++i) {
        const int count = OfficialAnnouncementPage::viewCount(u"msg-%1"_s.arg(i));
        QVERIFY(count >= 2000 && count <= 9999);
    }
    // Fixed for an id in every run and every process (no per-process hash seed): the numbers
    // of 32-bit FNV-1a over the id's UTF-16 units, worked out apart from the program.
    QCOMPARE(OfficialAnnouncementPage::viewCount(u"announcement-1"_s), 8124);
    QCOMPARE(OfficialAnnouncementPage::viewCount(u"msg-42"_s), 5237);  // a negative hash
    // Compares a literal with a string put together at run time, so the count has to follow from
    // the characters and not from where the string is stored.
    QCOMPARE(OfficialAnnouncementPage::viewCount(u"announcement-1"_s),
             OfficialAnnouncementPage::viewCount(QString(u"announcement-"_s + QString::number(1))));
    QCOMPARE(OfficialAnnouncementPage::viewCount(u"a"_s), stableHashIndex(u"a", 8000) + 2000);
    // An id whose hash is negative as a 32-bit value stays in range.
    QString negative;
    // Searches n0, n1, n2 and so on for the first id with a negative hash, so the test does not
    // hang on a hand-picked id. A plain % on such a value would give a negative index and a count
    // below 2000.
    for (int i = 0; negative.isEmpty(); ++i) {
        if (stableHash32(u"n%1"_s.arg(i)) < 0)
            negative = u"n%1"_s.arg(i);
    }
    const int count = OfficialAnnouncementPage::viewCount(negative);
    QVERIFY(count >= 2000 && count <= 9999);
}

// One decimal is kept and rounded: 9999 / 1000 is 9.999 and becomes 10.0k, not 9.9k. The Chinese
// unit starts at ten thousand, so 5300 stays 5.3k in simplified Chinese, while 12345 becomes 12345
// / 10000 = 1.2 there and 12.3k in English.
void TstAnnouncementPage::viewText_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("expected");
    QTest::newRow("below a thousand") << 999 << AppLanguage::en << u"999"_s;
    QTest::newRow("a thousand") << 1000 << AppLanguage::en << u"1.0k"_s;
    QTest::newRow("5,300") << 5300 << AppLanguage::zhCN << u"5.3k"_s;
    QTest::newRow("9,999 rounds up") << 9999 << AppLanguage::en << u"10.0k"_s;
    QTest::newRow("ten thousand, English") << 12345 << AppLanguage::en << u"12.3k"_s;
    QTest::newRow("ten thousand, simplified") << 12345 << AppLanguage::zhCN << u"1.2万"_s;
    QTest::newRow("ten thousand, traditional") << 25000 << AppLanguage::zhTW << u"2.5万"_s;
}

void TstAnnouncementPage::viewText() {
    QFETCH(int, count);
    QFETCH(AppLanguage, language);
    QFETCH(QString, expected);
    QCOMPARE(OfficialAnnouncementPage::formatViews(count, language), expected);
}

// Indexes 0 to 2 keep the seed's times, starting 74 hours back and a minute apart. Indexes 3 and 4
// are moved to 597 and 596 seconds before now, so the times still rise with the index and fall
// into two groups that need one divider each.
void TstAnnouncementPage::oldestOnTopWithOneDividerPerDay() {
    HistorySeed seed;
    seed.count = 5;
    seed.firstCreatedAt = hoursAgo(24 * 3 + 2);
    seed.secondsApart = 60;  // three on one day...
    seed.shape = [this](int index, QJsonObject& message) {
        if (index >= 3)  // ...then two today
            message.insert(u"created_at"_s, hoursAgo(0).addSecs(-600 + index).toString(Qt::ISODateWithMs));
    };
    m_world->seed(seed);
    OfficialAnnouncementPage* page = open();
    QVERIFY(waitShown(page, 5));
    // Filling the list takes a single load; a second one would show up here.
    QCOMPARE(page->initializeCount(), 1);
    const QList<MessageItem> shown = page->shownMessages();
    for (int i = 1; i < shown.size(); ++i)
        QVERIFY(shown.at(i - 1).createdAt <= shown.at(i).createdAt);
    // The newest-first list of the chat, shown the other way round.
    QCOMPARE(shown.constFirst().id, m_world->notifier().messages().constLast().id);
    // Waits for the rows to be built, since the list creates them lazily and the message data can
    // be there before the labels. Seven is the five messages plus the two dividers.
    QVERIFY(m_world->advanceUntil([page] { return page->list()->builtCount() >= 7; }));
    QCOMPARE(visibleTexts(page, u"announcement_divider"_s).size(), 2);
    // The last divider has to belong to the newest message, and its text is worked out against the
    // same virtual present.
    QCOMPARE(visibleTexts(page, u"announcement_divider"_s).last(),
             OfficialAnnouncementPage::formatDateDivider(shown.constLast().createdAt,
                                                         m_world->env.clock.now(), AppLanguage::en));
    QCOMPARE(visibleTexts(page, u"announcement_title"_s), QStringList{u"Zuvaro Team"_s});
    QCOMPARE(visibleTexts(page, u"announcement_badge"_s), QStringList{u"Official"_s});
}

// Nothing is seeded. Both waits are needed before the empty text is read: one for the page's own
// start, the other for the chat's first load, as an empty list means nothing while that load is
// still running.
void TstAnnouncementPage::emptyChannelShowsTheHeaderOnly() {
    OfficialAnnouncementPage* page = open();
    QVERIFY(m_world->advanceUntil([page] { return page->initializeCount() == 1; }));
    QVERIFY(m_world->advanceUntil([this] { return m_world->notifier().initialLoadDone(); }));
    QWidget* header = page->findChild<QWidget*>(u"announcement_header"_s);
    QVERIFY(header);
    QCOMPARE(visibleTexts(page, u"announcement_empty_text"_s), QStringList{u"No announcements yet"_s});
    // The badge is a tag beside the name, and the pill's line wraps inside the header rather
    // than running past both its ends.
    QVERIFY(page->findChild<QLabel*>(u"announcement_badge"_s)->height() < 24);
    QWidget* pill = header->findChild<QWidget*>(u"announcement_pill"_s);
    // The pill's geometry says something only after the layout has given it a width, so the bounds
    // below are read after this wait.
    QVERIFY(m_world->advanceUntil([pill] { return pill->isVisible() && pill->width() > 0; }));
    QVERIFY(pill->geometry().left() >= 0);
    QVERIFY(pill->geometry().right() < header->width());
    QVERIFY(pill->height() > 24);  // two lines in English at this width
    QVERIFY(visibleTexts(page, u"announcement_divider"_s).isEmpty());
}

// Both messages point to a picture the double does not have. Index 0 is a picture alone and should
// have rounded top corners; index 1 gets its content replaced by one with the same address and a
// text, and should have square ones.
void TstAnnouncementPage::imageCards() {
    const QString broken = m_world->env.service.baseUrl().toString() + u"/media/uploads/missing.png"_s;
    HistorySeed seed;
    seed.count = 2;
    seed.firstCreatedAt = hoursAgo(1);
    seed.shape = [broken](int index, QJsonObject& message) {
        makeImage(message, broken);
        if (index == 1)
            message.insert(u"content"_s, QJsonObject{{u"url"_s, broken}, {u"text"_s, u"With words"_s}});
    };
    m_world->seed(seed);
    OfficialAnnouncementPage* page = open();
    QVERIFY(waitShown(page, 2));
    QVERIFY(m_world->advanceUntil(
        [page] { return !page->findChildren<CachedNetworkImage*>(u"announcement_image"_s).isEmpty(); }));
    // Rounded top corners only where no text stands above the picture; a failing picture keeps
    // its 160-high box.
    for (CachedNetworkImage* image : page->findChildren<CachedNetworkImage*>(u"announcement_image"_s)) {
        // The messageId property sits on the widget two levels above the picture. If the card's
        // nesting changes, this climb has to change too, or the id comes out empty and no message
        // matches it.
        QWidget* entry = image->parentWidget()->parentWidget();
        const QString id = entry->property("messageId").toString();
        bool hasText = false;
        for (const MessageItem& message : page->shownMessages())
            hasText = hasText || (message.id == id && !message.content.isEmpty());
        QCOMPARE(image->property("roundedTop").toBool(), !hasText);
        QCOMPARE(image->height(), 160);
        // Loading fails some time after the card is built, so the height is checked on both sides
        // of this wait: the box must not collapse and shift the rows below it.
        QVERIFY(
            m_world->advanceUntil([image] { return image->status() == CachedNetworkImage::Status::failed; }));
        QCOMPARE(image->height(), 160);
    }
}

// The limit is exclusive: at offset 300 the button is still hidden, at 301 it shows.
void TstAnnouncementPage::topButtonPast300() {
    HistorySeed seed;
    seed.count = 30;
    seed.firstCreatedAt = hoursAgo(5);
    m_world->seed(seed);
    OfficialAnnouncementPage* page = open();
    QVERIFY(waitShown(page, 30));
    // The list has to be scrollable beyond 301 first, otherwise the offsets set below could not be
    // reached.
    QVERIFY(m_world->advanceUntil([page] { return page->list()->maxOffset() > 400; }));
    page->list()->setOffset(300);
    QVERIFY(!page->isTopButtonShown());
    page->list()->setOffset(301);
    QVERIFY(page->isTopButtonShown());
    QVERIFY(page->topButton()->isVisible());
    QCOMPARE(page->topButton()->size(), QSize(44, 44));
    // QRect::right() is left + width - 1, hence the extra 1. With a page 420 wide and a margin of
    // 20, the 44-wide button covers x 356 to 399.
    QCOMPARE(page->topButton()->geometry().right(), page->width() - 20 - 1);
    QTest::mouseClick(page->topButton(), Qt::LeftButton);
    // The way back to the top may take several steps of the clock, so the offset is waited for
    // rather than read right after the click.
    QVERIFY(m_world->advanceUntil([page] { return page->list()->offset() == 0; }));
    QVERIFY(!page->isTopButtonShown());
}

// Goes through three sheets in turn on one page: options with copy, options with forward, and the
// about text. Each has to close before the next part, as openSheet() is how the test gets hold of
// the current one.
void TstAnnouncementPage::copyForwardAndAbout() {
    HistorySeed seed;
    seed.count = 1;
    seed.firstCreatedAt = hoursAgo(2);
    m_world->seed(seed);
    OfficialAnnouncementPage* page = open();
    QVERIFY(waitShown(page, 1));
    QVERIFY(m_world->advanceUntil(
        [page] { return page->findChild<QWidget*>(u"announcement_entry"_s) != nullptr; }));
    QWidget* entry = page->findChild<QWidget*>(u"announcement_entry"_s);
    QTest::mouseClick(entry, Qt::RightButton, {}, QPoint(40, entry->height() - 10));
    QVERIFY(page->openSheet());
    QPushButton* copy = page->openSheet()->findChild<QPushButton*>(u"announcement_copy"_s);
    QCOMPARE(copy->text(), u"Copy"_s);
    QTest::mouseClick(copy, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), page->shownMessages().first().content);
    const PlainSnackBar* bar = PlainSnackBar::current(PlainSnackBar::defaultHost(page));
    QVERIFY(bar);
    QCOMPARE(bar->text(), u"Copied"_s);
    QCOMPARE(bar->duration(), 4000ms);

    // Replaces the text copied above with a marker. Without it the clipboard would still hold the
    // message, and a forward button that copied it again would go unnoticed.
    QGuiApplication::clipboard()->setText(u"kept"_s);
    page->showMessageOptions(page->shownMessages().first());
    ModalBottomSheet* sheet = page->openSheet();
    // The spy has to be attached before the click, because closed is expected to have been emitted
    // by the time mouseClick returns.
    QSignalSpy closed(sheet, &ModalBottomSheet::closed);
    QTest::mouseClick(sheet->findChild<QPushButton*>(u"announcement_forward"_s), Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"kept"_s);

    QTest::mouseClick(page->findChild<QWidget*>(u"announcement_info"_s), Qt::LeftButton);
    QVERIFY(page->openSheet());
    QCOMPARE(page->openSheet()->findChild<QLabel*>(u"announcement_about_title"_s)->text(),
             u"About Official Announcements"_s);
    QVERIFY(page->openSheet()
                ->findChild<QLabel*>(u"announcement_about_text"_s)
                ->text()
                .contains(u"\n\nThese messages"_s));
    QSignalSpy aboutClosed(page->openSheet(), &ModalBottomSheet::closed);
    QTest::mouseClick(page->openSheet()->findChild<QPushButton*>(u"announcement_about_ok"_s), Qt::LeftButton);
    QCOMPARE(aboutClosed.count(), 1);
}

void TstAnnouncementPage::anotherAccountReloads() {
    OfficialAnnouncementPage* page = open();
    // Waits for the first account's load to be counted before switching, so that the step from 1
    // to 2 can be put down to the sign-in.
    QVERIFY(m_world->advanceUntil([page] { return page->initializeCount() == 1; }));
    // Another account signing in loads the channel again.
    QVERIFY(m_world->signIn(MessageListWorld::kOther));
    QVERIFY(m_world->advanceUntil([page] { return page->initializeCount() == 2; }));
}

// Covers the path from the realtime connection to the page. The message is stored first and then
// pushed, and the load count at the end tells a live arrival from a reload.
void TstAnnouncementPage::liveMessagesArrive() {
    HistorySeed seed;
    seed.count = 2;
    seed.firstCreatedAt = hoursAgo(3);
    m_world->seed(seed);
    OfficialAnnouncementPage* page = open();
    QVERIFY(waitShown(page, 2));
    QCOMPARE(page->initializeCount(), 1);

    // A new announcement reaches the chat's list and shows at the bottom at once: stored on the
    // double and pushed to the members as its send route does.
    const qint64 stored = m_world->service().addMessage(
        m_world->chatNumber, QJsonObject{{u"msg_id"_s, u"live-1"_s},
                                         {u"sender_id"_s, QString::number(MessageListWorld::kPeer)},
                                         {u"type"_s, 1},
                                         {u"content"_s, QJsonObject{{u"text"_s, u"Fresh news"_s}}},
                                         {u"created_at"_s, m_world->env.clock.now().toIso8601Utc()}});
    // Read back from the store instead of reusing the object above, so that the pushed frame
    // carries the stored message along with its seq, which the frame repeats at its top level.
    QJsonObject message = m_world->service().store().message(stored);
    message.insert(u"chat_id"_s, m_world->chatId);
    // A frame pushed before the client has connected would reach nobody, so the connection is
    // waited for; the push is then expected to return 1.
    QVERIFY(m_world->advanceUntil(
        [this] { return !m_world->service().realtime().connectionIdsOf(MessageListWorld::kMe).isEmpty(); }));
    QCOMPARE(m_world->service().realtime().pushFrameToUser(MessageListWorld::kMe,
                                                           QJsonObject{{u"type"_s, u"new_message"_s},
                                                                       {u"seq"_s, message.value(u"seq"_s)},
                                                                       {u"chat_id"_s, m_world->chatId},
                                                                       {u"message"_s, message}}),
             1);
    QVERIFY(m_world->advanceUntil([page] { return page->shownMessages().size() == 3; }, 5s));
    QCOMPARE(page->shownMessages().constLast().id, u"live-1"_s);
    QCOMPARE(page->shownMessages().constLast().content, u"Fresh news"_s);
    // Still one load: the third message came through the push and not by fetching the channel
    // again.
    QCOMPARE(page->initializeCount(), 1);
}

// Pictures for review, in English and simplified Chinese, light and dark: posts of three days
// with their dividers and a picture card, the list scrolled with the button to the top shown,
// and an empty channel.
void TstAnnouncementPage::pictures() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    const ClientAppearance look(dark);
    // Set before the page is built, so its texts are created in the row's language.
    AppLocalizations::setCurrentLanguage(language);
    const QString folder = screenshotFolder(u"channel_screens"_s);
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    // The picture has to be on the double before the page opens, or the cards would ask for it in
    // vain and the wait for loaded images would run out.
    seedFakeMediaPicture(m_world->service(), u"uploads/images/launch.png"_s, 640, 360, 0x3478F6);
    const QStringList texts{
        u"Version 3.2 is out: faster start-up, a new sticker store and custom emoji."_s,
        u"Scheduled maintenance tonight from 02:00 to 03:00. Messages sent meanwhile are delivered afterwards."_s,
        u"Our spring event starts on Monday."_s,
        QString(),
        u"Thank you for using Zuvaro. Tell us what you think in Settings, Help centre."_s,
        u"Security notice: we never ask for your password or SMS code."_s};
    HistorySeed seed;
    seed.count = int(texts.size());
    seed.senders = {MessageListWorld::kPeer};
    // Overwrites the time of every message, so the seed needs no first time. The formula gives 50,
    // 49, 26, 25, 2 and 1 hours ago for indexes 0 to 5, oldest first as in the other seeds.
    seed.shape = [&](int index, QJsonObject& message) {
        // Two posts two days ago, two yesterday, two today.
        message.insert(u"created_at"_s,
                       hoursAgo(50 - (index / 2) * 24 - index % 2).toString(Qt::ISODateWithMs));
        if (index == 2)
            message.insert(u"content"_s, QJsonObject{{u"url"_s, u"/uploads/images/launch.png"_s},
                                                     {u"text"_s, texts.at(index)}});
        else if (index == 3)
            makeImage(message, u"/uploads/images/launch.png"_s);
        else
            message.insert(u"content"_s, QJsonObject{{u"text"_s, texts.at(index)}});
    };
    m_world->seed(seed);
    OfficialAnnouncementPage* page = open();
    QVERIFY(waitShown(page, int(texts.size())));
    // Served over real loopback: waited for with the clock standing.
    QVERIFY(m_world->settle([page] {
        const QList<CachedNetworkImage*> images = page->findChildren<CachedNetworkImage*>();
        // std::all_of is true for an empty range, so without the isEmpty() check the wait would
        // end before a single picture widget exists.
        return !images.isEmpty() &&
               std::all_of(images.cbegin(), images.cend(), [](CachedNetworkImage* image) {
                   return image->status() == CachedNetworkImage::Status::loaded;
               });
    }));
    // The cards' fade-in ends.
    m_world->advanceUntil([] { return false; }, 1500ms, 50ms);
    QVERIFY(!saveScreenshot(*m_window, folder, u"announcements_"_s + tag).isEmpty());
    // Makes sure the end of the list lies well past 300, the offset beyond which the top button
    // appears.
    QVERIFY(m_world->advanceUntil([page] { return page->list()->maxOffset() > 500; }));
    page->list()->setOffset(page->list()->maxOffset());
    QVERIFY(page->isTopButtonShown());
    // The condition is never true, so this simply runs the full second of virtual time in 50 ms
    // steps and lets animations finish before the picture is taken. The result is ignored on
    // purpose.
    m_world->advanceUntil([] { return false; }, 1000ms, 50ms);
    QVERIFY(!saveScreenshot(*m_window, folder, u"announcements_scrolled_"_s + tag).isEmpty());
    // Takes the first page out of the layout as well; otherwise the two pages would share the
    // window's height in the next picture.
    delete page;

    // Built by hand because open() uses the world's default chat, which has been seeded. The newly
    // added chat has had no messages seeded into it.
    auto* empty = new OfficialAnnouncementPage(*m_world->container, m_world->addChat(), u"Zuvaro Team"_s,
                                               u"channel_y"_s);
    m_window->layout()->addWidget(empty);
    empty->show();
    QVERIFY(m_world->advanceUntil([empty] { return empty->initializeCount() == 1; }));
    m_world->advanceUntil([] { return false; }, 1000ms, 50ms);
    QVERIFY(!saveScreenshot(*m_window, folder, u"announcements_empty_"_s + tag).isEmpty());
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp and not
// in a header; without it the class's meta-object code would be missing at link time.
ZUVARO_TEST_MAIN(TstAnnouncementPage)
#include "tst_announcement_page.moc"
