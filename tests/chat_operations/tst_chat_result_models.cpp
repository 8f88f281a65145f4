// The result records of the chat operations and searches, read from raw JSON.
#include "tests/chat_operations/chat_world.h"
#include "tests/chat_operations/tst_chat_operations.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/chat/chat_operation_models.h"
#include "app/core/services/chat/chat_search_models.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace zuvaro;
using namespace zuvaro::app;
using namespace Qt::StringLiterals;

namespace {

// Malformed text only logs a warning and then reads as an empty object, so a typo in a row's JSON
// shows up as defaults in the result and not as a parse failure. Valid JSON that is not a map,
// such as "[1]", also gives an empty object, and without the warning.
QJsonObject object(const QByteArray& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning("bad test JSON: %s", qPrintable(error.errorString()));
    }
    return document.object();
}

// "-" for none, else the value; "<media>" in an expected text stands for the media base.
QString shown(const std::optional<QString>& text) {
    // An empty text that is present stays empty, so in a joined summary "||" means present but
    // empty and "|-|" means none. The two must not be mixed up in the expected texts.
    return text ? *text : u"-"_s;
}

QString shown(const std::optional<qint64>& number) {
    // Zero is a value here: a highlight that starts at 0 is shown as "0", and only a missing
    // number gives "-".
    return number ? QString::number(*number) : u"-"_s;
}

// The rows carry a placeholder because they are built before init has started the world, while the
// media base is asked for here, in the test body. The text is taken by value since replace changes
// it in place.
QString withMedia(QString text) {
    return text.replace(u"<media>"_s, api::ApiConfig::mediaBaseUrl());
}

Timestamp at(QStringView iso) {
    // Dereferences without a check, so the argument has to be a valid ISO 8601 time; use it for
    // literals only.
    return *Timestamp::parseIso8601(iso);
}

// The virtual clock's start, which is when the records are read.
const Timestamp kReadAt = at(u"2024-01-01T00:00:00Z");

}  // namespace

// The language is set through a static call and so outlives this object, which is why cleanup sets
// zhCN again after each run. If the world does not start, the failed check in init makes Qt Test
// skip the test function, so the tests can use m_world without looking at it first.
void TstChatResultModels::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<ChatWorld>();
    QVERIFY(m_world->start());
}

void TstChatResultModels::cleanup() {
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

void TstChatResultModels::joinRequest_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");  // "id|nickname|username|avatar|message|created", or "fail"

    // The offset is folded into UTC: 10:00 at +02:00 becomes 08:00Z. The avatar path is relative,
    // so the media base goes in front of it.
    QTest::newRow("full") << QByteArray(R"({"id": "r1", "nickname": "Ann", "username": "ann",
                                             "avatar": "/uploads/a.png", "message": "let me in",
                                             "created_at": "2024-03-01T10:00:00+02:00"})")
                          << u"r1|Ann|ann|<media>/uploads/a.png|let me in|2024-03-01T08:00:00.000000Z"_s;
    // A numeric id is turned into its text, "42". The missing nickname gives an empty text while
    // the optional fields give none, and a missing creation time becomes the time of reading,
    // which is the virtual clock's start.
    QTest::newRow("a numeric id and nothing else")
        << QByteArray(R"({"id": 42})") << u"42||-|-|-|2024-01-01T00:00:00.000000Z"_s;
    // Without this rule an empty avatar would turn into the bare media base, which looks like an
    // address but leads to no picture.
    QTest::newRow("an empty avatar is none")
        << QByteArray(R"({"avatar": ""})") << u"||-|-|-|2024-01-01T00:00:00.000000Z"_s;
    // A null creation time counts as missing and takes the time of reading; a number in the same
    // place fails, as a later row shows.
    QTest::newRow("an absolute avatar elsewhere stays")
        << QByteArray(R"({"avatar": "https://cdn.example.com/a.png", "created_at": null})")
        << u"||-|https://cdn.example.com/a.png|-|2024-01-01T00:00:00.000000Z"_s;
    // From here on a value of the wrong kind fails the whole record instead of falling back to a
    // default. Only the id is converted from a number.
    QTest::newRow("a nickname that is a number") << QByteArray(R"({"nickname": 7})") << u"fail"_s;
    QTest::newRow("a note that is a map") << QByteArray(R"({"message": {}})") << u"fail"_s;
    QTest::newRow("a creation time that is a number")
        << QByteArray(R"({"created_at": 1700000000})") << u"fail"_s;
    // Text that cannot be read as a date fails too; it must not quietly become the time of
    // reading, which is kept for missing and null.
    QTest::newRow("a creation time that is no date")
        << QByteArray(R"({"created_at": "last week"})") << u"fail"_s;
}

