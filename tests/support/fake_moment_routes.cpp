// The moment family of the double, per signed-in user; ids in paths are one segment each.
//   GET    /api/v1/moment/list?page_size&page|cursor   {"list", "next_cursor", "has_more"} without
//          what the caller blocked
//   GET    /api/v1/moment/topics/hot                   {"list"}
//   GET    /api/v1/moment/{id}                         the post with the caller's "is_liked"
//   PUT    /api/v1/moment/{id} {"visibility"}          the author changes the visibility
//   DELETE /api/v1/moment/{id}                         the author deletes the post
//   POST   /api/v1/moment/{id}/like, /unlike           counts and flags kept; a like by another
//          user pushes "moment_like" to the author
//   POST   /api/v1/moment/publish                      stores the post, records the body, answers
//          as MomentRoutesState says
//   POST   /api/v1/moment/{id}/comment {"content"}     the comment; a comment by another user
//          pushes "moment_comment" to the author
//   GET    /api/v1/moment/{id}/comments?page&page_size {"list"} newest first
//   POST   /api/v1/moment/{id}/block                   hides the post from the caller's feed
//   POST   /api/v1/moment/block-user/{userId}          hides all of that user's posts
//   GET    /api/v1/moment/search?keyword               the visible posts whose content or a topic
//          holds the keyword (case-insensitive), shaped as MomentRoutesState::searchShape
//   GET    /api/v1/moment/my/moments, /my/likes      {"list"} the caller's posts, the posts the caller
//          liked
//   GET    /api/v1/moment/my/comments?type=all        {"list"} comments of others on the caller's
//          posts ("received_comment") and receivedCommentExtras
//   GET    /api/v1/moment/my/received-likes           {"list"} likes of others on the caller's posts
//          ("like") and receivedLikeExtras
//   GET    /api/v1/moment/{id}/detail                 the post as the caller sees it
// Unknown posts are 404 "动态不存在"; another user's post is 403 "无权操作".
#include "tests/support/fake_moment_routes.h"

#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

// Finds the first post whose "id" text equals `id`, or gives nullptr. The pointer goes into
// `state.posts`, so a caller may edit the post through it, but adding or removing posts makes it
// invalid. An "id" stored as a number reads as empty text here and is not found by its digits.
MomentRoutesState::Post* momentPostById(MomentRoutesState& state, const QString& id) {
    for (MomentRoutesState::Post& post : state.posts) {
        if (post.json.value(u"id").toString() == id) {
            return &post;
        }
    }
    return nullptr;
}

// Works on a copy of the stored JSON, so what one viewer sees never leaks into the post. The
// stored "like_count" is a base to which the likes kept in `likedBy` are added: a post created
// with 5 and liked by two users shows 7. "comment_count" has no such base and is replaced by the
// number of kept comments.
QJsonObject momentSeenBy(const MomentRoutesState::Post& post, qint64 viewer) {
    QJsonObject json = post.json;
    json.insert(u"is_liked"_s, post.likedBy.contains(viewer));
    json.insert(u"like_count"_s, json.value(u"like_count").toInteger() + post.likedBy.size());
    json.insert(u"comment_count"_s, post.comments.size());
    return json;
}

// A viewer who blocked nothing gets an empty set from `value()`, and no entry is created.
// momentList and momentSearch ask this before they show a post; a fetch by id does not.
bool momentHiddenFrom(const MomentRoutesState& state, const MomentRoutesState::Post& post, qint64 viewer) {
    // Author ids are kept as text, since momentBlockUser stores the path segment. The numeric
    // "user_id" is therefore turned into text before the lookup: 42 is compared as "42".
    return state.blockedMoments.value(viewer).contains(post.json.value(u"id").toString()) ||
           state.blockedUsers.value(viewer).contains(post.json.value(u"user_id").toVariant().toString());
}

FakeReply momentNotFound() {
    return FakeReply::failure(404, u"动态不存在"_s);
}

// Wraps the payload in the {"type", "data"} envelope shared by the like and comment notifications.
// Callers compare author and viewer first, so nobody is notified of their own action.
void pushMomentFrame(FakeService& service, qint64 userId, const QString& type, const QJsonObject& data) {
    service.realtime().pushFrameToUser(userId, QJsonObject{{u"type"_s, type}, {u"data"_s, data}});
}

