// The announcements page of a group over a signed-in client against the double (real HTTP and
// WebSocket, the virtual clock): the realtime refresh and its 500 ms gathering, a refresh
// remembered behind a running load, paging, the managers' actions, the dialogs, refusals, a
// time-out after the double stored a post, failed loads, the page's end; and its pictures.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/group/pages/group_announcements_page.h"
#include "app/features/group/pages/group_profile_page.h"
#include "app/features/profile/common/panel_views.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "tests/group/group_notice_case.h"
#include "tests/group/group_world.h"
#include "tests/support/fake_announcement_push.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using testing::GroupWorld;

// Shared ground for both test classes below. A test seeds announcements through the double, opens
// the page with open(), and then drives it by pushed frames, scrolling or the page's own tasks.
// Time is virtual, so timers fire when a test moves the clock; flushFrames() and settleIo() let
// frames and requests arrive. Seeding normally comes before open(), since a post also pushes a
// frame that a listening page would react to.
class AnnouncementsCase : public testing::GroupNoticeCase {
    Q_OBJECT

protected:
    // Becomes null by itself when the page is deleted, whether by a test or together with its
    // parent window. Tests may therefore delete the page early.
    QPointer<GroupAnnouncementsPage> m_page;

    // Deleting a null pointer does nothing, so this also suits tests that have closed the page
    // themselves.
    void dropPages() override { delete m_page.data(); }

    // The path as recorded requests are looked up. Scripts need it with /api/v1 in front, which
    // the tests add themselves.
    QString path(qint64 id) const { return u"/chat/%1/announcements"_s.arg(id); }
    // Counts the list reads, the first one made by open() included, unless clearRequests() was
    // called in between.
    QList<testing::RecordedRequest> reads(qint64 id) { return w().requests(path(id), "GET"); }

    // Announcements written by the owner, oldest first.
    void seed(qint64 id, int count, const QString& prefix = u"Notice"_s, bool numbered = true) {
        // Numbering starts at 1, so seed(id, 2) writes "Notice 1" and then "Notice 2", and the
        // page lists them the other way round, newest first. With numbered false the prefix alone
        // is the text.
        for (int i = 0; i < count; ++i) {
            // Posted on behalf of another user, so the page's own client is not involved. A failed
            // comparison returns from this helper only; the calling test goes on to its next line.
            QCOMPARE(w().requestAs(
                         GroupWorld::kCy, "POST", u"/chat/%1/announcements"_s.arg(id),
                         QJsonObject{{u"content"_s, numbered ? u"%1 %2"_s.arg(prefix).arg(i + 1) : prefix}}),
                     0);
        }
        // The frames those posts pushed reach the client before any page listens.
        flushFrames();
    }

    GroupAnnouncementsPage* open(qint64 id, bool detail = true) {
        // With detail false the chat detail is left unloaded, which lets a test see the page
        // without knowledge of the user's role.
        if (detail && !loadDetail(id))
            return nullptr;
        m_page = new GroupAnnouncementsPage(w().container(), QString::number(id), w().window());
        m_page->resize(w().window()->size());
        m_page->show();
        GroupAnnouncementsPage* page = m_page.data();
        // Waits for the end of the first load, not for its success. A failed load also ends it, so
        // a returned page may be showing its error state.
        if (!w().settle([page] { return !page->state().loading; }))
            return nullptr;
        // Past the REST client's hold of a repeated read.
        w().env().clock.advance(1s);
        QCoreApplication::processEvents();
        return page;
    }

    // Leaving chatId out gives the usual frame for this chat. A value replaces the chat id in the
    // frame, so that a test can send a foreign id or another JSON type.
    void push(qint64 id, const QString& type = u"chat_announcement"_s,
              std::optional<QJsonValue> chatId = {}) {
        testing::pushAnnouncementFrame(w().service(), id, type, chatId);
        flushFrames();
    }

    // Keeps the order of the page's state, so comparing the result checks the sorting along with
    // the texts.
    QStringList contents() const {
        QStringList texts;
        for (const AnnouncementItem& item : m_page->state().announcements)
            texts.append(item.content);
        return texts;
    }

