// The preview texts of a chat row's last message in the three languages: the labels, the
// burn-after-reading and sticker forms, and the preview of each wire type.
#include "tests/chat_list_events/tst_chat_list_events.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/models/message.h"
#include "app/features/chat/providers/chat_list_previews.h"
#include "app/features/chat/utils/chat_call_preview.h"
#include "app/features/chat/utils/system_message_text.h"
#include "tests/chat_list_events/events_world.h"

#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// The order is shared by kLanguageTags and by each row's list of texts: index i picks the
// language, its tag and its expected text together. The loops run to a literal 3, so a further
// language needs all of these changed.
constexpr AppLanguage kLanguages[] = {AppLanguage::zhCN, AppLanguage::zhTW, AppLanguage::en};
const char* const kLanguageTags[] = {"zh-CN", "zh-TW", "en"};

// Lays the given fields over a set of defaults and parses the result. Inserting an existing key
// replaces its value, so a sender_id in fields takes the place of uuid-bob. The defaults hold no
// type or content, so each caller supplies what its case needs. The merge is shallow: a given
// content object goes in whole.
Message wireMessage(const QJsonObject& fields) {
    QJsonObject json{
        {u"id"_s, u"m-1"_s},          {u"chat_id"_s, u"9"_s}, {u"sender_id"_s, u"uuid-bob"_s},
        {u"sender_name"_s, u"bob"_s}, {u"seq"_s, 3},          {u"created_at"_s, u"2024-01-01T08:00:00Z"_s}};
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        json.insert(it.key(), it.value());
    }
    QString error;
    const std::optional<Message> message = Message::fromJson(json, &error);
    if (!message) {
        // QVERIFY cannot be used here, since it leaves the function with a plain return and this
        // one returns a Message. Ending the run also keeps the dereference below from reaching an
        // empty optional.
        qFatal("test message not read: %s", qPrintable(error));
    }
    return *message;
}

// Shapes a message whose content holds nothing but text, which is enough for the rows that test
// whether that text is shown or replaced.
QJsonObject withText(qint64 type, const QString& text) {
    return QJsonObject{{u"type"_s, type}, {u"content"_s, QJsonObject{{u"text"_s, text}}}};
}

}  // namespace

TstChatPreviews::TstChatPreviews() = default;
// Defined here because events_world.h is included above, which gives the unique_ptr the complete
// type it has to delete.
TstChatPreviews::~TstChatPreviews() = default;

// Builds the one world that all rows share, starting it before ann signs in. A failed QVERIFY
// returns at once and Qt Test then runs none of the test functions, so they can rely on m being
// set.
void TstChatPreviews::initTestCase() {
    m = std::make_unique<EventsWorld>();
    QVERIFY(m->start());
    QVERIFY(m->signIn(u"ann"_s));
    m->notifier();
}