void TstChatResultModels::joinRequest() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);

    QString error;
    const std::optional<JoinRequest> request = JoinRequest::fromJson(object(json), &error);
    // A failure has two halves: no record comes back, and the error text is filled. A parser that
    // returned none without setting the error would not pass.
    if (expected == u"fail") {
        QVERIFY(!request);
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(request, qPrintable(error));
    // Joining the fields into one text checks them all in a single comparison and shows the whole
    // record when it differs. Values in the rows must not contain "|", or fields could shift
    // unnoticed.
    const QString got = QStringList{request->id,
                                    request->nickname,
                                    shown(request->username),
                                    shown(request->avatar),
                                    shown(request->message),
                                    request->createdAt.toIso8601Utc()}
                            .join(u'|');
    QCOMPARE(got, withMedia(expected));
}

void TstChatResultModels::translationResult() {
    QCOMPARE(MessageTranslationResult::fromJson(object(R"({"text": "hi", "translation": "salut"})")),
             (MessageTranslationResult{u"hi"_s, u"salut"_s}));
    // This record has no failing path: the number 3 becomes the text "3" and null becomes an empty
    // text, where a join request would fail on a number in its nickname.
    QCOMPARE(MessageTranslationResult::fromJson(object(R"({"text": 3, "translation": null})")),
             (MessageTranslationResult{u"3"_s, QString()}));
    QCOMPARE(MessageTranslationResult::fromJson(QJsonObject()), MessageTranslationResult());
}

void TstChatResultModels::chatSettingsBody() {
    ChatSettingsUpdate plain;
    plain.name = u"Team"_s;
    // The whole body is compared, so a key too many fails as well as a key missing. The optional
    // fields left unset here, such as username and avatar, must therefore not appear at all, while
    // the plain switches are sent with their defaults.
    QCOMPARE(plain.toJson(), object(R"({"name": "Team", "description": "", "is_public": false,
                                        "join_approval": false, "can_send_message": true, "can_send_media": true,
                                        "can_send_links": true, "can_add_members": false,
                                        "can_pin_messages": false, "member_protection": false})"));
    ChatSettingsUpdate owner = plain;
    // Set but empty is different from unset: the empty username has to reach the body as "",
    // whereas the plain update above has no username key.
    owner.username = u""_s;
    owner.allowViewHistory = true;
    const QJsonObject body = owner.toJson();
    QCOMPARE(body.value(u"username"), QJsonValue(u""_s));
    QCOMPARE(body.value(u"allow_view_history"), QJsonValue(true));
    // Setting one owner field must not drag the others along; those left unset stay out of the
    // body.
    QVERIFY(!body.contains(u"allow_anonymous"));
    QVERIFY(!body.contains(u"allow_forward"));
    QVERIFY(!body.contains(u"avatar"));
}

void TstChatResultModels::searchResult_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>(
        "expected");  // per item "id|sender|avatar|text|created", joined by ";"; or "fail"

    // The second item shows the mild cases side by side: no sender name and an empty avatar give
    // none, a text of 5 is no string and gives an empty text, and the missing time becomes the
    // time of reading. The numeric id 9 is read as "9".
    QTest::newRow("items") << QByteArray(R"({"list": [
                                  {"id": 9, "sender_name": "Ann", "sender_avatar": "/uploads/a.png",
                                   "content": {"text": "hello"}, "created_at": "2024-02-02T02:02:02Z"},
                                  {"id": "x", "sender_avatar": "", "content": {"text": 5}}]})")
                           << u"9|Ann|<media>/uploads/a.png|hello|2024-02-02T02:02:02.000000Z;"
                              u"x|-|-||2024-01-01T00:00:00.000000Z"_s;
    // A missing list and a null list both succeed with no items, so the expected text is empty and
    // not "fail". A list of another kind, as in the map row below, is an error.
    QTest::newRow("no list") << QByteArray("{}") << QString();
    QTest::newRow("a null list") << QByteArray(R"({"list": null})") << QString();
    QTest::newRow("a list that is a map") << QByteArray(R"({"list": {}})") << u"fail"_s;
    QTest::newRow("an item that is text") << QByteArray(R"({"list": ["x"]})") << u"fail"_s;
    QTest::newRow("a sender name that is a number")
        << QByteArray(R"({"list": [{"sender_name": 1}]})") << u"fail"_s;
    QTest::newRow("content that is a list") << QByteArray(R"({"list": [{"content": []}]})") << u"fail"_s;
    // One bad item fails the whole result, even though the first item is fine; the caller never
    // gets a shortened list.
    QTest::newRow("the second item's time is no date")
        << QByteArray(R"({"list": [{"id": 1}, {"created_at": "2024-13-45"}]})") << u"fail"_s;
}

