// The moments state against the service double over HTTP with a signed-in client: paging,
// likes, publishing, comments, the feed's removals and encoded ids.
#include "tests/moments/moment_state_fixture.h"
#include "tests/support/test_class_runner.h"

// Calls the moments notifier and compares the state it shows, the requests that reached the
// service double and what the double stored. A test first puts posts into the double, then loads
// the feed and acts on it. Refusals are scripted for a path before the call they are meant for,
// and a held answer lets a test look at the state in the middle of a request. Where a test repeats
// a read, passThrottle() comes first. The _data slots feed their rows to the test of the same
// name.
class TstMomentState : public MomentStateTestBase {
    Q_OBJECT

private Q_SLOTS:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void firstPageAsksOnlyThePageSize();
    void nextPageByCursorOrPageNumber_data();
    void nextPageByCursorOrPageNumber();
    void pagingEnds_data();
    void pagingEnds();
    void aRepeatedPostAppearsOnce();
    void malformedItems();

    void likeIsOptimisticAndReverted();
    void aSecondTapDuringTheRequestSendsNothing();
    void aPostOutsideTheFeedIsReadFirst();
    void likeWithStateDuringARequest();

    void publishBody();
    void publishOutcomes_data();
    void publishOutcomes();
    void publishRefusedWithoutMessage();

    void comments();
    void feedRemovals();
    void refusedRemovalsChangeNothing();
    void idsAreOneEncodedSegment();
};

// ---- Paging ------------------------------------------------------------------------------------

void TstMomentState::firstPageAsksOnlyThePageSize() {
    seedPosts(3);
    QVERIFY(run(moments().initialize()));
    const QList<RecordedRequest> pages = requestsTo(service(), u"/moment/list"_s, "GET");
    QCOMPARE(pages.size(), 1);
    // The whole query is compared, so a first page carries neither a page number nor a cursor.
    QCOMPARE(pages.first().query.toString(), u"page_size=20"_s);
    const MomentState& state = moments().state();
    QCOMPARE(state.moments.size(), 3);
    // The seeded posts are numbered from 0, so the last of three is "post 2".
    QCOMPARE(state.moments.first().content, u"post 2"_s);  // newest first
    QVERIFY(state.isInitialized && !state.isLoading && !state.error);
    QVERIFY(!state.hasMore);  // "has_more" false from the double
    // initialize() reads the hot topics along with the feed.
    QCOMPARE(requestsTo(service(), u"/moment/topics/hot"_s, "GET").size(), 1);

    // Initialized: a second initialize asks nothing.
    passThrottle();
    QVERIFY(run(moments().initialize()));
    QCOMPARE(requestsTo(service(), u"/moment/list"_s, "GET").size(), 1);
}

void TstMomentState::nextPageByCursorOrPageNumber_data() {
    QTest::addColumn<bool>("cursorPaging");
    QTest::addColumn<QString>("cursor");  // empty: "page" instead
    // The double's cursor names the number of posts already given: c20 after the first page, c40
    // after the second.
    QTest::newRow("stored cursor") << true << u"c20"_s;
    QTest::newRow("no cursor: page 2") << false << QString();
}