// Filters first and slices afterwards, so offsets, cursors and "has_more" count the posts this
// viewer can see. A block between two requests therefore shifts the later pages.
FakeReply momentList(FakeService& service, const FakeRequest& request) {
    MomentRoutesState& state = fakeMoments(service);
    const qint64 viewer = *request.userId;
    // toInt() gives 0 for a missing or non-numeric size, and zero or a negative number falls back
    // to 20, which also keeps the division below from dividing by zero.
    int pageSize = request.query.queryItemValue(u"page_size"_s).toInt();
    pageSize = pageSize > 0 ? pageSize : 20;
    // Holds pointers into `state.posts`; they stay valid because nothing in this handler adds or
    // removes posts.
    QList<const MomentRoutesState::Post*> visible;
    for (const MomentRoutesState::Post& post : state.posts) {
        if (!momentHiddenFrom(state, post, viewer)) {
            visible.append(&post);
        }
    }
    qsizetype first = 0;
    // A cursor wins over "page" and is followed even when `cursorPaging` is off, as that knob only
    // governs whether "next_cursor" is sent.
    const QString cursor = request.query.queryItemValue(u"cursor"_s);
    if (!cursor.isEmpty()) {
        first = cursor.mid(1).toLongLong();  // "c<offset>"
    } else {
        // Pages count from 1, and a missing or lower number is raised to 1. Page 3 with a size of
        // 20 starts at offset 40.
        first = qsizetype(qMax(1, request.query.queryItemValue(u"page"_s).toInt()) - 1) * pageSize;
    }
    // Derived from the offset so that `pageExtras` is keyed the same way for both kinds of paging:
    // "c40" with a size of 20 is page 3, as is page=3.
    const int pageNumber = int(first / pageSize) + 1;
    QJsonArray list;
    for (qsizetype i = first; i < visible.size() && i < first + pageSize; ++i) {
        list.append(momentSeenBy(*visible.at(i), viewer));
    }
    // The extras come on top of the slice, so a page can hold more than `page_size` items. They
    // count neither for "has_more" nor for the next offset.
    for (const QJsonValue& extra : state.pageExtras.value(pageNumber)) {
        list.append(extra);
    }
    // With 45 visible posts and a size of 20, offset 20 gives 40 < 45 and there is more; offset 40
    // gives 60, so that page is the last.
    const bool more = first + pageSize < visible.size();
    QJsonObject data{{u"list"_s, list}};
    if (!state.omitHasMore) {
        // `hasMoreValue` replaces the computed flag whatever its JSON kind, while the cursor below
        // still follows the computed `more`. The two can thus be made to contradict each other.
        data.insert(u"has_more"_s, state.hasMoreValue.value_or(QJsonValue(more)));
    }
    if (state.cursorPaging && !state.omitNextCursor) {
        data.insert(u"next_cursor"_s, more ? u"c"_s + QString::number(first + pageSize) : QString());
    }
    return FakeReply::ok(data);
}

// Serves both "/moment/{id}" and "/moment/{id}/detail". Blocks are not consulted, so a post hidden
// from the feed can still be opened by its id.
FakeReply momentGet(FakeService& service, const FakeRequest& request) {
    MomentRoutesState& state = fakeMoments(service);
    const MomentRoutesState::Post* post = momentPostById(state, request.pathArg(u"id"_s));
    return post ? FakeReply::ok(momentSeenBy(*post, *request.userId)) : momentNotFound();
}

// Existence is checked before ownership, so an unknown id answers 404 and not 403. The change is
// written straight into the stored post and shows in the next read by any viewer.
FakeReply momentUpdate(FakeService& service, const FakeRequest& request) {
    MomentRoutesState::Post* post = momentPostById(fakeMoments(service), request.pathArg(u"id"_s));
    if (!post) {
        return momentNotFound();
    }
    if (post->json.value(u"user_id").toInteger() != *request.userId) {
        return FakeReply::failure(403, u"无权操作"_s);
    }
    post->json.insert(u"visibility"_s, request.json.toObject().value(u"visibility"));
    return FakeReply::ok();
}

