/*
 * Reads server JSON into Moment, Comment and Topic values, writes a moment back as JSON, and words
 * ages and labels in the current language. An object reader pulls its fields through one
 * JsonReader, which keeps its own kind error, while MomentProblems collects what that reader
 * cannot see, such as a bad time. Fields go on being read after a failure; finishMomentRecord then
 * looks at both sources and either hands out the record or refuses it whole. The list readers run
 * the same object readers element by element and stop at the first refusal. Both timeAgo methods
 * share momentShortAgo and differ only from seven days on.
 */
#include "app/features/moments/providers/moment_records.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/services/api/api_config.h"
#include "framework/clock.h"
#include "framework/json.h"

#include <QDebug>
#include <QJsonArray>

#include <chrono>
#include <utility>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The first failure of the records' own checks (times, list elements), beside the reader's
// kind errors.
struct MomentProblems {
    // Empty means no problem so far, so a text passed to fail() must not be empty.
    QString first;
    void fail(const QString& problem) {
        if (first.isEmpty()) {
            first = problem;
        }
    }
};

// The last step of every object reader. A kind error of the reader wins over a problem found here,
// even when it came later in the record: a bad "topics" element followed by a wrong "like_count"
// reports "like_count".
template <typename T>
std::optional<T> finishMomentRecord(const json::JsonReader& reader, const MomentProblems& problems, T record,
                                    QString* error) {
    const QString problem = reader.ok() ? problems.first : reader.error();
    // Written on success too, as an empty string, so an older text in the caller's variable does
    // not survive.
    if (error) {
        *error = problem;
    }
    if (!problem.isEmpty()) {
        return std::nullopt;
    }
    return record;
}

// Leaves `error` alone when the value is an object, because finishMomentRecord writes it at the
// end of the read.
std::optional<json::JsonReader> momentObjectReader(const QJsonValue& data, QString* error) {
    if (!data.isObject()) {
        if (error) {
            *error = u"not a JSON object"_s;
        }
        return std::nullopt;
    }
    return json::JsonReader(data.toObject());
}

// A non-empty text made absolute; an empty one stays empty.
std::optional<QString> mediaAddress(const std::optional<QString>& text) {
    // Absent and empty stay distinct in the result; neither reaches getMediaUrl.
    if (!text || text->isEmpty()) {
        return text;
    }
    return api::ApiConfig::getMediaUrl(text);
}

// A list of strings; absent or null gives none. Another kind, or an element that is no string
// (null included), is a problem.
std::optional<QStringList> momentStringList(json::JsonReader& reader, QStringView key,
                                            MomentProblems& problems) {
    // Absent, null and a wrong kind all come back as nothing here. Only the reader's own error
    // tells the wrong kind apart, and finishMomentRecord picks that up.
    const std::optional<QJsonArray> array = reader.optionalArray(key);
    if (!array) {
        return std::nullopt;
    }
    QStringList list;
    list.reserve(array->size());
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue element = array->at(i);
        if (!element.isString()) {
            // The index counts from zero, so a number in second place of "topics" gives
            // "topics[1]: expected string". One bad element drops the whole list.
            problems.fail(key.toString() + u'[' + QString::number(i) + u"]: expected string"_s);
            return std::nullopt;
        }
        list.append(element.toString());
    }
    return list;
}

// An ISO 8601 text; absent or null is now on the app's clock.
Timestamp momentTime(json::JsonReader& reader, QStringView key, MomentProblems& problems) {
    const std::optional<QString> text = reader.optionalString(key);
    // A wrong kind also lands here and gets the current time, but the reader's error still refuses
    // the record.
    if (!text) {
        return Clock::current().now();
    }
    const std::optional<Timestamp> parsed = Timestamp::parseIso8601(*text);
    if (!parsed) {
        problems.fail(key.toString() + u": not an ISO 8601 date-time"_s);
        // Only a filler so that reading can go on: the problem just noted keeps the record from
        // getting out.
        return Clock::current().now();
    }
    return *parsed;
}

