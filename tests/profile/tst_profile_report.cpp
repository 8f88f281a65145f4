// The report page and its one report per submit, the common groups page and its routes, and the
// full-screen avatar, opened from the user profile over a signed-in client against the double.
#include "tests/profile/profile_sharing_fixture.h"
#include "tests/support/test_class_runner.h"

// Each test, and each row of a table, gets a new double, client and router unless init() leaves
// them out. Route depths, recorded requests and filed reports therefore never carry over from one
// row to the next.
class ProfileReportTest : public QObject, public ProfileSharingFixture {
    Q_OBJECT

private Q_SLOTS:
    // The asset root does not depend on a client, so it is set once for the whole run.
    void initTestCase() { MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }
    void init() {
        // setUp() selects English too, but the tests that skip it still need a known language.
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        // The tables of pure rules need no signed-in client.
        const char* name = QTest::currentTestFunction();
        // The names must match the test functions exactly. A test listed here must not touch
        // container(), router() or the window, because nothing has been started for it. A pure
        // test missing from the list still passes, just more slowly.
        if (!(qstrcmp(name, "reportReasonTitles") == 0 || qstrcmp(name, "groupMembersTexts") == 0))
            setUp();
    }
    void cleanup() { tearDown(); }

    // ---- the report page ----

    void reportWithoutReasonSendsNothing() {
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        ReportPage* report = openReportPage(page);
        QVERIFY(report);
        QCOMPARE(report->targetId(), kBoId);
        QCOMPARE(report->targetType(), u"user"_s);
        QCOMPARE(report->targetNameLabel()->text(), u"Bo"_s);
        // Submit is never disabled for a missing reason: it reminds instead.
        QVERIFY(report->submitButton()->isEnabled());
        QTest::mouseClick(report->submitButton(), Qt::LeftButton);
        QCOMPARE(barText(report), u"Please select a report reason"_s);
        // A request sent by mistake would need time to reach the double. Without this wait, a
        // count of zero right after the click would prove nothing.
        QVERIFY(m_env->settleIo());
        QCOMPARE(requests(u"/report"_s).size(), 0);
        QVERIFY(!report->isSubmitting());
    }