void TstChatResultModels::searchResult() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);

    QString error;
    const std::optional<SearchMessageResult> result = SearchMessageResult::fromJson(object(json), &error);
    if (expected == u"fail") {
        QVERIFY(!result);
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(result, qPrintable(error));
    QStringList items;
    // With no items the joined text stays empty, which is what the rows without a list expect;
    // success itself was already checked above.
    for (const SearchMessageItem& item : result->items) {
        items.append(QStringList{item.id, shown(item.senderName), shown(item.senderAvatar), item.text(),
                                 item.createdAt.toIso8601Utc()}
                         .join(u'|'));
    }
    QCOMPARE(items.join(u';'), withMedia(expected));
}

void TstChatResultModels::mediaItemGetters_data() {
    QTest::addColumn<QByteArray>("content");
    // "media|thumbnail|voice|file|fileName|fileSize|duration|text", "-" for none
    QTest::addColumn<QString>("expected");

    // Once a voice map is present the duration is looked up in it alone. It has none here, so the
    // outer 9 is ignored and the result is none.
    QTest::newRow("a voice message: its own map decides the duration")
        << QByteArray(R"({"voice": {"url": "/uploads/v.m4a"}, "duration": 9})")
        << u"-|-|<media>/uploads/v.m4a|-|-|-|-|-"_s;
    // The address and the duration follow different rules. The media map has no address, so the
    // top-level url answers for media, thumbnail, voice and file alike; yet the map's mere
    // presence keeps the outer duration 4 from being used.
    QTest::newRow("media without addresses falls back to the top-level url")
        << QByteArray(R"({"media": {"width": 3}, "url": "/uploads/top.jpg", "duration": 4})")
        << u"<media>/uploads/top.jpg|<media>/uploads/top.jpg|<media>/uploads/top.jpg|<media>/uploads/top.jpg|-|-|-|-"_s;
    // The fallback also runs from media to thumbnail: with nothing but a thumbnail, the media
    // address is that thumbnail. Voice and file do not borrow it and stay none.
    QTest::newRow("media with a thumbnail only")
        << QByteArray(R"({"media": {"thumbnail": "/uploads/t.jpg", "duration": 12}})")
        << u"<media>/uploads/t.jpg|<media>/uploads/t.jpg|-|-|-|-|12|-"_s;
    QTest::newRow("no thumbnail anywhere gives the media address")
        << QByteArray(R"({"media": {"url": "https://cdn.example.com/v.mp4"}})")
        << u"https://cdn.example.com/v.mp4|https://cdn.example.com/v.mp4|-|-|-|-|-|-"_s;
    // The top-level thumbnail serves the thumbnail getter only; media, voice and file keep the
    // top-level url.
    QTest::newRow("a top-level thumbnail")
        << QByteArray(R"({"url": "/uploads/a.jpg", "thumbnail": "/uploads/a_t.jpg"})")
        << u"<media>/uploads/a.jpg|<media>/uploads/a_t.jpg|<media>/uploads/a.jpg|<media>/uploads/a.jpg|-|-|-|-"_s;
    // With a file map present, name and size come from the map or not at all. The map's "filename"
    // wins over the outer "name", and the outer size 5 is ignored because the map has no size.
    QTest::newRow("a file map decides name and size")
        << QByteArray(
               R"({"file": {"url": "/uploads/f.pdf", "filename": "plan.pdf"}, "name": "outer", "size": 5})")
        << u"-|-|-|<media>/uploads/f.pdf|plan.pdf|-|-|-"_s;
    // Without a file map the top-level filename and size 77 are used, the counterpart of the row
    // above.
    QTest::newRow("a file without its map")
        << QByteArray(R"({"url": "/uploads/g.zip", "filename": "g.zip", "size": 77, "text": "see"})")
        << u"<media>/uploads/g.zip|<media>/uploads/g.zip|<media>/uploads/g.zip|<media>/uploads/g.zip|g.zip|77|-|see"_s;
    // The getters never fail on a wrong kind. The url 5, the size "7", the name in a list and the
    // text 3 are each treated as absent and not converted.
    QTest::newRow("values of another kind count as missing")
        << QByteArray(R"({"media": {"url": 5}, "file": {"size": "7", "name": ["x"]}, "text": 3})")
        << u"-|-|-|-|-|-|-|-"_s;
    QTest::newRow("a link") << QByteArray(R"({"text": "https://example.org"})")
                            << u"-|-|-|-|-|-|-|https://example.org"_s;
    QTest::newRow("nothing") << QByteArray("{}") << u"-|-|-|-|-|-|-|-"_s;
}

void TstChatResultModels::mediaItemGetters() {
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);

    // The item's own id and type are the same for all rows, so differences between the results
    // come from the content map alone.
    QJsonObject json{{u"id"_s, 3}, {u"type"_s, 4}};
    json.insert(u"content"_s, object(content));
    QString error;
    const std::optional<ChatMediaItem> item = ChatMediaItem::fromJson(json, &error);
    // Has to hold for the rows with odd values as well: what is inside the content map is judged
    // later by the getters, not while the item is parsed.
    QVERIFY2(item, qPrintable(error));
    QCOMPARE(item->id, u"3"_s);
    QCOMPARE(item->type, qint64(4));
    const QString got =
        QStringList{shown(item->mediaUrl()), shown(item->thumbnailUrl()), shown(item->voiceUrl()),
                    shown(item->fileUrl()),  shown(item->fileName()),     shown(item->fileSize()),
                    shown(item->duration()), shown(item->text())}
            .join(u'|');
    QCOMPARE(got, withMedia(expected));
}

void TstChatResultModels::strictCountsAndAnnouncements_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");  // a summary, or "fail"

    // The summary lists media, file, link and voice in that order. The missing voice count reads
    // as 0, hence "4 0 2 0".
    QTest::newRow("counts") << u"counts"_s << QByteArray(R"({"media": 4, "file": 0, "link": 2})")
                            << u"4 0 2 0"_s;
    // Counts have to be whole JSON numbers: 1.5 is not cut to 1 and the text "2" is not converted.
    QTest::newRow("counts: a real") << u"counts"_s << QByteArray(R"({"voice": 1.5})") << u"fail"_s;
    QTest::newRow("counts: text") << u"counts"_s << QByteArray(R"({"link": "2"})") << u"fail"_s;
    // The total is independent of the items on the page: 31 in all, one of them listed.
    QTest::newRow("gallery page") << u"gallery"_s
                                  << QByteArray(
                                         R"({"total": 31, "list": [{"id": 1, "type": 2, "sender_name": "Ann",
                                                 "created_at": "2024-05-05T05:05:05Z"}]})")
                                  << u"31: 1 2 Ann 2024-05-05T05:05:05.000000Z"_s;
    QTest::newRow("gallery: a type in text")
        << u"gallery"_s << QByteArray(R"({"list": [{"type": "2"}]})") << u"fail"_s;
    QTest::newRow("gallery: content in text")
        << u"gallery"_s << QByteArray(R"({"list": [{"content": "x"}]})") << u"fail"_s;
    QTest::newRow("gallery: a list that is text")
        << u"gallery"_s << QByteArray(R"({"list": "x"})") << u"fail"_s;
    // The empty second item shows the defaults: id 0, empty content, no author and no avatar. The
    // empty content leaves two spaces after the 0 in the expected text.
    QTest::newRow("announcements")
        << u"announcements"_s
        << QByteArray(R"({"total": 2, "list": [{"id": 5, "content": "Hi", "author_name": "Me",
                                               "author_avatar": "/uploads/me.png"}, {}]})")
        << u"2: 5 Hi Me <media>/uploads/me.png 2024-01-01T00:00:00.000000Z; 0  - - 2024-01-01T00:00:00.000000Z"_s;
    // An announcement id stays a number and a text in its place is an error, unlike the ids of
    // join requests and search hits, which are kept as text.
    QTest::newRow("announcements: an id in text")
        << u"announcements"_s << QByteArray(R"({"list": [{"id": "5"}]})") << u"fail"_s;
    QTest::newRow("announcements: an author that is a number")
        << u"announcements"_s << QByteArray(R"({"list": [{"author_name": 1}]})") << u"fail"_s;
    QTest::newRow("announcements: a total in text")
        << u"announcements"_s << QByteArray(R"({"total": "2"})") << u"fail"_s;
}