// Steps shared by both relative times: "Just now" up to a minute (a time in the future too),
// then minutes, hours and days. None from seven days on.
std::optional<QString> momentShortAgo(Timestamp createdAt) {
    using namespace std::chrono;
    // Negative for a time in the future. The casts cut towards zero, so 30 seconds ahead gives 0
    // minutes and 90 seconds ahead gives -1, both below the first limit.
    const auto d = Clock::current().now() - createdAt;
    const qint64 minutes = duration_cast<std::chrono::minutes>(d).count();
    if (minutes < 1) {
        return pickText(u"Just now"_s, u"刚刚"_s, u"剛剛"_s);
    }
    if (minutes < 60) {
        const QString n = QString::number(minutes);
        return pickText(n + u"m ago"_s, n + u"分钟前"_s, n + u"分鐘前"_s);
    }
    // Cut down, not rounded: 119 minutes is still 1 hour.
    const qint64 hours = duration_cast<std::chrono::hours>(d).count();
    if (hours < 24) {
        const QString n = QString::number(hours);
        return pickText(n + u"h ago"_s, n + u"小时前"_s, n + u"小時前"_s);
    }
    // Full periods of 24 hours, not calendar days: 47 hours is 1 day, 167 hours is 6, and at 168
    // hours the result is none.
    const qint64 days = hours / 24;
    if (days < 7) {
        const QString n = QString::number(days);
        return pickText(n + u"d ago"_s, n + u"天前"_s, n + u"天前"_s);
    }
    return std::nullopt;
}

// Uses the local calendar day, without padding and without the year: month 3 and day 5 give "3/5"
// or "3月5日".
QString momentMonthDay(Timestamp createdAt) {
    const DateTimeFields local = createdAt.toLocalFields();
    const QString month = QString::number(local.month);
    const QString day = QString::number(local.day);
    return pickText(month + u'/' + day, month + u"月"_s + day + u"日"_s, month + u"月"_s + day + u"日"_s);
}

// Kept apart from Comment::fromJson so that replies can run through it again with the same
// `problems`. The recursion goes as deep as the replies are nested.
Comment readComment(json::JsonReader& reader, MomentProblems& problems) {
    Comment comment;
    comment.id = reader.text(u"id");
    comment.user_id = reader.text(u"user_id");
    comment.user_name = reader.string(u"user_name");
    comment.user_avatar = mediaAddress(reader.optionalString(u"user_avatar"));
    comment.content = reader.string(u"content");
    comment.like_count = reader.integer(u"like_count");
    comment.created_at = momentTime(reader, u"created_at", problems);
    // Checked for their kinds, not kept.
    reader.text(u"moment_id");
    reader.text(u"parent_id");
    reader.text(u"reply_to_id");
    reader.optionalString(u"reply_to_name");
    reader.optionalBoolean(u"is_liked");
    // The reply that is read is thrown away; only its failures count. A bad time in a nested reply
    // refuses the top comment, with a text that names the key but not the reply.
    for (json::JsonReader& reply : reader.children(u"replies")) {
        readComment(reply, problems);
    }
    return comment;
}

// Shared by the three public list readers; T needs a static fromJson that takes a QJsonValue and
// an error text.
template <typename T>
std::optional<QList<T>> readMomentRecordList(const QJsonValue& list, QString* error) {
    // A missing list is a success with no records, and `error` is left as it was.
    if (list.isUndefined() || list.isNull()) {
        return QList<T>{};
    }
    if (!list.isArray()) {
        if (error) {
            *error = u"list: expected array"_s;
        }
        return std::nullopt;
    }
    const QJsonArray array = list.toArray();
    QList<T> records;
    records.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        // A local text, so that the position can be put in front: a bad topic in the third moment
        // gives "list[2]: topics[1]: expected string". The records read before it are dropped.
        QString reason;
        std::optional<T> record = T::fromJson(array.at(i), &reason);
        if (!record) {
            if (error) {
                *error = u"list["_s + QString::number(i) + u"]: "_s + reason;
            }
            return std::nullopt;
        }
        records.append(std::move(*record));
    }
    return records;
}

}  // namespace

