// The moment search against the service double with a signed-in client: typing and the debounce
// on the virtual clock, Enter and the search button, the trending words by language, clearing,
// the views, late, refused and malformed answers and the result cards; with screenshots.
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/moments/pages/moment_cards.h"
#include "app/features/moments/pages/moment_search_page.h"
#include "framework/async.h"
#include "tests/moments/moment_screen_host.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractButton>
#include <QLineEdit>

// Each test shows one search page in a window and drives it by keys, clicks or direct calls of
// _search(). Two kinds of time run side by side: the pause after typing moves only with
// m_env->clock, while the answers of the service double arrive in real time. So a test advances
// the clock for the first and waits with QTRY for the second.
class TstMomentSearch : public MomentStateTestBase {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void spacesStartNoTimer();
    void pauseSearchesOnceUntrimmed();
    void enterWithinTheDebounceSearchesOnce();
    void trendingChip_data();
    void trendingChip();
    void clearAndManualDelete();
    void answersWithoutListAndRefusals();
    void lateAnswerOfAnOlderSearchIsDropped();
    void resultCardLikeAndMore();

    void screenshots_data();
    void screenshots();

private:
    Moment seedMoment(qint64 author, const QJsonObject& fields = {});
    void typeInto(QLineEdit* field, const QString& text);
};

// Puts a moment into the service double and returns it as kAnn, the signed-in user, would receive
// it. The optional is dereferenced unchecked, so the fields must make a record that
// Moment::fromJson() accepts.
Moment TstMomentSearch::seedMoment(qint64 author, const QJsonObject& fields) {
    const QString id = testing::addFakeMoment(service(), author, fields);
    return *Moment::fromJson(QJsonValue(testing::fakeMomentAsSeenBy(service(), id, kAnn)));
}

void TstMomentSearch::typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    // Sends a press and a release for each character, so the page sees the text grow letter by
    // letter.
    QTest::keyClicks(field, text);
}

// ---- Search -----------------------------------------------------------------------------------

void TstMomentSearch::spacesStartNoTimer() {
    const ScreenHost host = hostScreen(new MomentSearchPage(*m_container, true));
    auto* page = host.as<MomentSearchPage>();
    QCOMPARE(page->view(), MomentSearchPage::View::trending);
    typeInto(page->field(), u"   "_s);
    QVERIFY(!page->debouncePending());
    QVERIFY(page->clearButton()->isVisible());  // the text is not empty
    // One second is well past the 500 ms pause, so a timer that had started would have fired by
    // now.
    m_env->clock.advance(1s);
    QVERIFY(service().requestsTo(u"/api/v1/moment/search"_s).isEmpty());
    QCOMPARE(page->view(), MomentSearchPage::View::trending);
}

void TstMomentSearch::pauseSearchesOnceUntrimmed() {
    seedMoment(kBo, {{u"content"_s, u"sunny beach day"_s}});
    // This one has "beach" only among its topics and the other only in its content, so two result
    // cards mean that both places are searched.
    seedMoment(kBo, {{u"content"_s, u"rain"_s}, {u"topics"_s, QJsonArray{u"beach"_s}}});
    const ScreenHost host = hostScreen(new MomentSearchPage(*m_container, false));
    auto* page = host.as<MomentSearchPage>();
    QVERIFY(!page->clearButton()->isVisible());
    typeInto(page->field(), u" bea"_s);
    m_env->clock.advance(400ms);
    // Typing on postpones the search.
    QTest::keyClicks(page->field(), u"ch "_s);
    // It is now 800 ms since the first keys but only 400 ms since the last. The further 100 ms
    // below complete the 500 ms pause, and the search starts within that call of advance().
    m_env->clock.advance(400ms);
    QVERIFY(service().requestsTo(u"/api/v1/moment/search"_s).isEmpty());
    m_env->clock.advance(100ms);
    QVERIFY(page->isLoading());
    QCOMPARE(page->view(), MomentSearchPage::View::loading);
    QVERIFY(page->currentView()->findChild<MomentSpinner*>()->isTurning());
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(service().requestsTo(u"/api/v1/moment/search"_s, "GET").size(), 1);
    // " bea" and "ch " went out together with the spaces at both ends; only the check for an empty
    // search looks past spaces.
    QCOMPARE(fakeMoments(service()).searchKeywords, QStringList{u" beach "_s});
    QCOMPARE(page->view(), MomentSearchPage::View::results);
    QCOMPARE(page->resultCards().size(), 2);
    // Shows that the timer fires once and does not repeat.
    m_env->clock.advance(1s);
    QCOMPARE(service().requestsTo(u"/api/v1/moment/search"_s, "GET").size(), 1);
}

