// Call-record previews: titles and details in the three languages, outcome detection over
// English, Chinese and garbled texts, durations, the failure flag and the summary.

#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/utils/chat_call_preview.h"
#include "tests/features/chat/optional_debug.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/optional_metatypes.h"
#include "tests/support/test_class_runner.h"

#include <QTest>

#include <array>

using namespace zuvaro::app;
using namespace Qt::StringLiterals;
using Kind = ChatCallKind;
using Outcome = ChatCallOutcome;

// Checks formatChatCallPreview and ChatCallPreview::summary against texts written out here, so a
// changed translation or detection rule shows up as a failed row. The data slots build tables of
// inputs, mostly repeated for each language, and the matching test slots turn a row into a preview
// and compare it as a whole. For detection and durations the wanted preview comes from expected(),
// which joins the title, detail and failure helpers. The current app language is the state shared
// between rows, and cleanup() resets it. The metatype declarations let both enums serve as test
// data columns.
Q_DECLARE_METATYPE(zuvaro::app::ChatCallKind)
Q_DECLARE_METATYPE(zuvaro::app::ChatCallOutcome)

namespace {

// The languages the tables are repeated for. The texts are looked up by the enum's own value in
// textIn, so the order here affects just the order of the rows.
constexpr std::array kLanguages{AppLanguage::zhCN, AppLanguage::zhTW, AppLanguage::en};

// Gives the language part of a row name. The switch has no default, so a compiler that checks enum
// switches can point out a newly added language; English leaves the switch and takes the last
// return.
const char* languageName(AppLanguage language) {
    switch (language) {
        case AppLanguage::zhCN:
            return "zh-CN";
        case AppLanguage::zhTW:
            return "zh-TW";
        case AppLanguage::en:
            break;
    }
    return "en";
}

// The expected texts, per language in index order (zh-CN, zh-TW, en).
using Texts = std::array<const char16_t*, 3>;

// Uses the enum value as the index, so zhCN, zhTW and en must have the values 0, 1 and 2. The
// array access has no bounds check: a fourth language needs a fourth entry in every Texts table
// before it is used here.
QString textIn(const Texts& texts, AppLanguage language) {
    return QString::fromUtf16(texts[std::size_t(language)]);
}

// Every kind other than video gets the voice title. The tables are static, so they are built on
// the first call and then reused.
QString titleOf(Kind kind, AppLanguage language) {
    static const Texts voice{u"语音通话", u"語音通話", u"Voice call"};
    static const Texts video{u"视频通话", u"視訊通話", u"Video call"};
    return textIn(kind == Kind::video ? video : voice, language);
}

// The detail of a failure or an end; completed and unknown have none here.
QString outcomeText(Outcome outcome, AppLanguage language) {
    // Both values without a text are listed by name instead of under a default, so a compiler that
    // checks enum switches can report a new outcome that lacks one. They end in a null string,
    // which expected() doesn't use: it takes the clock for completed and leaves the detail out for
    // unknown.
    switch (outcome) {
        case Outcome::missed:
            return textIn({u"未接听", u"未接聽", u"Missed"}, language);
        case Outcome::noAnswer:
            return textIn({u"未接通", u"未接通", u"No answer"}, language);
        case Outcome::declined:
            return textIn({u"已拒绝", u"已拒絕", u"Declined"}, language);
        case Outcome::cancelled:
            return textIn({u"已取消", u"已取消", u"Cancelled"}, language);
        case Outcome::busy:
            return textIn({u"对方忙", u"對方忙", u"Busy"}, language);
        case Outcome::ended:
            return textIn({u"已结束", u"已結束", u"Ended"}, language);
        case Outcome::completed:
        case Outcome::unknown:
            break;
    }
    return {};
}

// The failure flag marks calls that never became a conversation. Ended, completed and unknown are
// not failures, so a hangup after 0 s shows "Ended" with the flag off, while a timeout sets it.
bool failing(Outcome outcome) {
    return outcome == Outcome::missed || outcome == Outcome::noAnswer || outcome == Outcome::declined ||
           outcome == Outcome::cancelled || outcome == Outcome::busy;
}

// What formatChatCallPreview must give for a kind and an outcome ("completed" with `clock`).
ChatCallPreview expected(Kind kind, Outcome outcome, const QString& clock, AppLanguage language) {
    // Stays without a value for an unknown outcome. That differs from a present but empty string,
    // and the optional comparison tells the two apart, so a formatter that returned an empty
    // detail would fail. For example, completed with clock "00:45" gives the detail "00:45", and
    // busy in English gives "Busy".
    std::optional<QString> detail;
    if (outcome == Outcome::completed) {
        detail = clock;
    } else if (outcome != Outcome::unknown) {
        detail = outcomeText(outcome, language);
    }
    return ChatCallPreview{kind, titleOf(kind, language), detail, failing(outcome)};
}

// Builds a string from single UTF-16 code units, so characters that editors show badly, such as
// the private-use 0xE162, stay readable as numbers in the source. Each value becomes one QChar;
// none used here is half of a surrogate pair.
QString units(std::initializer_list<char16_t> codes) {
    QString text;
    for (char16_t code : codes) {
        text += QChar(code);
    }
    return text;
}

// The two garbled titles as older clients stored them.
const QString kVoiceMojibake = units({0x7487, 0xE162, 0x7176, 0x95AB, 0x6C33, 0x763D});
// Both titles end in the same three units, 0x95AB 0x6C33 0x763D, and differ in the three before
// them. The damaged rows in detection_data are put together from single units of these two titles.
const QString kVideoMojibake = units({0x7459, 0x55DB, 0xE576, 0x95AB, 0x6C33, 0x763D});

}  // namespace