void TstChatResultModels::strictCountsAndAnnouncements() {
    QFETCH(QString, record);
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);

    QString error;
    // Stays none when the chosen parser returns nothing, so a single check at the end covers
    // failure for all three records.
    std::optional<QString> summary;
    if (record == u"counts") {
        if (const std::optional<ChatMediaCounts> counts = ChatMediaCounts::fromJson(object(json), &error)) {
            summary =
                u"%1 %2 %3 %4"_s.arg(counts->media).arg(counts->file).arg(counts->link).arg(counts->voice);
        }
    } else if (record == u"gallery") {
        if (const std::optional<ChatMediaResult> page = ChatMediaResult::fromJson(object(json), &error)) {
            QStringList items;
            for (const ChatMediaItem& item : page->items) {
                items.append(QStringList{item.id, QString::number(item.type), shown(item.senderName),
                                         item.createdAt.toIso8601Utc()}
                                 .join(u' '));
            }
            summary = QString::number(page->total) + u": " + items.join(u"; ");
        }
    } else {
        // This branch takes any record name that is neither "counts" nor "gallery"; a new kind of
        // record needs a branch of its own, or it would be parsed as announcements.
        if (const std::optional<AnnouncementListResult> page =
                AnnouncementListResult::fromJson(object(json), &error)) {
            QStringList items;
            for (const AnnouncementItem& item : page->items) {
                items.append(QStringList{QString::number(item.id), item.content, shown(item.authorName),
                                         shown(item.authorAvatar), item.createdAt.toIso8601Utc()}
                                 .join(u' '));
            }
            summary = QString::number(page->total) + u": " + items.join(u"; ");
        }
    }
    if (expected == u"fail") {
        QVERIFY(!summary);
        QVERIFY(!error.isEmpty());
    } else {
        QVERIFY2(summary, qPrintable(error));
        QCOMPARE(*summary, withMedia(expected));
    }
}