FakeReply momentDelete(FakeService& service, const FakeRequest& request) {
    MomentRoutesState& state = fakeMoments(service);
    const QString id = request.pathArg(u"id"_s);
    MomentRoutesState::Post* post = momentPostById(state, id);
    if (!post) {
        return momentNotFound();
    }
    if (post->json.value(u"user_id").toInteger() != *request.userId) {
        return FakeReply::failure(403, u"无权操作"_s);
    }
    // Removes by id and not through `post`, which must not be used after this call because the
    // list has changed. Likes and comments live inside the post and go with it; ids in
    // `blockedMoments` stay.
    state.posts.removeIf(
        [&](const MomentRoutesState::Post& p) { return p.json.value(u"id").toString() == id; });
    return FakeReply::ok();
}

// One handler for both routes, told apart by `like`. The two directions treat repeats differently:
// a second like is refused with 409, while an unlike without an earlier like changes nothing and
// still succeeds.
FakeReply momentLike(FakeService& service, const FakeRequest& request, bool like) {
    MomentRoutesState::Post* post = momentPostById(fakeMoments(service), request.pathArg(u"id"_s));
    if (!post) {
        return momentNotFound();
    }
    const qint64 viewer = *request.userId;
    const qint64 author = post->json.value(u"user_id").toInteger();
    const QString id = post->json.value(u"id").toString();
    if (like) {
        if (post->likedBy.contains(viewer)) {
            return FakeReply::failure(409, u"已点赞"_s);
        }
        // `likedBy` and `likedAt` must change together. The first feeds "is_liked" and the count,
        // the second feeds the author's list of received likes, so a like missing from one would
        // show in one place and not in the other.
        post->likedBy.insert(viewer);
        post->likedAt.insert(viewer, nowText());
        if (author != viewer) {
            pushMomentFrame(service, author, u"moment_like"_s,
                            QJsonObject{{u"moment_id"_s, id}, {u"user_id"_s, viewer}});
        }
    } else {
        post->likedBy.remove(viewer);
        post->likedAt.remove(viewer);
    }
    return FakeReply::ok();
}

FakeReply momentPublish(FakeService& service, const FakeRequest& request) {
    MomentRoutesState& state = fakeMoments(service);
    const QJsonObject body = request.json.toObject();
    // Recorded as sent, before the fields are picked, so a test can also see keys that the stored
    // post ignores.
    state.publishedBodies.append(body);
    QJsonObject fields;
    // Only these keys reach the post. A body with "id", "user_id" or "like_count" cannot override
    // what addFakeMoment sets, and a key left out keeps its default there.
    for (const QString& key : {u"content"_s, u"content_type"_s, u"media_urls"_s, u"video_thumbnail"_s,
                               u"topics"_s, u"visibility"_s}) {
        if (body.contains(key)) {
            fields.insert(key, body.value(key));
        }
    }
    // The post is stored whatever the answer knobs say, so it appears in the feed even when
    // `publishStatus` or `publishNoData` bends the reply.
    addFakeMoment(service, *request.userId, fields);
    // `publishNoData` sends null as the data and makes `publishStatus` irrelevant; the message is
    // set in both cases.
    FakeReply reply =
        FakeReply::ok(state.publishNoData ? QJsonValue(QJsonValue::Null)
                                          : QJsonValue(QJsonObject{{u"status"_s, state.publishStatus}}));
    reply.message = state.publishMessage;
    return reply;
}

FakeReply momentComment(FakeService& service, const FakeRequest& request) {
    MomentRoutesState& state = fakeMoments(service);
    MomentRoutesState::Post* post = momentPostById(state, request.pathArg(u"id"_s));
    if (!post) {
        return momentNotFound();
    }
    const qint64 viewer = *request.userId;
    // The counter is raised before use, so with its initial value of 500 the first comment gets
    // 501. Content that is missing or not text becomes an empty string, and the comment is still
    // stored.
    const QJsonObject comment{
        {u"id"_s, ++state.lastCommentId},
        {u"moment_id"_s, post->json.value(u"id")},
        {u"user_id"_s, viewer},
        {u"user_name"_s, displayNameOf(service.store(), viewer)},
        {u"content"_s, request.json.toObject().value(u"content").toString()},
        {u"like_count"_s, 0},
        {u"created_at"_s, nowText()},
        {u"replies"_s, QJsonArray()},
    };
    // Appending keeps the comments oldest first, which momentComments relies on when it counts
    // back from the end.
    post->comments.append(comment);
    const qint64 author = post->json.value(u"user_id").toInteger();
    if (author != viewer) {
        pushMomentFrame(
            service, author, u"moment_comment"_s,
            QJsonObject{{u"moment_id"_s, post->json.value(u"id")}, {u"comment_id"_s, comment.value(u"id")}});
    }
    return FakeReply::ok(comment);
}