void TstMomentState::nextPageByCursorOrPageNumber() {
    QFETCH(bool, cursorPaging);
    QFETCH(QString, cursor);
    // Set before the first load, because the answer to page 1 already brings the cursor that the
    // second request sends.
    fakeMoments(service()).cursorPaging = cursorPaging;
    // 45 posts make pages of 20, 20 and 5, so the third one ends the paging.
    seedPosts(45);
    QVERIFY(run(moments().loadMoments()));
    QCOMPARE(moments().state().moments.size(), 20);
    QVERIFY(moments().state().hasMore);
    QVERIFY(run(moments().loadMoreMoments()));
    const QList<RecordedRequest> pages = requestsTo(service(), u"/moment/list"_s, "GET");
    QCOMPARE(pages.size(), 2);
    const QUrlQuery second = pages.at(1).query;
    QCOMPARE(second.queryItemValue(u"page_size"_s), u"20"_s);
    if (cursor.isEmpty()) {
        QCOMPARE(second.queryItemValue(u"page"_s), u"2"_s);
        // A request names its place in one way: with a cursor no page is sent, and without one no
        // cursor.
        QVERIFY(!second.hasQueryItem(u"cursor"_s));
    } else {
        QCOMPARE(second.queryItemValue(u"cursor"_s), cursor);
        QVERIFY(!second.hasQueryItem(u"page"_s));
    }
    QCOMPARE(moments().state().moments.size(), 40);
    QVERIFY(!moments().state().isLoadingMore);

    // The third page follows on from the second.
    QVERIFY(run(moments().loadMoreMoments()));
    const QUrlQuery third = requestsTo(service(), u"/moment/list"_s, "GET").at(2).query;
    // The place must move on with each page. A notifier that kept the first cursor would send c20
    // again and get the second page twice.
    QCOMPARE(cursor.isEmpty() ? third.queryItemValue(u"page"_s) : third.queryItemValue(u"cursor"_s),
             cursor.isEmpty() ? u"3"_s : u"c40"_s);
    QCOMPARE(moments().state().moments.size(), 45);
    QVERIFY(!moments().state().hasMore);

    // Paging has ended: nothing more is asked.
    QVERIFY(run(moments().loadMoreMoments()));
    QCOMPARE(requestsTo(service(), u"/moment/list"_s, "GET").size(), 3);
}

void TstMomentState::pagingEnds_data() {
    QTest::addColumn<int>("posts");
    QTest::addColumn<bool>("omit");
    QTest::addColumn<QJsonValue>("value");  // when not omitted; undefined: computed by the double
    QTest::addColumn<bool>("hasMore");
    // Without "has_more" the page size decides: 20 items fill a page and promise more, while 19 do
    // not.
    QTest::newRow("absent, 19 items end") << 19 << true << QJsonValue(QJsonValue::Undefined) << false;
    QTest::newRow("absent, 20 items go on") << 20 << true << QJsonValue(QJsonValue::Undefined) << true;
    // 25 posts fill the first page, so counting items would say there is more. The expected false
    // shows that a present value of the wrong type counts as false and does not fall back to
    // counting.
    QTest::newRow("text true counts as false") << 25 << false << QJsonValue(u"true"_s) << false;
    QTest::newRow("number 1 counts as false") << 25 << false << QJsonValue(1) << false;
    QTest::newRow("null counts as false") << 25 << false << QJsonValue(QJsonValue::Null) << false;
    // The reverse case: a real true wins over a page of just 3 items.
    QTest::newRow("true goes on with 3") << 3 << false << QJsonValue(true) << true;
}

void TstMomentState::pagingEnds() {
    QFETCH(int, posts);
    QFETCH(bool, omit);
    QFETCH(QJsonValue, value);
    QFETCH(bool, hasMore);
    fakeMoments(service()).omitHasMore = omit;
    if (!value.isUndefined()) {
        fakeMoments(service()).hasMoreValue = value;
    }
    seedPosts(posts);
    QVERIFY(run(moments().loadMoments()));
    QCOMPARE(moments().state().hasMore, hasMore);
}

void TstMomentState::aRepeatedPostAppearsOnce() {
    // Page 2 holds the remaining 5 posts and the repeated one, 6 items in all, yet the feed must
    // grow from 20 to 25.
    seedPosts(25);
    QVERIFY(run(moments().loadMoments()));
    const QStringList firstPage = feedIds();
    // Page 2 carries the fifth post again, changed meanwhile.
    QJsonObject repeated = testing::fakeMomentAsSeenBy(service(), firstPage.at(4), kAnn);
    // The changed content tells the two copies apart, so the test can see which one the feed
    // keeps.
    repeated.insert(u"content"_s, u"edited"_s);
    fakeMoments(service()).pageExtras[2] = QJsonArray{repeated};
    QVERIFY(run(moments().loadMoreMoments()));
    const QStringList ids = feedIds();
    QCOMPARE(ids.size(), 25);
    QCOMPARE(ids.count(firstPage.at(4)), 1);
    QCOMPARE(ids.mid(0, 20), firstPage);  // kept in its place
    // The post keeps index 4 from the first page but takes the content of the later copy.
    QCOMPARE(moments().state().moments.at(4).content, u"edited"_s);
}