    QMenu* openMenu(qint64 announcementId) {
        m_page->showCardMenu(announcementId);
        // The menu is found by its object name under the window. The result is null if no menu was
        // opened, so callers check it.
        return w().window()->findChild<QMenu*>(u"rowMenu"_s);
    }

    static void choose(QMenu* menu, const QString& value) {
        for (QAction* action : menu->actions()) {
            // Entries are matched by their data, not by their visible text, which keeps this
            // independent of the language. A value that matches no entry triggers nothing.
            if (action->data().toString() == value)
                action->trigger();
        }
    }

    RootDialog* editor() {
        // The dialog appears some time after the action that asks for it, so its visibility is
        // waited for. Null means that it did not come.
        const bool shown =
            w().settle([this] { return m_page->editorDialog() && m_page->editorDialog()->isVisible(); });
        return shown ? m_page->editorDialog() : nullptr;
    }
};

// Loading: the realtime refresh, paging and failed loads.
class GroupAnnouncementsLoadTest : public AnnouncementsCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- realtime ----

    void burstOfFramesGivesOneReload() {
        const qint64 id = w().addGroup(1);
        seed(id, 2);
        QVERIFY(open(id));
        QCOMPARE(contents(), (QStringList{u"Notice 2"_s, u"Notice 1"_s}));
        // Drops the read made by open(), so the counts below start at zero.
        w().service().clearRequests();
        push(id);
        // Each frame starts the 500 ms again. The frames come at 0, 200 and 400 ms, so the reload
        // is due at 900 ms and not at 500.
        w().env().clock.advance(200ms);
        push(id, u"chat_announcement_updated"_s);
        w().env().clock.advance(200ms);
        push(id, u"chat_announcement_deleted"_s);
        // The clock now stands at 899 ms after the first frame and 499 ms after the last one. The
        // events are processed and the traffic settled before the check, so a reload that came too
        // early would be seen.
        w().env().clock.advance(499ms);
        QCoreApplication::processEvents();
        QVERIFY(w().env().settleIo());
        QCOMPARE(reads(id).size(), 0);
        // The last millisecond completes the 500 after the third frame, and the three frames
        // together give one read.
        w().env().clock.advance(1ms);
        QTRY_COMPARE(reads(id).size(), 1);
        const testing::RecordedRequest read = reads(id).first();
        // The reload asks for the first page at the usual size, whatever kind of frame set it off.
        QCOMPARE(read.query.queryItemValue(u"page"_s), u"1"_s);
        QCOMPARE(read.query.queryItemValue(u"page_size"_s), u"20"_s);
        QVERIFY(w().settle([this] { return !m_page->state().loading; }));
        // Two more seconds show that the other frames were merged into that read and not queued
        // behind it.
        w().env().clock.advance(2s);
        QVERIFY(w().env().settleIo());
        QCOMPARE(reads(id).size(), 1);
    }

    void framesAreMatchedByTheirChat_data() {
        // kind picks the shape of the frame sent below. The id must be in the frame itself, as a
        // number or as text; an id of another chat, an array in place of an object, or an id
        // inside data must not cause a reload.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("reloads");
        QTest::newRow("another chat's id") << 0 << false;
        QTest::newRow("the id as a number") << 1 << true;
        QTest::newRow("the id as text") << 2 << true;
        QTest::newRow("no map") << 3 << false;
        QTest::newRow("the id only inside data") << 4 << false;
    }
    void framesAreMatchedByTheirChat() {
        QFETCH(int, kind);
        QFETCH(bool, reloads);
        const qint64 id = w().addGroup(1);
        QVERIFY(open(id));
        w().service().clearRequests();
        if (kind == 0)
            push(id, u"chat_announcement"_s, QJsonValue(QString::number(id + 1000)));
        else if (kind == 1)
            push(id, u"chat_announcement"_s, QJsonValue(id));
        else if (kind == 2)
            push(id, u"chat_announcement"_s, QJsonValue(QString::number(id)));
        else if (kind == 3) {
            // Valid JSON that is a list and not an object. The page has to pass over it without
            // taking the id out of the second element.
            w().service().realtime().pushText(u"[\"chat_announcement\",%1]"_s.arg(id));
            flushFrames();
        } else {
            // The type and the chat are right, but the id sits one level too deep, so the frame
            // counts as having no chat id.
            w().service().realtime().pushFrameToUser(
                GroupWorld::kMe, QJsonObject{{u"type"_s, u"chat_announcement"_s},
                                             {u"data"_s, QJsonObject{{u"chat_id"_s, QString::number(id)}}}});
            flushFrames();
        }
        // Checked before the clock moves: an unsuitable frame must be dropped when it comes and
        // must not even start the timer.
        QCOMPARE(m_page->refreshTimerActive(), reloads);
        // 600 ms is past the gathering time, so a reload that is due has been sent. For the rows
        // that expect none, the settling below is what gives the zero its weight.
        w().env().clock.advance(600ms);
        QVERIFY(w().env().settleIo());
        QCoreApplication::processEvents();
        QTRY_COMPARE(int(reads(id).size()), reloads ? 1 : 0);
    }

    void theDoublesOwnNumericFrameReloads() {
        const qint64 id = w().addGroup(1);
        QVERIFY(open(id));
        // Switches the double to numeric ids in the frames it sends by itself. The post is made
        // after open() here on purpose, so the frame comes from the double and not from push().
        testing::setAnnouncementChatIdAsNumber(w().service(), true);
        seed(id, 1, u"Fresh"_s);
        QVERIFY(m_page->refreshTimerActive());
        QVERIFY(w().settle([this] { return contents() == QStringList{u"Fresh 1"_s}; }));
    }

    void frameDuringHeldLoadLoadsOnceMoreAfterIt() {
        const qint64 id = w().addGroup(1);
        seed(id, 1);
        QVERIFY(open(id));
        w().service().clearRequests();
        testing::Script hold;
        // Limited to GET, because the post made below uses the same path and has to be answered
        // while the read is held.
        hold.method = "GET";
        hold.path = u"/api/v1"_s + path(id);
        hold.holdAnswer = true;
        w().service().addScript(hold);
        push(id);
        // Fires the timer, which starts the read that the script then holds.
        w().env().clock.advance(500ms);
        QTRY_COMPARE(w().service().heldAnswerCount(), 1);
        QVERIFY(m_page->state().loadRunning);
        // A post lands meanwhile; its frame must not be lost behind the running load.
        QCOMPARE(w().requestAs(GroupWorld::kCy, "POST", u"/chat/%1/announcements"_s.arg(id),
                               QJsonObject{{u"content"_s, u"Late"_s}}),
                 0);
        flushFrames();
        w().env().clock.advance(500ms);
        QCoreApplication::processEvents();
        // The second timer has run out while the first load is still under way. The page notes the
        // wish in refreshPending and sends no second read beside the running one, so the count
        // stays at 1.
        QVERIFY(m_page->state().refreshPending);
        QCOMPARE(reads(id).size(), 1);
        QCOMPARE(w().service().releaseHeldAnswers(), 1);
        // The end of the first load starts the remembered one, which makes two reads. Without it
        // the list would miss the late post, as no further frame comes.
        QVERIFY(w().settle([&] { return reads(id).size() == 2 && !m_page->state().loadRunning; }));
        QCOMPARE(contents(), (QStringList{u"Late"_s, u"Notice 1"_s}));
        // The mark is cleared once it is used, otherwise the page would go on loading.
        QVERIFY(!m_page->state().refreshPending);
    }

    // ---- paging ----

    void pagesThroughFortyFive() {
        const qint64 id = w().addGroup(1);
        // 45 announcements at 20 a page give loads of 20, 20 and 5, so the list grows to 20, 40
        // and 45.
        seed(id, 45);
        QVERIFY(open(id));
        QCOMPARE(m_page->state().announcements.size(), 20);
        QCOMPARE(reads(id).size(), 1);
        QVERIFY(m_page->state().morePages);
        QCOMPARE(m_page->state().nextPage, 2);
        LazyListView* list = m_page->list();
        for (const int expected : {40, 45}) {
            // Reaching the end of the list is what asks for the next page. No button is pressed.
            list->setOffset(list->maxOffset());
            QVERIFY(w().settle([&] { return m_page->state().announcements.size() == expected; }));
            w().env().clock.advance(400ms);
        }
        QVERIFY(!m_page->state().morePages);
        // The row that asks for more is gone after the short last page, so scrolling to the end
        // cannot ask for a fourth one.
        QCOMPARE(list->indexOfKey(u"more"_s), -1);
        QCOMPARE(m_page->state().announcements.first().content, u"Notice 45"_s);
        QCOMPARE(m_page->state().announcements.last().content, u"Notice 1"_s);
        QStringList pages;
        for (const testing::RecordedRequest& read : reads(id))
            pages.append(read.query.queryItemValue(u"page"_s));
        QCOMPARE(pages, (QStringList{u"1"_s, u"2"_s, u"3"_s}));
        // A refresh starts again at the first page, whatever page the list reached.
        list->setOffset(0);
        QVERIFY(w().finish(m_page->_loadAnnouncements(true)));
        QCOMPARE(m_page->state().nextPage, 2);
    }

    void firstPageHoldingAllAsksNoMore() {
        const qint64 id = w().addGroup(1);
        // Five are fewer than a page of 20, so the first answer already shows that nothing
        // follows.
        seed(id, 5);
        QVERIFY(open(id));
        QCOMPARE(m_page->state().announcements.size(), 5);
        QVERIFY(!m_page->state().morePages);
        QCOMPARE(m_page->list()->indexOfKey(u"more"_s), -1);
        m_page->list()->setOffset(m_page->list()->maxOffset());
        w().env().clock.advance(1s);
        QVERIFY(w().env().settleIo());
        // The one read is that of open(). Scrolling to the end and waiting a second added none.
        QCOMPARE(reads(id).size(), 1);
    }

    void failedNextPageWaitsForRetry() {
        const qint64 id = w().addGroup(1);
        seed(id, 25);
        QVERIFY(open(id));
        // Set after open(), so the failure hits page 2 and not the first load. It is used up by
        // that one answer, which is why the retry below succeeds.
        w().service().scriptCode(u"/api/v1"_s + path(id), 500, u"boom"_s);
        LazyListView* list = m_page->list();
        list->setOffset(list->maxOffset());
        QVERIFY(w().settle([&] { return m_page->state().lastLoadFailed && !m_page->state().loadRunning; }));
        QCOMPARE(reads(id).size(), 2);
        // A row with a retry button takes over at the end of the list. The failure waits there for
        // the user.
        QVERIFY(list->indexOfKey(u"retry"_s) >= 0);
        // Rebuilding the end of the list does not ask again.
        list->setOffset(0);
        QCoreApplication::processEvents();
        list->setOffset(list->maxOffset());
        w().env().clock.advance(2s);
        QVERIFY(w().env().settleIo());
        QCoreApplication::processEvents();
        // Scrolling away and back rebuilds that last row. If building it could start a load, a
        // broken server would be asked again and again.
        QCOMPARE(reads(id).size(), 2);
        auto* retry = m_page->row(u"retry"_s)->findChild<QPushButton*>(u"announcementsRetryMore"_s);
        QVERIFY(retry);
        retry->click();
        QVERIFY(w().settle([&] { return m_page->state().announcements.size() == 25; }));
        // The retry asks for page 2 again. A failed load must not move nextPage on, or the five
        // oldest announcements would be skipped.
        QCOMPARE(reads(id).last().query.queryItemValue(u"page"_s), u"2"_s);
    }

    void failedFirstLoadShowsErrorNotEmpty() {
        const qint64 id = w().addGroup(2);
        // Scripted before open(), so this time the first load fails. The role is 2 because the
        // empty state checked at the end shows its post button to managers.
        w().service().scriptCode(u"/api/v1"_s + path(id), 500, u"boom"_s);
        QVERIFY(open(id));
        QVERIFY(m_page->errorState()->isVisible());
        // A failed load says nothing about whether there are announcements, so the page must not
        // claim that there are none.
        QVERIFY(!m_page->emptyState()->isVisible());
        auto* retry = m_page->errorState()->findChild<QPushButton*>(u"announcementsRetry"_s);
        retry->click();
        // Both flags are needed: loading alone would also be false after a second failure.
        QVERIFY(w().settle([&] { return !m_page->state().loading && !m_page->state().lastLoadFailed; }));
        QVERIFY(!m_page->errorState()->isVisible());
        QVERIFY(m_page->emptyState()->isVisible());
        QVERIFY(m_page->emptyState()->findChild<QPushButton*>(u"announcementsEmptyPost"_s)->isVisible());
    }

    void pullWhileLoadingEndsAtOnce() {
        const qint64 id = w().addGroup(1);
        seed(id, 25);
        QVERIFY(open(id));
        // Set after open(), so it is the read of page 2, started by scrolling to the end, that
        // stays open.
        w().service().scriptHoldAnswer(u"/api/v1"_s + path(id));
        m_page->list()->setOffset(m_page->list()->maxOffset());
        QTRY_COMPARE(w().service().heldAnswerCount(), 1);
        // A refresh asked for by hand during a running load is dropped. Unlike a frame in the same
        // place it leaves no refreshPending, and nextPage stays at 2, so the held page still fits
        // onto the end of the list.
        QVERIFY(startTask(m_page->_loadAnnouncements(true)));
        QCOMPARE(m_page->state().nextPage, 2);
        QVERIFY(!m_page->state().refreshPending);
        w().service().releaseHeldAnswers();
        QVERIFY(w().settle([&] { return m_page->state().announcements.size() == 25; }));
        // The first page and the held second one. The dropped refresh sent nothing, neither then
        // nor after the release.
        QCOMPARE(reads(id).size(), 2);
    }
};