void TstChatPreviews::cleanupTestCase() {
    m.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// Runs after every row, also a failed one. The language is global and the loops end on English, or
// stop midway when a check fails, so without this reset the next row would start in whatever
// language was left.
void TstChatPreviews::cleanup() {
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

void TstChatPreviews::labels_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("texts");  // zh-CN, zh-TW, en
    QTest::newRow("photo") << u"photo"_s << QStringList{u"[图片]"_s, u"[圖片]"_s, u"[Photo]"_s};
    QTest::newRow("video") << u"video"_s << QStringList{u"[视频]"_s, u"[影片]"_s, u"[Video]"_s};
    QTest::newRow("voice") << u"voice"_s << QStringList{u"[语音]"_s, u"[語音]"_s, u"[Voice message]"_s};
    QTest::newRow("file") << u"file"_s << QStringList{u"[文件]"_s, u"[檔案]"_s, u"[File]"_s};
    QTest::newRow("location") << u"location"_s << QStringList{u"[位置]"_s, u"[位置]"_s, u"[Location]"_s};
    QTest::newRow("sticker") << u"sticker"_s << QStringList{u"[表情]"_s, u"[貼圖]"_s, u"[Sticker]"_s};
    QTest::newRow("contact") << u"contact"_s
                             << QStringList{u"[联系人名片]"_s, u"[聯絡人名片]"_s, u"[Contact card]"_s};
    QTest::newRow("call") << u"call"_s << QStringList{u"[通话]"_s, u"[通話]"_s, u"[Call]"_s};
    QTest::newRow("red_packet") << u"red_packet"_s
                                << QStringList{u"[红包]"_s, u"[紅包]"_s, u"[Red packet]"_s};
    QTest::newRow("transfer") << u"transfer"_s << QStringList{u"[转账]"_s, u"[轉帳]"_s, u"[Transfer]"_s};
    QTest::newRow("message") << u"message"_s << QStringList{u"[消息]"_s, u"[訊息]"_s, u"[Message]"_s};
    // A key with no label comes back unchanged in each language, rather than as an empty string or
    // the general message label.
    QTest::newRow("outside the table") << u"poll"_s << QStringList{u"poll"_s, u"poll"_s, u"poll"_s};
    // Differs from the photo row only in its capital letter, yet gets no label: the lookup
    // compares keys exactly.
    QTest::newRow("case matters") << u"Photo"_s << QStringList{u"Photo"_s, u"Photo"_s, u"Photo"_s};
}

void TstChatPreviews::labels() {
    QFETCH(QString, key);
    QFETCH(QStringList, texts);
    for (int i = 0; i < 3; ++i) {
        // _chatPreviewLabel takes no language argument and reads the current one, so this has to
        // come before the call.
        AppLocalizations::setCurrentLanguage(kLanguages[i]);
        // The tag names the language that failed. QVERIFY2 returns at the first mismatch, so the
        // languages after it go unchecked for that row.
        QVERIFY2(_chatPreviewLabel(key) == texts[i], kLanguageTags[i]);
    }
}

void TstChatPreviews::previewText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("burn");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("plain text") << u"see you"_s << false
                                << QStringList{u"see you"_s, u"see you"_s, u"see you"_s};
    QTest::newRow("burn after reading")
        << u"secret"_s << true
        << QStringList{u"[阅后即焚消息]"_s, u"[閱後即焚訊息]"_s, u"[Burn after reading]"_s};
    // The text alone would give the sticker label, as the next row shows; with burn set the burn
    // label has to win.
    QTest::newRow("burn beats the sticker")
        << u"__builtin_sticker__:cat"_s << true
        << QStringList{u"[阅后即焚消息]"_s, u"[閱後即焚訊息]"_s, u"[Burn after reading]"_s};
    QTest::newRow("built-in sticker")
        << u"__builtin_sticker__:cat"_s << false << QStringList{u"[表情]"_s, u"[貼圖]"_s, u"[Sticker]"_s};
    // The marker counts only as a prefix. Here "x " stands before it, so the text is shown as
    // typed.
    QTest::newRow("marker inside the text")
        << u"x __builtin_sticker__:cat"_s << false
        << QStringList{u"x __builtin_sticker__:cat"_s, u"x __builtin_sticker__:cat"_s,
                       u"x __builtin_sticker__:cat"_s};
}

void TstChatPreviews::previewText() {
    QFETCH(QString, text);
    QFETCH(bool, burn);
    QFETCH(QStringList, texts);
    EventsProbe& notifier = m->notifier();
    for (int i = 0; i < 3; ++i) {
        AppLocalizations::setCurrentLanguage(kLanguages[i]);
        QVERIFY2(notifier._previewText(text, burn) == texts[i], kLanguageTags[i]);
    }
}