void TstMomentState::malformedItems() {
    seedPosts(25);
    QVERIFY(run(moments().loadMoments()));
    const QStringList before = feedIds();
    QCOMPARE(before.size(), 20);

    // A malformed item in the first page is left out and the rest shows, without an error; the
    // reason goes to the diagnostic sink under the moments' tag.
    fakeMoments(service()).pageExtras[1] = QJsonArray{QJsonObject{{u"like_count"_s, u"x"_s}}};
    passThrottle();
    DiagnosticCapture diagnostics;
    QVERIFY(run(moments().refresh()));
    QVERIFY2(diagnostics.contains(u"[Moment] Malformed moment left out: list[20]"),
             qPrintable(diagnostics.lines().join(u'\n')));
    QCOMPARE(feedIds(), before);
    QVERIFY(!moments().state().error);
    QVERIFY(moments().state().isInitialized && !moments().state().isLoading);

    // In a later page too: its other posts join the feed.
    fakeMoments(service()).pageExtras.clear();
    // Page 2 has the 5 remaining posts at indexes 0 to 4, so the added item is list[5]. Its value,
    // a bare number 5, matches the index by chance; what makes it malformed is that it is no
    // object.
    fakeMoments(service()).pageExtras[2] = QJsonArray{QJsonValue(5)};
    QVERIFY(run(moments().loadMoreMoments()));
    QVERIFY(diagnostics.contains(u"[Moment] Malformed moment left out: list[5]"));
    QCOMPARE(feedIds().size(), 25);
    QCOMPARE(feedIds().mid(0, 20), before);
    QVERIFY(!moments().state().isLoadingMore && !moments().state().error);

    // A list that is no list still fails the page: the old feed stays, with the network text.
    service().scriptRaw(u"/api/v1/moment/list"_s, 200, R"({"code":0,"data":{"list":{"id":"1"}}})",
                        "application/json", 1);
    passThrottle();
    QVERIFY(run(moments().refresh()));
    QVERIFY(diagnostics.contains(u"[Moment] Loading moments failed: list: expected array"));
    QCOMPARE(feedIds().size(), 25);
    QCOMPARE(moments().state().error, u"Failed to load moments. Check your network and try again."_s);

    // A successful load clears it.
    fakeMoments(service()).pageExtras.clear();
    passThrottle();
    QVERIFY(run(moments().refresh()));
    QVERIFY(!moments().state().error);
    // A refresh replaces the feed with the first page, so the 25 posts go back to the 20 of
    // before.
    QCOMPARE(feedIds(), before);

    // A refusal of the first page gives the localized server text.
    service().scriptCode(u"/api/v1/moment/list"_s, 500, u""_s);
    passThrottle();
    QVERIFY(run(moments().refresh()));
    QCOMPARE(moments().state().error, u"Failed to load moments. Please try again later."_s);
    // A refused refresh leaves the posts on screen and sets nothing but the error beside them.
    QCOMPARE(feedIds(), before);
}

// ---- Likes -------------------------------------------------------------------------------------

