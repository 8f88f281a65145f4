#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuvaro::testing {

class FakeService;

// The moment family's own state beside the store (FakeService::familyState<MomentRoutesState>(),
// or fakeMoments()): posts, likes, comments and blocks per user, and the knobs with which a test
// bends the feed's pages and the publish answer.
struct MomentRoutesState {
    struct Post {
        QJsonObject json;  // "id" (text), "user_id", "user_name", "content", ... as served
        QSet<qint64> likedBy;
        QHash<qint64, QString> likedAt;  // when each like came
        QList<QJsonObject> comments;  // oldest first; served newest first
    };

    QList<Post> posts;  // the feed's order, newest first
    QJsonArray hotTopics;
    QHash<qint64, QSet<QString>> blockedMoments;  // by blocker: moment ids
    QHash<qint64, QSet<QString>> blockedUsers;    // by blocker: author ids as text
    QList<QJsonObject> publishedBodies;           // every publish body, in order

    // Feed pages. With `cursorPaging` each page carries "next_cursor" (empty on the last page)
    // and a request with "cursor" continues there; otherwise "page" counts.
    bool cursorPaging = false;
    // Left out of every page when set; otherwise "has_more" is computed, or `hasMoreValue`
    // when given (any kind: the text "true").
    bool omitHasMore = false;
    std::optional<QJsonValue> hasMoreValue;
    bool omitNextCursor = false;
    // Raw items appended to the page of that number (1 first): a repeated post, a malformed one.
    QHash<int, QJsonArray> pageExtras;

    // The publish answer: data {"status": publishStatus}, no data when `publishNoData`; the
    // message is `publishMessage`.
    QJsonValue publishStatus = 1;
    bool publishNoData = false;
    QString publishMessage = QStringLiteral("success");

    // The search answer's shape: the matching posts as the data itself, as {"list"}, or an
    // object without "list". Refusals and delays are the double's scripts.
    enum class SearchShape { array, list, objectWithoutList };
    SearchShape searchShape = SearchShape::list;
    QStringList searchKeywords;  // every keyword asked for, as received

    // The notifications lists. Raw items appended to "/moment/my/comments" and to
    // "/moment/my/received-likes" (a "received_reply", an unknown type, no time, no "moment_id").
    QList<QJsonValue> receivedCommentExtras;
    QList<QJsonValue> receivedLikeExtras;

    qint64 lastMomentId = 100;
    qint64 lastCommentId = 500;
};

MomentRoutesState& fakeMoments(FakeService& service);
// Adds a post by `userId` (newest first) and gives its id; `fields` go over the defaults.
QString addFakeMoment(FakeService& service, qint64 userId, const QJsonObject& fields = {});
// Adds a post with a chosen id.
void addFakeMomentWithId(FakeService& service, const QString& id, qint64 userId,
                         const QJsonObject& fields = {});
// The post as the caller `viewer` sees it ("is_liked", "like_count", "comment_count" filled in).
QJsonObject fakeMomentAsSeenBy(FakeService& service, const QString& id, qint64 viewer);

}  // namespace zuvaro::testing