void TstMomentSearch::enterWithinTheDebounceSearchesOnce() {
    seedMoment(kBo, {{u"content"_s, u"music"_s}});
    const ScreenHost host = hostScreen(new MomentSearchPage(*m_container, true));
    auto* page = host.as<MomentSearchPage>();
    typeInto(page->field(), u"music"_s);
    // Leaves the pause running, with 400 ms of it to go when Enter comes.
    m_env->clock.advance(100ms);
    QTest::keyClick(page->field(), Qt::Key_Return);
    // Enter searches at once and ends the pause after typing.
    QVERIFY(!page->debouncePending());
    QTRY_COMPARE(fakeMoments(service()).searchKeywords.size(), 1);
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(page->view(), MomentSearchPage::View::results);
    // Completes the 500 ms counted from typing. Had Enter left the timer alive, a second search
    // would begin here.
    m_env->clock.advance(400ms);
    QVERIFY(!page->isLoading());
    // Enter on the keyword whose answer shows searches nothing.
    QTest::keyClick(page->field(), Qt::Key_Return);
    QVERIFY(!page->isLoading());
    QCOMPARE(page->view(), MomentSearchPage::View::results);
    // The search button also searches at once, and ends a pause too.
    m_env->clock.advance(1s);
    // The letter is added to what the field holds, so the next keyword is "musics". It has to
    // differ, as a repeated keyword is not searched again.
    QTest::keyClicks(page->field(), u"s"_s);
    QVERIFY(page->debouncePending());
    QTest::mouseClick(page->searchButton(), Qt::LeftButton);
    QVERIFY(!page->debouncePending());
    QTRY_COMPARE(fakeMoments(service()).searchKeywords.size(), 2);
    QTRY_VERIFY(!page->isLoading());
    m_env->clock.advance(1s);
    QVERIFY(!page->isLoading());
    // Just two searches in all: neither the repeated Enter nor the two interrupted pauses added
    // one.
    QCOMPARE(fakeMoments(service()).searchKeywords, (QStringList{u"music"_s, u"musics"_s}));
}

void TstMomentSearch::trendingChip_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("word");
    // The chip shows the word behind a hash sign; the field and the service get it without.
    QTest::newRow("English") << AppLanguage::en << u"#Music"_s << u"Music"_s;
    QTest::newRow("simplified Chinese") << AppLanguage::zhCN << u"#音乐"_s << u"音乐"_s;
    QTest::newRow("traditional Chinese") << AppLanguage::zhTW << u"#音樂"_s << u"音樂"_s;
}

void TstMomentSearch::trendingChip() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, chip);
    QFETCH(QString, word);
    AppLocalizations::setCurrentLanguage(language);
    const ScreenHost host = hostScreen(new MomentSearchPage(*m_container, true));
    auto* page = host.as<MomentSearchPage>();
    QCOMPARE(page->trendingChips().size(), 6);
    // The music chip is the third of the six in all three languages, so one index serves each row.
    QAbstractButton* music = page->trendingChips().at(2);
    QCOMPARE(music->text(), chip);
    music->click();
    QCOMPARE(page->field()->text(), word);
    // A chip searches at once, without the pause that follows typing.
    QVERIFY(page->isLoading());
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(fakeMoments(service()).searchKeywords, QStringList{word});
    // Nothing was seeded, so the answer holds no moments. That is a view of its own and not a
    // return to the trending words.
    QCOMPARE(page->view(), MomentSearchPage::View::empty);
    // Filling the field from code must not count as typing, or the same word would be searched
    // again 500 ms later.
    QVERIFY(!page->debouncePending());
}

