// The own-profile editor over a signed-in client of the service double: the initial state, the
// availability check in virtual time, the save and its refusals, the username question and
// copying the username.
#include "tests/settings/profile_editor_fixture.h"
#include "tests/support/test_class_runner.h"

// Drives a ProfilePage through its widgets and compares what it shows, keeps and sends. A test
// opens the page with openEditor, types or clicks, and moves the virtual clock with advance so the
// pause before a username check runs out. Answers still come through the event loop, so they are
// awaited in real time with signal spies and timeouts. Scripts that refuse, hold or drop an answer
// must be in place on the service double before the action that sends the request. The outcome is
// then read from the page, the snack bar, the signed-in user and the recorded requests.
class ProfileEditorTest : public ProfileEditorFixture {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs init and cleanup around every test function and again around each data row, so
    // rows don't share an editor.
    void init() { initEditor(); }
    void cleanup() { cleanupEditor(); }

    void initialState_data();
    void initialState();
    void tapOutsideControlsDropsFocus();
    void typingSendsOneCheckAfterTheLastKey();
    void savedNameAndEmptyFieldSendNothing();
    void checkAnswersMarkTheName_data();
    void checkAnswersMarkTheName();
    void usernameFilter_data();
    void usernameFilter();
    void staleAnswerConfirmsNothing();
    void saveRefusals_data();
    void saveRefusals();
    void declinedQuestionSendsNothing_data();
    void declinedQuestionSendsNothing();
    void confirmedChangeSavesAndCloses_data();
    void confirmedChangeSavesAndCloses();
    void unchangedUsernameSavesWithoutQuestion();
    void refusedUpdateKeepsTheInput();
    void secondDoneWhileSavingSendsOnce();
    void copyUsername();
    void pageGoneWhileWaiting();

private:
    // Types into the username field as a user does, key by key.
    static void typeName(ProfilePage* page, const QString& text) {
        page->usernameField()->setFocus();
        QTest::keyClicks(page->usernameField(), text);
    }
    // Replaces the whole text: with everything selected, the first key overwrites the old name. An
    // empty text sends no keys and would leave the selection standing, hence the Backspace. Each
    // key is a separate edit, so the page also sees the prefixes: "bob" passes through "b" and
    // "bo".
    static void setName(ProfilePage* page, const QString& text) {
        page->usernameField()->selectAll();
        if (text.isEmpty())
            QTest::keyClick(page->usernameField(), Qt::Key_Backspace);
        else
            QTest::keyClicks(page->usernameField(), text);
    }
    // Types `name` and lets its check answer.
    bool checkName(ProfilePage* page, const QString& name) {
        // The spy must exist before the typing, or an answer could come before anything is
        // listening.
        QSignalSpy answered(page, &ProfilePage::usernameCheckAnswered);
        setName(page, name);
        // Only this step lets the request go out; without it the wait below would run into its
        // timeout.
        advance(ProfilePage::kCheckDebounce);
        // Returns false after 10 seconds without an answer. The saved name and an empty field send
        // no request, so calling this with either can only time out.
        return QTest::qWaitFor([&] { return !answered.isEmpty(); }, 10000);
    }
    UsernameChangeConfirm* waitForQuestion(ProfilePage* page) {
        // The result of the wait is dropped on purpose: on a timeout the accessor still gives
        // null, which callers must test with QVERIFY before using the pointer.
        QTest::qWaitFor([&] { return page->usernameConfirm() != nullptr; }, 5000);
        return page->usernameConfirm();
    }
};

// ---- the initial state ------------------------------------------------------------------------

void ProfileEditorTest::initialState_data() {
    // A JSON value rather than a string, so that one row can stand for a user with no gender at
    // all.
    QTest::addColumn<QJsonValue>("gender");
    QTest::addColumn<QString>("expected");
    QTest::newRow("male") << QJsonValue(u"male"_s) << u"male"_s;
    QTest::newRow("female") << QJsonValue(u"female"_s) << u"female"_s;
    // The match is exact and case-sensitive: "Male" selects nothing, just like a missing value.
    QTest::newRow("another text") << QJsonValue(u"Male"_s) << u""_s;
    QTest::newRow("none") << QJsonValue() << u""_s;
}