// The switch has no default, so a compiler can warn when an enumerator is added without a number.
// Text takes the value after the switch.
int momentContentTypeWire(MomentContentType type) {
    switch (type) {
        case MomentContentType::image:
            return 2;
        case MomentContentType::video:
            return 3;
        case MomentContentType::text:
            break;
    }
    return 1;
}

// Relies on the declaration order of the enum: selected has the value 2 and gives 3. Reordering
// the enumerators changes what is sent and breaks the match with momentVisibilityFromWire.
int momentVisibilityWire(MomentVisibility visibility) {
    return int(visibility) + 1;
}

// The reverse of momentVisibilityWire for 1 to 4. Numbers such as 0 or 5 do not fail the record.
MomentVisibility momentVisibilityFromWire(qint64 wire) {
    switch (wire) {
        case 2:
            return MomentVisibility::contacts;
        case 3:
            return MomentVisibility::selected;
        case 4:
            return MomentVisibility::private_;
        default:
            return MomentVisibility::public_;
    }
}

QString label(MomentVisibility visibility) {
    switch (visibility) {
        case MomentVisibility::contacts:
            return pickText(u"Contacts"_s, u"联系人"_s, u"聯絡人"_s);
        case MomentVisibility::selected:
            return pickText(u"Selected Contacts"_s, u"部分可见"_s, u"部分可見"_s);
        case MomentVisibility::private_:
            return pickText(u"Private"_s, u"私密"_s, u"私密"_s);
        case MomentVisibility::public_:
            break;
    }
    return pickText(u"Public"_s, u"公开"_s, u"公開"_s);
}

// ---- Moment ------------------------------------------------------------------------------------

std::optional<Moment> Moment::fromJson(json::JsonReader reader, QString* error) {
    // Every field is read even after a failure, since nothing is decided before
    // finishMomentRecord.
    MomentProblems problems;
    Moment moment;
    moment.id = reader.text(u"id");
    moment.user_id = reader.text(u"user_id");
    moment.user_name = reader.string(u"user_name");
    moment.user_avatar = mediaAddress(reader.optionalString(u"user_avatar"));
    moment.content = reader.string(u"content");
    // Only the numbers 2 and 3 say image and video; anything else, "2" included, is text.
    const QJsonValue type = reader.json().value(u"content_type");
    // Taken from the raw JSON and not through the reader, so a wrong kind here does not refuse the
    // record, as it does for "visibility" below.
    if (json::isInteger(type)) {
        const qint64 wire = type.toInteger();
        moment.content_type = wire == 2   ? MomentContentType::image
                              : wire == 3 ? MomentContentType::video
                                          : MomentContentType::text;
    }
    // as_const keeps the loop from detaching the shared list. An empty entry is passed on as well,
    // so the result has one entry for each one read.
    if (std::optional<QStringList> media = momentStringList(reader, u"media_urls", problems)) {
        moment.media_urls.reserve(media->size());
        for (const QString& url : std::as_const(*media)) {
            moment.media_urls.append(api::ApiConfig::getMediaUrl(url));
        }
    }
    moment.video_thumbnail = mediaAddress(reader.optionalString(u"video_thumbnail"));
    // An absent list becomes an empty one here, while selected_contacts below keeps the difference
    // between absent and empty.
    moment.topics = momentStringList(reader, u"topics", problems).value_or(QStringList{});
    if (const std::optional<qint64> visibility = reader.optionalInteger(u"visibility")) {
        moment.visibility = momentVisibilityFromWire(*visibility);
    }
    moment.selected_contacts = momentStringList(reader, u"selected_contacts", problems);
    moment.created_at = momentTime(reader, u"created_at", problems);
    moment.like_count = reader.integer(u"like_count");
    moment.comment_count = reader.integer(u"comment_count");
    moment.share_count = reader.integer(u"share_count");
    moment.is_liked = reader.boolean(u"is_liked");
    // An absent status counts as 1, the same value as the field's default.
    moment.status = reader.integer(u"status", 1);
    moment.review_reason = reader.optionalString(u"review_reason");
    return finishMomentRecord(reader, problems, std::move(moment), error);
}