void TstChatPreviews::previewForMessage_data() {
    QTest::addColumn<QJsonObject>("fields");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<MessageContentType>("type");
    // Only the image row carries media. The video, voice, location and sticker rows have no
    // content at all, which shows that their labels depend on the wire type alone.
    const QJsonObject media{
        {u"url"_s, u"/uploads/a.jpg"_s}, {u"size"_s, 10}, {u"mime_type"_s, u"image/jpeg"_s}};
    QTest::newRow("image") << QJsonObject{{u"type"_s, 2}, {u"content"_s, QJsonObject{{u"media"_s, media}}}}
                           << QStringList{u"[图片]"_s, u"[圖片]"_s, u"[Photo]"_s}
                           << MessageContentType::photo;
    QTest::newRow("video") << QJsonObject{{u"type"_s, 3}}
                           << QStringList{u"[视频]"_s, u"[影片]"_s, u"[Video]"_s}
                           << MessageContentType::video;
    QTest::newRow("voice") << QJsonObject{{u"type"_s, 4}}
                           << QStringList{u"[语音]"_s, u"[語音]"_s, u"[Voice message]"_s}
                           << MessageContentType::voice;
    QTest::newRow("file, its text unused")
        << withText(5, u"report.pdf"_s) << QStringList{u"[文件]"_s, u"[檔案]"_s, u"[File]"_s}
        << MessageContentType::file;
    QTest::newRow("location") << QJsonObject{{u"type"_s, 6}}
                              << QStringList{u"[位置]"_s, u"[位置]"_s, u"[Location]"_s}
                              << MessageContentType::location;
    QTest::newRow("sticker") << QJsonObject{{u"type"_s, 8}}
                             << QStringList{u"[表情]"_s, u"[貼圖]"_s, u"[Sticker]"_s}
                             << MessageContentType::sticker;
    QTest::newRow("contact card") << QJsonObject{{u"type"_s, 10}}
                                  << QStringList{u"[联系人名片]"_s, u"[聯絡人名片]"_s, u"[Contact card]"_s}
                                  << MessageContentType::contact;
    // The preview shows a label instead of the raw JSON payload, but the type is still text, so
    // the type alone does not tell this row from an ordinary message.
    QTest::newRow("red packet") << withText(12, u"{\"id\":\"rp-1\"}"_s)
                                << QStringList{u"[红包]"_s, u"[紅包]"_s, u"[Red packet]"_s}
                                << MessageContentType::text;
    QTest::newRow("transfer") << withText(13, u"{\"id\":\"tr-1\"}"_s)
                              << QStringList{u"[转账]"_s, u"[轉帳]"_s, u"[Transfer]"_s}
                              << MessageContentType::text;
    QTest::newRow("text") << withText(1, u"hello"_s) << QStringList{u"hello"_s, u"hello"_s, u"hello"_s}
                          << MessageContentType::text;
    // With no content there is no text to show, so the preview falls back to the general message
    // label.
    QTest::newRow("text without text")
        << QJsonObject{{u"type"_s, 1}} << QStringList{u"[消息]"_s, u"[訊息]"_s, u"[Message]"_s}
        << MessageContentType::text;
    // Types 7 and 9 have no label of their own: their text is shown and the type reported is text.
    QTest::newRow("wire type 7 shows its text")
        << withText(7, u"seven"_s) << QStringList{u"seven"_s, u"seven"_s, u"seven"_s}
        << MessageContentType::text;
    QTest::newRow("wire type 9 shows its text")
        << withText(9, u"nine"_s) << QStringList{u"nine"_s, u"nine"_s, u"nine"_s} << MessageContentType::text;
    QTest::newRow("unknown wire type without text")
        << QJsonObject{{u"type"_s, 42}} << QStringList{u"[消息]"_s, u"[訊息]"_s, u"[Message]"_s}
        << MessageContentType::text;
    // Burning replaces only the preview's text. The type stays video, so code that reads the type
    // still sees the real kind.
    QJsonObject burnVideo{{u"type"_s, 3}, {u"burn_after_read"_s, true}, {u"burn_after_seconds"_s, 10}};
    QTest::newRow("burn video keeps its kind")
        << burnVideo << QStringList{u"[阅后即焚消息]"_s, u"[閱後即焚訊息]"_s, u"[Burn after reading]"_s}
        << MessageContentType::video;
    QJsonObject burnText = withText(1, u"secret"_s);
    burnText.insert(u"burn_after_read"_s, true);
    QTest::newRow("burn text hides it")
        << burnText << QStringList{u"[阅后即焚消息]"_s, u"[閱後即焚訊息]"_s, u"[Burn after reading]"_s}
        << MessageContentType::text;
    // Two replacements compete here, the red packet label and the burn label, and the burn label
    // wins.
    QJsonObject burnRedPacket = withText(12, u"{}"_s);
    burnRedPacket.insert(u"burn_after_read"_s, true);
    QTest::newRow("burn red packet is text")
        << burnRedPacket << QStringList{u"[阅后即焚消息]"_s, u"[閱後即焚訊息]"_s, u"[Burn after reading]"_s}
        << MessageContentType::text;
    // The empty list is a signal to previewForMessage, which then takes the expected text from
    // resolveSystemMessageText instead of indexing texts.
    QTest::newRow("system text by the rules of system messages")
        << withText(99, u"{\"type\":\"member_joined\",\"user_name\":\"Lina\"}"_s) << QStringList{}
        << MessageContentType::text;
}