void ProfileEditorTest::initialState() {
    QFETCH(QJsonValue, gender);
    QFETCH(QString, expected);
    QJsonObject fields{{u"bio"_s, u"Hello there"_s}};
    // For the null row the key is left out of the fields altogether instead of being set to a JSON
    // null.
    if (!gender.isNull())
        fields.insert(u"gender"_s, gender);
    ProfilePage* page = openEditor(false, fields);
    QVERIFY(page);
    QCOMPARE(page->nicknameField()->text(), u"Nick ann"_s);
    QCOMPARE(page->usernameField()->text(), u"ann"_s);
    QCOMPARE(page->bioField()->toPlainText(), u"Hello there"_s);
    QCOMPARE(page->gender(), expected);
    QCOMPARE(page->genderSelector()->maleButton()->isChecked(), expected == u"male");
    QCOMPARE(page->savedUsername(), u"ann"_s);
    QCOMPARE(page->statusMark()->state(), UsernameStatusMark::State::none);
    QCOMPARE(page->nameView()->name(), u"Nick ann"_s);
    QVERIFY(page->backButton());
    QCOMPARE(page->doneButton()->text(), u"Done"_s);
}

void ProfileEditorTest::tapOutsideControlsDropsFocus() {
    ProfilePage* page = openEditor();
    QVERIFY(page);
    window().activateWindow();
    // A widget only gets keyboard focus in an active window; without this wait the hasFocus check
    // below could fail for reasons unrelated to the page.
    QVERIFY(QTest::qWaitForWindowActive(&window()));
    page->nicknameField()->setFocus();
    QVERIFY(page->nicknameField()->hasFocus());
    // A tap on the list between the cards: no control takes it.
    auto* body = page->findChild<QWidget*>(u"profileEditorBody"_s);
    QVERIFY(body);
    QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(4, 4));
    QVERIFY(!page->nicknameField()->hasFocus());
    // Focus may end up nowhere or on a widget outside the page. Both give false here, as the null
    // test short-circuits before isAncestorOf.
    QCOMPARE(QApplication::focusWidget() && page->isAncestorOf(QApplication::focusWidget()), false);
}

// ---- availability -----------------------------------------------------------------------------

void ProfileEditorTest::typingSendsOneCheckAfterTheLastKey() {
    ProfilePage* page = openEditor();
    QVERIFY(page);
    setName(page, u"b"_s);
    // The spinner shows from the first key, long before a request is sent.
    QCOMPARE(page->statusMark()->state(), UsernameStatusMark::State::checking);
    advance(200ms);
    QTest::keyClicks(page->usernameField(), u"o"_s);
    advance(200ms);
    QTest::keyClicks(page->usernameField(), u"b"_s);
    // The last key came at 400 ms, so this stops at 899 ms, 1 ms short of the 500 ms pause counted
    // from that key. A timer that was not restarted by each key would have fired at 500 ms and
    // already sent a check.
    advance(499ms);
    QCOMPARE(checks().size(), 0);
    QSignalSpy answered(page, &ProfilePage::usernameCheckAnswered);
    advance(1ms);
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 10000);
    QCOMPARE(checks().size(), 1);
    // The body holds the full text at the moment the pause ended, not the "b" that started it.
    QCOMPARE(bodyOf(checks().first()), (QJsonObject{{u"username"_s, u"bob"_s}}));
    QCOMPARE(page->available(), std::optional<bool>(true));
    QCOMPARE(page->statusMark()->state(), UsernameStatusMark::State::available);
    // The check scales in.
    QVERIFY(page->statusMark()->scale() < 1);
    // The extra 50 ms carries the clock past the end of the animation, so the scale can be
    // compared with exactly 1.0.
    advance(UsernameStatusMark::kScaleIn + 50ms);
    QCOMPARE(page->statusMark()->scale(), 1.0);
}