// Checks for an object, then hands over to the overload that takes a reader.
std::optional<Moment> Moment::fromJson(const QJsonValue& data, QString* error) {
    std::optional<json::JsonReader> reader = momentObjectReader(data, error);
    if (!reader) {
        return std::nullopt;
    }
    return fromJson(std::move(*reader), error);
}

// Writes only the content and its audience. Id, user, counts, time and status are left out, so
// reading the result back does not restore the record.
json::OrderedJson Moment::toJson() const {
    const auto textArray = [](const QStringList& list) {
        std::vector<json::OrderedJson> elements;
        elements.reserve(size_t(list.size()));
        for (const QString& text : list) {
            elements.emplace_back(text);
        }
        return json::OrderedJson::array(std::move(elements));
    };
    json::OrderedJson object = json::OrderedJson::object();
    object.insert(u"content"_s, content);
    object.insert(u"content_type"_s, momentContentTypeWire(content_type));
    // For a moment that came from fromJson these are the absolute addresses, not the texts the
    // server sent.
    object.insert(u"media_urls"_s, textArray(media_urls));
    object.insert(u"video_thumbnail"_s, json::OrderedJson::optional(video_thumbnail));
    object.insert(u"topics"_s, textArray(topics));
    object.insert(u"visibility"_s, momentVisibilityWire(visibility));
    // An empty list is written as [], an absent one as null.
    object.insert(u"selected_contacts"_s,
                  selected_contacts ? textArray(*selected_contacts) : json::OrderedJson(nullptr));
    return object;
}

// An engaged optional counts as a change even when it holds false or 0, so setting isLiked to
// false does clear the like.
Moment Moment::copyWith(const Changes& changes) const {
    Moment copy = *this;  // the lists are shared, not copied
    copy.visibility = changes.visibility.value_or(visibility);
    copy.like_count = changes.likeCount.value_or(like_count);
    copy.comment_count = changes.commentCount.value_or(comment_count);
    copy.is_liked = changes.isLiked.value_or(is_liked);
    return copy;
}

QString Moment::timeAgo() const {
    if (std::optional<QString> recent = momentShortAgo(created_at)) {
        return *recent;
    }
    // Worked out again because momentShortAgo gives only a text. Getting here means it found seven
    // days or more.
    const qint64 days =
        std::chrono::duration_cast<std::chrono::hours>(Clock::current().now() - created_at).count() / 24;
    if (days < 30) {
        // 7 to 13 days give 1 week and 28 or 29 give 4; from 30 days on the date is shown.
        const QString n = QString::number(days / 7);
        return pickText(n + u"w ago"_s, n + u"周前"_s, n + u"週前"_s);
    }
    return momentMonthDay(created_at);
}

// ---- Comment and topic -------------------------------------------------------------------------

std::optional<Comment> Comment::fromJson(json::JsonReader reader, QString* error) {
    // One collector serves the comment and all its nested replies.
    MomentProblems problems;
    Comment comment = readComment(reader, problems);
    return finishMomentRecord(reader, problems, std::move(comment), error);
}

std::optional<Comment> Comment::fromJson(const QJsonValue& data, QString* error) {
    std::optional<json::JsonReader> reader = momentObjectReader(data, error);
    if (!reader) {
        return std::nullopt;
    }
    return fromJson(std::move(*reader), error);
}