    void reportBodies_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // Three blanks count as 3/500 on the page but are sent as an empty description.
        QTest::newRow("spam, blank description") << u"spam"_s << u"   "_s << u""_s;
        QTest::newRow("fake, nothing typed") << u"fake"_s << u""_s << u""_s;
        // Eleven characters are typed and shown by the counter, and seven are sent: blanks and the
        // line break go at the ends.
        QTest::newRow("violence, trimmed") << u"violence"_s << u"  threats \n"_s << u"threats"_s;
        QTest::newRow("porn") << u"porn"_s << u"pictures"_s << u"pictures"_s;
        QTest::newRow("harassment") << u"harassment"_s << u"every day"_s << u"every day"_s;
        QTest::newRow("copyright") << u"copyright"_s << u"my photos"_s << u"my photos"_s;
        QTest::newRow("other") << u"other"_s << u"x"_s << u"x"_s;
    }
    void reportBodies() {
        QFETCH(QString, reason);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        // Taken before the report page opens, because the submit is finished when the stack is
        // back at this depth.
        const int depth = int(router().stack().size());
        ReportPage* report = openReportPage(page);
        QVERIFY(report);
        report->detailsField()->setPlainText(typed);
        // The counter shows the untrimmed length.
        QCOMPARE(report->counterLabel()->text(), u"%1/500"_s.arg(typed.size()));
        // One choice: the row's mark alone shows, and a second tap keeps it.
        report->reasonRows().first()->tap();
        // The position in the table is used as the row number, so the rows must stand in the
        // table's order. For an unknown reason the result would be the table's size, and the check
        // after it ends the test before a row is read with it.
        const int index = int(std::find_if(reportReasons().cbegin(), reportReasons().cend(),
                                           [&](const ReportReason& r) { return r.id == reason; }) -
                              reportReasons().cbegin());
        QVERIFY(index < 7);
        report->reasonRows().at(index)->tap();
        report->reasonRows().at(index)->tap();
        QCOMPARE(*report->selectedReason(), reason);
        // isVisibleTo() asks whether the mark would show if the page did, so the result does not
        // depend on the window being on screen.
        for (int i = 0; i < report->reasonRows().size(); ++i)
            QCOMPARE(report->reasonRows().at(i)->findChild<QLabel*>(u"reasonCheck"_s)->isVisibleTo(report),
                     i == index);
        QTest::mouseClick(report->submitButton(), Qt::LeftButton);
        // These checks run straight after the click, before settle() lets an answer arrive. The
        // page has to lock itself within the click, or a quick second one could send another
        // report.
        QVERIFY(report->isSubmitting());
        QVERIFY(report->spinner()->isVisibleTo(report));
        QVERIFY(!report->submitButton()->isVisibleTo(report));
        QPointer<ReportPage> alive(report);
        QVERIFY(settle([&] { return int(router().stack().size()) == depth; }));
        // The page went first; the confirmation shows over the profile.
        QCOMPARE(barText(page), reportBarText());
        const QList<QJsonObject> taken = reports();
        QCOMPARE(taken.size(), 1);
        QJsonObject body = taken.first();
        // The reporter is not under test here. The rest is compared as a whole object, so a field
        // too many fails just like a wrong or missing one.
        body.remove(u"reporter_id"_s);
        QCOMPARE(body, (QJsonObject{{u"target_id"_s, kBoId},
                                    {u"target_type"_s, u"user"_s},
                                    {u"reason"_s, reason},
                                    {u"description"_s, sent}}));
        // Looks at the request itself and not at the double's record: with nothing typed, the
        // description has to be sent as an empty text, not as null or left out.
        QVERIFY(requests(u"/report"_s, "POST").first().jsonObject().value(u"description"_s).isString());
    }

    void reportDescriptionLimit() {
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        ReportPage* report = openReportPage(page);
        QVERIFY(report);
        // One below the limit, so of the two keys that follow, "b" makes it 500 and "c" is the one
        // refused.
        report->detailsField()->setPlainText(QString(499, u'a'));
        QCOMPARE(report->counterLabel()->text(), u"499/500"_s);
        report->detailsField()->setFocus();
        report->detailsField()->moveCursor(QTextCursor::End);
        QTest::keyClicks(report->detailsField(), u"bc"_s);
        // The 501st character is refused.
        QCOMPARE(report->detailsField()->toPlainText(), QString(499, u'a') + u'b');
        QCOMPARE(report->counterLabel()->text(), u"500/500"_s);
        // Typed into the middle of a full field, the new character is the one refused: the text
        // keeps its end.
        QTextCursor caret = report->detailsField()->textCursor();
        caret.setPosition(10);
        report->detailsField()->setTextCursor(caret);
        QTest::keyClicks(report->detailsField(), u"X"_s);
        QCOMPARE(report->detailsField()->toPlainText(), QString(499, u'a') + u'b');
        // The caret stays at 10 as well, so the refused key neither moved it nor pushed text off
        // the end.
        QCOMPARE(report->detailsField()->textCursor().position(), 10);
        QCOMPARE(report->counterLabel()->text(), u"500/500"_s);
        // A paste keeps what fits of it, where it went in.
        report->detailsField()->setPlainText(QString(495, u'a') + u"end"_s);
        caret = report->detailsField()->textCursor();
        caret.setPosition(5);
        report->detailsField()->setTextCursor(caret);
        // The field holds 495 + 3 = 498 characters, so two of the five fit. The result is 5 + 2 +
        // 490 + 3 = 500, with "end" still in place.
        report->detailsField()->insertPlainText(u"12345"_s);
        QCOMPARE(report->detailsField()->toPlainText(),
                 QString(5, u'a') + u"12"_s + QString(490, u'a') + u"end"_s);
        QCOMPARE(report->counterLabel()->text(), u"500/500"_s);
        // A character of two UTF-16 units that does not fit whole is refused whole.
        report->detailsField()->setPlainText(QString(499, u'a'));
        report->detailsField()->moveCursor(QTextCursor::End);
        // The limit counts UTF-16 units: 499 + 2 would be 501. Taking just the first unit would
        // fit the number but leave half a surrogate pair in the text.
        report->detailsField()->insertPlainText(u"\U0001F600"_s);
        QCOMPARE(report->detailsField()->toPlainText(), QString(499, u'a'));
        QCOMPARE(report->counterLabel()->text(), u"499/500"_s);
        // Text set by code passes through the same limit: 600 characters come out as 500.
        report->detailsField()->setPlainText(QString(600, u'z'));
        QCOMPARE(report->detailsField()->toPlainText().size(), 500);
        QCOMPARE(report->counterLabel()->text(), u"500/500"_s);
    }

    void reportFieldShowsFourLines() {
        // Under the client's look, whose rule for text fields pads them.
        const testing::ClientAppearance appearance(false);
        // The page stands on the stack with m_window as its parent. That works because it is
        // destroyed at the end of the test, before the window, and before `appearance`, which was
        // declared earlier.
        ReportPage report(container(), kBoId, u"user"_s, u"Bo"_s, {}, m_window.get());
        report.resize(m_window->size());
        report.show();
        QPlainTextEdit* field = report.detailsField();
        field->setPlainText(u"one\ntwo\nthree\nfour"_s);
        QCoreApplication::processEvents();
        // A maximum of 0 means there is nothing to scroll: all four lines fit.
        QCOMPARE(field->verticalScrollBar()->maximum(), 0);
        field->setPlainText(u"one\ntwo\nthree\nfour\nfive"_s);
        // The fifth line must need scrolling, which shows that the field is four lines high and
        // not simply large. The scroll range may follow the text only after a layout pass, hence
        // the retry.
        QTRY_VERIFY(field->verticalScrollBar()->maximum() > 0);
    }

    void reportRefusalKeepsThePage_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // The double's text is shown when the reader can use it. Chinese text that the client has
        // no translation for, or a blank one, gives way to the general failure text in the
        // reader's language.
        QTest::newRow("English text passes")
            << AppLanguage::en << u"You reported this user today"_s << u"You reported this user today"_s;
        QTest::newRow("unknown Chinese text, English reader")
            << AppLanguage::en << u"今天已经举报过了"_s << u"Submission failed. Please try again."_s;
        QTest::newRow("blank, simplified") << AppLanguage::zhCN << u" "_s << u"提交失败，请重试"_s;
    }
    void reportRefusalKeepsThePage() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        AppLocalizations::setCurrentLanguage(language);
        service().scriptCode(u"/api/v1/report"_s, 429, message);
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        const int depth = int(router().stack().size());
        ReportPage* report = openReportPage(page);
        QVERIFY(report);
        report->selectReason(u"spam"_s);
        report->detailsField()->setPlainText(u"again"_s);
        QTest::mouseClick(report->submitButton(), Qt::LeftButton);
        // The wait is on the flag and not on the route depth, because after a refusal the page
        // stays open and the depth never changes.
        QVERIFY(settle([&] { return !report->isSubmitting(); }));
        QCOMPARE(barText(report), shown);
        QCOMPARE(int(router().stack().size()), depth + 1);
        // The reason and the text must survive the refusal, so that the user can submit again
        // without filling in the form anew.
        QCOMPARE(*report->selectedReason(), u"spam"_s);
        QCOMPARE(report->detailsField()->toPlainText(), u"again"_s);
        QVERIFY(report->submitButton()->isVisibleTo(report));
        // Submitted again, it is taken.
        QTest::mouseClick(report->submitButton(), Qt::LeftButton);
        QVERIFY(settle([&] { return int(router().stack().size()) == depth; }));
        // One report after two submits: the refused one was not filed.
        QCOMPARE(reports().size(), 1);
    }

    void reportTimeOutFilesOnce() {
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        ReportPage* report = openReportPage(page);
        QVERIFY(report);
        report->selectReason(u"harassment"_s);
        // The double takes the report, then answers only after the client gave up.
        service().scriptHoldAnswer(u"/api/v1/report"_s);
        QTest::mouseClick(report->submitButton(), Qt::LeftButton);
        // Makes sure that the double has the report before the clock moves. Otherwise the time-out
        // could hit a request that never arrived, which is another case.
        QVERIFY(settle([&] { return service().heldAnswerCount() == 1; }));
        // Moves the virtual clock in steps of one second, for at most three minutes, until the
        // client gives up. No real time is spent waiting for the time-out.
        QVERIFY(m_env->advanceUntil([&] { return !report->isSubmitting(); }, 3min, 1s));
        // The user must be told something, and it must not be the confirmation, since the client
        // can't know that the report was taken.
        QVERIFY(!barText(report).isEmpty());
        QVERIFY(barText(report) != reportBarText());
        // Leaves room for a late resend. Still a single POST afterwards means that the client does
        // not repeat the report by itself, which would file it twice.
        m_env->clock.advance(30s);
        QVERIFY(m_env->settleIo());
        QCOMPARE(requests(u"/report"_s, "POST").size(), 1);
        QCOMPARE(reports().size(), 1);
    }

    void reportOfANamelessProfile() {
        UserProfilePage* page = openLoaded(kBoId, std::nullopt);
        QVERIFY(page);
        ReportPage* report = openReportPage(page);
        QVERIFY(report);
        QCOMPARE(report->targetName(), u"User"_s);
        QCOMPARE(report->targetNameLabel()->text(), u"User"_s);
        report->selectReason(u"other"_s);
        // Calls the submit coroutine directly and waits for its end, without going through the
        // button.
        QVERIFY(finish(report->_submitReport()));
        QCOMPARE(reports().size(), 1);
        QCOMPARE(reports().first().value(u"target_id"_s).toString(), kBoId);
    }

    void reportReasonTitles_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("zh");
        QTest::newRow("fake") << u"fake"_s << u"False Information / Scam"_s << u"虚假信息/诈骗"_s;
        QTest::newRow("harassment") << u"harassment"_s << u"Harassment or Bullying"_s << u"骚扰或欺凌"_s;
        // An id outside the table takes the title of "other" instead of an empty text.
        QTest::newRow("unknown id") << u"hate"_s << u"Other"_s << u"其他"_s;
    }
    void reportReasonTitles() {
        QFETCH(QString, id);
        QFETCH(QString, en);
        QFETCH(QString, zh);
        QCOMPARE(reportReasonTitle(id), en);
        // The title is looked up in the current language, which the function does not take as an
        // argument, so the switch comes between the two calls.
        AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
        QCOMPARE(reportReasonTitle(id), zh);
    }

    // ---- common groups ----

    void groupMembersTexts_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("one, English") << AppLanguage::en << qint64(1) << u"1 member"_s;
        // Only a count of 1 takes the singular; 0 is plural in English. The Chinese rows have one
        // form for all counts.
        QTest::newRow("none, English") << AppLanguage::en << qint64(0) << u"0 members"_s;
        QTest::newRow("many, English") << AppLanguage::en << qint64(12) << u"12 members"_s;
        QTest::newRow("none, simplified") << AppLanguage::zhCN << qint64(0) << u"0 位成员"_s;
        QTest::newRow("one, traditional") << AppLanguage::zhTW << qint64(1) << u"1 位成員"_s;
    }
    void groupMembersTexts() {
        QFETCH(AppLanguage, language);
        QFETCH(qint64, count);
        QFETCH(QString, text);
        QCOMPARE(groupMembersText(count, language), text);
    }

    void groupAvatarCompletion_data() {
        QTest::addColumn<QString>("avatar");
        QTest::addColumn<QString>("completed");
        // {origin} stands for the server address, known only once the double runs. The test puts
        // it in before comparing.
        QTest::newRow("under /uploads") << u"/uploads/x"_s << u"{origin}/uploads/x"_s;
        // A path without a leading slash gets one between it and the origin.
        QTest::newRow("relative path") << u"uploads/x.png"_s << u"{origin}/uploads/x.png"_s;
        QTest::newRow("absolute") << u"https://cdn.example/g.png"_s << u"https://cdn.example/g.png"_s;
        // An empty avatar must stay empty. Completed to the bare origin, it would look like a
        // picture address.
        QTest::newRow("empty") << u""_s << u""_s;
    }
    void groupAvatarCompletion() {
        QFETCH(QString, avatar);
        QFETCH(QString, completed);
        const QString origin = container().read(endpointManagerProvider).currentApiUrl();
        QVERIFY(!origin.isEmpty());
        // The origin must not end in the API prefix, or uploads would be looked up below /api/v1.
        QVERIFY(!origin.endsWith(u"/api/v1"_s));
        completed.replace(u"{origin}"_s, origin);
        QCOMPARE(completeGroupAvatarUrl(avatar, origin), completed);
        // The page hands the same address to the avatar view.
        CommonGroupsPage groups(container(),
                                {QJsonObject{{u"id"_s, 5}, {u"name"_s, u"G"_s}, {u"avatar"_s, avatar}}},
                                u"Bo"_s, {});
        QCOMPARE(groups.avatars().size(), 1);
        // A null and an empty text compare equal, so a view with no avatar set also passes the
        // empty row.
        QCOMPARE(groups.avatars().first()->avatar().value_or(QString()), completed);
    }

    void groupRoutes_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QJsonObject>("group");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("ampersand and blank")
            << AppLanguage::en << QJsonObject{{u"id"_s, 71}, {u"name"_s, u"Sail & Row club"_s}}
            << u"/chat/71"_s << u"Sail & Row club"_s;
        // The id is a text here and a number in the other rows; both must give the same kind of
        // path. A name of blanks alone counts as missing and takes the word for a group.
        QTest::newRow("blank name") << AppLanguage::en
                                    << QJsonObject{{u"id"_s, u"72"_s}, {u"name"_s, u"  "_s}} << u"/chat/72"_s
                                    << u"Group"_s;
        QTest::newRow("no name, simplified")
            << AppLanguage::zhCN << QJsonObject{{u"id"_s, 73}} << u"/chat/73"_s << u"群组"_s;
    }
    void groupRoutes() {
        QFETCH(AppLanguage, language);
        QFETCH(QJsonObject, group);
        QFETCH(QString, path);
        QFETCH(QString, name);
        AppLocalizations::setCurrentLanguage(language);
        // Parsing the location back shows whether the name was escaped. A bare ampersand in "Sail
        // & Row club" would end the name early and start another parameter, which the count of 2
        // below would also catch.
        const router::Location location = router::Location::parse(commonGroupChatLocation(group));
        QCOMPARE(location.path(), path);
        QCOMPARE(location.queryParameter(u"name"_s).value_or(QString()), name);
        QCOMPARE(location.queryParameter(u"type"_s).value_or(QString()), u"group"_s);
        QCOMPARE(location.queryParameters().size(), 2);
        CommonGroupsPage page(container(), {group}, u"Bo"_s, {});
        QCOMPARE(page.rows().first()->findChild<QLabel*>(u"groupName"_s)->text(), name);
    }

    void commonGroupsFromTheProfile() {
        QJsonArray members;
        // Both Ann and Bo have to be members for the group to be common to them. They also account
        // for the "2 members" expected later.
        for (const qint64 id : {kAnn, kBo})
            members.append(QJsonObject{{u"user_id"_s, QString::number(id)}, {u"role"_s, 1}});
        // Added before the profile opens, so that its load finds the group. The id the store hands
        // out is needed at the end for the chat's path.
        const qint64 group =
            service().store().addChat(QJsonObject{{u"type"_s, 2},
                                                  {u"name"_s, u"Sail & Row"_s},
                                                  {u"avatar"_s, u"/uploads/g.png"_s},
                                                  {u"members"_s, members},
                                                  {u"created_at"_s, u"2024-01-01T00:00:00Z"_s}});
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        // openLoaded() does not wait for the groups, so the cell's text may still be out of date
        // without this.
        QVERIFY(settle([&] { return page->state().commonGroups.size() == 1; }));
        // One blank between the number and the words, and the singular for one.
        QCOMPARE(page->commonGroupsCell()->titleText(), u"1 Group in Common"_s);
        const int depth = int(router().stack().size());
        page->commonGroupsCell()->tap();
        QCOMPARE(int(router().stack().size()), depth + 1);
        auto* groups = topPage<CommonGroupsPage>();
        QVERIFY(groups);
        QCOMPARE(groups->title(), u"Groups in Common · Bo"_s);
        QCOMPARE(groups->findChild<QLabel*>(u"subpageTitle"_s)->text(), groups->title());
        QCOMPARE(groups->rows().size(), 1);
        QCOMPARE(groups->rows().first()->findChild<QLabel*>(u"groupMembers"_s)->text(), u"2 members"_s);
        QVERIFY(!groups->emptyView());
        // Follows the route the page really takes: the ampersand in the name has to survive the
        // encoding and the parsing by the router.
        groups->rows().first()->tap();
        QCOMPARE(router().state().uri.path(), u"/chat/"_s + QString::number(group));
        QCOMPARE(router().state().queryParameter(u"type"_s).value_or(QString()), u"group"_s);
        QCOMPARE(router().state().queryParameter(u"name"_s).value_or(QString()), u"Sail & Row"_s);
    }

    void commonGroupsEmptyView() {
        CommonGroupsPage page(container(), {}, u"Bo"_s, {});
        QVERIFY(page.rows().isEmpty());
        QVERIFY(page.emptyView());
        QStringList texts;
        // Collects the texts of all labels, so the check does not depend on where in the view the
        // sentence stands.
        for (QLabel* label : page.emptyView()->findChildren<QLabel*>())
            texts.append(label->text());
        QVERIFY(texts.contains(u"No common groups yet"_s));
    }

    // ---- the full-screen avatar ----

    void avatarOpensFromTheHeaderAndClosesOnATap() {
        UserProfilePage* page = openLoaded();
        QVERIFY(page);
        const int depth = int(router().stack().size());
        QWidget* ring = page->avatarWidget()->parentWidget();
        QVERIFY(ring);
        // The click goes to the widget around the avatar, at its centre, because that is where the
        // tap is handled.
        QTest::mouseClick(ring, Qt::LeftButton, {}, ring->rect().center());
        QCOMPARE(int(router().stack().size()), depth + 1);
        QVERIFY(!router().stack().last().page.opaque);
        auto* full = topPage<AvatarFullScreen>();
        QVERIFY(full);
        QCOMPARE(full->avatar()->objectName(), page->avatarWidget()->objectName());
        QVERIFY(full->avatar()->isCircle());
        QCOMPARE(full->avatar()->name(), page->displayName());
        // It starts on the header's avatar and comes to rest in the middle at 280.
        const QPoint header = full->mapFromGlobal(page->avatarWidget()->mapToGlobal(QPoint(0, 0)));
        // Up to 40 pixels are allowed, since the move may already have begun by the time the
        // position is read.
        QVERIFY((full->avatar()->pos() - header).manhattanLength() < 40);
        QTRY_COMPARE(full->avatar()->pos(), full->restingRect().topLeft());
        QCOMPARE(full->avatar()->avatarSize(), 280.0);
        // A point near the corner, away from the resting avatar: a tap on the background has to
        // close the page as well.
        QTest::mouseClick(full, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(full->isClosing());
        // The closing flag is set at once, but the route may leave the stack only after the
        // closing move, so the depth is polled.
        QTRY_COMPARE(int(router().stack().size()), depth);
    }
};

ZUVARO_TEST_MAIN(ProfileReportTest)
#include "tst_profile_report.moc"