void ProfileEditorTest::savedNameAndEmptyFieldSendNothing() {
    ProfilePage* page = openEditor();
    QVERIFY(page);
    // This completed check is the one request that both counts of 1 further down refer to.
    QVERIFY(checkName(page, u"bobby"_s));
    QCOMPARE(page->available(), std::optional<bool>(true));
    QVERIFY(page->checkMessage().has_value());
    // Back to the saved name: the mark and the answer go at once, without a request.
    setName(page, u"ann"_s);
    QCOMPARE(page->statusMark()->state(), UsernameStatusMark::State::none);
    QCOMPARE(page->available(), std::nullopt);
    QCOMPARE(page->checkMessage(), std::nullopt);
    // Retyping "ann" passes through "a" and "an", which differ from the saved name. Reaching "ann"
    // has to cancel the check they started, or the second of virtual time below would send it.
    QVERIFY(!page->isChecking());
    advance(1s);
    QCOMPARE(checks().size(), 1);
    // Emptied: the spinner for the pause, then nothing, and still no request.
    setName(page, QString());
    QCOMPARE(page->usernameField()->text(), QString());
    QCOMPARE(page->statusMark()->state(), UsernameStatusMark::State::checking);
    advance(ProfilePage::kCheckDebounce);
    QCOMPARE(page->statusMark()->state(), UsernameStatusMark::State::none);
    QVERIFY(!page->isChecking());
    advance(1s);
    // Lets queued events run, so a request sent by mistake would have its chance to show up in the
    // count.
    QCoreApplication::processEvents();
    QCOMPARE(checks().size(), 1);
}

void ProfileEditorTest::checkAnswersMarkTheName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("script");  // "", "code", "no data", "not a boolean"
    QTest::addColumn<bool>("available");
    QTest::addColumn<QString>("message");
    QTest::newRow("unused") << u"carol"_s << u""_s << true << u"用户名可用"_s;
    QTest::newRow("another user's") << u"bob"_s << u""_s << false << u"该用户名已被使用"_s;
    QTest::newRow("refused") << u"carol"_s << u"code"_s << false << u"busy"_s;
    QTest::newRow("code 0 without data: the envelope's message")
        << u"carol"_s << u"no data"_s << false << u"ok"_s;
    // The text "true" is not taken for a boolean. The empty message in this row means that the
    // answer carries none, so the fallback text is expected.
    QTest::newRow("available as text is not available") << u"carol"_s << u"not a boolean"_s << false << u""_s;
}

void ProfileEditorTest::checkAnswersMarkTheName() {
    QFETCH(QString, name);
    QFETCH(QString, script);
    QFETCH(bool, available);
    QFETCH(QString, message);
    ProfilePage* page = openEditor();
    QVERIFY(page);
    // Only the row that types "bob" depends on this account. It has to exist before the check is
    // sent, since that row has no script and gets the double's own answer.
    m_world->addAccount(u"bob"_s);
    const QString path = u"/api/v1/user/check-username"_s;
    if (script == u"code")
        service().scriptCode(path, 500, u"busy"_s);
    else if (script == u"no data")
        service().addScript({"POST", path, FakeReply::ok()});
    else if (script == u"not a boolean")
        service().addScript({"POST", path, FakeReply::ok(QJsonObject{{u"available"_s, u"true"_s}})});
    QVERIFY(checkName(page, name));
    QCOMPARE(page->available(), std::optional<bool>(available));
    QCOMPARE(page->statusMark()->state(),
             available ? UsernameStatusMark::State::available : UsernameStatusMark::State::unavailable);
    const ServerMessageFallbacks fallbacks{u"Failed to check username status."_s, u"用户名状态获取失败"_s,
                                           u"取得使用者名稱狀態失敗"_s};
    // An empty expectation becomes nullopt, so the expected text is built from an absent message
    // and not from an empty one.
    const std::optional<QString> sent = message.isEmpty() ? std::nullopt : std::optional<QString>(message);
    QCOMPARE(page->checkMessage(), std::optional<QString>(localizeServerMessage(sent, fallbacks)));
    // No bar for a check.
    QCOMPARE(bar(page), nullptr);
}

void ProfileEditorTest::usernameFilter_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("kept");
    QTest::newRow("other characters dropped") << u"b*o b!"_s << u"bob"_s;
    // Filtering comes before the length limit. The input is 25 letters and a dash; cutting to 20
    // characters first would keep the dash and only 19 letters, up to "s", while the expected text
    // runs up to "t".
    QTest::newRow("25 characters keep their first 20 allowed")
        << u"abcdefghij-klmnopqrstuvwxy"_s << u"abcdefghijklmnopqrst"_s;
    QTest::newRow("letters, digits and underscores") << u"A_z09"_s << u"A_z09"_s;
}