void TstMomentState::likeIsOptimisticAndReverted() {
    // A start of 3 makes the steps visible: 4 at the tap, 3 after the refusal, 4 once accepted and
    // 3 again after the unlike.
    const QString id = testing::addFakeMoment(service(), kBo, QJsonObject{{u"like_count"_s, 3}});
    QVERIFY(run(moments().loadMoments()));
    QCOMPARE(moments().state().moments.first().like_count, 3);

    service().scriptCode(u"/api/v1/moment/{id}/like"_s, 500, u"refused"_s);
    // started() hands back the running task without waiting for it, so the next checks see the
    // state before the event loop can deliver an answer.
    const auto pending = started(moments().toggleLike(id));
    // At once, before the answer.
    QCOMPARE(moments().state().moments.first().like_count, 4);
    QVERIFY(moments().state().moments.first().is_liked);
    QTRY_VERIFY(pending->done());
    // The refusal must undo both fields. If only the flag went back, the count would drift by one
    // with each failed like.
    QCOMPARE(moments().state().moments.first().like_count, 3);
    QVERIFY(!moments().state().moments.first().is_liked);

    // Accepted: it stays, and the double counts it.
    QVERIFY(run(moments().toggleLike(id)));
    QCOMPARE(moments().state().moments.first().like_count, 4);
    QVERIFY(moments().state().moments.first().is_liked);
    QVERIFY(fakeMoments(service()).posts.first().likedBy.contains(kAnn));
    // And back.
    QVERIFY(run(moments().toggleLike(id)));
    // The same call now sends an unlike, because the post in the feed is marked as liked.
    QCOMPARE(moments().state().moments.first().like_count, 3);
    QCOMPARE(requestsTo(service(), u"/moment/"_s + id + u"/unlike"_s, "POST").size(), 1);
}

void TstMomentState::aSecondTapDuringTheRequestSendsNothing() {
    const QString id = testing::addFakeMoment(service(), kBo, QJsonObject{{u"like_count"_s, 3}});
    QVERIFY(run(moments().loadMoments()));
    service().scriptHoldAnswer(u"/api/v1/moment/{id}/like"_s);
    const auto first = started(moments().toggleLike(id));
    // Waiting for the held answer makes sure that the first request has reached the double before
    // the second tap.
    QTRY_COMPARE(service().heldAnswerCount(), 1);
    QVERIFY(run(moments().toggleLike(id)));  // ends at once
    // Still 4: the second tap must not take the first one back on screen either, or the feed and
    // the server would disagree once the answer arrives.
    QCOMPARE(moments().state().moments.first().like_count, 4);
    QCOMPARE(service().heldAnswerCount(), 1);
    QCOMPARE(service().releaseHeldAnswers(), 1);
    QTRY_VERIFY(first->done());
    QCOMPARE(requestsTo(service(), u"/moment/"_s + id + u"/like"_s, "POST").size(), 1);
    QCOMPARE(requestsTo(service(), u"/moment/"_s + id + u"/unlike"_s, "POST").size(), 0);
    QCOMPARE(moments().state().moments.first().like_count, 4);
}

void TstMomentState::aPostOutsideTheFeedIsReadFirst() {
    // The feed is loaded before the other two posts are added, so the notifier does not know them.
    seedPosts(1);
    QVERIFY(run(moments().loadMoments()));
    const MomentState before = moments().state();
    const QString liked = testing::addFakeMoment(service(), kBo);
    // The double puts the newest post first, so this marks the one just added. It has to run
    // before the next post takes that place.
    fakeMoments(service()).posts.first().likedBy.insert(kAnn);
    const QString notLiked = testing::addFakeMoment(service(), kBo);
    // Drops the request for the feed, so the list below holds just what the two taps send.
    service().clearRequests();

    QVERIFY(run(moments().toggleLike(liked)));
    QVERIFY(run(moments().toggleLike(notLiked)));
    QStringList calls;
    for (const RecordedRequest& request : service().requests()) {
        if (request.path.startsWith(u"/api/v1/moment/"_s)) {
            // "/api/v1/moment/" has 15 characters, so the rest is the id with its action, such as
            // "7/unlike" for a post 7.
            calls.append(QString::fromLatin1(request.method) + u' ' + request.path.mid(15));
        }
    }
    // The read decides the direction: a post Ann already likes gets an unlike, the other one a
    // like.
    QCOMPARE(calls, (QStringList{u"GET "_s + liked, u"POST "_s + liked + u"/unlike"_s, u"GET "_s + notLiked,
                                 u"POST "_s + notLiked + u"/like"_s}));
    // The posts read on the way do not join the feed, and the whole state stays equal.
    QCOMPARE(moments().state(), before);
}

