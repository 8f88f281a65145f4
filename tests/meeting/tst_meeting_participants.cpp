// The meeting screen's participants panel over the double: the entries' texts, the host's menu,
// muting and removing; and, a test of its own, the invite sheet, rows updated in place and a
// crowded meeting.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/pages/chat_detail_meeting_invite_picker.h"
#include "app/shared/accessibility/accessible_text.h"
#include "tests/meeting/meeting_screen_fixture.h"
#include "tests/support/accessibility_walk.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QAccessible>
#include <QCheckBox>

#include <cmath>

namespace {

// The WCAG contrast ratio of two colours.
double contrastRatio(const QColor& a, const QColor& b) {
    // Relative luminance, from 0 for black to 1 for white: each sRGB channel is made linear first,
    // then the three are weighted, green heaviest.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            // The sRGB curve is a straight line near black and a power above it, so the two ranges
            // need their own formula.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter and the result
    // is at least 1. White on black gives (1 + 0.05) / (0 + 0.05) = 21, and a colour on itself
    // gives 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

// The tests that need a page script the answer to the detail request, open the screen on it and
// then read the widgets by object name or ask the controller. A row's object name is
// "participant_row_" plus the user id, so a test must look it up with the id it put into the
// scripted entry.
class MeetingParticipantsTest : public MeetingScreenFixture {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before each data row as well as before each plain test, so a row starts
    // from its own setUp() and not from what the row before it left.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // The status comes first, then a part for each muted medium, audio before video, joined by " /
    // ". The "left" row has video alone muted and so gets "Left / Video Off", with no gap for the
    // audio. A status without a text of its own, "pending" here, is shown as it came, in gray.
    void participantTexts_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        QTest::newRow("joined") << u"joined"_s << false << false << u"Joined"_s << QColor(0x21, 0xB2, 0x6F);
        QTest::newRow("muted") << u"joined"_s << true << true << u"Joined / Audio Muted / Video Off"_s
                               << QColor(0x21, 0xB2, 0x6F);
        QTest::newRow("invited") << u"invited"_s << false << false << u"Invited"_s
                                 << QColor(0x53, 0x6D, 0xFE);
        QTest::newRow("left") << u"left"_s << false << true << u"Left / Video Off"_s
                              << QColor(0x94, 0xA3, 0xB8);
        QTest::newRow("kicked") << u"kicked"_s << false << false << u"Removed"_s << QColor(0xE0, 0x31, 0x31);
        QTest::newRow("pending") << u"pending"_s << false << false << u"pending"_s << QColor(Qt::gray);
    }
    void participantTexts() {
        QFETCH(QString, status);
        QFETCH(bool, audio);
        QFETCH(bool, video);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        // Three fields are enough, as both functions are called on the class and need no open
        // page.
        zuvaro::app::MeetingParticipant participant;
        participant.status = status;
        participant.mutedAudio = audio;
        participant.mutedVideo = video;
        QCOMPARE(MeetingPage::participantStatusText(participant), text);
        QCOMPARE(MeetingPage::participantStatusColor(status), color);
    }

    // The host's menu per entry, in a video and a voice meeting.
    void hostMenu_data() {
        // Taken together the rows give the menu's rules: nothing for the user's own entry or for a
        // kicked one; muting for the others; "kick" for those who are not hosts, even after they
        // left; "transfer_host" for a joined member alone. A voice meeting drops "mute_video".
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QStringList>("items");
        const QStringList mutes{u"mute_audio"_s, u"mute_video"_s};
        QTest::newRow("own") << u"video"_s << u"ann"_s << QStringList();
        QTest::newRow("joined member")
            << u"video"_s << u"bo"_s << (mutes + QStringList{u"transfer_host"_s, u"kick"_s});
        QTest::newRow("other host") << u"video"_s << u"cy"_s << mutes;
        QTest::newRow("left") << u"video"_s << u"dee"_s << (mutes + QStringList{u"kick"_s});
        QTest::newRow("kicked") << u"video"_s << u"eve"_s << QStringList();
        QTest::newRow("voice") << u"voice"_s << u"bo"_s
                               << QStringList{u"mute_audio"_s, u"transfer_host"_s, u"kick"_s};
    }
    void hostMenu() {
        QFETCH(QString, type);
        QFETCH(QString, who);
        QFETCH(QStringList, items);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, type);
        // Ann signs in under a numeric id, while the others carry their short name as id. Two
        // hosts are listed so that the "other host" row has an entry that is a host but not the
        // user.
        const QJsonArray people{
            screenParticipant(QString::number(MeetingWorld::kAnn), u"ann"_s, u"host"_s, u"joined"_s),
            screenParticipant(u"bo"_s, u"Bo"_s, u"member"_s, u"joined"_s),
            screenParticipant(u"cy"_s, u"Cy"_s, u"host"_s, u"joined"_s),
            screenParticipant(u"dee"_s, u"Dee"_s, u"member"_s, u"left"_s),
            screenParticipant(u"eve"_s, u"Eve"_s, u"member"_s, u"kicked"_s)};
        scriptDetail(id, u"active"_s, type, u"T"_s, people, 5);
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        // The table says "ann" for the user's own entry, whose real id is a number; the other
        // names are ids already.
        const QString userId = who == u"ann"_s ? QString::number(MeetingWorld::kAnn) : who;
        QWidget* row = find(page, u"participant_row_"_s + userId);
        QVERIFY(row);
        // The menu button and the role label exclude each other: an entry with menu items has the
        // button and no label, one without items has the label and no button.
        QCOMPARE(bool(row->findChild<QToolButton*>(u"participant_menu"_s)), !items.isEmpty());
        QCOMPARE(bool(row->findChild<QLabel*>(u"participant_role"_s)), items.isEmpty());
        QStringList shown;
        // Items are gathered under the same condition that decides whether the menu shows. For an
        // entry without a menu nothing is appended, and the list matches the empty one of the
        // table. The labels are left out of the comparison, which is about the item keys and their
        // order.
        for (const zuvaro::app::MeetingParticipant& p : page->controller().detail()->participants)
            if (p.userId == userId && page->showsHostMenu(p))
                for (const auto& [item, label] : page->hostMenuItems(p))
                    shown.append(item);
        QCOMPARE(shown, items);
    }