void TstChatPreviews::previewForMessage() {
    QFETCH(QJsonObject, fields);
    QFETCH(QStringList, texts);
    QFETCH(MessageContentType, type);
    EventsProbe& notifier = m->notifier();
    // Parsed once, outside the loop, so the same message must give a different preview as soon as
    // the language changes.
    const Message message = wireMessage(fields);
    for (int i = 0; i < 3; ++i) {
        AppLocalizations::setCurrentLanguage(kLanguages[i]);
        const ChatPreview preview = notifier._previewForMessage(message);
        // System texts come from their own resolver, with the signed-in user as "you".
        const QString expected =
            texts.isEmpty()
                ? resolveSystemMessageText(message.content.text.value_or(QString()), m->uuidOf(u"ann"_s))
                : texts[i];
        QVERIFY2(preview.text == expected,
                 qPrintable(QString::fromLatin1(kLanguageTags[i]) + u": "_s + preview.text));
        // Checked in every pass because the type must not vary with the language.
        QCOMPARE(preview.type, type);
    }
}

void TstChatPreviews::callPreviewKnowsTheCaller() {
    EventsProbe& notifier = m->notifier();
    const QJsonObject call{{u"type"_s, 11}, {u"content"_s, QJsonObject{{u"text"_s, u"00:00"_s}}}};
    // Copies the call and changes only the sender, so any difference between the two previews
    // comes from who placed it. The incoming one keeps the default sender uuid-bob.
    QJsonObject mine = call;
    mine.insert(u"sender_id"_s, m->uuidOf(u"ann"_s));
    for (int i = 0; i < 3; ++i) {
        AppLocalizations::setCurrentLanguage(kLanguages[i]);
        const ChatPreview incoming = notifier._previewForMessage(wireMessage(call));
        const ChatPreview outgoing = notifier._previewForMessage(wireMessage(mine));
        QCOMPARE(incoming.type, MessageContentType::call);
        QCOMPARE(outgoing.type, MessageContentType::call);
        // A zero-length call: missed when it came in, not answered when ann placed it.
        QCOMPARE(
            incoming.text,
            formatChatCallPreview(u"00:00"_s, {.isOutgoing = false, .language = kLanguages[i]}).summary());
        QCOMPARE(
            outgoing.text,
            formatChatCallPreview(u"00:00"_s, {.isOutgoing = true, .language = kLanguages[i]}).summary());
        // Both expected texts come from the formatter itself, so the comparisons above would still
        // pass if it ignored isOutgoing. This check rules that out.
        QVERIFY(incoming.text != outgoing.text);
    }
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    // The text carries no time here, so the time has to come from the duration field: 65 seconds
    // is one minute and five seconds, shown as 01:05.
    const QJsonObject timed{{u"type"_s, 11},
                            {u"content"_s, QJsonObject{{u"text"_s, u"Voice call"_s}, {u"duration"_s, 65}}}};
    // Compared with a literal, unlike the loop above, which ties the preview to fixed wording;
    // English is set first for that reason.
    QCOMPARE(notifier._previewForMessage(wireMessage(timed)).text, u"Voice call 01:05"_s);
}