FakeReply momentComments(FakeService& service, const FakeRequest& request) {
    const MomentRoutesState::Post* post = momentPostById(fakeMoments(service), request.pathArg(u"id"_s));
    if (!post) {
        return momentNotFound();
    }
    const int page = qMax(1, request.query.queryItemValue(u"page"_s).toInt());
    int pageSize = request.query.queryItemValue(u"page_size"_s).toInt();
    pageSize = pageSize > 0 ? pageSize : 20;
    QJsonArray list;
    const qsizetype first = qsizetype(page - 1) * pageSize;
    for (qsizetype i = first; i < post->comments.size() && i < first + pageSize; ++i) {
        // Reads the list from its end without reordering it. With five comments and a size of 2,
        // page 1 takes indexes 4 and 3, page 2 takes 2 and 1, and page 3 takes 0. A page past the
        // end gives an empty list.
        list.append(post->comments.at(post->comments.size() - 1 - i));
    }
    return FakeReply::ok(QJsonObject{{u"list"_s, list}});
}

// Hides the post for the caller alone. The ids form a set, so blocking the same post twice has no
// further effect, and the caller's own posts are accepted too.
FakeReply momentBlock(FakeService& service, const FakeRequest& request) {
    MomentRoutesState& state = fakeMoments(service);
    const QString id = request.pathArg(u"id"_s);
    if (!momentPostById(state, id)) {
        return momentNotFound();
    }
    state.blockedMoments[*request.userId].insert(id);
    return FakeReply::ok();
}

FakeReply momentSearch(FakeService& service, const FakeRequest& request) {
    MomentRoutesState& state = fakeMoments(service);
    const qint64 viewer = *request.userId;
    // Full decoding is needed because QUrlQuery's default leaves some characters percent-encoded;
    // a typed "%" would otherwise arrive as "%25" and miss its match.
    const QString keyword = request.query.queryItemValue(u"keyword"_s, QUrl::FullyDecoded);
    // Kept before trimming, so tests see the spaces the client sent. Blank keywords are recorded
    // too, although they match nothing.
    state.searchKeywords.append(keyword);
    const QString needle = keyword.trimmed();
    QJsonArray list;
    for (const MomentRoutesState::Post& post : state.posts) {
        // Every string contains the empty string, so without the `needle` check a blank keyword
        // would return all the visible posts.
        if (momentHiddenFrom(state, post, viewer) || needle.isEmpty()) {
            continue;
        }
        bool match = post.json.value(u"content").toString().contains(needle, Qt::CaseInsensitive);
        for (const QJsonValue& topic : post.json.value(u"topics").toArray()) {
            match = match || topic.toString().contains(needle, Qt::CaseInsensitive);
        }
        if (match) {
            list.append(momentSeenBy(post, viewer));
        }
    }
    // The matches are the same in all three shapes and only the wrapping differs.
    // `objectWithoutList` puts them under "items", so a client that reads "list" finds no such
    // key.
    switch (state.searchShape) {
        case MomentRoutesState::SearchShape::array:
            return FakeReply::ok(list);
        case MomentRoutesState::SearchShape::list:
            return FakeReply::ok(QJsonObject{{u"list"_s, list}});
        case MomentRoutesState::SearchShape::objectWithoutList:
            return FakeReply::ok(QJsonObject{{u"items"_s, list}});
    }
    // Reached only if `searchShape` holds none of the enumerators; it gives the function a return
    // value on that path as well.
    return FakeReply::ok(QJsonObject{{u"list"_s, list}});
}

// Builds the shape shared by received comments and received likes, so both lists stay alike.
// "moment_brief" is the first 50 UTF-16 units of the post's content, or all of it when shorter.
QJsonObject momentReceivedItem(const MomentRoutesState::Post& post, const QString& type,
                               const QJsonValue& userId, const QString& userName, const QString& content,
                               const QString& createdAt) {
    return QJsonObject{{u"type"_s, type},
                       {u"moment_id"_s, post.json.value(u"id")},
                       {u"user_id"_s, userId},
                       {u"user_name"_s, userName},
                       {u"user_avatar"_s, u""_s},
                       {u"content"_s, content},
                       {u"moment_brief"_s, post.json.value(u"content").toString().left(50)},
                       {u"created_at"_s, createdAt}};
}