    // A screen reader reads each entry as one element, the person's name first and the state and
    // role after it; every control it can press is named, the host's menu of an entry by whom it
    // acts on; whatever shows the pointing hand offers an action; and the microphone's button
    // mutes through its action as its tap does.
    void participantsReadToAScreenReader_data() {
        QTest::addColumn<zuvaro::app::AppLanguage>("language");
        // The test reads this list by position, 0 to 5, so a new text belongs at the end or the
        // indexes below must move with it.
        QTest::addColumn<QStringList>("texts");  // joined, left, host, Bo's menu, mute, unmute
        QTest::newRow("English") << zuvaro::app::AppLanguage::en
                                 << QStringList{u"Joined"_s,      u"Left"_s, u"Host"_s,
                                                u"More for Bo"_s, u"Mute"_s, u"Unmute"_s};
        QTest::newRow("simplified Chinese")
            << zuvaro::app::AppLanguage::zhCN << QStringList{u"已加入"_s,        u"已离开"_s, u"主持人"_s,
                                                             u"Bo 的更多操作"_s, u"静音"_s,   u"取消静音"_s};
    }
    void participantsReadToAScreenReader() {
        QFETCH(zuvaro::app::AppLanguage, language);
        QFETCH(QStringList, texts);
        zuvaro::app::installAccessibleInterfaces();
        // The language is set before the page opens, so that its texts are built in the language
        // the row expects.
        zuvaro::app::AppLocalizations::setCurrentLanguage(language);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s);
        const QJsonArray people{
            screenParticipant(QString::number(MeetingWorld::kAnn), u"ann"_s, u"host"_s, u"joined"_s),
            screenParticipant(u"bo"_s, u"Bo"_s, u"member"_s, u"joined"_s),
            screenParticipant(u"dee"_s, u"Dee"_s, u"member"_s, u"left"_s)};
        scriptDetail(id, u"active"_s, u"video"_s, u"Trail plan"_s, people, 5);
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        // The helper gives back the texts it could not find, so comparing with an empty list makes
        // a failure name them.
        QCOMPARE(zuvaro::testing::textsMissingFromAccessibility(page, {u"Trail plan"_s, u"Bo"_s, u"Dee"_s}),
                 QStringList());
        // Gathered in full before the check, so that one failing run lists all the nameless
        // controls instead of the first.
        QStringList unnamed;
        for (QAccessibleInterface* element : zuvaro::testing::pressableWithoutName(page))
            unnamed.append(zuvaro::testing::describeAccessible(element));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u"\n"_s)));
        const QStringList untappable = zuvaro::testing::tapTargetsWithoutAction(page);
        QVERIFY2(untappable.isEmpty(), qPrintable(untappable.join(u"\n"_s)));

        // One element a person: the name, then the status (and the role where no menu stands).
        QAccessibleInterface* bo = QAccessible::queryAccessibleInterface(find(page, u"participant_row_bo"_s));
        QCOMPARE(bo->role(), QAccessible::ListItem);
        QCOMPARE(bo->text(QAccessible::Name), u"Bo"_s);
        // A prefix is enough here: the row must begin with the status, and what may follow it is
        // left open. The user's own row below is compared whole.
        QVERIFY2(bo->text(QAccessible::Description).startsWith(texts.at(0)),
                 qPrintable(bo->text(QAccessible::Description)));
        QAccessibleInterface* dee =
            QAccessible::queryAccessibleInterface(find(page, u"participant_row_dee"_s));
        QCOMPARE(dee->text(QAccessible::Name), u"Dee"_s);
        QVERIFY2(dee->text(QAccessible::Description).startsWith(texts.at(1)),
                 qPrintable(dee->text(QAccessible::Description)));
        // Where no menu stands, the role pill is read after the status.
        QAccessibleInterface* ann = QAccessible::queryAccessibleInterface(
            find(page, u"participant_row_"_s + QString::number(MeetingWorld::kAnn)));
        // The user's own row has no menu, so status and role are joined with a comma: "Joined,
        // Host" in the English row.
        QCOMPARE(ann->text(QAccessible::Description), texts.at(0) + u", "_s + texts.at(2));
        // The row's labels are not read again as loose elements of their own.
        QCOMPARE(ann->childCount(), 0);
        // Bo's row keeps one child, the menu button, because it can be pressed on its own. Child 0
        // below relies on this count.
        QCOMPARE(bo->childCount(), 1);
        QAccessibleInterface* menu = bo->child(0);
        QCOMPARE(menu->text(QAccessible::Name), texts.at(3));
        QVERIFY(zuvaro::testing::operable(menu));

        // The microphone's button, pressed as a reader presses it, mutes as its tap does.
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->controller().isRtcJoined() && find(page, u"media_mute"_s) &&
                   find(page, u"media_mute"_s)->isEnabled();
        }));
        // The starting state is read and not assumed. It decides the button's name, since the name
        // tells what a press will do: "Unmute" while muted, "Mute" while not.
        const bool before = page->controller().isLocalAudioMuted();
        QAccessibleInterface* mute = zuvaro::testing::findPressable(page, before ? texts.at(5) : texts.at(4));
        QVERIFY2(mute, qPrintable(zuvaro::testing::accessibleTexts(page).join(u" | "_s)));
        mute->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The press returns before the mute has to be done, so the test waits for the state to
        // flip from what it was.
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->controller().isLocalAudioMuted() != before;
        }));
    }

    // A mute sends only the given field and reloads; a removal asks, names the entry by its id
    // when it has no name, and the reload shows it removed.
    void muteAndRemove() {
        // Bo is invited as the meeting is created and then joins through the double, so that his
        // entry has the status "joined" when the page loads. A failed join would show here as a
        // code other than 0.
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {MeetingWorld::kBo});
        QCOMPARE(m_world->joinAs(MeetingWorld::kBo, id).code(), 0);
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        const QString bo = QString::number(MeetingWorld::kBo);
        // A copy of Bo's entry, not a reference into the detail: the reload after the mute may
        // replace the list, and the name is cleared further down without touching the controller's
        // data.
        zuvaro::app::MeetingParticipant entry;
        for (const zuvaro::app::MeetingParticipant& p : page->controller().detail()->participants)
            if (p.userId == bo)
                entry = p;
        // Without this check a missing Bo would leave the entry blank, and the mute would go out
        // for no one.
        QCOMPARE(entry.userId, bo);
        // Opening the page has already loaded the detail, so the count is taken before the action.
        // Only a further request proves that the mute reloads.
        const int loads = int(m_world->requests(u"/meeting/detail"_s).size());
        page->runHostMenuItem(u"mute_video"_s, entry);
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return snackBarText(page) == u"Member status updated"_s &&
                   int(m_world->requests(u"/meeting/detail"_s).size()) > loads;
        }));
        // The last body is the one just sent. The audio field has to be absent and not merely
        // false, since a false value would be a statement about the microphone too.
        const QJsonObject body = m_world->bodies(u"/meeting/member/mute"_s).constLast();
        QCOMPARE(body.value(u"muted_video"_s), QJsonValue(true));
        QVERIFY(!body.contains(u"muted_audio"_s));
        // The message and the request come before the new row, so the row's text needs a wait of
        // its own. The row is looked up each time because a changed entry gets a new widget.
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            QWidget* row = find(page, u"participant_row_"_s + bo);
            return row && row->findChild<QLabel*>(u"participant_status"_s)->text() == u"Joined / Video Off"_s;
        }));

        // With the name gone the question has to fall back to the user id, which the body text
        // below shows.
        entry.userName.clear();
        page->runHostMenuItem(u"kick"_s, entry);
        // The dialog is there as soon as the call returns, so no wait is needed. The removal is
        // sent after the confirm button is clicked.
        QVERIFY(page->openDialog());
        QCOMPARE(page->openDialog()->titleText(), u"Remove Member"_s);
        QCOMPARE(page->openDialog()->buttonKind(u"confirmButton"_s),
                 zuvaro::app::RootDialog::ButtonKind::filled);
        QCOMPARE(page->openDialog()->bodyText(), u"Remove "_s + bo + u" from the meeting?"_s);
        page->openDialog()->button(u"confirmButton"_s)->click();
        // The removed entry stays listed, and its video mute from the step before stays with it,
        // hence "Removed / Video Off". If the wait fails, the message shows the ids and statuses
        // held by the controller and the body of the last kick request.
        QVERIFY2(
            m_world->settle([&] {
                m_world->advance(1s);
                QWidget* row = find(page, u"participant_row_"_s + bo);
                return row &&
                       row->findChild<QLabel*>(u"participant_status"_s)->text() == u"Removed / Video Off"_s;
            }),
            qPrintable([&]() -> QString {
                QString text;
                for (const zuvaro::app::MeetingParticipant& p : page->controller().detail()->participants)
                    text += p.userId + u":"_s + p.status + u" "_s;
                return text +
                       QString::fromUtf8(m_world->requests(u"/meeting/member/kick"_s).constLast().body);
            }()));
        // Fetched again, as the row seen before the reload may be gone. A kicked entry has no menu
        // any more, so the role label takes its place, as in hostMenu().
        QWidget* row = find(page, u"participant_row_"_s + bo);
        QVERIFY(row->findChild<QLabel*>(u"participant_role"_s));
        QVERIFY(!row->findChild<QToolButton*>(u"participant_menu"_s));
        // The dot publishes its colour as a property, which spares the test from reading pixels.
        QCOMPARE(row->findChild<QLabel*>(u"participant_status_dot"_s)->property("dotColor").value<QColor>(),
                 QColor(0xE0, 0x31, 0x31));
        QCOMPARE(m_world->requests(u"/meeting/member/kick"_s).size(), 1);
    }

    // The user's own row reads whole under the client's theme: the name and the status line
    // beside the role label, as host of an active meeting and as an invitee of another's.
    void ownRowReadsWhole_data() {
        // Two languages times two roles gives four rows, tagged from "host, en" to "invitee, zh".
        // Texts differ in width between the languages, so each has to fit on its own.
        QTest::addColumn<zuvaro::app::AppLanguage>("language");
        QTest::addColumn<bool>("host");
        for (const auto language : {zuvaro::app::AppLanguage::en, zuvaro::app::AppLanguage::zhCN}) {
            const char* tag = language == zuvaro::app::AppLanguage::en ? "en" : "zh";
            QTest::addRow("host, %s", tag) << language << true;
            QTest::addRow("invitee, %s", tag) << language << false;
        }
    }
    void ownRowReadsWhole() {
        QFETCH(zuvaro::app::AppLanguage, language);
        QFETCH(bool, host);
        zuvaro::app::AppLocalizations::setCurrentLanguage(language);
        // The argument is the dark flag, so false is the light look. The object is a named local,
        // which keeps it alive until the test function ends.
        zuvaro::testing::ClientAppearance appearance(false);
        const QString own = QString::number(MeetingWorld::kAnn);
        // As invitee, Ann looks at a meeting that Bo created and hosts; her entry is then a plain
        // member's, second in the list.
        const QString id = m_world->createMeeting(host ? MeetingWorld::kAnn : MeetingWorld::kBo, u"voice"_s);
        const QJsonArray people =
            host ? QJsonArray{screenParticipant(own, u"Demo"_s, u"host"_s, u"joined"_s),
                              screenParticipant(u"bo"_s, u"Bo"_s, u"member"_s, u"joined"_s)}
                 : QJsonArray{screenParticipant(u"bo"_s, u"Bo"_s, u"host"_s, u"joined"_s),
                              screenParticipant(own, u"Demo"_s, u"member"_s, u"joined"_s)};
        scriptDetail(id, u"active"_s, u"voice"_s, u"Weekend hikers"_s, people, 5);
        // The panels side by side, as in the client's window.
        MeetingPage* page = openScreen(id, 1200);
        QVERIFY(page);
        QWidget* row = find(page, u"participant_row_"_s + own);
        QVERIFY(row);
        // Name and status share the row with the role label, so these two are the ones that could
        // be squeezed.
        for (const QString& name : {u"participant_name"_s, u"participant_status"_s}) {
            auto* label = row->findChild<QLabel*>(name);
            QVERIFY(label);
            QVERIFY(!label->text().isEmpty());
            // The text is measured in the label's own font. A label narrower than that advance
            // cannot show the text whole, and the message gives the width it got.
            QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                     qPrintable(u"%1 \"%2\" is %3 px wide"_s.arg(name, label->text()).arg(label->width())));
        }
    }

    // The screen open while the theme changes looks as one built in the new theme: the share of
    // pixels that differ stays under 0.2 % (a clock's digits).
    void followsAThemeChange_data() {
        QTest::addColumn<bool>("toDark");
        QTest::newRow("light to dark") << true;
        QTest::newRow("dark to light") << false;
    }
    void followsAThemeChange() {
        QFETCH(bool, toDark);
        // Starts in the look opposite to the target. This object and the later one both live until
        // the function ends and are destroyed in reverse order, so the second is nested in the
        // first.
        const zuvaro::testing::ClientAppearance before(!toDark);
        const QString own = QString::number(MeetingWorld::kAnn);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"voice"_s);
        scriptDetail(id, u"active"_s, u"voice"_s, u"Weekend hikers"_s,
                     QJsonArray{screenParticipant(own, u"Demo"_s, u"host"_s, u"joined"_s),
                                screenParticipant(u"bo"_s, u"Bo"_s, u"member"_s, u"joined"_s)},
                     20);
        MeetingPage* page = openScreen(id, 1200);
        QVERIFY(page);
        // The look changes here, with the page already open; the page itself gets no call.
        const zuvaro::testing::ClientAppearance after(toDark);
        // Gives the event loop time to deliver the change and the repaints it causes. A picture
        // taken at once could still show the old look.
        QTest::qWait(50);
        m_world->advance(100ms);
        QCoreApplication::processEvents();
        // The picture is taken before the second page is opened, and the first page is not used
        // after that.
        const QImage followed = page->grab().toImage();
        MeetingPage* fresh = openScreen(id, 1200);
        QVERIFY(fresh);
        const QImage built = fresh->grab().toImage();
        // The loop below walks one picture's coordinates in both, so the sizes must be equal
        // first.
        QCOMPARE(followed.size(), built.size());
        // Counts pixels, not channels. A picture of 1200 by 800 would have 960000 of them, and the
        // limit of 0.002 would then let 1920 differ.
        qint64 differing = 0;
        for (int y = 0; y < built.height(); ++y) {
            for (int x = 0; x < built.width(); ++x) {
                const QRgb a = followed.pixel(x, y);
                const QRgb b = built.pixel(x, y);
                // Adds 1 when at least one channel is more than 24 steps apart, else 0. Red 100
                // against 124 still passes as equal, 100 against 125 counts; this absorbs slight
                // differences in smoothing.
                differing += qAbs(qRed(a) - qRed(b)) > 24 || qAbs(qGreen(a) - qGreen(b)) > 24 ||
                             qAbs(qBlue(a) - qBlue(b)) > 24;
            }
        }
        const double share = double(differing) / (built.width() * built.height());
        QVERIFY2(share <= 0.002, qPrintable(u"%1 % differs"_s.arg(share * 100, 0, 'f', 2)));
    }

    // An ended meeting's title reads whole in the header and on its card, beside their chips.
    void endedTitleReadsWhole_data() {
        // At 1200 the panels stand side by side and the card shares the width; at 900 they form
        // one column.
        QTest::addColumn<zuvaro::app::AppLanguage>("language");
        QTest::addColumn<int>("width");
        QTest::newRow("en, side by side") << zuvaro::app::AppLanguage::en << 1200;
        QTest::newRow("zh, side by side") << zuvaro::app::AppLanguage::zhCN << 1200;
        QTest::newRow("en, one column") << zuvaro::app::AppLanguage::en << 900;
    }
    void endedTitleReadsWhole() {
        QFETCH(zuvaro::app::AppLanguage, language);
        QFETCH(int, width);
        zuvaro::app::AppLocalizations::setCurrentLanguage(language);
        zuvaro::testing::ClientAppearance appearance(false);
        const QString own = QString::number(MeetingWorld::kAnn);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"voice"_s);
        // The host's own entry says "left" and the meeting "ended", the state in which the title
        // shares its line with the chips.
        scriptDetail(id, u"ended"_s, u"voice"_s, u"Weekend hikers"_s,
                     QJsonArray{screenParticipant(own, u"Demo"_s, u"host"_s, u"left"_s)}, 5);
        MeetingPage* page = openScreen(id, width);
        QVERIFY(page);
        // Lets pending layout work run first, since the widths below are worth measuring only once
        // the layout has settled.
        QCoreApplication::processEvents();
        // The text is compared before the width. A label holding a shortened title would be wide
        // enough for it, and the width alone would not notice.
        for (const QString& name : {u"meeting_header_title"_s, u"meeting_overview_title"_s}) {
            auto* label = find<QLabel>(page, name);
            QVERIFY2(label, qPrintable(name));
            QCOMPARE(label->text(), u"Weekend hikers"_s);
            QVERIFY2(label->width() >= label->fontMetrics().horizontalAdvance(label->text()),
                     qPrintable(u"%1 is %2 px wide"_s.arg(name).arg(label->width())));
        }
    }
};