void TstMomentState::likeWithStateDuringARequest() {
    const QString id = testing::addFakeMoment(service(), kBo, QJsonObject{{u"like_count"_s, 3}});
    QVERIFY(run(moments().loadMoments()));
    service().scriptHoldAnswer(u"/api/v1/moment/{id}/like"_s);
    // The caller passes the flag it shows now, here false, and gets the new one back. The task is
    // kept because its value is read later.
    const auto first = startTask(moments().toggleLikeWithState(id, false));
    QTRY_COMPARE(service().heldAnswerCount(), 1);
    // Not optimistic.
    QCOMPARE(moments().state().moments.first().like_count, 3);
    // A call during the request ends at once with the flag it was given, so the caller's button
    // stays as it is.
    QCOMPARE(result(moments().toggleLikeWithState(id, false)), false);
    service().releaseHeldAnswers();
    QTRY_VERIFY(first->done());
    QCOMPARE(*first->value, true);
    // The feed follows only now, after the answer: 3 becomes 4.
    QCOMPARE(moments().state().moments.first().like_count, 4);
    QVERIFY(moments().state().moments.first().is_liked);

    // Refused: the unchanged flag.
    service().scriptCode(u"/api/v1/moment/{id}/unlike"_s, 500, u"no"_s);
    // Passing true asks for an unlike. The refusal gives true back, and as nothing was changed
    // ahead of the answer, nothing has to be undone.
    QCOMPARE(result(moments().toggleLikeWithState(id, true)), true);
    QCOMPARE(moments().state().moments.first().like_count, 4);
}

// ---- Publishing --------------------------------------------------------------------------------

void TstMomentState::publishBody() {
    QVERIFY(result(moments().publishMoment(u"hi"_s, MomentContentType::image,
                                           {u"https://m.example/1.jpg"_s, u"https://m.example/2.jpg"_s},
                                           {u"cats"_s}, std::nullopt, MomentVisibility::contacts)));
    QVERIFY(result(moments().publishMoment(u"v"_s, MomentContentType::video, {u"https://m.example/v.mp4"_s},
                                           {}, u"https://m.example/t.jpg"_s, MomentVisibility::private_)));
    const QList<QJsonObject> bodies = fakeMoments(service()).publishedBodies;
    QCOMPARE(bodies.size(), 2);
    // The whole body is compared, so an extra key would fail. Without a thumbnail the key
    // "video_thumbnail" is left out, not sent as null. Image and contacts both travel as 2, each
    // in its own field.
    QCOMPARE(bodies.at(0), (QJsonObject{{u"content"_s, u"hi"_s},
                                        {u"content_type"_s, 2},
                                        {u"media_urls"_s, QJsonArray{u"https://m.example/1.jpg"_s,
                                                                     u"https://m.example/2.jpg"_s}},
                                        {u"topics"_s, QJsonArray{u"cats"_s}},
                                        {u"visibility"_s, 2}}));
    // Empty topics are sent as an empty array, unlike a missing thumbnail. Video travels as 3 and
    // the private visibility as 4.
    QCOMPARE(bodies.at(1), (QJsonObject{{u"content"_s, u"v"_s},
                                        {u"content_type"_s, 3},
                                        {u"media_urls"_s, QJsonArray{u"https://m.example/v.mp4"_s}},
                                        {u"video_thumbnail"_s, u"https://m.example/t.jpg"_s},
                                        {u"topics"_s, QJsonArray()},
                                        {u"visibility"_s, 4}}));
}