// `liked` selects the test: posts the caller liked, or posts the caller wrote. Both come in feed
// order, without paging and without regard to blocks, so a liked post by a blocked user is still
// listed.
FakeReply momentMine(FakeService& service, const FakeRequest& request, bool liked) {
    const qint64 viewer = *request.userId;
    QJsonArray list;
    for (const MomentRoutesState::Post& post : fakeMoments(service).posts) {
        if (liked ? post.likedBy.contains(viewer) : post.json.value(u"user_id").toInteger() == viewer) {
            list.append(momentSeenBy(post, viewer));
        }
    }
    return FakeReply::ok(QJsonObject{{u"list"_s, list}});
}

// Items follow the feed order of the posts and, within a post, run from the oldest comment to the
// newest; they are not sorted by time across posts.
FakeReply momentReceivedComments(FakeService& service, const FakeRequest& request) {
    MomentRoutesState& state = fakeMoments(service);
    const qint64 viewer = *request.userId;
    QJsonArray list;
    for (const MomentRoutesState::Post& post : state.posts) {
        if (post.json.value(u"user_id").toInteger() != viewer) {
            continue;
        }
        for (const QJsonObject& comment : post.comments) {
            if (comment.value(u"user_id").toInteger() != viewer) {
                list.append(momentReceivedItem(post, u"received_comment"_s, comment.value(u"user_id"),
                                               comment.value(u"user_name").toString(),
                                               comment.value(u"content").toString(),
                                               comment.value(u"created_at").toString()));
            }
        }
    }
    // The extras are not tied to a user: each caller gets them, after the real items and
    // unchanged, even when that caller has no posts.
    for (const QJsonValue& extra : state.receivedCommentExtras) {
        list.append(extra);
    }
    return FakeReply::ok(QJsonObject{{u"list"_s, list}});
}

FakeReply momentReceivedLikes(FakeService& service, const FakeRequest& request) {
    MomentRoutesState& state = fakeMoments(service);
    const qint64 viewer = *request.userId;
    QJsonArray list;
    for (const MomentRoutesState::Post& post : state.posts) {
        if (post.json.value(u"user_id").toInteger() != viewer) {
            continue;
        }
        // Walks `likedAt` and not `likedBy` because the item needs the time of the like. A QHash
        // has no fixed order, so tests should not depend on the order of several likes on one
        // post.
        for (auto it = post.likedAt.cbegin(); it != post.likedAt.cend(); ++it) {
            if (it.key() != viewer) {
                list.append(momentReceivedItem(post, u"like"_s, it.key(),
                                               displayNameOf(service.store(), it.key()), QString(),
                                               it.value()));
            }
        }
    }
    for (const QJsonValue& extra : state.receivedLikeExtras) {
        list.append(extra);
    }
    return FakeReply::ok(QJsonObject{{u"list"_s, list}});
}

// Keeps the path segment as text, the form momentHiddenFrom compares with. There is no 404 here:
// an id that belongs to nobody is stored and simply hides nothing.
FakeReply momentBlockUser(FakeService& service, const FakeRequest& request) {
    fakeMoments(service).blockedUsers[*request.userId].insert(request.pathArg(u"userId"_s));
    return FakeReply::ok();
}

}  // namespace

// Route handlers and tests work on this same object by reference, so a knob set in a test applies
// from the next request on.
MomentRoutesState& fakeMoments(FakeService& service) {
    return service.familyState<MomentRoutesState>();
}

void addFakeMomentWithId(FakeService& service, const QString& id, qint64 userId, const QJsonObject& fields) {
    // Defaults for a complete post, so a test names only the fields it cares about. "is_liked" and
    // "comment_count" are absent because momentSeenBy works them out for each viewer.
    QJsonObject json{
        {u"id"_s, id},
        {u"user_id"_s, userId},
        {u"user_name"_s, displayNameOf(service.store(), userId)},
        {u"user_avatar"_s, u""_s},
        {u"content"_s, u""_s},
        {u"content_type"_s, 1},
        {u"media_urls"_s, QJsonArray()},
        {u"topics"_s, QJsonArray()},
        {u"visibility"_s, 1},
        {u"created_at"_s, nowText()},
        {u"like_count"_s, 0},
        {u"share_count"_s, 0},
        {u"status"_s, 1},
    };
    // Applied last, so `fields` can replace any default, including "id" and "user_id".
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        json.insert(it.key(), it.value());
    }
    MomentRoutesState::Post post;
    post.json = json;
    // Prepending keeps `posts` newest first, the order the feed and the lists serve without
    // sorting. Ids are not checked for duplicates; lookups by id find the newer post.
    fakeMoments(service).posts.prepend(post);
}

