// The meeting screen over the double with the fake media layer: the header, the body states and
// the layout, the overview card and the action bar, renaming and minimising.
#include "tests/meeting/meeting_screen_fixture.h"
#include "tests/support/test_class_runner.h"

// Each test sets up a meeting in m_world, opens a MeetingPage on it and then looks at the page's
// widgets by name, so a renamed widget breaks the tests that ask for it. The page is checked with
// QVERIFY before its first use: on failure the macro returns from the test, and the null pointer
// is never followed.
class MeetingScreenTest : public MeetingScreenFixture {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init and cleanup around each test function and around each data row, so rows
    // do not share a world or a window.
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    // The action bar by (active, host, joined) and by the status alone.
    void actionBar() {
        // Ann hosts and has joined.
        const QString hosted = m_world->createMeeting(MeetingWorld::kAnn, u"video"_s, {MeetingWorld::kBo});
        MeetingPage* page = openScreen(hosted);
        QVERIFY(page);
        // The comparison covers the order as well as the set: leave, invite, end, from first to
        // last.
        QCOMPARE(actionButtons(page),
                 (QStringList{u"meeting_leave"_s, u"meeting_invite"_s, u"meeting_end"_s}));
        QWidget* bar = find(page, u"meeting_action_bar"_s);
        // The stretch indexes are positions in the layout, so a spacer put before the buttons
        // would shift them. With 3, 4 and 3 the middle button gets four tenths of the width that
        // is shared out, and the outer ones three tenths each.
        auto* row = qobject_cast<QBoxLayout*>(bar->layout());
        QCOMPARE(row->stretch(0), 3);
        QCOMPARE(row->stretch(1), 4);
        QCOMPARE(row->stretch(2), 3);
        QVERIFY(find<QPushButton>(page, u"meeting_leave"_s)->minimumHeight() >= 50);
        QVERIFY(find(page, u"meeting_rename"_s));
        // isHidden() tells whether the button itself was hidden, whatever the state of its
        // parents, so the answer does not depend on the window being on the screen.
        QVERIFY(!find<QToolButton>(page, u"meeting_header_minimize"_s)->isHidden());
        QCOMPARE(find<QLabel>(page, u"meeting_header_status"_s)->text(), u"In Progress"_s);
        // No safety note on the page.
        for (QLabel* label : page->findChildren<QLabel*>())
            QVERIFY(!label->text().contains(u"end-to-end"_s));
    }

    void actionBarMemberViews() {
        // Bo hosts this time, so Ann sees the meeting as an invited member who has not joined: one
        // join button and no renaming.
        const QString id = m_world->createMeeting(MeetingWorld::kBo, u"video"_s, {MeetingWorld::kAnn});
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        QCOMPARE(actionButtons(page), QStringList{u"meeting_join"_s});
        QVERIFY(!find(page, u"meeting_rename"_s));
        // Not joined: the speaker is pending, the not-joined hint, no grid and no controls.
        QCOMPARE(find(page, u"meeting_status_speaker"_s)->property("stateText").toString(), u"Pending"_s);
        QVERIFY(find<QLabel>(page, u"media_hint"_s)
                    ->text()
                    .startsWith(u"You have not joined the meeting yet."_s));
        QVERIFY(!page->videoGrid());
        QVERIFY(!find(page, u"media_mute"_s));

        // The count is taken before the click, so that the comparison after joining proves the
        // content was built again.
        const int before = page->buildCount();
        QTest::mouseClick(find<QPushButton>(page, u"meeting_join"_s), Qt::LeftButton);
        // Both conditions must hold in the same pass: the controller has joined the media room,
        // and the bar has changed from join to leave. On a timeout the message shows the buttons
        // and the snack bar, where a failed join may have left its reason.
        QVERIFY2(m_world->settle([&] {
            m_world->advance(1s);
            return page->controller().isRtcJoined() && actionButtons(page) == QStringList{u"meeting_leave"_s};
        }),
                 qPrintable(actionButtons(page).join(u',') + snackBarText(page)));
        QVERIFY(page->buildCount() > before);
        QVERIFY(find(page, u"media_mute"_s)->isEnabled());
        QVERIFY(page->videoGrid());
    }