void TstMomentState::publishOutcomes_data() {
    QTest::addColumn<QJsonValue>("status");  // undefined: no data
    QTest::addColumn<QString>("message");
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reload");

    const QString review = u"Post submitted for review"_s;
    const QString posted = u"Posted successfully"_s;
    QTest::newRow("status 0, success") << QJsonValue(0) << u"success"_s << AppLanguage::en << review << false;
    // The service's own Chinese message is not shown to an English client, which gets the text of
    // its language.
    QTest::newRow("status 0, 等待审核, en")
        << QJsonValue(0) << u"等待审核"_s << AppLanguage::en << review << false;
    QTest::newRow("status 0, 等待审核, zh_CN")
        << QJsonValue(0) << u"等待审核"_s << AppLanguage::zhCN << u"等待审核"_s << false;
    QTest::newRow("status 0, success, zh_TW")
        << QJsonValue(0) << u"success"_s << AppLanguage::zhTW << u"動態已提交審核"_s << false;
    QTest::newRow("status 1") << QJsonValue(1) << u"success"_s << AppLanguage::en << posted << true;
    // An answer without data counts as posted and loads the feed again.
    QTest::newRow("no data") << QJsonValue(QJsonValue::Undefined) << u"success"_s << AppLanguage::en << posted
                             << true;
    QTest::newRow("status text 1") << QJsonValue(u"1"_s) << u"success"_s << AppLanguage::en << posted << true;
    // Only the number 0 means that the post waits for review. The text "0" is taken as posted,
    // just like the text "1" above.
    QTest::newRow("status text 0 counts as posted")
        << QJsonValue(u"0"_s) << u"success"_s << AppLanguage::zhCN << u"发布成功"_s << true;
}

void TstMomentState::publishOutcomes() {
    QFETCH(QJsonValue, status);
    QFETCH(QString, message);
    QFETCH(AppLanguage, language);
    QFETCH(QString, text);
    QFETCH(bool, reload);
    // Set before the first call, since the expected text is written in this language.
    AppLocalizations::setCurrentLanguage(language);
    fakeMoments(service()).publishNoData = status.isUndefined();
    fakeMoments(service()).publishStatus = status;
    fakeMoments(service()).publishMessage = message;
    // An earlier failure's text goes with the success.
    service().scriptCode(u"/api/v1/moment/publish"_s, 500, u"x"_s);
    QVERIFY(!result(moments().publishMoment(u"a"_s, MomentContentType::text, {}, {}, std::nullopt,
                                            MomentVisibility::public_)));
    QVERIFY(moments().state().error);

    QVERIFY(result(moments().publishMoment(u"a"_s, MomentContentType::text, {}, {}, std::nullopt,
                                           MomentVisibility::public_)));
    QCOMPARE(moments().state().successMessage, text);
    QVERIFY(!moments().state().error);
    // The refused attempt loads nothing, so a single list request comes from the successful one. A
    // post in review is not fetched, and the feed stays at 0.
    QCOMPARE(requestsTo(service(), u"/moment/list"_s, "GET").size(), reload ? 1 : 0);
    QCOMPARE(moments().state().moments.size(), reload ? 1 : 0);

    moments().clearPublishFeedback();
    QVERIFY(!moments().state().successMessage && !moments().state().error);
}

void TstMomentState::publishRefusedWithoutMessage() {
    service().scriptCode(u"/api/v1/moment/publish"_s, 400, u""_s);
    QVERIFY(!result(moments().publishMoment(u"a"_s, MomentContentType::text, {}, {}, std::nullopt,
                                            MomentVisibility::public_)));
    QCOMPARE(moments().state().error, u"Post failed, please try again"_s);
    QVERIFY(!moments().state().successMessage);
    // The refusal comes before the double stores anything, so no post is left behind.
    QVERIFY(fakeMoments(service()).posts.isEmpty());
}

// ---- Comments and removals ---------------------------------------------------------------------