void TstChatResultModels::autoMessage_data() {
    QTest::addColumn<QByteArray>("json");  // any JSON value
    // "id|title|content|type|media keys|schedule|interval|send|daily|next|enabled"
    QTest::addColumn<QString>("expected");

    // Read in the column order: id 0, empty title and content, message type 1, no media, schedule
    // "once", interval 0, no send time, empty daily time, no next run, enabled. Many rows expect
    // just this, since a scheduled message falls back field by field and does not fail.
    const QString defaults = u"0|||1||once|0|-||-|true"_s;
    // The media keys come out as "url,width" because QJsonObject keeps its keys sorted, whatever
    // order the JSON has.
    QTest::newRow("a full rule")
        << QByteArray(R"({"id": 7, "title": "Hi", "content": "Morning", "message_type": 2,
                          "media": {"url": "/uploads/a.png", "width": 2}, "schedule_type": "daily",
                          "interval_seconds": 0, "send_at": null, "daily_time": "08:30",
                          "next_run_at": "2024-01-02T08:30:00Z", "enabled": true})")
        << u"7|Hi|Morning|2|url,width|daily|0|-|08:30|2024-01-02T08:30:00.000000Z|true"_s;
    QTest::newRow("nothing") << QByteArray("{}") << defaults;
    QTest::newRow("not a map") << QByteArray("[1, 2]") << defaults;
    QTest::newRow("text") << QByteArray(R"("rule")") << defaults;
    QTest::newRow("null") << QByteArray("null") << defaults;
    // Integers may arrive as text, and spaces around them are ignored: " 2 " gives 2.
    QTest::newRow("integers from their text")
        << QByteArray(R"({"id": "12", "message_type": " 2 ", "interval_seconds": "600"})")
        << u"12|||2||once|600|-||-|true"_s;
    // A text that is no number, a fraction and a boolean each lead to the field's own default: id
    // 0, type 1, interval 0. The 2.5 is not cut to 2.
    QTest::newRow("integers that are no integers fall back")
        << QByteArray(R"({"id": "x", "message_type": 2.5, "interval_seconds": true})") << defaults;
    // Text fields accept other kinds by writing them out: 5 becomes "5" and false becomes "false".
    // The schedule type 1 becomes "1" and is not checked against known schedules.
    QTest::newRow("texts from any kind")
        << QByteArray(R"({"title": 5, "content": false, "schedule_type": 1})")
        << u"0|5|false|1||1|0|-||-|true"_s;
    // Only a JSON false switches a rule off. The text "false" and the number 0 leave it enabled,
    // as this row and the next one show.
    QTest::newRow("enabled as text is still enabled") << QByteArray(R"({"enabled": "false"})") << defaults;
    QTest::newRow("enabled as 0 is still enabled") << QByteArray(R"({"enabled": 0})") << defaults;
    QTest::newRow("only false disables")
        << QByteArray(R"({"enabled": false})") << u"0|||1||once|0|-||-|false"_s;
    QTest::newRow("media that is no map") << QByteArray(R"({"media": "/uploads/a.png"})") << defaults;
    // A time in year 1 stands for no time at all, both in the ISO form and in the form with a
    // space and no zone.
    QTest::newRow("a send time in year 1 is none")
        << QByteArray(R"({"send_at": "0001-01-01T00:00:00Z", "next_run_at": "0001-01-01 00:00:00"})")
        << defaults;
    // Spaces around the time, a space in place of the T and an offset without a colon are all
    // accepted: 12:00 at +0800 is 04:00Z. An unreadable time such as "soon" gives none and not a
    // failure.
    QTest::newRow("server times read leniently")
        << QByteArray(R"({"send_at": " 2024-06-01 12:00:00+0800 ", "next_run_at": "soon"})")
        << u"0|||1||once|0|2024-06-01T04:00:00.000000Z||-|true"_s;
}

