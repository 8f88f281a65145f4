#pragma once

#include "framework/timestamp.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

class QDebug;

namespace zuvaro::json {
class JsonReader;
class OrderedJson;
}  // namespace zuvaro::json

namespace zuvaro::app {

// The records of the moments feature: a post, a comment and a hot topic. Fields carry their
// JSON keys as names. The readers are pure: an absent key or null takes the default, a present
// value of the wrong JSON kind fails the whole record, giving nothing with the reason in
// `error`. Media addresses are made absolute as they are read.

// Wire numbers: text 1, image 2, video 3.
enum class MomentContentType { text, image, video };
int momentContentTypeWire(MomentContentType type);

// Wire numbers: public 1, contacts 2, selected 3 (only chosen contacts), private 4. The two
// C++ keywords carry a trailing underscore.
enum class MomentVisibility { public_, contacts, selected, private_ };
int momentVisibilityWire(MomentVisibility visibility);
// 1 to 4; any other number is public.
MomentVisibility momentVisibilityFromWire(qint64 wire);
// The display name in the current language.
QString label(MomentVisibility visibility);

// One post as the server reports it.
struct Moment {
    QString id;
    QString user_id;
    QString user_name;
    std::optional<QString> user_avatar;
    QString content;
    MomentContentType content_type = MomentContentType::text;
    QStringList media_urls;
    std::optional<QString> video_thumbnail;
    QStringList topics;  // without a leading "#"
    MomentVisibility visibility = MomentVisibility::public_;
    std::optional<QStringList> selected_contacts;
    Timestamp created_at;  // shown in local time
    qint64 like_count = 0;
    qint64 comment_count = 0;
    qint64 share_count = 0;
    bool is_liked = false;
    qint64 status = 1;  // the server's review status; carried, shown nowhere
    std::optional<QString> review_reason;

    static std::optional<Moment> fromJson(json::JsonReader reader, QString* error = nullptr);
    static std::optional<Moment> fromJson(const QJsonValue& data, QString* error = nullptr);

    // "content", "content_type", "media_urls", "video_thumbnail", "topics", "visibility" and
    // "selected_contacts", in this order; an absent thumbnail or contact list is null.
    json::OrderedJson toJson() const;

    // The values a copy may change; what is left out keeps the current value.
    struct Changes {
        std::optional<MomentVisibility> visibility = std::nullopt;
        std::optional<qint64> likeCount = std::nullopt;
        std::optional<qint64> commentCount = std::nullopt;
        std::optional<bool> isLiked = std::nullopt;
    };
    Moment copyWith(const Changes& changes) const;

    // "5m ago", "3h ago", "2d ago", "1w ago", then the month and day, in the current language.
    QString timeAgo() const;

    friend bool operator==(const Moment&, const Moment&) = default;
};

// One comment of a post. The reader also checks the kinds of "moment_id", "parent_id",
// "reply_to_id", "reply_to_name", "is_liked" and "replies" (comments by the same rules) and
// keeps none of them.
struct Comment {
    QString id;
    QString user_id;
    QString user_name;
    std::optional<QString> user_avatar;
    QString content;
    qint64 like_count = 0;
    Timestamp created_at;

    static std::optional<Comment> fromJson(json::JsonReader reader, QString* error = nullptr);
    static std::optional<Comment> fromJson(const QJsonValue& data, QString* error = nullptr);

    // As Moment::timeAgo up to days; from seven days on the month and day (never weeks).
    QString timeAgo() const;

    friend bool operator==(const Comment&, const Comment&) = default;
};

// One hot topic.
struct Topic {
    QString id;
    QString name;  // without a leading "#"
    qint64 post_count = 0;
    bool is_hot = false;

    static std::optional<Topic> fromJson(json::JsonReader reader, QString* error = nullptr);
    static std::optional<Topic> fromJson(const QJsonValue& data, QString* error = nullptr);

    friend bool operator==(const Topic&, const Topic&) = default;
};

// The moments of a JSON array of objects, in order; the first failing element fails all.
std::optional<QList<Moment>> readMomentList(const QJsonValue& list, QString* error = nullptr);
std::optional<QList<Comment>> readCommentList(const QJsonValue& list, QString* error = nullptr);
std::optional<QList<Topic>> readTopicList(const QJsonValue& list, QString* error = nullptr);

QDebug operator<<(QDebug debug, MomentContentType type);
QDebug operator<<(QDebug debug, MomentVisibility visibility);
QDebug operator<<(QDebug debug, const Moment& moment);
QDebug operator<<(QDebug debug, const Comment& comment);
QDebug operator<<(QDebug debug, const Topic& topic);

}  // namespace zuvaro::app