void TstMomentSearch::clearAndManualDelete() {
    seedMoment(kBo, {{u"content"_s, u"tea time"_s}});
    const ScreenHost host = hostScreen(new MomentSearchPage(*m_container, true));
    auto* page = host.as<MomentSearchPage>();
    typeInto(page->field(), u"tea"_s);
    // Enter passes over the pause, so the clock need not move here.
    QTest::keyClick(page->field(), Qt::Key_Return);
    QTRY_COMPARE(page->view(), MomentSearchPage::View::results);
    // Deleting by hand keeps the results.
    for (int i = 0; i < 3; ++i) {
        // Three presses for the three letters of "tea".
        QTest::keyClick(page->field(), Qt::Key_Backspace);
    }
    QVERIFY(!page->debouncePending());
    QCOMPARE(page->view(), MomentSearchPage::View::results);
    // The button follows the text and not the results: it hides with an empty field even though
    // cards are still shown.
    QVERIFY(!page->clearButton()->isVisible());
    // Clear returns to trending and cancels a pending search.
    QTest::keyClicks(page->field(), u"te"_s);
    QVERIFY(page->debouncePending());
    QTest::mouseClick(page->clearButton(), Qt::LeftButton);
    QVERIFY(!page->debouncePending());
    QCOMPARE(page->field()->text(), QString());
    QCOMPARE(page->view(), MomentSearchPage::View::trending);
    QVERIFY(page->results().isEmpty());
    // A search under way when the field is cleared brings nothing back.
    m_env->clock.advance(1s);
    DiagnosticCapture capture;
    service().scriptHoldAnswer(u"/api/v1/moment/search"_s);
    // Not waited for: the answer is being held, so run() would have nothing to finish on.
    fireAndForget(page->_search(u"tea"_s));
    // Clearing before the request has reached the service would test a different case, so this
    // waits until its answer is in hand.
    QTRY_COMPARE(service().heldAnswerCount(), 1);
    QCOMPARE(page->view(), MomentSearchPage::View::loading);
    page->clear();
    QCOMPARE(page->view(), MomentSearchPage::View::trending);
    service().releaseHeldAnswers();
    // The page has to stay as it is, so the log line is the only sign that the late answer has
    // arrived.
    QTRY_VERIFY(capture.contains(u"Response: 200 /moment/search"));
    // Lets the page handle what the answer queued; without this the checks could pass merely
    // because nothing had run yet.
    QCoreApplication::processEvents();
    QVERIFY(page->results().isEmpty());
    QCOMPARE(page->view(), MomentSearchPage::View::trending);
    // The back arrow empties the desktop panel.
    m_container->read(desktopProfileProvider)
        .set(makeDesktopProfileInfo(DesktopPanelType::momentSearch, u"search"_s));
    // The panel was set to the search just above, so an empty one afterwards can only come from
    // this click.
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    QCOMPARE(m_container->read(desktopProfileProvider).value(), noDesktopPanel());
}

void TstMomentSearch::answersWithoutListAndRefusals() {
    seedMoment(kBo, {{u"content"_s, u"garden"_s}});
    const ScreenHost host = hostScreen(new MomentSearchPage(*m_container, true));
    auto* page = host.as<MomentSearchPage>();
    // An array answer is read as the list.
    fakeMoments(service()).searchShape = testing::MomentRoutesState::SearchShape::array;
    QVERIFY(run(page->_search(u"garden"_s)));
    QCOMPARE(page->view(), MomentSearchPage::View::results);
    QCOMPARE(page->results().size(), 1);
    // A refusal keeps the results.
    m_env->clock.advance(1s);
    service().scriptCode(u"/api/v1/moment/search"_s, 500, u"no"_s);
    QVERIFY(run(page->_search(u"garden"_s)));
    QCOMPARE(page->results().size(), 1);
    QCOMPARE(page->view(), MomentSearchPage::View::results);
    // A malformed list keeps them too.
    m_env->clock.advance(1s);
    service().scriptRaw(u"/api/v1/moment/search"_s, 200, R"({"code":0,"message":"ok","data":[1]})",
                        "application/json");
    DiagnosticCapture capture;
    // The data is a list, but its one element is a number and not a moment, so the answer fails as
    // a whole.
    QVERIFY(run(page->_search(u"garden"_s)));
    QCOMPARE(page->results().size(), 1);
    // Tells a failed read apart from an answer that never came, since the results look the same in
    // both cases.
    QVERIFY(capture.contains(u"搜索失败: "_s));
    // An object without "list": no moments, the empty view.
    m_env->clock.advance(1s);
    fakeMoments(service()).searchShape = testing::MomentRoutesState::SearchShape::objectWithoutList;
    // Unlike the two failures before it, this counts as a good answer with no moments and so
    // replaces the results.
    QVERIFY(run(page->_search(u"garden"_s)));
    QCOMPARE(page->view(), MomentSearchPage::View::empty);
}

