// The text rules of the profiles' media list and message search, and what each profile's copy
// of the pages differs in: sizes, lengths, dates, file icons, links, second lines, titles and
// the addresses a loader may be given.
#include "app/core/i18n/app_localizations.h"
#include "app/features/profile/common/profile_media_rules.h"
#include "app/shared/utils/media_duration.h"
#include "tests/profile_media/profile_copy_metatype.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/optional_metatypes.h"
#include "tests/support/scoped_time_zone.h"
#include "tests/support/test_class_runner.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro::app;
using profile_media::FileIcon;

// Makes the icon enum known to Qt's meta-type system, through which addColumn and QFETCH carry a
// table's values; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(profile_media::FileIcon)

class ProfileMediaRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and before each row of its table. The language is
    // process-wide, and mediaListCopies and searchCopies leave it changed, so without this reset
    // the next row's English texts would not match.
    void init() { AppLocalizations::setCurrentLanguage(AppLanguage::en); }

    // Counts below 1024 print as whole bytes, larger ones with one decimal, and the unit steps up
    // exactly at each power of 1024: 1023 stays "1023 B", 1024 becomes "1.0 KB". An absent size
    // reads the same as zero.
    void fileSizes_data() {
        QTest::addColumn<std::optional<qint64>>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("absent") << std::optional<qint64>() << u"0 B"_s;
        QTest::newRow("512") << std::optional<qint64>(512) << u"512 B"_s;
        QTest::newRow("1023") << std::optional<qint64>(1023) << u"1023 B"_s;
        QTest::newRow("1024") << std::optional<qint64>(1024) << u"1.0 KB"_s;
        QTest::newRow("1536") << std::optional<qint64>(1536) << u"1.5 KB"_s;
        // The unit is chosen from the byte count before rounding. 1048575 / 1024 is 1023.999,
        // which rounds to 1024.0 but keeps KB; one more byte moves it to MB.
        QTest::newRow("1048575") << std::optional<qint64>(1048575) << u"1024.0 KB"_s;
        QTest::newRow("1048576") << std::optional<qint64>(1048576) << u"1.0 MB"_s;
        QTest::newRow("1073741824") << std::optional<qint64>(1073741824) << u"1.0 GB"_s;
    }
    void fileSizes() {
        QFETCH(std::optional<qint64>, bytes);
        QFETCH(QString, text);
        QCOMPARE(profile_media::formatFileSize(bytes), text);
    }

    // Minutes are never carried into hours: 4500 seconds are 75 * 60, so the text is "75:00" and
    // not "1:15:00". Seconds are padded to two digits, minutes are not.
    void durations_data() {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << u"0:00"_s;
        QTest::newRow("5") << qint64(5) << u"0:05"_s;
        QTest::newRow("65") << qint64(65) << u"1:05"_s;
        QTest::newRow("3600") << qint64(3600) << u"60:00"_s;
        QTest::newRow("4500") << qint64(4500) << u"75:00"_s;
    }
    void durations() {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(formatMediaDuration(std::chrono::seconds(seconds)), text);
    }

    // Local times in a zone far from UTC, so a date read in UTC would show.
    void listAndSearchDates_data() {
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("searchUser");
        QTest::addColumn<QString>("searchGroup");
        // Now is 2026-12-16 10:00 in Shanghai (02:00 UTC).
        QTest::newRow("today") << u"2026-12-16T01:05:00Z"_s << u"09:05"_s << u"09:05"_s << u"09:05"_s;
        // 16:30 UTC on the 15th is 00:30 on the 16th in Shanghai, eight hours ahead, so it counts
        // as today and shows only a time. Compared by UTC dates it would come out as 12-15.
        QTest::newRow("today, before the UTC day")
            << u"2026-12-15T16:30:00Z"_s << u"00:30"_s << u"00:30"_s << u"00:30"_s;
        // This is 23:30 on the 15th in Shanghai, only ten and a half hours before now. It still
        // gets a date, because the calendar day decides and not a distance of 24 hours.
        QTest::newRow("yesterday at 23:30")
            << u"2026-12-15T15:30:00Z"_s << u"12-15"_s << u"12-15 23:30"_s << u"12-15 23:30"_s;
        QTest::newRow("this year") << u"2026-03-07T01:05:00Z"_s << u"03-07"_s << u"03-07 09:05"_s
                                   << u"03-07 09:05"_s;
        // The one row where the search columns differ: for an earlier year the user's and the
        // channel's copy keep the time, the group's shows the date alone.
        QTest::newRow("another year")
            << u"2023-03-14T01:05:00Z"_s << u"2023-03-14"_s << u"2023-03-14 09:05"_s << u"2023-03-14"_s;
    }
    void listAndSearchDates() {
        QFETCH(QString, utc);
        QFETCH(QString, list);
        QFETCH(QString, searchUser);
        QFETCH(QString, searchGroup);
        // Has to come before the conversions below, as toLocalTime() uses the zone in force when
        // it is called. With it, 02:00 UTC becomes 10:00 for now.
        const zuvaro::testing::ScopedTimeZone zone("Asia/Shanghai");
        const QDateTime now = QDateTime::fromString(u"2026-12-16T02:00:00Z"_s, Qt::ISODate).toLocalTime();
        const QDateTime time = QDateTime::fromString(utc, Qt::ISODate).toLocalTime();
        QCOMPARE(profile_media::formatListDate(time, now), list);
        // The three searches below share one function and differ only in the pattern for earlier
        // years, which each copy supplies. The user's and the channel's results are held to the
        // same column, the group's to its own.
        QCOMPARE(profile_media::formatSearchDate(
                     time, now, SearchMessagesCopy::of(ProfileCopy::user).earlierYearPattern),
                 searchUser);
        QCOMPARE(profile_media::formatSearchDate(
                     time, now, SearchMessagesCopy::of(ProfileCopy::channel).earlierYearPattern),
                 searchUser);
        QCOMPARE(profile_media::formatSearchDate(
                     time, now, SearchMessagesCopy::of(ProfileCopy::group).earlierYearPattern),
                 searchGroup);
    }

    // The ending is matched without regard to case, and both an absent name and an ending outside
    // the known ones give the generic icon. The rows take one example per icon, not every ending.
    void fileIcons_data() {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<FileIcon>("icon");
        QTest::newRow("no name") << std::optional<QString>() << FileIcon::generic;
        QTest::newRow("upper-case PDF") << std::optional<QString>(u"Report.PDF"_s) << FileIcon::pdf;
        // A .gz ending is not among those that give the archive icon, so this name falls to the
        // generic one, unlike the 7z row below.
        QTest::newRow("tar.gz") << std::optional<QString>(u"backup.tar.gz"_s) << FileIcon::generic;
        QTest::newRow("docx") << std::optional<QString>(u"a.docx"_s) << FileIcon::document;
        QTest::newRow("xls") << std::optional<QString>(u"a.xls"_s) << FileIcon::spreadsheet;
        QTest::newRow("pptx") << std::optional<QString>(u"a.pptx"_s) << FileIcon::slides;
        QTest::newRow("7z") << std::optional<QString>(u"a.7z"_s) << FileIcon::archive;
        QTest::newRow("aac") << std::optional<QString>(u"a.aac"_s) << FileIcon::audio;
        QTest::newRow("mov") << std::optional<QString>(u"a.mov"_s) << FileIcon::video;
        QTest::newRow("jpeg") << std::optional<QString>(u"a.jpeg"_s) << FileIcon::image;
        // Without a dot the whole name is looked up as if it were the ending, so a file called
        // just "pdf" gets the PDF icon while "README" matches nothing.
        QTest::newRow("no dot, the whole name") << std::optional<QString>(u"pdf"_s) << FileIcon::pdf;
        QTest::newRow("no dot, unknown") << std::optional<QString>(u"README"_s) << FileIcon::generic;
    }
    void fileIcons() {
        QFETCH(std::optional<QString>, name);
        QFETCH(FileIcon, icon);
        QCOMPARE(profile_media::fileIconFor(name), icon);
    }

    void links_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("links");
        QTest::newRow("two in text order") << u"a https://b.example/x then http://a.example"_s
                                           << QStringList{u"https://b.example/x"_s, u"http://a.example"_s};
        QTest::newRow("a trailing comma stays")
            << u"see https://a.example/p, ok"_s << QStringList{u"https://a.example/p,"_s};
        QTest::newRow("upper-case scheme not found") << u"HTTPS://A.EXAMPLE and Http://b"_s << QStringList{};
        QTest::newRow("none") << u"no links here"_s << QStringList{};
        QTest::newRow("up to a line break")
            << u"https://a.example\nnext"_s << QStringList{u"https://a.example"_s};
    }
    void links() {
        QFETCH(QString, text);
        QFETCH(QStringList, links);
        QCOMPARE(profile_media::extractUrls(text), links);
    }

    // Parts are joined by " · " and an absent part leaves its separators in place. That is why a
    // missing sender gives a line that starts with a space, or two spaces between the dots in the
    // file line.
    void secondLines() {
        QCOMPARE(profile_media::senderDetailLine(std::nullopt, u"09:05"_s), u" · 09:05"_s);
        QCOMPARE(profile_media::senderDetailLine(u"Bo"_s, u"09:05"_s), u"Bo · 09:05"_s);
        QCOMPARE(profile_media::fileDetailLine(std::nullopt, std::nullopt, u"09:05"_s), u"0 B ·  · 09:05"_s);
        // The size goes through the same formatting as in fileSizes: 1536 bytes are 1.5 KB. The
        // date is passed in already formatted and is only appended.
        QCOMPARE(profile_media::fileDetailLine(1536, u"Bo"_s, u"03-07"_s), u"1.5 KB · Bo · 03-07"_s);
    }

    // The English rows differ in small ways that are easy to level by accident: "Files" against
    // "File", and the capitals in "Unknown File" and "Voice Message". Only the group's copy has
    // the grey detail line and the ink progress.
    void mediaListCopies_data() {
        QTest::addColumn<ProfileCopy>("copy");
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("filesTitle");
        QTest::addColumn<QString>("unknownFile");
        QTest::addColumn<QString>("voiceTitle");
        QTest::addColumn<bool>("greyDetail");
        QTest::addColumn<bool>("inkProgress");
        QTest::newRow("user") << ProfileCopy::user << AppLanguage::en << u"Files"_s << u"Unknown File"_s
                              << u"Voice Message 1:05"_s << false << false;
        QTest::newRow("group") << ProfileCopy::group << AppLanguage::en << u"File"_s << u"Unknown File"_s
                               << u"Voice message 1:05"_s << true << true;
        QTest::newRow("channel") << ProfileCopy::channel << AppLanguage::en << u"File"_s << u"Unknown file"_s
                                 << u"Voice message 1:05"_s << false << false;
        QTest::newRow("channel, simplified") << ProfileCopy::channel << AppLanguage::zhCN << u"文件"_s
                                             << u"未知文件"_s << u"语音消息 1:05"_s << false << false;
        QTest::newRow("user, traditional") << ProfileCopy::user << AppLanguage::zhTW << u"檔案"_s
                                           << u"未知檔案"_s << u"語音訊息 1:05"_s << false << false;
    }
    void mediaListCopies() {
        QFETCH(ProfileCopy, copy);
        QFETCH(AppLanguage, language);
        QFETCH(QString, filesTitle);
        QFETCH(QString, unknownFile);
        QFETCH(QString, voiceTitle);
        QFETCH(bool, greyDetail);
        QFETCH(bool, inkProgress);
        // Set before the copy is built and its texts are read, as the expected texts are in the
        // row's language.
        AppLocalizations::setCurrentLanguage(language);
        const MediaListCopy config = MediaListCopy::of(copy);
        QCOMPARE(config.titleOf(u"file"_s), filesTitle);
        QCOMPARE(config.unknownFileText(), unknownFile);
        // 65 seconds format to "1:05", which the title puts after its localized words.
        QCOMPARE(config.voiceTitle(formatMediaDuration(std::chrono::seconds(65))), voiceTitle);
        QCOMPARE(config.fixedGreyDetail, greyDetail);
        QCOMPARE(config.inkProgress, inkProgress);
        // Every copy copies a file's link on a tap (the channel's too).
        QVERIFY(config.fileTapCopiesLink);
        // These three titles are the same shared strings for every copy, so they are compared with
        // the localization keys and need no column in the table.
        QCOMPARE(config.titleOf(u"media"_s), AppLocalizations::current().get(u"photos_and_videos"));
        QCOMPARE(config.titleOf(u"link"_s), AppLocalizations::current().get(u"shared_links"));
        QCOMPARE(config.titleOf(u"voice"_s), AppLocalizations::current().get(u"voice_messages"));
        // The last branch stands for traditional Chinese only because the table uses no fourth
        // language; a row in another one would be held to the traditional text.
        QCOMPARE(emptyMediaText(u"X"_s), language == AppLanguage::en     ? u"No X"_s
                                         : language == AppLanguage::zhCN ? u"暂无X"_s
                                                                         : u"暫無X"_s);
    }

    // The user's copy stands apart from the other two: it takes the focus on opening, searches
    // without a delay, words its hint differently, and its route type is "private" rather than the
    // name of the copy. The channel differs from the group in its text for no result.
    void searchCopies_data() {
        QTest::addColumn<ProfileCopy>("copy");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("noResult");
        QTest::addColumn<bool>("focus");
        QTest::addColumn<int>("debounceMs");
        QTest::addColumn<QString>("routeType");
        QTest::newRow("user") << ProfileCopy::user << u"Search Messages"_s << u"Search in your chat with Bo"_s
                              << u"No related messages found"_s << true << 0 << u"private"_s;
        QTest::newRow("group") << ProfileCopy::group << u"Search Messages"_s << u"Search in Bo"_s
                               << u"No related messages found"_s << false << 300 << u"group"_s;
        QTest::newRow("channel") << ProfileCopy::channel << u"Search Messages"_s << u"Search in Bo"_s
                                 << u"No matching messages found"_s << false << 300 << u"channel"_s;
    }
    void searchCopies() {
        QFETCH(ProfileCopy, copy);
        QFETCH(QString, title);
        QFETCH(QString, hint);
        QFETCH(QString, noResult);
        QFETCH(bool, focus);
        QFETCH(int, debounceMs);
        QFETCH(QString, routeType);
        const SearchMessagesCopy config = SearchMessagesCopy::of(copy);
        QCOMPARE(config.title(), title);
        QCOMPARE(config.hint(u"Bo"_s), hint);
        QCOMPARE(config.noResultText(), noResult);
        QCOMPARE(config.promptText(), u"Enter keywords to search messages"_s);
        QCOMPARE(config.focusOnOpen, focus);
        // count() gives the number in the duration's own unit, so the table's 300 depends on that
        // unit; the cast matches the int column, because QCOMPARE wants both sides of one type.
        QCOMPARE(int(config.debounce.count()), debounceMs);
        QCOMPARE(config.routeType, routeType);
        QCOMPARE(config.senderRows, copy == ProfileCopy::group);
        // Switched only after the English checks above. The channel's traditional prompt uses
        // another word for "keyword" than the other two copies, a difference the English text does
        // not show.
        AppLocalizations::setCurrentLanguage(AppLanguage::zhTW);
        QCOMPARE(SearchMessagesCopy::of(copy).promptText(),
                 copy == ProfileCopy::channel ? u"輸入關鍵詞搜尋訊息"_s : u"輸入關鍵字搜尋訊息"_s);
    }

    // The two columns are the two answers for one address: a picture may also come from a data:
    // address, a player may not. In all the other rows both answers agree.
    void loadableAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("player");
        QTest::newRow("https") << u"https://cdn.example/a.png"_s << true << true;
        QTest::newRow("http") << u"http://127.0.0.1:9/media/a.png"_s << true << true;
        QTest::newRow("data picture") << u"data:image/png;base64,iVBORw0KGgo="_s << true << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false << false;
        QTest::newRow("qrc") << u"qrc:/icons/a.png"_s << false << false;
        QTest::newRow("bare path") << u"/etc/passwd"_s << false << false;
        QTest::newRow("ftp") << u"ftp://example.com/a.png"_s << false << false;
        QTest::newRow("empty") << QString() << false << false;
        // The scheme at the front is http, yet the address is refused, because a second address
        // with its own scheme sits in the path. Looking only at the start would let it through.
        QTest::newRow("file folded into the media host")
            << u"http://127.0.0.1:9/media/file:///etc/passwd"_s << false << false;
        QTest::newRow("qrc folded into the media host")
            << u"http://127.0.0.1:9/media/qrc:/a.png"_s << false << false;
        // Guards the other side of that rule: a colon alone inside a file name does not make an
        // embedded address, so such uploads still load.
        QTest::newRow("upload with a colon inside a name")
            << u"https://cdn.example/uploads/a:b.png"_s << true << true;
    }
    void loadableAddresses() {
        QFETCH(QString, address);
        QFETCH(bool, picture);
        QFETCH(bool, player);
        // The second argument tells whether the address is meant for a picture; true is what
        // admits the data: row.
        QCOMPARE(profile_media::isLoadableMediaAddress(address, true), picture);
        QCOMPARE(profile_media::isLoadableMediaAddress(address, false), player);
    }
};

// The class with Q_OBJECT is declared in a .cpp file and not in a header, so the moc output is
// included below, once the class is complete; without it the meta-object would be undefined at
// link time.
ZUVARO_TEST_MAIN(ProfileMediaRulesTest)
#include "tst_profile_media_rules.moc"