void TstMomentState::comments() {
    const QString id = testing::addFakeMoment(service(), kBo);
    QVERIFY(run(moments().loadMoments()));
    QCOMPARE(moments().state().moments.first().comment_count, 0);

    const std::optional<Comment> first = result(moments().addComment(id, u"one"_s));
    QVERIFY(first);
    QCOMPARE(first->content, u"one"_s);
    QCOMPARE(first->user_name, u"Nick ann"_s);
    // The count rises with the accepted comment, without loading the feed again.
    QCOMPARE(moments().state().moments.first().comment_count, 1);
    QVERIFY(result(moments().addComment(id, u"two"_s)));
    QCOMPARE(moments().state().moments.first().comment_count, 2);
    QCOMPARE(requestsTo(service(), u"/moment/"_s + id + u"/comment"_s, "POST").first().jsonObject(),
             (QJsonObject{{u"content"_s, u"one"_s}}));

    // Refused: the localized error and no comment.
    service().scriptCode(u"/api/v1/moment/{id}/comment"_s, 500, u""_s);
    QVERIFY(!result(moments().addComment(id, u"three"_s)));
    QCOMPARE(moments().state().error, u"Comment failed"_s);
    QCOMPARE(moments().state().moments.first().comment_count, 2);
    AppLocalizations::setCurrentLanguage(AppLanguage::zhTW);
    service().scriptCode(u"/api/v1/moment/{id}/comment"_s, 500, u""_s);
    QVERIFY(!result(moments().addComment(id, u"three"_s)));
    QCOMPARE(moments().state().error, u"留言失敗"_s);

    const QList<Comment> list = result(moments().getComments(id));
    QCOMPARE(list.size(), 2);
    QCOMPARE(list.first().content, u"two"_s);  // newest first
    // The comments always name their page, also for the first one, while the feed's first request
    // leaves it out.
    QCOMPARE(requestsTo(service(), u"/moment/"_s + id + u"/comments"_s, "GET").first().query.toString(),
             u"page=1&page_size=20"_s);
    service().scriptCode(u"/api/v1/moment/{id}/comments"_s, 500, u"no"_s);
    // The same comments were read just before, so the throttle is passed to let this read reach
    // the scripted refusal.
    passThrottle();
    // A failed read gives an empty list, so a caller cannot tell it from a post without comments.
    QVERIFY(result(moments().getComments(id)).isEmpty());
}

void TstMomentState::feedRemovals() {
    const QString own = testing::addFakeMoment(service(), kAnn);
    const QString ownToHide = testing::addFakeMoment(service(), kAnn);
    const QString bo1 = testing::addFakeMoment(service(), kBo);
    const QString bo2 = testing::addFakeMoment(service(), kBo);
    const QString bo3 = testing::addFakeMoment(service(), kBo);
    QVERIFY(run(moments().loadMoments()));
    // The newest post comes first, so the feed is the reverse of the order in which the posts were
    // added.
    QCOMPARE(feedIds(), (QStringList{bo3, bo2, bo1, ownToHide, own}));

    QVERIFY(result(moments().setPrivate(own)));
    // Making a post private changes it in place and keeps it in the feed, unlike the three calls
    // that follow. It is the last entry because it was added first.
    QCOMPARE(moments().state().moments.last().visibility, MomentVisibility::private_);
    QCOMPARE(requestsTo(service(), u"/moment/"_s + own, "PUT").first().jsonObject(),
             (QJsonObject{{u"visibility"_s, 4}}));
    QVERIFY(result(moments().deleteMoment(ownToHide)));
    QCOMPARE(feedIds(), (QStringList{bo3, bo2, bo1, own}));
    // Blocking a post takes out this one alone, and Bo's other two stay.
    QVERIFY(result(moments().blockMoment(bo2)));
    QCOMPARE(feedIds(), (QStringList{bo3, bo1, own}));
    // Blocking the user takes out all his posts at once, here bo3 and bo1, and leaves Ann's.
    QVERIFY(result(moments().blockUser(QString::number(kBo))));
    QCOMPARE(feedIds(), (QStringList{own}));

    // The double hides them from the next page too.
    passThrottle();
    QVERIFY(run(moments().refresh()));
    QCOMPARE(feedIds(), (QStringList{own}));
}