// Qt Test runs each private slot as a test. For a slot with a partner named with _data, the
// partner runs first to fill the table, and the slot then runs once per row. QFETCH finds a column
// by its name and exact type, so addColumn and QFETCH have to change together.
class ChatCallPreviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after each test row, also after a failed one. titlesAndDetails changes
    // the current language, and without the reset the next row would start in whatever language
    // the last one left behind.
    void cleanup() { AppLocalizations::setCurrentLanguage(AppLanguage::zhCN); }

    // Every title and detail of both kinds, through inputs that select each outcome.
    void titlesAndDetails_data() {
        // The values streamed into a row must come in the order of these columns and with exactly
        // these types, or Qt Test stops with an assertion. The optional columns rely on the
        // metatypes from the support headers.
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("callType");
        QTest::addColumn<QString>("status");
        QTest::addColumn<std::optional<qint64>>("duration");
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("detail");
        QTest::addColumn<bool>("failure");
        // One case before it is multiplied by language and kind. The detail holds all three
        // translations, so the language loop picks a text without needing separate rows.
        struct Row {
            const char* name;
            const char* status;
            std::optional<qint64> duration;
            bool outgoing;
            Texts detail;  // empty first entry: no detail
            bool failure;
        };
        // Direction matters in some of these cases: "timeout" is marked outgoing and so reads "No
        // answer", while "missed" is incoming and reads "Missed". "hangup" with 0 s gives "Ended"
        // and no clock, whereas 65 s gives 65 = 60 + 5, written "01:05" in all three languages.
        const Row rows[] = {
            {"completed", "", 65, false, {u"01:05", u"01:05", u"01:05"}, false},
            {"missed", "missed", std::nullopt, false, {u"未接听", u"未接聽", u"Missed"}, true},
            {"no answer", "timeout", std::nullopt, true, {u"未接通", u"未接通", u"No answer"}, true},
            {"declined", "declined", std::nullopt, false, {u"已拒绝", u"已拒絕", u"Declined"}, true},
            {"cancelled", "cancel", std::nullopt, true, {u"已取消", u"已取消", u"Cancelled"}, true},
            {"busy", "busy", std::nullopt, true, {u"对方忙", u"對方忙", u"Busy"}, true},
            {"ended", "hangup", 0, false, {u"已结束", u"已結束", u"Ended"}, false},
            {"unknown", "", std::nullopt, false, {nullptr, nullptr, nullptr}, false},
        };
        // The titles are written out again here instead of being taken from titleOf, so this table
        // doesn't depend on that helper.
        const Texts voice{u"语音通话", u"語音通話", u"Voice call"};
        const Texts video{u"视频通话", u"視訊通話", u"Video call"};
        // Three languages, two kinds and eight cases make 48 rows.
        for (AppLanguage language : kLanguages) {
            for (const char* kind : {"voice", "video"}) {
                // The QByteArray compares the characters. A plain == on two const char pointers
                // would compare addresses, which need not match for equal literals.
                const Texts& title = QByteArray(kind) == "video" ? video : voice;
                for (const Row& row : rows) {
                    // The null check has to come before textIn: a case without a detail must give
                    // an empty optional, while converting its null pointer would give a present,
                    // empty string and a failed comparison.
                    const std::optional<QString> detail =
                        row.detail[0] ? std::optional<QString>(textIn(row.detail, language)) : std::nullopt;
                    // Language, kind and case together keep each row name unique, for example
                    // "zh-TW video busy", so a single row can be picked on the command line.
                    QTest::addRow("%s %s %s", languageName(language), kind, row.name)
                        << language << QString::fromLatin1(kind) << QString::fromLatin1(row.status)
                        << row.duration << row.outgoing << textIn(title, language) << detail << row.failure;
                }
            }
        }
    }
    void titlesAndDetails() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, callType);
        QFETCH(QString, status);
        QFETCH(std::optional<qint64>, duration);
        QFETCH(bool, outgoing);
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, detail);
        QFETCH(bool, failure);
        // The text holds no words here, so kind, outcome and clock have to come from the record's
        // fields. The plain strings turn into present optionals; absent fields are tested in
        // detection.
        const ChatCallPreview preview = formatChatCallPreview(QString(), {.callType = callType,
                                                                          .status = status,
                                                                          .durationSeconds = duration,
                                                                          .isOutgoing = outgoing,
                                                                          .language = language});
        // The inner parentheses are needed because the preprocessor would otherwise split the
        // braced initializer at its commas and pass QCOMPARE too many arguments.
        QCOMPARE(preview,
                 (ChatCallPreview{callType == u"video" ? Kind::video : Kind::voice, title, detail, failure}));
        // Without a given language the current one is used.
        AppLocalizations::setCurrentLanguage(language);
        // Compares with the preview checked above, so the only difference between the two calls is
        // where the language comes from. It has to be the current one for every row, not just for
        // the zh-CN start value.
        QCOMPARE(formatChatCallPreview(QString(), {.callType = callType,
                                                   .status = status,
                                                   .durationSeconds = duration,
                                                   .isOutgoing = outgoing}),
                 preview);
    }

    // Outcome and kind from the text and the record's fields; each row in all three languages.
    void detection_data() {
        // Text, call type and status are optional here, so a row can tell an absent field from an
        // empty one. Kind and outcome are stored instead of titles and details, and expected()
        // turns them into texts for the row's language.
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<std::optional<QString>>("callType");
        QTest::addColumn<std::optional<QString>>("status");
        QTest::addColumn<std::optional<qint64>>("duration");
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<ChatCallKind>("kind");
        QTest::addColumn<ChatCallOutcome>("outcome");
        QTest::addColumn<QString>("clock");
        using S = std::optional<QString>;
        using D = std::optional<qint64>;
        // An optional without a value, named so that the rows below show clearly which fields are
        // absent.
        const S none;
        // The clock counts just for completed outcomes; expected() ignores it for the others,
        // which is why those rows leave it empty.
        struct Row {
            const char* name;
            S text;
            S callType;
            S status;
            D duration;
            bool outgoing;
            Kind kind;
            Outcome outcome;
            QString clock;
        };
        // First and last unit of the tail shared by both garbled titles. The damaged rows leave
        // out the 0x6C33 between them, so detection has to work without the whole title. The tail
        // alone stays unknown, and 0x7459 alone gives the video kind but still no outcome. With
        // the tail, 0x7459 and 0xE576 select video, while 0x55DB makes the text a call record yet
        // leaves the kind at voice.
        const QChar requiredA(char16_t(0x95AB));
        const QChar requiredB(char16_t(0x763D));
        // The rows fix which source wins. Direction, not wording, separates missed from no answer:
        // "Missed voice call" is noAnswer when outgoing, and "no answer" is missed when incoming.
        // A refusal beats a duration of 30 s. A given duration beats a time in the text, so 10 s
        // with "00:50" shows "00:10", and -5 s with "01:00" gives ended, not completed. A video
        // word in the text beats the call type "voice". Status words match with spaces around them
        // and in upper case, as in " REJECT ".
        const Row rows[] = {
            // English
            {"en declined",
             u"Voice call declined"_s,
             none,
             none,
             {},
             false,
             Kind::voice,
             Outcome::declined,
             {}},
            {"en rejected status, padded",
             none,
             none,
             u" REJECT "_s,
             {},
             false,
             Kind::voice,
             Outcome::declined,
             {}},
            {"en busy", u"Video call busy"_s, none, none, {}, true, Kind::video, Outcome::busy, {}},
            {"en canceled", u"Call canceled"_s, none, none, {}, true, Kind::voice, Outcome::cancelled, {}},
            {"en missed incoming",
             u"Missed voice call"_s,
             none,
             none,
             {},
             false,
             Kind::voice,
             Outcome::missed,
             {}},
            {"en missed outgoing",
             u"Missed voice call"_s,
             none,
             none,
             {},
             true,
             Kind::voice,
             Outcome::noAnswer,
             {}},
            {"en no answer incoming",
             u"Video call - no answer"_s,
             none,
             none,
             {},
             false,
             Kind::video,
             Outcome::missed,
             {}},
            {"en status no_answer outgoing",
             none,
             none,
             u"no_answer"_s,
             {},
             true,
             Kind::voice,
             Outcome::noAnswer,
             {}},
            {"en timeout outgoing", none, none, u"timeout"_s, {}, true, Kind::voice, Outcome::noAnswer, {}},
            {"en timeout incoming", none, none, u"timeout"_s, {}, false, Kind::voice, Outcome::missed, {}},
            {"en upper-case video word",
             u"VIDEO CALL"_s,
             none,
             none,
             {},
             false,
             Kind::video,
             Outcome::ended,
             {}},
            {"en duration in text",
             u"Voice call 1:02:05"_s,
             none,
             none,
             {},
             false,
             Kind::voice,
             Outcome::completed,
             u"01:02:05"_s},
            // Chinese
            {"zh declined", u"语音通话 已拒绝"_s, none, none, {}, false, Kind::voice, Outcome::declined, {}},
            {"zh-TW declined video",
             u"視訊通話 拒絕"_s,
             none,
             none,
             {},
             false,
             Kind::video,
             Outcome::declined,
             {}},
            {"zh busy", u"语音通话 对方忙"_s, none, none, {}, true, Kind::voice, Outcome::busy, {}},
            {"zh-TW busy", u"語音通話 對方忙"_s, none, none, {}, true, Kind::voice, Outcome::busy, {}},
            {"zh cancelled video beats call type",
             u"视频通话 已取消"_s,
             u"voice"_s,
             none,
             {},
             false,
             Kind::video,
             Outcome::cancelled,
             {}},
            {"zh bare cancel word", u"取消"_s, none, none, {}, false, Kind::voice, Outcome::cancelled, {}},
            {"zh missed", u"语音通话 未接"_s, none, none, {}, false, Kind::voice, Outcome::missed, {}},
            {"zh duration in text",
             u"语音通话 01:05"_s,
             none,
             none,
             {},
             false,
             Kind::voice,
             Outcome::completed,
             u"01:05"_s},
            {"zh call word alone", u"语音通话"_s, none, none, {}, false, Kind::voice, Outcome::ended, {}},
            {"zh-TW video word alone", u"視訊通話"_s, none, none, {}, false, Kind::video, Outcome::ended, {}},
            {"declining beats a duration",
             u"拒绝 00:30"_s,
             none,
             none,
             D(30),
             false,
             Kind::voice,
             Outcome::declined,
             {}},
            // Garbled titles, whole and partly damaged
            {"garbled voice with duration",
             kVoiceMojibake + u" 00:45"_s,
             none,
             none,
             {},
             false,
             Kind::voice,
             Outcome::completed,
             u"00:45"_s},
            {"garbled voice alone", kVoiceMojibake, none, none, {}, false, Kind::voice, Outcome::ended, {}},
            {"garbled video cancelled",
             kVideoMojibake + u" cancelled"_s,
             none,
             none,
             {},
             false,
             Kind::video,
             Outcome::cancelled,
             {}},
            {"damaged video cancelled",
             u"x"_s + requiredA + requiredB + QChar(char16_t(0x7459)) + u" cancelled"_s,
             none,
             none,
             {},
             false,
             Kind::video,
             Outcome::cancelled,
             {}},
            {"damaged voice missed",
             QChar(char16_t(0x7487)) + QString(requiredA) + requiredB + u" missed"_s,
             none,
             none,
             {},
             false,
             Kind::voice,
             Outcome::missed,
             {}},
            {"damaged voice busy",
             QChar(char16_t(0x7176)) + QString(requiredA) + requiredB + u" BUSY"_s,
             none,
             none,
             {},
             true,
             Kind::voice,
             Outcome::busy,
             {}},
            {"damaged voice rejected",
             QChar(char16_t(0x7176)) + QString(requiredA) + requiredB + u" rejected"_s,
             none,
             none,
             {},
             true,
             Kind::voice,
             Outcome::declined,
             {}},
            {"damaged alt video with time",
             QChar(char16_t(0xE576)) + QString(requiredA) + requiredB + u" 12:34"_s,
             none,
             none,
             {},
             false,
             Kind::video,
             Outcome::completed,
             u"12:34"_s},
            {"damaged video marker B",
             QChar(char16_t(0x55DB)) + QString(requiredA) + requiredB,
             none,
             none,
             {},
             false,
             Kind::voice,
             Outcome::ended,
             {}},
            {"kind marker without the common tail",
             QString(QChar(char16_t(0x7459))),
             none,
             none,
             {},
             false,
             Kind::video,
             Outcome::unknown,
             {}},
            {"common tail without a kind marker",
             QString(requiredA) + requiredB,
             none,
             none,
             {},
             false,
             Kind::voice,
             Outcome::unknown,
             {}},
            // Statuses, durations and their precedence
            {"hangup with no time", none, none, u"hangup"_s, D(0), false, Kind::voice, Outcome::ended, {}},
            {"hangup with 30 s", none, none, u"hangup"_s, D(30), false, Kind::voice, Outcome::completed,
             u"00:30"_s},
            {"completed status, upper case, no time",
             none,
             none,
             u"Completed"_s,
             {},
             false,
             Kind::voice,
             Outcome::ended,
             {}},
            {"remote hangup 1 s", none, none, u"remote_hangup"_s, D(1), false, Kind::voice,
             Outcome::completed, u"00:01"_s},
            {"zero clock incoming", u"00:00"_s, none, none, {}, false, Kind::voice, Outcome::missed, {}},
            {"zero clock outgoing", u"00:00"_s, none, none, {}, true, Kind::voice, Outcome::noAnswer, {}},
            {"zero duration, call word",
             u"Voice call"_s,
             none,
             none,
             D(0),
             false,
             Kind::voice,
             Outcome::ended,
             {}},
            {"zero duration, nothing", none, none, none, D(0), false, Kind::voice, Outcome::unknown, {}},
            {"given duration beats the text", u"00:50"_s, none, none, D(10), false, Kind::voice,
             Outcome::completed, u"00:10"_s},
            {"negative duration ignores the text",
             u"语音通话 01:00"_s,
             none,
             none,
             D(-5),
             false,
             Kind::voice,
             Outcome::ended,
             {}},
            {"call type video decides",
             none,
             u" Video "_s,
             none,
             {},
             false,
             Kind::video,
             Outcome::unknown,
             {}},
            {"nothing at all", u"hello"_s, none, none, {}, false, Kind::voice, Outcome::unknown, {}},
            {"absent text", none, none, none, {}, false, Kind::voice, Outcome::unknown, {}},
        };
        // The language changes just the expected wording. Running each row in all three shows that
        // detection doesn't depend on it: Chinese text is recognised while the output is English,
        // and the other way round.
        for (AppLanguage language : kLanguages) {
            for (const Row& row : rows) {
                QTest::addRow("%s %s", languageName(language), row.name)
                    << language << row.text << row.callType << row.status << row.duration << row.outgoing
                    << row.kind << row.outcome << row.clock;
            }
        }
    }
    void detection() {
        QFETCH(AppLanguage, language);
        QFETCH(std::optional<QString>, text);
        QFETCH(std::optional<QString>, callType);
        QFETCH(std::optional<QString>, status);
        QFETCH(std::optional<qint64>, duration);
        QFETCH(bool, outgoing);
        QFETCH(ChatCallKind, kind);
        QFETCH(ChatCallOutcome, outcome);
        QFETCH(QString, clock);
        // The language is passed explicitly, so these rows don't depend on the app's current
        // language.
        const ChatCallPreview preview = formatChatCallPreview(text, {.callType = callType,
                                                                     .status = status,
                                                                     .durationSeconds = duration,
                                                                     .isOutgoing = outgoing,
                                                                     .language = language});
        // Compares the whole preview, so a row that names just a kind and an outcome also checks
        // title, detail and failure flag.
        QCOMPARE(preview, expected(kind, outcome, clock, language));
    }

    void durations_data() {
        // Seconds are wrapped in qint64 because a plain int literal would not match the column
        // type and would stop the test with an assertion.
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("detail");
        QTest::newRow("59 s") << qint64(59) << u"00:59"_s;
        QTest::newRow("60 s") << qint64(60) << u"01:00"_s;
        QTest::newRow("65 s") << qint64(65) << u"01:05"_s;
        // The last value without an hour part; one second more switches to three groups.
        QTest::newRow("3599 s") << qint64(3599) << u"59:59"_s;
        QTest::newRow("3600 s") << qint64(3600) << u"01:00:00"_s;
        // 3725 = 1 × 3600 + 2 × 60 + 5, so each group gets a different value and swapped groups
        // would show.
        QTest::newRow("3725 s") << qint64(3725) << u"01:02:05"_s;
        // Hours are neither wrapped at 24 nor cut to two digits.
        QTest::newRow("100 h") << qint64(360000) << u"100:00:00"_s;
    }
    void durations() {
        QFETCH(qint64, seconds);
        QFETCH(QString, detail);
        // The loop sits inside the test, so the row name doesn't tell the language. A failed
        // QCOMPARE leaves the function, and the remaining languages are then not tried for that
        // row.
        for (AppLanguage language : kLanguages) {
            const ChatCallPreview preview =
                formatChatCallPreview(u"Voice call"_s, {.durationSeconds = seconds, .language = language});
            QCOMPARE(preview, expected(Kind::voice, Outcome::completed, detail, language));
        }
    }

    // 0 s is no completed call: an end with the call word, a missed call with a written 00:00.
    void zeroSeconds() {
        // The duration field is given as 0, and the call word in the text still makes this an
        // ended call.
        QCOMPARE(formatChatCallPreview(u"Voice call"_s, {.durationSeconds = 0, .language = AppLanguage::en}),
                 expected(Kind::voice, Outcome::ended, {}, AppLanguage::en));
        // Here the zero is written in the text and no duration field is given. The direction is
        // left at its default, and the expected result is the one for incoming calls.
        QCOMPARE(formatChatCallPreview(u"语音通话 00:00"_s, {.language = AppLanguage::zhCN}),
                 expected(Kind::voice, Outcome::missed, {}, AppLanguage::zhCN));
    }

    void summary_data() {
        // These previews are built by hand, so summary() is tested apart from the formatter. It
        // joins title and detail with one space after trimming the detail; a detail with nothing
        // left must not leave a trailing space behind the title.
        QTest::addColumn<std::optional<QString>>("detail");
        QTest::addColumn<QString>("summary");
        QTest::newRow("detail") << std::optional<QString>(u"01:05"_s) << u"Voice call 01:05"_s;
        QTest::newRow("padded detail") << std::optional<QString>(u"  Missed "_s) << u"Voice call Missed"_s;
        QTest::newRow("blank detail") << std::optional<QString>(u"   "_s) << u"Voice call"_s;
        // A present but null string, unlike the next row, where the optional has no value. Both
        // have to give the bare title.
        QTest::newRow("empty detail") << std::optional<QString>(QString()) << u"Voice call"_s;
        QTest::newRow("no detail") << std::optional<QString>() << u"Voice call"_s;
    }
    void summary() {
        QFETCH(std::optional<QString>, detail);
        QFETCH(QString, summary);
        // The title is fixed and the failure flag stays false even for "Missed", so just the
        // detail varies between the rows.
        QCOMPARE((ChatCallPreview{Kind::voice, u"Voice call"_s, detail, false}).summary(), summary);
    }

    void summaryOfFormattedPreviews() {
        QCOMPARE(formatChatCallPreview(u"Voice call"_s, {.durationSeconds = 65, .language = AppLanguage::en})
                     .summary(),
                 u"Voice call 01:05"_s);
        // Text that isn't recognised as a call still gets a title, because the kind falls back to
        // voice; without a detail the summary is that title alone.
        QCOMPARE(formatChatCallPreview(u"hello"_s, {.language = AppLanguage::en}).summary(), u"Voice call"_s);
        // Simplified input with Traditional output: the title is written anew for the requested
        // language and not copied from the text.
        QCOMPARE(formatChatCallPreview(u"视频通话 已取消"_s, {.language = AppLanguage::zhTW}).summary(),
                 u"視訊通話 已取消"_s);
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so the output of moc has to be included
// below, after the class. Without that include its meta-object code would be missing at link time.
ZUVARO_TEST_MAIN(ChatCallPreviewTest)
#include "tst_chat_call_preview.moc"