void TstMomentSearch::lateAnswerOfAnOlderSearchIsDropped() {
    seedMoment(kBo, {{u"content"_s, u"apple"_s}});
    seedMoment(kBo, {{u"content"_s, u"banana"_s}});
    const ScreenHost host = hostScreen(new MomentSearchPage(*m_container, true));
    auto* page = host.as<MomentSearchPage>();
    DiagnosticCapture capture;
    // Counts the answers logged for the search route, so the test knows of an answer even when the
    // page ignores it.
    const auto answered = [&capture] {
        return int(capture.lines().filter(u"Response: 200 /moment/search"_s).size());
    };
    // The double holds the first answer back (in real time) until the second has come.
    service().scriptDelay(u"/api/v1/moment/search"_s, 400);
    fireAndForget(page->_search(u"apple"_s));
    // The first request has to be at the service before the second starts, so that the delay falls
    // on "apple" and the answers come back in reverse order.
    QTRY_COMPARE(service().pendingRequestCount(), 1);
    fireAndForget(page->_search(u"banana"_s));
    QTRY_COMPARE(answered(), 1);
    QTRY_VERIFY(!page->isLoading());
    QCOMPARE(page->results().size(), 1);
    QCOMPARE(page->results().first().content, u"banana"_s);
    // The older search's answer comes now and changes nothing.
    QTRY_COMPARE(answered(), 2);
    // Gives the page its chance to take the old answer before the checks that it did not.
    QCoreApplication::processEvents();
    // The delayed route ran last.
    QCOMPARE(fakeMoments(service()).searchKeywords, (QStringList{u"banana"_s, u"apple"_s}));
    QCOMPARE(page->results().size(), 1);
    QCOMPARE(page->results().first().content, u"banana"_s);
    QCOMPARE(page->view(), MomentSearchPage::View::results);
}

void TstMomentSearch::resultCardLikeAndMore() {
    const Moment moment = seedMoment(kBo, {{u"content"_s, u"kite"_s}});
    const ScreenHost host = hostScreen(new MomentSearchPage(*m_container, true));
    auto* page = host.as<MomentSearchPage>();
    QVERIFY(run(page->_search(u"kite"_s)));
    QCOMPARE(page->resultCards().size(), 1);
    MomentCard* card = page->resultCards().first();
    // Requests to all routes are counted, as the more button must not cause one of any kind.
    const qsizetype before = service().requests().size();
    QTest::mouseClick(card->moreButton(), Qt::LeftButton);
    QCOMPARE(service().requests().size(), before);
    QCOMPARE(page->view(), MomentSearchPage::View::results);
    QTest::mouseClick(card->likeButton(), Qt::LeftButton);
    // Only one moment was seeded, so the first post is the one on the card.
    QTRY_COMPARE(fakeMoments(service()).posts.first().likedBy, QSet<qint64>{kAnn});
    // The card keeps the answer's heart until the next search.
    QVERIFY(!card->likeButton()->isActive());
    Q_UNUSED(moment);
}

// ---- Screenshots ------------------------------------------------------------------------------

void TstMomentSearch::screenshots_data() {
    testing::addScreenshotRows();
}

void TstMomentSearch::screenshots() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    AppLocalizations::setCurrentLanguage(language);
    testing::ClientAppearance appearance(dark);
    const QString folder = testing::screenshotFolder(u"moments"_s);
    // The row's name ends each file name, which keeps the pictures of the different languages and
    // themes apart.
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    const bool en = language == AppLanguage::en;
    seedMoment(kBo, {{u"content"_s, en ? u"Sunset at the harbour 😍 best walk of the week"_s
                                       : u"港口的日落 😍 这周最棒的散步"_s},
                     {u"topics"_s, QJsonArray{en ? u"travel"_s : u"旅行"_s, en ? u"photo"_s : u"摄影"_s}},
                     {u"like_count"_s, 12}});
    {
        const ScreenHost host = hostScreen(new MomentSearchPage(*m_container, false));
        auto* page = host.as<MomentSearchPage>();
        // The window has to be on screen before its picture is taken.
        QVERIFY(QTest::qWaitForWindowExposed(host.window.get()));
        QVERIFY(!testing::saveScreenshot(*host.window, folder, u"moment_search_trending_"_s + row).isEmpty());
        // _search() takes the keyword as an argument, so the field is filled separately to make
        // the picture show the word.
        page->field()->setText(en ? u"harbour"_s : u"港口"_s);
        QVERIFY(run(page->_search(page->field()->text())));
        QCOMPARE(page->view(), MomentSearchPage::View::results);
        m_env->clock.advance(300ms);
        QVERIFY(!testing::saveScreenshot(*host.window, folder, u"moment_search_results_"_s + row).isEmpty());
        m_env->clock.advance(1s);
        // The seeded moment does not contain this word, which gives the empty view.
        page->field()->setText(u"zzz"_s);
        QVERIFY(run(page->_search(u"zzz"_s)));
        QCOMPARE(page->view(), MomentSearchPage::View::empty);
        QVERIFY(!testing::saveScreenshot(*host.window, folder, u"moment_search_empty_"_s + row).isEmpty());
    }
}

ZUVARO_TEST_MAIN(TstMomentSearch)
#include "tst_moment_search.moc"