void TstMomentState::refusedRemovalsChangeNothing() {
    const QString own = testing::addFakeMoment(service(), kAnn);
    const QString bo = testing::addFakeMoment(service(), kBo);
    QVERIFY(run(moments().loadMoments()));
    const MomentState before = moments().state();
    // Three paths serve four calls, because deleting a post and making it private share the path
    // of the post and differ in the method.
    for (const QString& path : {u"/api/v1/moment/{id}"_s, u"/api/v1/moment/{id}/block"_s,
                                u"/api/v1/moment/block-user/{userId}"_s}) {
        testing::Script refusal;
        refusal.path = path;
        refusal.reply = testing::FakeReply::failure(500, u"no"_s);
        // The refusal has to last, since the first path must turn down two calls.
        refusal.times = testing::Script::kPersistent;
        service().addScript(refusal);
    }
    QVERIFY(!result(moments().deleteMoment(own)));
    QVERIFY(!result(moments().setPrivate(own)));
    QVERIFY(!result(moments().blockMoment(bo)));
    QVERIFY(!result(moments().blockUser(QString::number(kBo))));
    // Deleting another user's post is refused by the double itself.
    service().clearScripts();
    QVERIFY(!result(moments().deleteMoment(bo)));
    // The whole state is compared, error included, so a refused removal writes no error text
    // there. Its false result is the one sign of the failure, while a refused comment does set the
    // error.
    QCOMPARE(moments().state(), before);
}

void TstMomentState::idsAreOneEncodedSegment() {
    // The id holds the two characters that would break a path: a bare slash would split it into
    // two segments, and a bare question mark would start the query.
    testing::addFakeMomentWithId(service(), u"a/b?c"_s, kAnn);
    QVERIFY(run(moments().loadMoments()));
    QCOMPARE(feedIds(), QStringList{u"a/b?c"_s});
    QVERIFY(run(moments().toggleLike(u"a/b?c"_s)));
    QVERIFY(result(moments().addComment(u"a/b?c"_s, u"x"_s)));
    QVERIFY(result(moments().setPrivate(u"a/b?c"_s)));
    // User ids need the same encoding. No post belongs to this user, so the feed keeps its post
    // for the delete below.
    QVERIFY(result(moments().blockUser(u"u/1"_s)));
    QVERIFY(result(moments().deleteMoment(u"a/b?c"_s)));
    QStringList paths;
    for (const RecordedRequest& request : service().requests()) {
        // The reads are left out, so the list shows just the five calls that change something, in
        // their order.
        if (request.method != "GET") {
            // The encoded path is compared, because a decoded one would show a plain slash and
            // hide whether the client had encoded it.
            paths.append(QString::fromLatin1(request.method) + u' ' + request.encodedPath);
        }
    }
    QCOMPARE(paths,
             (QStringList{u"POST /api/v1/moment/a%2Fb%3Fc/like"_s, u"POST /api/v1/moment/a%2Fb%3Fc/comment"_s,
                          u"PUT /api/v1/moment/a%2Fb%3Fc"_s, u"POST /api/v1/moment/block-user/u%2F1"_s,
                          u"DELETE /api/v1/moment/a%2Fb%3Fc"_s}));
    // The double stored the id with its slash, so the encoding is undone exactly once on the way.
    QVERIFY(fakeMoments(service()).blockedUsers.value(kAnn).contains(u"u/1"_s));
    // The delete must find the post in the feed by its plain id, not by the encoded one.
    QVERIFY(feedIds().isEmpty());
}

ZUVARO_TEST_MAIN(TstMomentState)
#include "tst_moment_state.moc"