void TstChatResultModels::autoMessage() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);

    // QJsonDocument expects an array or a map at the top, so the row's value is wrapped in an
    // array and taken out again; this is how a bare null or a bare text can be tested.
    const QJsonDocument document = QJsonDocument::fromJson(u"[%1]"_s.arg(QString::fromUtf8(json)).toUtf8());
    // Catches a typo in a row: malformed JSON gives a null document, and without this check the
    // rule would be read from an undefined value and look like the defaults.
    QVERIFY(document.isArray());
    const ChatAutoMessage rule = ChatAutoMessage::fromJson(document.array().first());
    const auto time = [](const std::optional<Timestamp>& value) {
        return value ? value->toIso8601Utc() : u"-"_s;
    };
    const QString got = QStringList{QString::number(rule.id),
                                    rule.title,
                                    rule.content,
                                    QString::number(rule.messageType),
                                    rule.media.keys().join(u','),
                                    rule.scheduleType,
                                    QString::number(rule.intervalSeconds),
                                    time(rule.sendAt),
                                    rule.dailyTime,
                                    time(rule.nextRunAt),
                                    rule.enabled ? u"true"_s : u"false"_s}
                            .join(u'|');
    QCOMPARE(got, expected);
}

void TstChatResultModels::autoMessagePayload() {
    ChatAutoMessagePayload toggle;
    toggle.enabled = false;
    // A payload with only the switch set yields only that key. An update relies on this, as any
    // further key would overwrite a value of the stored rule.
    QCOMPARE(toggle.toJson(), object(R"({"enabled": false})"));

    // The enabled key appears as true below although it is never set here, so a payload carries
    // true unless told otherwise.
    ChatAutoMessagePayload full;
    full.title = u"T"_s;
    full.content = u"C"_s;
    full.messageType = 2;
    full.media = object(R"({"url": "/uploads/a.png", "width": 5})");
    full.scheduleType = u"interval"_s;
    // The body sends the interval in minutes, while the rule that is read back holds it in
    // seconds.
    full.intervalMinutes = 15;
    // Converted to UTC and written with six decimals: 10:00:00.250 at +08:00 becomes
    // 02:00:00.250000Z.
    full.sendAt = at(u"2024-03-03T10:00:00.250+08:00");
    full.dailyTime = u"07:00"_s;
    QCOMPARE(full.toJson(), object(R"({"title": "T", "content": "C", "message_type": 2,
                                       "media": {"url": "/uploads/a.png", "width": 5},
                                       "schedule_type": "interval", "interval_minutes": 15,
                                       "send_at": "2024-03-03T02:00:00.250000Z", "daily_time": "07:00",
                                       "enabled": true})"));
}