QString Comment::timeAgo() const {
    if (std::optional<QString> recent = momentShortAgo(created_at)) {
        return *recent;
    }
    return momentMonthDay(created_at);
}

std::optional<Topic> Topic::fromJson(json::JsonReader reader, QString* error) {
    Topic topic;
    topic.id = reader.text(u"id");
    topic.name = reader.string(u"name");
    topic.post_count = reader.integer(u"post_count");
    topic.is_hot = reader.boolean(u"is_hot");
    // A topic has no times and no string lists, so only the reader's own errors can refuse it.
    return finishMomentRecord(reader, MomentProblems{}, std::move(topic), error);
}

std::optional<Topic> Topic::fromJson(const QJsonValue& data, QString* error) {
    std::optional<json::JsonReader> reader = momentObjectReader(data, error);
    if (!reader) {
        return std::nullopt;
    }
    return fromJson(std::move(*reader), error);
}

// This and the next two give the template, which is local to this file, a plain name for each
// record type.
std::optional<QList<Moment>> readMomentList(const QJsonValue& list, QString* error) {
    return readMomentRecordList<Moment>(list, error);
}

std::optional<QList<Comment>> readCommentList(const QJsonValue& list, QString* error) {
    return readMomentRecordList<Comment>(list, error);
}

std::optional<QList<Topic>> readTopicList(const QJsonValue& list, QString* error) {
    return readMomentRecordList<Topic>(list, error);
}

// ---- Debug prints ------------------------------------------------------------------------------

QDebug operator<<(QDebug debug, MomentContentType type) {
    // Puts back the caller's spacing when the function ends, as nospace() changes the stream
    // itself.
    QDebugStateSaver saver(debug);
    // Indexed by the enum value, so the names must stay in declaration order.
    static constexpr const char* kNames[] = {"text", "image", "video"};
    debug.nospace() << "MomentContentType::" << kNames[int(type)];
    return debug;
}

QDebug operator<<(QDebug debug, MomentVisibility visibility) {
    QDebugStateSaver saver(debug);
    // Same order as the enum, with the trailing underscores of two enumerators dropped.
    static constexpr const char* kNames[] = {"public", "contacts", "selected", "private"};
    debug.nospace() << "MomentVisibility::" << kNames[int(visibility)];
    return debug;
}

QDebug operator<<(QDebug debug, const Moment& moment) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "Moment(id " << moment.id << ", user " << moment.user_id << ' ' << moment.user_name
                    << ", avatar " << moment.user_avatar.value_or(u"none"_s) << ", content " << moment.content
                    << ", " << moment.content_type << ", media " << moment.media_urls << ", thumbnail "
                    << moment.video_thumbnail.value_or(u"none"_s) << ", topics " << moment.topics << ", "
                    << moment.visibility << ", selected ";
    // nospace() set above still holds in these separate statements, so the separators are written
    // out by hand.
    if (moment.selected_contacts) {
        debug << *moment.selected_contacts;
    } else {
        debug << "none";
    }
    debug << ", created " << moment.created_at << ", likes " << moment.like_count << ", comments "
          << moment.comment_count << ", shares " << moment.share_count << ", liked " << moment.is_liked
          << ", status " << moment.status << ", review " << moment.review_reason.value_or(u"none"_s) << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const Comment& comment) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "Comment(id " << comment.id << ", user " << comment.user_id << ' ' << comment.user_name
                    << ", avatar " << comment.user_avatar.value_or(u"none"_s) << ", content "
                    << comment.content << ", likes " << comment.like_count << ", created "
                    << comment.created_at << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const Topic& topic) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "Topic(id " << topic.id << ", name " << topic.name << ", posts " << topic.post_count
                    << ", hot " << topic.is_hot << ')';
    return debug;
}

}  // namespace zuvaro::app