QString addFakeMoment(FakeService& service, qint64 userId, const QJsonObject& fields) {
    // The first generated id is "101" with the counter's initial value. Ids chosen through
    // addFakeMomentWithId do not move the counter, so a test should pick ones that it will not
    // reach.
    const QString id = QString::number(++fakeMoments(service).lastMomentId);
    addFakeMomentWithId(service, id, userId, fields);
    return id;
}

// Lets a test read a post without a request. An unknown id gives an empty object instead of the
// 404 of the route.
QJsonObject fakeMomentAsSeenBy(FakeService& service, const QString& id, qint64 viewer) {
    const MomentRoutesState::Post* post = momentPostById(fakeMoments(service), id);
    return post ? momentSeenBy(*post, viewer) : QJsonObject();
}

void registerMomentRoutes(FakeService& service) {
    FakeService* s = &service;
    // Adapts handlers that take the service to the request-only form that routes need. Handlers
    // dereference `request.userId` without a check, so each of them has to stay behind
    // requireAuth. The lambda holds a plain pointer, so the service must outlive its routes.
    const auto route = [s](auto handler) {
        return requireAuth([s, handler](const FakeRequest& request) { return handler(*s, request); });
    };
    // The fixed paths come first for the same reason as below: GET "/moment/{id}" would take
    // "list" or "search" as a post id.
    service.registerRoute("GET", u"/api/v1/moment/list"_s, route(momentList));
    service.registerRoute("GET", u"/api/v1/moment/topics/hot"_s,
                          route([](FakeService& fs, const FakeRequest&) {
                              return FakeReply::ok(QJsonObject{{u"list"_s, fakeMoments(fs).hotTopics}});
                          }));
    service.registerRoute("POST", u"/api/v1/moment/publish"_s, route(momentPublish));
    service.registerRoute("POST", u"/api/v1/moment/block-user/{userId}"_s, route(momentBlockUser));
    service.registerRoute("GET", u"/api/v1/moment/search"_s, route(momentSearch));
    // Before "/moment/{id}/...": the first matching route answers.
    service.registerRoute(
        "GET", u"/api/v1/moment/my/moments"_s,
        route([](FakeService& fs, const FakeRequest& r) { return momentMine(fs, r, false); }));
    service.registerRoute(
        "GET", u"/api/v1/moment/my/likes"_s,
        route([](FakeService& fs, const FakeRequest& r) { return momentMine(fs, r, true); }));
    // Has to stay ahead of "/moment/{id}/comments", which would match this path with "my" as the
    // id and answer 404.
    service.registerRoute("GET", u"/api/v1/moment/my/comments"_s, route(momentReceivedComments));
    service.registerRoute("GET", u"/api/v1/moment/my/received-likes"_s, route(momentReceivedLikes));
    service.registerRoute("GET", u"/api/v1/moment/{id}/detail"_s, route(momentGet));
    service.registerRoute("GET", u"/api/v1/moment/{id}"_s, route(momentGet));
    service.registerRoute("PUT", u"/api/v1/moment/{id}"_s, route(momentUpdate));
    service.registerRoute("DELETE", u"/api/v1/moment/{id}"_s, route(momentDelete));
    service.registerRoute(
        "POST", u"/api/v1/moment/{id}/like"_s,
        route([](FakeService& fs, const FakeRequest& r) { return momentLike(fs, r, true); }));
    service.registerRoute(
        "POST", u"/api/v1/moment/{id}/unlike"_s,
        route([](FakeService& fs, const FakeRequest& r) { return momentLike(fs, r, false); }));
    service.registerRoute("POST", u"/api/v1/moment/{id}/comment"_s, route(momentComment));
    service.registerRoute("GET", u"/api/v1/moment/{id}/comments"_s, route(momentComments));
    service.registerRoute("POST", u"/api/v1/moment/{id}/block"_s, route(momentBlock));
}

}  // namespace zuvaro::testing