    void unknownAndEndedStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("shown");
        // A status without a label of its own is shown as it came, so "pending" stays in lower
        // case, while "ended" becomes "Ended".
        QTest::newRow("pending") << u"pending"_s << u"pending"_s;
        QTest::newRow("ended") << u"ended"_s << u"Ended"_s;
    }
    void unknownAndEndedStatus() {
        QFETCH(QString, status);
        QFETCH(QString, shown);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        // The status is put straight into the detail answer. Ann stays the joined host in it, so
        // the missing leave, invite and end buttons can come from the status alone.
        scriptDetail(
            id, status, u"video"_s, u"Weekly"_s,
            {screenParticipant(QString::number(MeetingWorld::kAnn), u"ann"_s, u"host"_s, u"joined"_s)}, 5);
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        QCOMPARE(find<QLabel>(page, u"meeting_header_status"_s)->text(), shown);
        QVERIFY(find<QToolButton>(page, u"meeting_header_minimize"_s)->isHidden());
        // Refreshing is the one action left, because there is nothing to join, leave or end.
        QCOMPARE(actionButtons(page), QStringList{u"meeting_refresh_state"_s});
        QCOMPARE(find<QPushButton>(page, u"meeting_refresh_state"_s)->text(), u"Refresh"_s);
        // The header's and the action's icons are pictures, not characters of a text.
        QVERIFY(!find<QPushButton>(page, u"meeting_refresh_state"_s)->icon().isNull());
        for (const QString& name :
             {u"meeting_back"_s, u"meeting_header_refresh"_s, u"meeting_header_minimize"_s}) {
            auto* button = find<QToolButton>(page, name);
            QVERIFY2(button->text().isEmpty() && !button->icon().isNull(),
                     qPrintable(name + u": "_s + button->text()));
        }
        // The host of a meeting that is not active still renames it; no media panel.
        QVERIFY(find(page, u"meeting_rename"_s));
        QVERIFY(find(page, u"meeting_media_panel_empty"_s));
        // No menu in a meeting that is not active.
        QVERIFY(!find(page, u"participant_menu"_s));
    }

    // An ended meeting has no media panel: the participants card lines up with the cards above
    // it, and stands one spacing below the action bar, in the wide row and in the narrow column.
    void endedMeetingCardsLineUp_data() {
        QTest::addColumn<int>("width");
        // The two widths lie on either side of the 1080 pixel breakpoint, so each row meets a
        // different arrangement of the panels.
        QTest::newRow("wide") << 1280;
        QTest::newRow("narrow") << 900;
    }
    void endedMeetingCardsLineUp() {
        QFETCH(int, width);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        scriptDetail(
            id, u"ended"_s, u"video"_s, u"Weekly"_s,
            {screenParticipant(QString::number(MeetingWorld::kAnn), u"ann"_s, u"host"_s, u"joined"_s)}, 5);
        MeetingPage* page = openScreen(id, width);
        QVERIFY(page);
        // Pending layout events must run first, or the rectangles below could be read before the
        // cards have their final places.
        QCoreApplication::processEvents();
        // The cards may have different parents, so their positions are brought into the page's
        // coordinates before they are compared. A missing card gives a null rectangle, which the
        // check below reports.
        const auto box = [&](const QString& name) {
            QWidget* part = find(page, name);
            return part ? QRect(part->mapTo(page, QPoint(0, 0)), part->size()) : QRect();
        };
        const QRect overview = box(u"meeting_overview"_s);
        const QRect actions = box(u"meeting_action_bar"_s);
        const QRect people = box(u"meeting_participants"_s);
        QVERIFY(!overview.isNull() && !actions.isNull() && !people.isNull());
        QCOMPARE(people.left(), overview.left());
        // QRect::bottom() is the last row inside the rectangle, hence the extra 1. A bar at top
        // 100 with height 60 has its bottom at 159; a card starting at 174 gives 174 - 159 - 1 =
        // 14.
        QCOMPARE(people.top() - actions.bottom() - 1, 14);
    }

    void breakpoint_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("wide");
        // 1079 and 1080 are the last narrow and the first wide width, so a comparison that is off
        // by one fails in one of the rows.
        QTest::newRow("1079") << 1079 << false;
        QTest::newRow("1080") << 1080 << true;
    }
    void breakpoint() {
        QFETCH(int, width);
        QFETCH(bool, wide);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        MeetingPage* page = openScreen(id, width);
        QVERIFY(page);
        // Just one of the two containers may exist at a given width; the two lines together rule
        // out both and neither.
        QCOMPARE(bool(find(page, u"meeting_panels_row"_s)), wide);
        QCOMPARE(bool(find(page, u"meeting_panels_column"_s)), !wide);
        QCOMPARE(find(page, u"meeting_column"_s)->maximumWidth(), wide ? 1340 : 860);
        const QMargins margins = find(page, u"meeting_content"_s)->layout()->contentsMargins();
        QCOMPARE(margins, wide ? QMargins(24, 20, 24, 20) : QMargins(14, 14, 14, 20));
    }

    void bodyStates() {
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        // While the first load waits: the progress indicator.
        {
            // The answer is held before the page exists, so the first load cannot finish before
            // the progress indicator has been looked at.
            m_world->env.service.scriptHoldAnswer(u"/api/v1/meeting/detail"_s);
            m_window = std::make_unique<QWidget>();
            m_window->resize(1000, 800);
            // The window is the parent and owns the page; resetting m_window below deletes both.
            auto* waiting = new MeetingPage(m_world->container(), id, u"4701"_s, u"Team"_s, m_window.get());
            waiting->resize(m_window->size());
            m_window->show();
            // Waiting for the recorded request makes sure that the load is really under way and
            // not merely about to start.
            QVERIFY(m_world->settle([&] {
                m_world->advance(100ms);
                return m_world->requests(u"/meeting/detail"_s).size() == 1;
            }));
            QVERIFY(waiting->controller().isLoading());
            QVERIFY(find(waiting, u"meeting_loading"_s)->isVisible());
            QVERIFY(!find(waiting, u"meeting_error"_s)->isVisible());
            // The page goes before the held answer is released, so the answer arrives when nobody
            // waits for it any more. The second after that gives it time to pass before the next
            // part.
            m_window.reset();
            m_world->env.service.releaseHeldAnswers();
            m_world->advance(1s);
        }
        // The failure has to be scripted before the page opens, as opening starts the load.
        // Nothing is scripted for the retry, which is expected to bring the content.
        m_world->env.service.scriptHttpStatus(u"/api/v1/meeting/detail"_s, 500);
        MeetingPage* page = openScreenWithoutContent(id);
        QVERIFY(page);
        QCOMPARE(page->buildCount(), 0);  // no content was built
        QTRY_VERIFY(find(page, u"meeting_error"_s)->isVisible());
        QVERIFY(!find<QLabel>(page, u"meeting_error_text"_s)->text().isEmpty());
        QTest::mouseClick(find<QPushButton>(page, u"meeting_retry"_s), Qt::LeftButton);
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return page->buildCount() > 0;
        }));
        QVERIFY(find(page, u"meeting_content"_s)->isVisible());

        // A meeting the server does not know.
        m_window.reset();
        page = openScreenWithoutContent(u"no-such-meeting"_s);
        QVERIFY(page);
        // Either state is accepted for an unknown meeting, since both tell the user that there is
        // nothing to show.
        QTRY_VERIFY(find(page, u"meeting_error"_s)->isVisible() ||
                    find(page, u"meeting_not_found"_s)->isVisible());
    }

    void titles_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("header");
        // The card keeps 18 characters and adds three dots, so a title of 19 is the shortest one
        // that is cut: "s" falls away. The header's full text stays whole.
        QTest::newRow("19 characters")
            << u"abcdefghijklmnopqrs"_s << u"abcdefghijklmnopqr..."_s << u"abcdefghijklmnopqrs"_s;
        QTest::newRow("empty") << QString() << u"Group Meeting"_s << u"Group Meeting"_s;
    }
    void titles() {
        QFETCH(QString, title);
        QFETCH(QString, card);
        QFETCH(QString, header);
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        scriptDetail(
            id, u"active"_s, u"video"_s, title,
            {screenParticipant(QString::number(MeetingWorld::kAnn), u"ann"_s, u"host"_s, u"joined"_s)}, 5);
        MeetingPage* page = openScreen(id, 1000, std::nullopt, std::nullopt);
        QVERIFY(page);
        QCOMPARE(find<QLabel>(page, u"meeting_overview_title"_s)->text(), card);
        // The property is compared instead of the label's text, so the result does not depend on
        // how much of the title the header displays at this width.
        QCOMPARE(find<QLabel>(page, u"meeting_header_title"_s)->property("fullText").toString(), header);
    }

    void rename() {
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        // This is a copy, so it still holds the first title after the page has loaded a newer
        // detail.
        const QString old = page->controller().detail()->title;
        // Runs one whole edit: open the dialog, fill the field, press save or cancel, and wait
        // until editMeetingTitle() has returned. The result is false if no dialog opened or the
        // edit did not finish.
        auto typeAndSave = [&](const QString& text, bool save) {
            bool done = false;
            // The edit ends only after the dialog is answered, so it is started without waiting.
            // Page and flag are parameters because a coroutine keeps copies of its parameters,
            // while captures would die with the temporary lambda.
            zuvaro::fireAndForget([](MeetingPage* p, bool* flag) -> QCoro::Task<void> {
                co_await p->editMeetingTitle();
                *flag = true;
            }(page, &done));
            QWidget* dialog = page->titleDialog();
            if (!dialog)
                return false;
            auto* field = dialog->findChild<QLineEdit*>(u"meeting_title_field"_s);
            field->setText(text);
            dialog->findChild<QPushButton*>(save ? u"meeting_title_save"_s : u"meeting_title_cancel"_s)
                ->click();
            return m_world->settle([&] {
                m_world->advance(1s);
                return done;
            });
        };
        // Three edits that must not reach the server: a blank title, the old title with blanks
        // around it, which is unchanged once trimmed, and a cancelled one.
        QVERIFY(typeAndSave(u"   "_s, true));
        QVERIFY(typeAndSave(u"  "_s + old + u"  "_s, true));
        QVERIFY(typeAndSave(u"Cancelled"_s, false));
        QCOMPARE(m_world->requests(u"/meeting/title"_s).size(), 0);

        // The field refuses a 41st character.
        {
            bool done = false;
            zuvaro::fireAndForget([](MeetingPage* p, bool* flag) -> QCoro::Task<void> {
                co_await p->editMeetingTitle();
                *flag = true;
            }(page, &done));
            auto* field = page->titleDialog()->findChild<QLineEdit*>(u"meeting_title_field"_s);
            QVERIFY(field->hasFocus() || field->isVisible());
            QCOMPARE(field->text(), old);
            field->clear();
            // Key events go through the field's own input handling, like a user's typing. Of the
            // 41 characters the last is dropped, which leaves 40.
            QTest::keyClicks(field, QString(41, u'x'));
            QCOMPARE(field->text().size(), 40);
            field->setText(u"  Planning  "_s);
            page->titleDialog()->findChild<QPushButton*>(u"meeting_title_save"_s)->click();
            QVERIFY(m_world->settle([&] {
                m_world->advance(1s);
                return done;
            }));
        }
        // One request in total proves that the three earlier edits sent nothing, and its title has
        // lost the outer blanks.
        QCOMPARE(m_world->bodies(u"/meeting/title"_s).size(), 1);
        QCOMPARE(m_world->bodies(u"/meeting/title"_s).first().value(u"title"_s).toString(), u"Planning"_s);
        QCOMPARE(snackBarText(page), u"Meeting title updated"_s);
        // The new title must reach both the shared session and the card on the page; one without
        // the other is not enough.
        QVERIFY(m_world->settle([&] {
            m_world->advance(1s);
            return m_world->session().state().title == u"Planning"_s &&
                   find<QLabel>(page, u"meeting_overview_title"_s)->text() == u"Planning"_s;
        }));

        // A refusal shows the friendly error.
        m_world->env.service.scriptRaw(u"/api/v1/meeting/title"_s, 200,
                                       R"({"code":403,"message":"Only host allowed","data":null})",
                                       "application/json");
        // The refusal is an HTTP 200 whose envelope carries code 403, so the page has to look at
        // the envelope. The edit still finishes, which is why the helper returns true.
        QVERIFY(typeAndSave(u"Other"_s, true));
        QVERIFY(!snackBarText(page).isEmpty());
        QVERIFY(snackBarText(page) != u"Meeting title updated"_s);
    }

    void minimize() {
        const QString id = m_world->createMeeting(MeetingWorld::kAnn);
        MeetingPage* page = openScreen(id);
        QVERIFY(page);
        const int depth = int(router().stack().size());
        // While a join runs nothing happens.
        page->controller().setActionBusy(true);
        // waitFor() blocks until the task has finished, so the state checked next is final and not
        // merely early.
        QCoro::waitFor(page->minimizeMeeting());
        QVERIFY(!m_world->session().state().isMinimized);
        page->controller().setActionBusy(false);
        QCoro::waitFor(page->minimizeMeeting());
        QVERIFY(m_world->session().state().isMinimized);
        // Minimising leaves the meeting running in the session and takes exactly one page off the
        // router's stack.
        QCOMPARE(int(router().stack().size()), depth - 1);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so moc's output has to be included at the end,
// after the class is known.
ZUVARO_TEST_MAIN(MeetingScreenTest)
#include "tst_meeting_screen.moc"