// The invite picker: not linked, its candidates, filter, order and outcomes, a failed member
// load; and the rows as the list changes and grows.
class MeetingInvitationsTest : public MeetingScreenFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // Two pages in turn: the first has no chat id of its own but gets one from the detail, the
    // second finds none in either place.
    void inviteNotLinked() {
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        QJsonArray people{
            screenParticipant(QString::number(MeetingWorld::kAnn), u"ann"_s, u"host"_s, u"joined"_s)};
        QJsonObject data;
        scriptDetail(id, u"active"_s, u"video"_s, u"T"_s, people, 5);
        MeetingPage* page = openScreen(id, 1000, std::nullopt, std::nullopt);
        QVERIFY(page);
        // The scripted detail names chat 4701; a page opened with a blank chat id uses it.
        QCOMPARE(page->inviteChatId(), u"4701"_s);

        // Neither the page nor the detail names a chat: the text, no sheet, no member load.
        m_window.reset();
        // Answers left over from the first half name a chat and could still be served, so they are
        // dropped before the new one is scripted.
        m_world->env.service.clearScripts();
        // Written out by hand because scriptDetail() names a chat; this object has no chat field.
        QJsonObject unlinked{{u"meeting_id"_s, id},           {u"title"_s, u"T"_s},
                             {u"meeting_type"_s, u"video"_s}, {u"status"_s, u"active"_s},
                             {u"room_name"_s, u"room"_s},     {u"max_participants"_s, 16},
                             {u"participants"_s, people}};
        // The raw answer needs the envelope of code, message and data around the detail.
        m_world->env.service.scriptRaw(
            u"/api/v1/meeting/detail"_s, 200,
            QJsonDocument(QJsonObject{{u"code"_s, 0}, {u"message"_s, u"ok"_s}, {u"data"_s, unlinked}})
                .toJson(QJsonDocument::Compact),
            "application/json", 5);
        page = openScreen(id, 1000, std::nullopt, std::nullopt);
        QVERIFY(page);
        QVERIFY(page->inviteChatId().isEmpty());
        // Taken before the call, so that the comparison at the end shows that the call itself
        // asked for no members.
        const int memberLoads = int(m_world->requests(u"/chat/4701/members"_s).size());
        // Waited for to its end, because no sheet is expected that would need the test's hand. The
        // tests that do expect one start the same call with fireAndForget() and go on to work the
        // sheet.
        QCoro::waitFor(page->inviteMembers());
        QVERIFY(snackBarText(page).startsWith(u"This meeting is not linked to a group chat"_s));
        QVERIFY(!page->inviteSheet());
        QCOMPARE(int(m_world->requests(u"/chat/4701/members"_s).size()), memberLoads);
    }

    // The picker leaves out everyone listed and the user, filters by name and id while the
    // available tag keeps the full count, and sends the ids in their last selection order.
    void invitePicker() {
        m_world->env.service.addUser(QJsonObject{{u"id"_s, 47005},
                                                 {u"uuid"_s, u"47005"_s},
                                                 {u"username"_s, u""_s},
                                                 {u"nickname"_s, u""_s},
                                                 {u"status"_s, 1},
                                                 {u"created_at"_s, u"2023-05-06T07:08:09Z"_s}},
                                     u"pw"_s);
        // Nobody is invited at creation, so Bo, Cy and Dee are all still open to an invitation.
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {});
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        zuvaro::fireAndForget(page->inviteMembers());
        // The sheet comes after the member list has loaded. If it never comes, the message shows
        // the page's snack bar text and the last six log lines.
        QVERIFY2(m_world->settle([&] {
            m_world->advance(1s);
            return page->inviteSheet() != nullptr;
        }),
                 qPrintable(snackBarText(page) +
                            m_world->log.lines().mid(m_world->log.lines().size() - 6).join(u'\n')));
        zuvaro::app::MeetingInviteSheet* sheet = page->inviteSheet();
        QStringList shown = sheet->shownIds();
        // Ann is missing although she belongs to the meeting: she is its host and the user.
        QCOMPARE(shown, (QStringList{QString::number(MeetingWorld::kBo), QString::number(MeetingWorld::kCy),
                                     QString::number(MeetingWorld::kDee)}));
        QCOMPARE(sheet->findChild<QLabel*>(u"invite_available_tag"_s)->text(), u"3 available"_s);
        // Blanks around the query and its case are ignored, so " BO " finds Bo.
        sheet->setQuery(u" BO "_s);
        QCOMPARE(sheet->shownIds(), QStringList{QString::number(MeetingWorld::kBo)});
        // Digits cannot match a name here, so Cy is found by the id. The tag still says 3, as it
        // counts the candidates and not the rows shown.
        sheet->setQuery(u"7003"_s);
        QCOMPARE(sheet->shownIds(), QStringList{QString::number(MeetingWorld::kCy)});
        QCOMPARE(sheet->findChild<QLabel*>(u"invite_available_tag"_s)->text(), u"3 available"_s);
        sheet->setQuery(u"zzz"_s);
        QVERIFY(sheet->findChild<QLabel*>(u"invite_empty"_s));
        // The filter is cleared before picking, so that the steps below work on the full list.
        sheet->setQuery(QString());
        const QString bo = QString::number(MeetingWorld::kBo);
        const QString cy = QString::number(MeetingWorld::kCy);
        // Picking, traced: Cy gives [cy], Bo gives [cy, bo], Cy again takes her out and leaves
        // [bo], and Cy once more puts her at the end, [bo, cy]. Picking again does not bring back
        // the old place.
        sheet->toggle(cy);
        sheet->toggle(bo);
        sheet->toggle(cy);
        sheet->toggle(cy);
        QCOMPARE(sheet->selectedIds(), (QStringList{bo, cy}));
        QCOMPARE(sheet->findChild<QPushButton*>(u"invite_confirm"_s)->text(), u"Invite (2)"_s);
        const QString dee = QString::number(MeetingWorld::kDee);
        // Dee is appended third, and the button's count follows.
        sheet->toggle(dee);
        QCOMPARE(sheet->findChild<QPushButton*>(u"invite_confirm"_s)->text(), u"Invite (3)"_s);
        sheet->findChild<QPushButton*>(u"invite_confirm"_s)->click();
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return snackBarText(page) == u"Invitations sent"_s;
        }));
        const QJsonObject body = m_world->bodies(u"/meeting/invite"_s).constLast();
        // The ids go out as strings, in the order of picking and not in the order of the rows.
        QCOMPARE(body.value(u"invitee_user_ids"_s).toArray(), (QJsonArray{bo, cy, dee}));

        // Everyone listed now: no sheet.
        QVERIFY(m_world->settle([&] {
            // Ann and the three invited make four. The second attempt must wait for this reload,
            // or the old list would still offer candidates.
            m_world->advance(1s);
            return page->controller().detail()->participants.size() == 4;
        }));
        zuvaro::fireAndForget(page->inviteMembers());
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return snackBarText(page).startsWith(u"No members are available to invite."_s);
        }));
        // Still the one request from the first round: the second attempt ended with its message.
        QCOMPARE(m_world->requests(u"/meeting/invite"_s).size(), 1);
    }

    // Cancel and Skip, the outlined buttons, read on the sheet's card in both looks and both
    // brightnesses: the colours come from the brightness the opener gives, whatever the
    // application's mark says while the sheet is built.
    void outlinedButtonsReadOnTheCard_data() {
        // Each look is tried in each brightness. The sheet is built directly from its options,
        // without a page.
        QTest::addColumn<bool>("chat");
        QTest::addColumn<bool>("dark");
        QTest::newRow("meeting screen, dark") << false << true;
        QTest::newRow("meeting screen, light") << false << false;
        QTest::newRow("chat, dark") << true << true;
        QTest::newRow("chat, light") << true << false;
    }
    void outlinedButtonsReadOnTheCard() {
        QFETCH(bool, chat);
        QFETCH(bool, dark);
        // The application's mark says the other brightness.
        const zuvaro::testing::ClientAppearance appearance(!dark);
        // One blank candidate will do, as the test looks at the card and the buttons and not at
        // the rows.
        const QList<zuvaro::app::ChatMember> candidates{zuvaro::app::ChatMember{}};
        zuvaro::app::MeetingInviteSheet sheet(
            candidates, chat ? zuvaro::app::chatMeetingInvitePickerOptions(dark)
                             : zuvaro::app::MeetingInviteSheetOptions::meetingScreen(dark));
        sheet.resize(600, 700);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const QImage picture = sheet.grab().toImage();
        // A point at mid width, 40 pixels below the top edge, gives the colour of the card.
        const QColor card = picture.pixelColor(picture.width() / 2, 40);
        // The application's mark says the opposite, so this holds only if the card took its
        // brightness from the options.
        QCOMPARE(card.lightnessF() < 0.5, dark);
        for (const QString& name : {u"invite_cancel"_s, u"invite_skip"_s}) {
            auto* button = sheet.findChild<QPushButton*>(name);
            QVERIFY(button);
            // Read from the palette, since smoothed letters in the picture blend the text colour
            // with the card.
            const QColor text = button->palette().color(QPalette::ButtonText);
            // 4.5 is the WCAG AA minimum for text of normal size.
            QVERIFY2(contrastRatio(text, card) >= 4.5,
                     qPrintable(name + u": "_s + text.name() + u" on "_s + card.name()));
        }
    }

    // In the client's own theme, in both looks: each check box stands out from its row, picked or
    // not, and the two count chips keep their rounded corners on the card.
    void checkBoxesAndChipsReadOnTheCard_data() {
        QTest::addColumn<bool>("chat");
        QTest::addColumn<bool>("dark");
        QTest::newRow("meeting screen, dark") << false << true;
        QTest::newRow("meeting screen, light") << false << false;
        QTest::newRow("chat, dark") << true << true;
        QTest::newRow("chat, light") << true << false;
    }
    void checkBoxesAndChipsReadOnTheCard() {
        QFETCH(bool, chat);
        QFETCH(bool, dark);
        // Here the application's look and the options agree, unlike in the test of the outlined
        // buttons.
        const zuvaro::testing::ClientAppearance appearance(dark);
        QList<zuvaro::app::ChatMember> candidates;
        // The ids become "bo-id" and "cy-id", distinct from the names, so toggle() below has to be
        // given the id.
        for (const char* name : {"bo", "cy"}) {
            zuvaro::app::ChatMember member;
            member.userId = QString::fromLatin1(name) + u"-id"_s;
            member.username = QString::fromLatin1(name);
            candidates.append(member);
        }
        zuvaro::app::MeetingInviteSheet sheet(
            candidates, chat ? zuvaro::app::chatMeetingInvitePickerOptions(dark)
                             : zuvaro::app::MeetingInviteSheetOptions::meetingScreen(dark));
        sheet.resize(600, 700);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // One of the two is picked, so the loop below sees a box in each state.
        sheet.toggle(u"cy-id"_s);
        QCoreApplication::processEvents();
        // Picking builds the row anew, so for a moment the number of boxes may be off. The picture
        // waits until there are exactly two.
        QTRY_COMPARE(sheet.findChildren<QCheckBox*>(u"invite_row_check"_s).size(), 2);
        const QImage picture = sheet.grab().toImage();
        const qreal ratio = picture.devicePixelRatio();
        // Takes a point in the sheet's own coordinates and reads the pixel it has in the picture.
        // With a device pixel ratio of 2, the point (10, 20) is read at (20, 40).
        const auto at = [&](QPoint point) {
            return picture.pixelColor(qRound(point.x() * ratio), qRound(point.y() * ratio));
        };
        for (QCheckBox* box : sheet.findChildren<QCheckBox*>(u"invite_row_check"_s)) {
            // The box sits inside nested widgets, so its corner is mapped to the sheet, the frame
            // in which the picture was taken.
            const QRect area(box->mapTo(&sheet, QPoint(0, 0)), box->size());
            // What the row shows beside the box.
            const QColor row = at(QPoint(area.left() - 4, area.center().y()));
            // Keeps the strongest contrast found anywhere in the box, so it does not matter
            // whether the outline, the fill or the tick stands out. It starts at 0, below the
            // least possible ratio of 1.
            double strongest = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x)
                    strongest = std::max(strongest, contrastRatio(at(QPoint(x, y)), row));
            }
            // 3.0 is the WCAG minimum for the parts of a control that are not text.
            QVERIFY2(strongest >= 3.0, qPrintable(u"%1 box: %2 against its row %3"_s
                                                      .arg(box->isChecked() ? u"picked"_s : u"unpicked"_s)
                                                      .arg(strongest, 0, 'f', 2)
                                                      .arg(row.name())));
        }
        for (const QString& name : {u"invite_available_tag"_s, u"invite_selected_tag"_s}) {
            auto* chip = sheet.findChild<QLabel*>(name);
            QVERIFY(chip);
            const QRect area(chip->mapTo(&sheet, QPoint(0, 0)), chip->size());
            // One sample lies 2 points outside the chip's left edge, the other 3 points inside,
            // both at half height, where the rounding of the corners does not reach the edge.
            const QColor beside = at(QPoint(area.left() - 2, area.center().y()));
            const QColor fill = at(QPoint(area.left() + 3, area.center().y()));
            // If the chip had no fill, the corner checks below would pass without proving
            // anything.
            QVERIFY2(fill != beside, qPrintable(name + u": no fill of its own"_s));
            // The corner is rounded off: the card shows there.
            QCOMPARE(at(area.topLeft()).name(), beside.name());
            // QRect's bottomRight() is the last point inside the rectangle, so this still reads
            // within the chip's own area, at the corner opposite to the first.
            QCOMPARE(at(area.bottomRight()).name(), beside.name());
        }
    }

    // A reader hears each candidate by name with its second line and whether it is picked, and
    // picks it through the row's press as a tap does.
    void aReaderPicksAMemberAsATapDoes() {
        // The member is made by hand with a nickname and a username that differ in case, so the
        // checks can tell the first line, "Bo", from the second, "bo".
        zuvaro::app::installAccessibleInterfaces();
        zuvaro::app::ChatMember bo;
        bo.userId = u"7002"_s;
        bo.username = u"bo"_s;
        bo.nickname = u"Bo"_s;
        zuvaro::app::MeetingInviteSheet sheet(QList<zuvaro::app::ChatMember>{bo},
                                              zuvaro::app::MeetingInviteSheetOptions::meetingScreen(false));
        sheet.resize(600, 700);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // Looks the row up on each call, because picking replaces it; an element kept from before
        // the press could belong to a deleted widget.
        const auto rowElement = [&sheet] {
            return QAccessible::queryAccessibleInterface(sheet.findChild<QWidget*>(u"invite_row_7002"_s));
        };
        QAccessibleInterface* row = rowElement();
        QCOMPARE(row->role(), QAccessible::Button);
        QCOMPARE(row->text(QAccessible::Name), u"Bo"_s);
        QCOMPARE(row->text(QAccessible::Description), u"bo"_s);
        // The box carries the person's name as well, so that it is not a nameless control inside
        // the row.
        QCOMPARE(QAccessible::queryAccessibleInterface(sheet.findChild<QCheckBox*>(u"invite_row_check"_s))
                     ->text(QAccessible::Name),
                 u"Bo"_s);

        // Goes through the accessibility action alone, with no mouse event, and must end in the
        // same selection.
        row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(sheet.selectedIds(), QStringList{u"7002"_s});
        // The picked row is built anew.
        QTRY_COMPARE(rowElement()->text(QAccessible::Description), u"bo, Selected"_s);
        // The language changes with the sheet already open, and the description is asked for anew.
        // English is restored before the comparison, because a failing QCOMPARE leaves the
        // function at once and would skip the restoring.
        zuvaro::app::AppLocalizations::setCurrentLanguage(zuvaro::app::AppLanguage::zhCN);
        const QString chinese = rowElement()->text(QAccessible::Description);
        zuvaro::app::AppLocalizations::setCurrentLanguage(zuvaro::app::AppLanguage::en);
        QCOMPARE(chinese, u"bo, 已选择"_s);
    }

    // A member list that fails to load shows its text and opens nothing.
    void inviteMembersFailed() {
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {});
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        // The answer has status 200 and code 0, so the failure has to come from reading its data.
        // It is scripted after the page has opened, ahead of the load that the invitation starts.
        m_world->env.service.scriptRaw(u"/api/v1/chat/4701/members"_s, 200,
                                       R"({"code":0,"message":"ok","data":[{"user_id":"9","role":"x"}]})",
                                       "application/json", 5);
        zuvaro::fireAndForget(page->inviteMembers());
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return snackBarText(page) == u"Failed to load group members. Please try again later."_s;
        }));
        // The message alone could also appear over an open sheet, so its absence is checked too.
        QVERIFY(!page->inviteSheet());
    }

    // Three ways to close the sheet without inviting: the two outlined buttons, and the confirm
    // button with nobody picked.
    void inviteSkipAndCancel_data() {
        QTest::addColumn<QString>("button");
        QTest::newRow("cancel") << u"invite_cancel"_s;
        QTest::newRow("skip") << u"invite_skip"_s;
        QTest::newRow("empty invite") << u"invite_confirm"_s;
    }
    void inviteSkipAndCancel() {
        QFETCH(QString, button);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {});
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        zuvaro::fireAndForget(page->inviteMembers());
        QVERIFY2(m_world->settle([&] {
            m_world->advance(1s);
            return page->inviteSheet() != nullptr;
        }),
                 qPrintable(snackBarText(page)));
        // After the click the sheet may be gone, so the next line asks the page again instead of
        // keeping a pointer.
        page->inviteSheet()->findChild<QPushButton*>(button)->click();
        QTRY_VERIFY(!page->inviteSheet());
        // Leaves time for an invitation to go out before the test claims that there was none.
        m_world->advance(1s);
        QCOMPARE(m_world->requests(u"/meeting/invite"_s).size(), 0);
        // The action must be released as well, or the page would hold back the next one.
        QVERIFY(!page->controller().isActionBusy());
    }

    // A silent reload brings the panel up to date in place: an entry that shows the same keeps
    // its row (moved where the detail puts it), a changed one gets a new row, a new one is added
    // and one no longer listed goes; the parts that show nothing new are kept as they were.
    void reloadUpdatesRowsInPlace() {
        const QString id = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s);
        const QString ann = QString::number(MeetingWorld::kAnn);
        const QJsonArray first{screenParticipant(ann, u"ann"_s, u"host"_s, u"joined"_s),
                               screenParticipant(u"bo"_s, u"Bo"_s, u"member"_s, u"invited"_s),
                               screenParticipant(u"cy"_s, u"Cy"_s, u"member"_s, u"invited"_s),
                               screenParticipant(u"dee"_s, u"Dee"_s, u"member"_s, u"invited"_s)};
        // The answer stays in force until it is removed by this number, so however often the page
        // loads, it sees the first list.
        const int script =
            scriptDetail(id, u"active"_s, u"video"_s, u"T"_s, first, zuvaro::testing::Script::kPersistent);
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        // A QPointer turns null when its widget is deleted, which lets the test tell a kept row
        // from a destroyed one without touching freed memory.
        const auto rowOf = [&](const QString& user) {
            return QPointer<QWidget>(find(page, u"participant_row_"_s + user));
        };
        const QPointer<QWidget> annRow = rowOf(ann), boRow = rowOf(u"bo"_s), cyRow = rowOf(u"cy"_s),
                                deeRow = rowOf(u"dee"_s);
        QVERIFY(annRow && boRow && cyRow && deeRow);
        // These two parts show nothing that the second list changes, so the same widgets are
        // expected at the end.
        const QPointer<QWidget> overview = find(page, u"meeting_overview"_s);
        const QPointer<QWidget> media = find(page, u"meeting_media_panel"_s);
        QVERIFY(overview && media);

        // The first answer goes before the second is scripted, so that the reload cannot get the
        // old list.
        m_world->env.service.removeScript(script);
        // Against the first list: Dee moves to the front unchanged, Ann stays the same, Cy is now
        // muted, Bo is missing and Eve is new. Each case of the update is covered once.
        const QJsonArray second{screenParticipant(u"dee"_s, u"Dee"_s, u"member"_s, u"invited"_s),
                                screenParticipant(ann, u"ann"_s, u"host"_s, u"joined"_s),
                                screenParticipant(u"cy"_s, u"Cy"_s, u"member"_s, u"invited"_s, true),
                                screenParticipant(u"eve"_s, u"Eve"_s, u"member"_s, u"invited"_s)};
        scriptDetail(id, u"active"_s, u"video"_s, u"T"_s, second, zuvaro::testing::Script::kPersistent);
        // Noted before the reload, so that rebuilt() can tell a new build from those already done.
        const int before = page->buildCount();
        m_world->advance(2s);  // past the REST client's throttle of repeated reads
        zuvaro::fireAndForget(page->controller().loadMeetingDetail(true));
        QVERIFY(rebuilt(page, before));
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return find(page, u"participant_row_eve"_s) != nullptr;
        }));

        // The same address as before means the same widget: Dee's row was moved and not made
        // again.
        QCOMPARE(rowOf(u"dee"_s).data(), deeRow.data());
        QCOMPARE(rowOf(ann).data(), annRow.data());
        // Cy's status line changed, so a new row must stand in place of the old one.
        QVERIFY(rowOf(u"cy"_s) && rowOf(u"cy"_s).data() != cyRow.data());
        QCOMPARE(rowOf(u"cy"_s)->findChild<QLabel*>(u"participant_status"_s)->text(),
                 u"Invited / Audio Muted"_s);
        QVERIFY(!rowOf(u"bo"_s));
        // Objects given to deleteLater() go when their DeferredDelete event is handled, which
        // sendPostedEvents() does not do unless asked for by type. After this the pointers to the
        // two dropped rows must be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!boRow && !cyRow);
        // Reads the order from the layout itself. Since the list is compared whole, a row left
        // over from Bo or from the old Cy would show up as well.
        QWidget* rows = find(page, u"participants_rows"_s);
        QStringList order;
        for (int i = 0; i < rows->layout()->count(); ++i)
            order.append(rows->layout()->itemAt(i)->widget()->objectName());
        QCOMPARE(order, (QStringList{u"participant_row_dee"_s, u"participant_row_"_s + ann,
                                     u"participant_row_cy"_s, u"participant_row_eve"_s}));
        QCOMPARE(find<QLabel>(page, u"participants_count"_s)->property("pillText").toString(), u"4"_s);
        // Same pointers again: an update of the rows must not rebuild the overview or the media
        // panel.
        QCOMPARE(find(page, u"meeting_overview"_s), overview.data());
        QCOMPARE(find(page, u"meeting_media_panel"_s), media.data());
    }

    // A meeting of twenty across the statuses, with a join request waiting (the double's own
    // "pending"): one row each in the server's order, with their texts and dots.
    void crowdedMeeting() {
        // In spite of its name the list holds user ids: its entries are used below for row names
        // and member ids, and the last one belongs to the pending entry. With the user the meeting
        // comes to 20.
        const QStringList statuses = crowd(19);
        MeetingPage* page = openScreen(m_crowdMeeting);
        QVERIFY(page);
        QVERIFY(m_world->settle([&] {
            m_world->advance(0ms);
            return page->controller().detail() && page->controller().detail()->participants.size() == 20;
        }));
        QVERIFY(find<QLabel>(page, u"participants_count"_s)->text().endsWith(u"20"_s));
        // Each entry must have a row whose dot has the colour of its status. The statuses seen are
        // collected to prove that the crowd really covered all five.
        int rows = 0;
        QSet<QString> seen;
        for (const zuvaro::app::MeetingParticipant& p : page->controller().detail()->participants) {
            QWidget* row = find(page, u"participant_row_"_s + p.userId);
            QVERIFY2(row, qPrintable(p.userId));
            ++rows;
            seen.insert(p.status);
            QCOMPARE(
                row->findChild<QLabel*>(u"participant_status_dot"_s)->property("dotColor").value<QColor>(),
                MeetingPage::participantStatusColor(p.status));
        }
        QCOMPARE(rows, 20);
        QCOMPARE(seen, (QSet<QString>{u"joined"_s, u"invited"_s, u"left"_s, u"kicked"_s, u"pending"_s}));
        // A pending entry keeps the server's word as its text, as in participantTexts().
        QWidget* pending = find(page, u"participant_row_"_s + statuses.last());
        QCOMPARE(pending->findChild<QLabel*>(u"participant_status"_s)->text(), u"pending"_s);

        // The invitation offers only those listed in no status: of the chat, Bo, Cy and Dee.
        QList<zuvaro::app::ChatMember> members;
        // The chat is made of everyone in the crowd plus three people who are not in the meeting,
        // so the filter has something to drop and something to keep.
        for (const QString& id :
             statuses + QStringList{QString::number(MeetingWorld::kBo), QString::number(MeetingWorld::kCy),
                                    QString::number(MeetingWorld::kDee)}) {
            zuvaro::app::ChatMember member;
            member.userId = id;
            members.append(member);
        }
        // The filter is called directly, without a member load or a sheet. A pending or kicked
        // person counts as listed and is not offered, and those left keep their order.
        QStringList offered;
        for (const zuvaro::app::ChatMember& member : page->inviteCandidates(members))
            offered.append(member.userId);
        QCOMPARE(offered, (QStringList{QString::number(MeetingWorld::kBo), QString::number(MeetingWorld::kCy),
                                       QString::number(MeetingWorld::kDee)}));
    }
};

// Both classes are registered in this one source file. Their Q_OBJECT declarations live here too
// and not in a header, which is why the generated moc code is included at the end, after both are
// complete.
ZUVARO_TEST_MAIN(MeetingParticipantsTest)
ZUVARO_TEST_MAIN(MeetingInvitationsTest)
#include "tst_meeting_participants.moc"