void ProfileEditorTest::usernameFilter() {
    QFETCH(QString, pasted);
    QFETCH(QString, kept);
    ProfilePage* page = openEditor();
    QVERIFY(page);
    // Selecting first makes the paste replace "ann"; otherwise the pasted text would be joined to
    // it and use up part of the 20 characters.
    page->usernameField()->selectAll();
    QGuiApplication::clipboard()->setText(pasted);
    page->usernameField()->paste();
    QCOMPARE(page->usernameField()->text(), kept);
    // Typed the same way.
    page->usernameField()->clear();
    // Key by key the limit acts on each insertion: once 20 characters stand, the remaining keys
    // change nothing, which gives the same text as the paste.
    QTest::keyClicks(page->usernameField(), pasted);
    QCOMPARE(page->usernameField()->text(), kept);
}

void ProfileEditorTest::staleAnswerConfirmsNothing() {
    // The gender is set so that the save below is refused because of the username and not because
    // of a missing gender.
    ProfilePage* page = openEditor(false, {{u"gender"_s, u"male"_s}});
    QVERIFY(page);
    scriptUsernameCheckHold(service(), u"bob"_s);
    setName(page, u"bob"_s);
    advance(ProfilePage::kCheckDebounce);
    // The request for "bob" must have reached the double before more is typed; otherwise there
    // would be no outdated answer to release.
    QTRY_COMPARE_WITH_TIMEOUT(service().heldAnswerCount(), 1, 10000);
    // These keys start a new pause, and the clock is not advanced again before the checks below.
    // No request for "bobby" goes out, and the mark stays on the spinner.
    QTest::keyClicks(page->usernameField(), u"by"_s);
    QCOMPARE(page->usernameField()->text(), u"bobby"_s);
    QSignalSpy answered(page, &ProfilePage::usernameCheckAnswered);
    QCOMPARE(service().releaseHeldAnswers(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(answered.size(), 1, 10000);
    // The signal carries the name that was asked about, not the text now in the field.
    QCOMPARE(answered.first().first().toString(), u"bob"_s);
    // The late "available" was for another text: "bobby" stays unconfirmed.
    QCOMPARE(page->available(), std::nullopt);
    QCOMPARE(page->statusMark()->state(), UsernameStatusMark::State::checking);
    QVERIFY(runSave(page));
    QCOMPARE(barText(page), u"Please verify the username first"_s);
    QCOMPARE(page->usernameConfirm(), nullptr);
    QCOMPARE(puts().size(), 0);
}

// ---- saving -----------------------------------------------------------------------------------

void ProfileEditorTest::saveRefusals_data() {
    QTest::addColumn<QString>("gender");
    QTest::addColumn<QString>("username");  // typed; "-" leaves it, "" empties it
    QTest::addColumn<bool>("waitForCheck");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no gender") << u""_s << u"-"_s << false << u"Please select a gender"_s;
    QTest::newRow("a taken name names the check's message")
        << u"female"_s << u"bob"_s << true
        << localizeServerMessage(
               u"该用户名已被使用"_s,
               {u"Failed to check username status."_s, u"用户名状态获取失败"_s, u"取得使用者名稱狀態失敗"_s});
    // Without the wait the clock stands still after typing, so the save runs while the check is
    // still pending.
    QTest::newRow("a name not checked yet")
        << u"female"_s << u"carol"_s << false << u"Please verify the username first"_s;
    QTest::newRow("an emptied username is never sent")
        << u"female"_s << u""_s << true << u"Please verify the username first"_s;
}

void ProfileEditorTest::saveRefusals() {
    QFETCH(QString, gender);
    QFETCH(QString, username);
    QFETCH(bool, waitForCheck);
    QFETCH(QString, expected);
    ProfilePage* page = openEditor();
    QVERIFY(page);
    m_world->addAccount(u"bob"_s);
    // The default user has no gender, so the row with an empty gender clicks nothing and keeps the
    // selector clear.
    if (!gender.isEmpty())
        QTest::mouseClick(
            gender == u"male" ? page->genderSelector()->maleButton() : page->genderSelector()->femaleButton(),
            Qt::LeftButton);
    QCOMPARE(page->gender(), gender);
    if (username != u"-") {
        // An emptied field gets no answer, so checkName would time out on it. It goes through
        // setName instead, and the advance below ends its pause.
        if (waitForCheck && !username.isEmpty())
            QVERIFY(checkName(page, username));
        else
            setName(page, username);
        if (waitForCheck)
            advance(ProfilePage::kCheckDebounce);
    }
    QVERIFY(runSave(page));
    QCOMPARE(barText(page), expected);
    QCOMPARE(bar(page)->background(), PlainSnackBar::failureBackground());
    QCOMPARE(page->usernameConfirm(), nullptr);
    // A refusal happens entirely on the page: no question is opened and no update is sent.
    QCOMPARE(puts().size(), 0);
    QVERIFY(!page->isSaving());
}

void ProfileEditorTest::declinedQuestionSendsNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel") << u"cancel"_s;
    QTest::newRow("barrier") << u"barrier"_s;
    QTest::newRow("escape") << u"escape"_s;
}

void ProfileEditorTest::declinedQuestionSendsNothing() {
    QFETCH(QString, how);
    ProfilePage* page = openEditor(false, {{u"gender"_s, u"female"_s}});
    QVERIFY(page);
    // The new name has to be confirmed as available first, or the save would be refused before
    // reaching the question.
    QVERIFY(checkName(page, u"annie"_s));
    QSignalSpy finished(page, &ProfilePage::saveFinished);
    // The call returns while the question is still open, so the test can go on to answer it;
    // saveFinished reports the end later.
    page->saveProfile();
    UsernameChangeConfirm* question = waitForQuestion(page);
    QVERIFY(question);
    QCOMPARE(question->bodyText(),
             u"After changing your username, your login account will change as well.\n\n"
             "New username: @annie"_s);
    QCOMPARE(question->accessibleName(), u"Confirm change"_s);
    // The three ways out must end alike. The barrier click lands at (2, 2) of the question widget
    // itself, in its corner and away from the buttons.
    if (how == u"cancel")
        QTest::mouseClick(question->cancelButton(), Qt::LeftButton);
    else if (how == u"barrier")
        QTest::mouseClick(question, Qt::LeftButton, {}, QPoint(2, 2));
    else
        QTest::keyClick(question, Qt::Key_Escape);
    // Declining also ends the save with one saveFinished, so a caller waiting on the signal is not
    // left hanging.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    QCOMPARE(puts().size(), 0);
    QCOMPARE(page->usernameField()->text(), u"annie"_s);
    QVERIFY(!page->isSaving());
}

void ProfileEditorTest::confirmedChangeSavesAndCloses_data() {
    QTest::addColumn<bool>("inDesktopPanel");
    QTest::newRow("page") << false;
    QTest::newRow("desktop panel") << true;
}

void ProfileEditorTest::confirmedChangeSavesAndCloses() {
    QFETCH(bool, inDesktopPanel);
    HapticsRecorder haptics;
    ProfilePage* page = openEditor(inDesktopPanel, {{u"gender"_s, u"female"_s}});
    QVERIFY(page);
    QCOMPARE(page->backButton() == nullptr, inDesktopPanel);
    router::Router& router = container().read(appRouterProvider);
    // A placeholder route gives the page variant something to pop. The depth is taken after the
    // push, so a closed page shows as depth - 1.
    pushPageRoute(router, u"profile"_s, [] { return new QWidget; });
    const int depth = router.stack().size();
    // Marks the desktop panel as open on the profile, so that closing it can be seen as a change
    // to the type none.
    container()
        .read(desktopProfileProvider)
        .set(makeDesktopProfileInfo(DesktopPanelType::settingsProfile, u"profile"_s));
    // The padding here and in the bio must be trimmed before sending, while inner spaces stay: "
    // Ann B  " goes out as "Ann B".
    page->nicknameField()->setText(u"  Ann B  "_s);
    page->bioField()->setPlainText(u"  likes tea \n"_s);
    QVERIFY(checkName(page, u"annie"_s));
    // Drops the requests from opening the page and from the check, so the search below sees only
    // what the save caused. It must follow checkName.
    service().clearRequests();
    QSignalSpy finished(page, &ProfilePage::saveFinished);
    page->saveProfile();
    UsernameChangeConfirm* question = waitForQuestion(page);
    QVERIFY(question);
    QTest::mouseClick(question->confirmButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(haptics.platform.count(Haptics::Kind::mediumImpact), 1);
    QCOMPARE(puts().size(), 1);
    QCOMPARE(bodyOf(puts().first()), (QJsonObject{{u"nickname"_s, u"Ann B"_s},
                                                  {u"username"_s, u"annie"_s},
                                                  {u"bio"_s, u"likes tea"_s},
                                                  {u"gender"_s, u"female"_s}}));
    // Then the user is read again.
    const QList<RecordedRequest> all = service().requests();
    // The scan ends with the last PUT and the first GET found after a PUT. If either is missing,
    // getAt stays -1 and the comparison below fails, since -1 is never greater than putAt.
    int putAt = -1;
    int getAt = -1;
    for (int i = 0; i < all.size(); ++i) {
        if (all.at(i).path == u"/api/v1/user/me" && all.at(i).method == "PUT")
            putAt = i;
        if (all.at(i).path == u"/api/v1/user/me" && all.at(i).method == "GET" && putAt >= 0 && getAt < 0)
            getAt = i;
    }
    QVERIFY(getAt > putAt);
    QCOMPARE(container().read(authServiceProvider).state().user->username, u"annie"_s);
    QCOMPARE(page->savedUsername(), u"annie"_s);
    QCOMPARE(page->statusMark()->state(), UsernameStatusMark::State::none);
    // The panel variant closes through its provider and must leave the route stack alone; the page
    // variant pops exactly its one route.
    if (inDesktopPanel) {
        QCOMPARE(router.stack().size(), depth);
        QTRY_VERIFY_WITH_TIMEOUT(
            container().read(desktopProfileProvider).value()->type == DesktopPanelType::none, 5000);
    } else {
        QCOMPARE(router.stack().size(), depth - 1);
    }
}

void ProfileEditorTest::unchangedUsernameSavesWithoutQuestion() {
    ProfilePage* page = openEditor(false, {{u"gender"_s, u"male"_s}});
    QVERIFY(page);
    // Tapping the chosen segment clears it; Done then asks for a gender.
    QTest::mouseClick(page->genderSelector()->maleButton(), Qt::LeftButton);
    // The selector can be left with no choice, so a gender that was loaded with the user does not
    // guarantee one at save time.
    QCOMPARE(page->gender(), QString());
    QVERIFY(runSave(page));
    QCOMPARE(barText(page), u"Please select a gender"_s);
    QTest::mouseClick(page->genderSelector()->femaleButton(), Qt::LeftButton);
    QVERIFY(runSave(page));
    // No check was ever made here: the saved name needs neither an availability answer nor a
    // confirmation.
    QCOMPARE(page->usernameConfirm(), nullptr);
    QCOMPARE(puts().size(), 1);
    // The body carries all four fields, including the unchanged names and an empty bio.
    QCOMPARE(bodyOf(puts().first()), (QJsonObject{{u"nickname"_s, u"Nick ann"_s},
                                                  {u"username"_s, u"ann"_s},
                                                  {u"bio"_s, u""_s},
                                                  {u"gender"_s, u"female"_s}}));
}

void ProfileEditorTest::refusedUpdateKeepsTheInput() {
    ProfilePage* page = openEditor(false, {{u"gender"_s, u"male"_s}});
    QVERIFY(page);
    // Must be scripted before the save; the double then answers the update with this refusal and
    // its message.
    service().addScript({"PUT", u"/api/v1/user/me"_s, FakeReply::failure(400, u"昵称包含敏感词"_s)});
    page->nicknameField()->setText(u"Bad Word"_s);
    QVERIFY(runSave(page));
    QCOMPARE(barText(page),
             localizeServerMessage(u"昵称包含敏感词"_s, {u"Update failed"_s, u"更新失败"_s, u"更新失敗"_s}));
    QCOMPARE(bar(page)->background(), PlainSnackBar::failureBackground());
    QCOMPARE(page->nicknameField()->text(), u"Bad Word"_s);
    QVERIFY(!page->isSaving());
    // The signed-in user keeps the old nickname: the typed value must not reach the shared state
    // unless the update succeeds.
    QCOMPARE(container().read(authServiceProvider).state().user->nickname, u"Nick ann"_s);
    // A dropped connection: the client's own message, the input kept.
    service().scriptDrop(u"/api/v1/user/me"_s, Script::kPersistent);
    QSignalSpy finished(page, &ProfilePage::saveFinished);
    page->saveProfile();
    // Each poll moves the virtual clock by a second, so delays counted on it can run out while the
    // event loop handles the connection. A plain wait would leave that clock standing still.
    QVERIFY(QTest::qWaitFor(
        [&] {
            advance(1s);
            return !finished.isEmpty();
        },
        20000));
    QVERIFY(!barText(page).isEmpty());
    QCOMPARE(bar(page)->background(), PlainSnackBar::failureBackground());
    QCOMPARE(page->nicknameField()->text(), u"Bad Word"_s);
}

void ProfileEditorTest::secondDoneWhileSavingSendsOnce() {
    ProfilePage* page = openEditor(false, {{u"gender"_s, u"male"_s}});
    QVERIFY(page);
    Script held{"PUT", u"/api/v1/user/me"_s};
    // The answer is kept back until releaseHeldAnswers, which holds the page in its saving state
    // for as long as the test needs.
    held.holdAnswer = true;
    service().addScript(held);
    QSignalSpy finished(page, &ProfilePage::saveFinished);
    page->saveProfile();
    QTRY_COMPARE_WITH_TIMEOUT(service().heldAnswerCount(), 1, 10000);
    QVERIFY(page->isSaving());
    QTest::mouseClick(page->doneButton(), Qt::LeftButton);
    // This first signal belongs to the second tap, which ends at once, as the first save is still
    // held. The second signal comes only after the release.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
    service().releaseHeldAnswers();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 10000);
    QCOMPARE(puts().size(), 1);
}

void ProfileEditorTest::pageGoneWhileWaiting() {
    ProfilePage* page = openEditor(false, {{u"gender"_s, u"male"_s}});
    QVERIFY(page);
    // A check and a save both wait on the double when the page goes.
    scriptUsernameCheckHold(service(), u"annie"_s);
    Script held{"PUT", u"/api/v1/user/me"_s};
    held.holdAnswer = true;
    service().addScript(held);
    // The order matters: the check for "annie" must be on its way before the name goes back to
    // "ann". With the saved name in the field again, the save sends its update without opening the
    // question.
    setName(page, u"annie"_s);
    advance(ProfilePage::kCheckDebounce);
    page->nicknameField()->setText(u"Gone"_s);
    setName(page, u"ann"_s);
    page->saveProfile();
    // Both the check and the update must be waiting on the double before the page is deleted, or
    // one of the two late answers would go untested.
    QTRY_COMPARE_WITH_TIMEOUT(service().heldAnswerCount(), 2, 10000);
    delete page;
    QCOMPARE(service().releaseHeldAnswers(), 2);
    // The answers arrive for a page that is gone: nothing is touched, and the user follows.
    QTRY_COMPARE_WITH_TIMEOUT(container().read(authServiceProvider).state().user->nickname, u"Gone"_s, 10000);
    // Gives timers left over from the page a chance to fire after its deletion, while the test is
    // still running.
    advance(1s);
    QCOMPARE(puts().size(), 1);
}

void ProfileEditorTest::copyUsername() {
    HapticsRecorder haptics;
    ProfilePage* page = openEditor();
    QVERIFY(page);
    // The name is neither checked nor saved, so the copy below has to take the field's current
    // text, with "@" put in front.
    setName(page, u"ann_2"_s);
    QTest::mouseClick(page->copyUsernameButton(), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"@ann_2"_s);
    QCOMPARE(haptics.platform.count(Haptics::Kind::lightImpact), 1);
    QCOMPARE(barText(page), u"Username copied"_s);
    QCOMPARE(bar(page)->duration(), 1000ms);
}

// The class has Q_OBJECT but is defined in a .cpp file, so the moc output has to be included after
// it for its meta-object code to be built.
ZUVARO_TEST_MAIN(ProfileEditorTest)
#include "tst_profile_editor.moc"