// The managers' actions, the page's end, its opener and its pictures.
class GroupAnnouncementsActionTest : public AnnouncementsCase {
    Q_OBJECT

private Q_SLOTS:
    // ---- who manages ----

    void onlyManagersGetTheActions_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<bool>("detailLoaded");
        QTest::addColumn<bool>("manages");
        QTest::newRow("member") << 1 << true << false;
        // The page learns the user's role from the chat detail. As long as that is not loaded,
        // even an admin is treated as a plain member.
        QTest::newRow("admin without a loaded detail") << 2 << false << false;
        QTest::newRow("admin") << 2 << true << true;
        QTest::newRow("owner") << 3 << true << true;
    }
    void onlyManagersGetTheActions() {
        QFETCH(int, role);
        QFETCH(bool, detailLoaded);
        QFETCH(bool, manages);
        // Two groups are needed, since the empty state with its post button and a card with its
        // menu button cannot be on the page together.
        const qint64 empty = w().addGroup(role);
        QVERIFY(open(empty, detailLoaded));
        QVERIFY(m_page->emptyState()->isVisible());
        QCOMPARE(m_page->emptyState()->findChild<QPushButton*>(u"announcementsEmptyPost"_s)->isVisible(),
                 manages);
        QCOMPARE(m_page->addButton()->isVisible(), manages);
        // m_page tracks a single page, and open() would overwrite it. The first page is deleted so
        // that it does not stay behind in the window.
        delete m_page.data();
        const qint64 id = w().addGroup(role);
        seed(id, 1);
        QVERIFY(open(id, detailLoaded));
        QCOMPARE(m_page->addButton()->isVisible(), manages);
        QWidget* card = m_page->card(m_page->state().announcements.first().id);
        QVERIFY(card);
        // For a plain member the button must not exist at all; a hidden one would fail this check.
        QCOMPARE(card->findChild<QToolButton*>(u"announcementMore"_s) != nullptr, manages);
        QCOMPARE(card->findChild<QLabel*>(u"announcementAuthor"_s)->text(), u"Cy"_s);
        QVERIFY(card->findChild<QLabel*>(u"announcementContent"_s)->textInteractionFlags() &
                Qt::TextSelectableByMouse);
    }

    // ---- posting, editing, deleting ----

    void blankPublishKeepsTheDialogOpen() {
        const qint64 id = w().addGroup(2);
        QVERIFY(open(id));
        // The task lasts as long as its dialog is open, so it is started without waiting for its
        // end and the dialog is driven from here.
        fireAndForget(m_page->_createOrEditAnnouncement());
        RootDialog* dialog = editor();
        QVERIFY(dialog);
        QCOMPARE(dialog->titleText(), u"Post Announcement"_s);
        auto* field = dialog->findChild<QPlainTextEdit*>(u"announcementField"_s);
        QVERIFY(field->hasFocus() || field->isVisible());
        // Spaces, a line break and a tab count as empty. Publishing must then send nothing and
        // leave the dialog open for more typing.
        field->setPlainText(u"   \n\t  "_s);
        dialog->button(u"publish"_s)->click();
        QCoreApplication::processEvents();
        QVERIFY(dialog->isVisible());
        QCOMPARE(w().requests(path(id), "POST").size(), 0);
        field->setPlainText(u"  Boats leave at nine \n"_s);
        dialog->button(u"publish"_s)->click();
        QTRY_COMPARE(w().requests(path(id), "POST").size(), 1);
        // White space at both ends is cut off before sending, while the spaces between the words
        // stay.
        QCOMPARE(w().requests(path(id), "POST").first().jsonObject().value(u"content"_s).toString(),
                 u"Boats leave at nine"_s);
        QVERIFY(w().settle([this] { return contents() == QStringList{u"Boats leave at nine"_s}; }));
    }

    void changesShowGreenTextsAndReload_data() {
        // change serves as the name of the case and, for edit and delete, as the data value of the
        // menu entry. after lists the texts newest first; an edited announcement keeps its place
        // at the top.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("post") << u"post"_s << u"Announcement published"_s
                              << QStringList{u"Fresh"_s, u"Notice 2"_s, u"Notice 1"_s};
        QTest::newRow("edit") << u"edit"_s << u"Announcement updated"_s
                              << QStringList{u"Edited"_s, u"Notice 1"_s};
        QTest::newRow("delete") << u"delete"_s << u"Announcement deleted"_s << QStringList{u"Notice 1"_s};
    }
    void changesShowGreenTextsAndReload() {
        QFETCH(QString, change);
        QFETCH(QString, text);
        QFETCH(QStringList, after);
        const qint64 id = w().addGroup(3);
        seed(id, 2);
        QVERIFY(open(id));
        w().service().clearRequests();
        // The newest one, "Notice 2", is the target of both the edit and the delete.
        const qint64 newest = m_page->state().announcements.first().id;
        if (change == u"post") {
            m_page->addButton()->click();
        } else {
            QMenu* menu = openMenu(newest);
            QVERIFY(menu);
            QCOMPARE(menu->actions().size(), 2);
            choose(menu, change);
        }
        // A delete asks for a confirmation, while posting and editing share the editor dialog and
        // its publish button.
        if (change == u"delete") {
            QVERIFY(w().answerDialog(u"confirm"_s));
        } else {
            RootDialog* dialog = editor();
            QVERIFY(dialog);
            auto* field = dialog->findChild<QPlainTextEdit*>(u"announcementField"_s);
            if (change == u"edit") {
                QCOMPARE(dialog->titleText(), u"Edit Announcement"_s);
                // The editor starts with the present text when editing, so saving without a change
                // would not lose it.
                QCOMPARE(field->toPlainText(), u"Notice 2"_s);
            }
            field->setPlainText(change == u"post" ? u"Fresh"_s : u"Edited"_s);
            dialog->button(u"publish"_s)->click();
        }
        QVERIFY(w().settle([&] { return w().barText() == text; }));
        QCOMPARE(w().barColor(), QColor::fromRgba(0xFF4FAE4E));
        QVERIFY(w().settle([&] { return contents() == after; }));
        // At least one and not exactly one: the page may reload after its own change and again for
        // the frame the double pushes.
        QVERIFY(reads(id).size() >= 1);
    }

    void dismissedDeleteSendsNothing() {
        const qint64 id = w().addGroup(2);
        seed(id, 1);
        QVERIFY(open(id));
        // The empty answer closes the dialog without a button. Both ways out must count as a no.
        for (const QString& answer : {u"cancel"_s, QString()}) {
            fireAndForget(m_page->_deleteAnnouncement(m_page->state().announcements.first()));
            QVERIFY(w().answerDialog(answer));
            w().env().clock.advance(100ms);
            QCoreApplication::processEvents();
        }
        QCOMPARE(w().requests(path(id) + u"/"_s + QString::number(m_page->state().announcements.first().id),
                              "DELETE")
                     .size(),
                 0);
    }

    void refusalShowsTheLocalizedRedText() {
        // A member the double refuses (the page itself checks no role).
        const qint64 id = w().addGroup(1);
        QVERIFY(open(id));
        AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
        // Clears the read of open(), so the last check can expect none at all.
        w().service().clearRequests();
        fireAndForget(m_page->_createOrEditAnnouncement());
        RootDialog* dialog = editor();
        QVERIFY(dialog);
        dialog->findChild<QPlainTextEdit*>(u"announcementField"_s)->setPlainText(u"Hi"_s);
        dialog->button(u"publish"_s)->click();
        // The expected text is worked out by the same localizer from the double's refusal and the
        // three fallbacks, so it follows the current language, which is Chinese here.
        const QString expected = localizeServerMessage(
            u"only the owner or an admin may do this"_s,
            ServerMessageFallbacks{u"Operation failed"_s, u"操作失败"_s, u"操作失敗"_s});
        QVERIFY(w().settle([&] { return !w().barText().isEmpty(); }));
        QCOMPARE(w().barText(), expected);
        QCOMPARE(w().barColor(), QColor::fromRgba(0xFFE53935));
        w().env().clock.advance(1s);
        QVERIFY(w().env().settleIo());
        // Nothing was changed in the double, so a refused post gives no reason to reload.
        QCOMPARE(reads(id).size(), 0);
    }

    void timeOutAfterTheDoubleStoredPostsOnce() {
        const qint64 id = w().addGroup(2);
        QVERIFY(open(id));
        testing::Script hold;
        hold.method = "POST";
        hold.path = u"/api/v1"_s + path(id);
        hold.holdAnswer = true;
        // The script stays in force for further posts, so a repeated one would be held and
        // recorded too, not answered.
        hold.times = testing::Script::kPersistent;
        w().service().addScript(hold);
        fireAndForget(m_page->_createOrEditAnnouncement());
        RootDialog* dialog = editor();
        QVERIFY(dialog);
        dialog->findChild<QPlainTextEdit*>(u"announcementField"_s)->setPlainText(u"Once only"_s);
        dialog->button(u"publish"_s)->click();
        QTRY_COMPARE(w().service().heldAnswerCount(), 1);
        QCoreApplication::processEvents();
        // One millisecond past 30 s. The answer is still held, so the post has to end as a failure
        // with the red bar.
        w().env().clock.advance(30'001ms);
        QVERIFY(w().settle([&] { return w().barColor() == QColor::fromRgba(0xFFE53935); }));
        w().env().clock.advance(10s);
        QVERIFY(w().env().settleIo());
        // After ten more seconds there is still one post. Sending it again could publish the same
        // text twice, because the double had already stored the first one.
        QCOMPARE(w().requests(path(id), "POST").size(), 1);
        // One announcement in the double, which the next reload lists.
        w().service().clearScripts();
        w().service().releaseHeldAnswers();
        QVERIFY(w().settle([this] { return contents() == QStringList{u"Once only"_s}; }));
    }

    // ---- the page's end ----

    void closedPageLeavesNoHandler() {
        const qint64 id = w().addGroup(1);
        WebSocketService& socket = w().container().read(webSocketServiceProvider);
        const QStringList types{u"chat_announcement"_s, u"chat_announcement_updated"_s,
                                u"chat_announcement_deleted"_s};
        // The counts are taken before the page opens and compared as differences, since other
        // parts of the client may listen to the same types.
        QList<int> before;
        for (const QString& type : types)
            before.append(socket.handlerCount(type));
        QVERIFY(open(id));
        const QStringList ids = m_page->registrationIds();
        QCOMPARE(ids.size(), 3);
        for (qsizetype i = 0; i < types.size(); ++i) {
            // The registration ids are expected in the order of types, and each begins with its
            // type.
            QVERIFY(ids.at(i).startsWith(types.at(i)));
            QCOMPARE(socket.handlerCount(types.at(i)), before.at(i) + 1);
        }
        push(id);
        // The page is deleted while a refresh is still waiting in its timer. That refresh must end
        // with the page, not fire afterwards.
        QVERIFY(m_page->refreshTimerActive());
        w().service().clearRequests();
        delete m_page.data();
        for (qsizetype i = 0; i < types.size(); ++i)
            QCOMPARE(socket.handlerCount(types.at(i)), before.at(i));
        // The frame has no listener in the page any more. push() works on the double alone, so it
        // may be called without a page, and the second that follows is longer than the 500 ms of
        // gathering.
        push(id);
        w().env().clock.advance(1s);
        QVERIFY(w().env().settleIo());
        QCOMPARE(reads(id).size(), 0);
    }

    void groupProfileOpensThePage() {
        const qint64 id = w().addGroup(1);
        GroupProfilePage* profile = w().openLoaded(id);
        QVERIFY(profile);
        const int depth = int(w().router().stack().size());
        auto* action =
            profile->row(u"actions"_s)->findChild<PanelActionButton*>(u"groupAnnouncementsAction"_s);
        QVERIFY(action);
        QVERIFY(action->tap());
        // The new entry may come later than the tap, so the depth of the stack is waited for.
        QTRY_COMPARE(int(w().router().stack().size()), depth + 1);
        // The view is built here from the route entry and owned by the test. This checks that the
        // route leads to the right page with the right chat id, not just that something was
        // pushed.
        std::unique_ptr<QWidget> view(w().router().stack().last().page.view(w().router().state()));
        auto* page = qobject_cast<GroupAnnouncementsPage*>(view.get());
        QVERIFY(page);
        QCOMPARE(page->chatId(), QString::number(id));
        delete profile;
    }

    // ---- pictures for review ----

    void screenshots_data() { testing::addScreenshotRows(); }
    void screenshots() {
        QFETCH(AppLanguage, language);
        QFETCH(bool, dark);
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // Kept as a named object so that the appearance lasts until the test returns. A temporary
        // would be gone before the first picture.
        const testing::ClientAppearance appearance(dark);
        AppLocalizations::setCurrentLanguage(language);
        const QString folder = testing::screenshotFolder(u"group"_s);
        for (const auto& [name, role] : QList<std::pair<QString, int>>{
                 {u"group_announcements_manager"_s, 3}, {u"group_announcements_member"_s, 1}}) {
            const qint64 id = w().addGroup(role);
            // Two calls in this order put the welcome text, the newer one, at the top of the
            // picture.
            seed(id, 1, u"Harbour closes at six today. Boats out after that wait for the morning tide."_s,
                 false);
            seed(id, 1, u"Welcome aboard! Please read the pinned rules."_s, false);
            QVERIFY(open(id));
            w().env().clock.advance(400ms);
            QCoreApplication::processEvents();
            // An empty result counts as a picture that was not saved. The row's tag in the name
            // keeps the languages and the dark variant from overwriting each other.
            QVERIFY(!testing::saveScreenshot(*w().window(), folder, name + u'_' + tag).isEmpty());
            // The page is a child of the window, so without this it would still be there when the
            // next picture is taken.
            delete m_page.data();
        }
        // An admin's empty group, so the picture includes the post button that a plain member
        // would not get.
        const qint64 empty = w().addGroup(2);
        QVERIFY(open(empty));
        QCoreApplication::processEvents();
        QVERIFY(
            !testing::saveScreenshot(*w().window(), folder, u"group_announcements_empty_"_s + tag).isEmpty());
    }
};

ZUVARO_TEST_MAIN(GroupAnnouncementsLoadTest)
ZUVARO_TEST_MAIN(GroupAnnouncementsActionTest)

#include "tst_group_announcements.moc"
#include "moc_group_notice_case.cpp"