void TstChatResultModels::globalSearchResult_data() {
    QTest::addColumn<QByteArray>("json");
    // "page|more(contacts,chats,messages,files)|counts(contacts,chats,messages,files)", or "fail"
    QTest::addColumn<QString>("expected");

    QTest::newRow("defaults") << QByteArray("{}") << u"1|ffff|0,0,0,0"_s;
    // A fractional page is cut, not rounded: 2.9 gives 2. The same number as text is an error, as
    // the next row shows.
    QTest::newRow("a real page is cut") << QByteArray(R"({"page": 2.9})") << u"2|ffff|0,0,0,0"_s;
    QTest::newRow("a page in text") << QByteArray(R"({"page": "2"})") << u"fail"_s;
    // The letters follow the order contacts, chats, messages, files. The number 1 and the text
    // "true" do not count as true, so only messages gets a "t".
    QTest::newRow("has_more: only true is true")
        << QByteArray(R"({"has_more": {"contacts": 1, "chats": "true", "messages": true, "files": "true"}})")
        << u"1|fftf|0,0,0,0"_s;
    QTest::newRow("has_more that is no map") << QByteArray(R"({"has_more": true})") << u"1|ffff|0,0,0,0"_s;
    // Contacts keep one of two elements, since null is skipped and the empty map counts. Messages
    // keep two of four. Files is a map and chats a text instead of lists, so both count as empty:
    // "1,0,2,0".
    QTest::newRow("elements that are no maps are skipped")
        << QByteArray(R"({"messages": [1, {"id": "a"}, "x", {"id": "b"}], "files": {"id": 1},
                          "contacts": [null, {}], "chats": "none"})")
        << u"1|ffff|1,0,2,0"_s;
    // Skipping is only for elements that are no maps. A map that cannot be read, here because of a
    // start given as text, fails the whole result.
    QTest::newRow("a failing hit fails the result")
        << QByteArray(R"({"messages": [{"highlight": {"start": "0"}}]})") << u"fail"_s;
}

void TstChatResultModels::globalSearchResult() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);

    QString error;
    const std::optional<GlobalSearchResult> result = GlobalSearchResult::fromJson(object(json), &error);
    if (expected == u"fail") {
        QVERIFY(!result);
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(result, qPrintable(error));
    QString more;
    for (const QString& kind : {u"contacts"_s, u"chats"_s, u"messages"_s, u"files"_s}) {
        more += result->more(kind) ? u't' : u'f';
    }
    const QString counts = u"%1,%2,%3,%4"_s.arg(result->contacts.size())
                               .arg(result->chats.size())
                               .arg(result->messages.size())
                               .arg(result->files.size());
    QCOMPARE(QString::number(result->page) + u'|' + more + u'|' + counts, expected);
}

void TstChatResultModels::globalSearchItem_data() {
    QTest::addColumn<QByteArray>("json");
    // "id|kind|title|subtitle|avatar|chat|name|type|message|created|highlight|start-end|emoji|vip|text"
    QTest::addColumn<QString>("expected");

    // Several conversions meet here: the title is trimmed, the chat type 2.0 reads as 2, the
    // highlight end 5.8 is cut to 5, the VIP level "3" becomes a number, and the badge icon is
    // trimmed before the media base is added. The creation time has no zone and is taken as UTC.
    QTest::newRow("a message hit")
        << QByteArray(R"({"id": 15, "type": "message", "title": " Ann ", "subtitle": "hello there",
                          "avatar": "/uploads/a.png", "chat_id": 3, "chat_name": "Team", "chat_type": 2.0,
                          "message_id": "m-1", "content": {"text": "hello there"},
                          "created_at": "2024-02-02 10:00:00", "highlight": {"text": "hello", "start": 0, "end": 5.8},
                          "emoji_avatar": "😀", "vip": {"level": "3", "badge": "Gold",
                          "badge_icon": " /uploads/gold.png ", "is_active": true}})")
        << u"15|message|Ann|hello "
           u"there|<media>/uploads/a.png|3|Team|2|m-1|2024-02-02T10:00:00.000000Z|hello|0-5|😀|"
           u"3 Gold <media>/uploads/gold.png true|hello there"_s;
    // In "---" the outer dashes are the missing start and end and the middle one joins them. "0
    // false" is level 0, an empty badge, an empty icon and not active, with the spaces between
    // them. Unlike a join request, a hit without a creation time has none.
    QTest::newRow("defaults") << QByteArray("{}") << u"||||-|-|-|-|-|-|-|---|-|0   false|"_s;
    // The marker is recognised after trimming, so leading spaces do not let it through. Title and
    // subtitle become empty and the highlight text becomes none.
    QTest::newRow("a custom emoji title is hidden")
        << QByteArray(R"({"title": "  __custom_emoji__:smile", "subtitle": "__custom_emoji_url__:/e.png",
                          "highlight": {"text": "__custom_emoji__:x"}})")
        << u"||||-|-|-|-|-|-|-|---|-|0   false|"_s;
    // The empty text makes the getter go on to the name in the file map; a hit with both would not
    // show this.
    QTest::newRow("a file hit's text is the file name")
        << QByteArray(R"({"type": "file", "content": {"text": "", "file": {"name": "plan.pdf"}}})")
        << u"|file|||-|-|-|-|-|-|-|---|-|0   false|plan.pdf"_s;
    QTest::newRow("a file map without a name")
        << QByteArray(R"({"content": {"file": {}}})") << u"||||-|-|-|-|-|-|-|---|-|0   false|"_s;
    // The id and title are written out as text, and the chat id 0 is kept as "0" and not taken for
    // none. An unreadable time gives none, the level 2.5 falls back to 0, and "true" as text does
    // not make the VIP active.
    QTest::newRow("texts from other kinds, maps that are no maps")
        << QByteArray(R"({"id": true, "title": 12, "avatar": "", "chat_id": 0, "content": [1],
                          "created_at": "not a time", "highlight": "x", "vip": {"level": 2.5, "is_active": "true"}})")
        << u"true||12||-|0|-|-|-|-|-|---|-|0   false|"_s;
    // The chat type and the highlight offsets are the strict fields of a hit: text there is an
    // error and not a fallback.
    QTest::newRow("a chat type in text") << QByteArray(R"({"chat_type": "2"})") << u"fail"_s;
    QTest::newRow("a highlight end in text") << QByteArray(R"({"highlight": {"end": "5"}})") << u"fail"_s;
}

void TstChatResultModels::globalSearchItem() {
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);

    QString error;
    const std::optional<GlobalSearchItem> item = GlobalSearchItem::fromJson(object(json), &error);
    if (expected == u"fail") {
        QVERIFY(!item);
        QVERIFY(!error.isEmpty());
        return;
    }
    QVERIFY2(item, qPrintable(error));
    // The three texts go into one arg call, which fills them in a single pass, so a badge
    // containing something like "%4" would not be taken for a placeholder.
    const QString vip =
        u"%1 %2 %3 %4"_s.arg(item->vip.level)
            .arg(item->vip.badge, item->vip.badgeIcon, item->vip.isActive ? u"true"_s : u"false"_s);
    const QString got = QStringList{item->id,
                                    item->kind,
                                    item->title,
                                    item->subtitle,
                                    shown(item->avatar),
                                    shown(item->chatId),
                                    shown(item->chatName),
                                    shown(item->chatType),
                                    shown(item->messageId),
                                    item->createdAt ? item->createdAt->toIso8601Utc() : u"-"_s,
                                    shown(item->highlightText),
                                    shown(item->highlightStart) + u'-' + shown(item->highlightEnd),
                                    shown(item->emojiAvatar),
                                    vip,
                                    item->text()}
                            .join(u'|');
    QCOMPARE(got, withMedia(expected));
}
