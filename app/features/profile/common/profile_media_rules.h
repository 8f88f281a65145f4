#pragma once
// What the chat media list, the two media viewers and the in-chat message search of the three
// profiles (user, group, channel) share: each screen opens its own copy of the pages, and the
// copies differ only by the configuration below. The pure text rules of the lists go with them.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace zuvaro::app {

enum class ProfileCopy { user, group, channel };

// The kinds of the chat media list, as sent to the service.
namespace media_kind {
inline constexpr char16_t media[] = u"media";
inline constexpr char16_t file[] = u"file";
inline constexpr char16_t link[] = u"link";
inline constexpr char16_t voice[] = u"voice";
}  // namespace media_kind

// How one profile's copy of the media list and its viewers looks and acts.
struct MediaListCopy {
    ProfileCopy copy = ProfileCopy::user;
    // The text key of the files entry's title.
    QString filesTitleKey;
    // The English start of a voice row's first line, before the duration.
    QString voiceTitleEnglish;
    // The English name of a file without one.
    QString unknownFileEnglish;
    // A tap on a file row copies its link (every copy: one behaviour for one design).
    bool fileTapCopiesLink = true;
    // The rows' second line in a fixed grey rather than the theme's tertiary text colour.
    bool fixedGreyDetail = false;
    // The played part of the video progress bar in the group screen's ink, not the primary colour.
    bool inkProgress = false;

    static MediaListCopy of(ProfileCopy copy);

    // "Voice Message " / "语音消息 " / "語音訊息 " (English by copy) and the duration.
    QString voiceTitle(const QString& duration) const;
    QString unknownFileText() const;
    // The title of a kind's entry in this profile: photos and videos, files, links or voices.
    QString titleOf(const QString& kind) const;
};

// How one profile's copy of the in-chat message search looks and acts.
struct SearchMessagesCopy {
    ProfileCopy copy = ProfileCopy::user;
    bool focusOnOpen = false;
    // 0: every change is searched at once.
    std::chrono::milliseconds debounce{0};
    // Rows with the sender's avatar and name and the date at the right.
    bool senderRows = false;
    // The date pattern of a result from an earlier year.
    QString earlierYearPattern;
    // The "type" of the conversation route a result opens.
    QString routeType;

    static SearchMessagesCopy of(ProfileCopy copy);

    QString title() const;
    QString hint(const QString& name) const;
    QString noResultText() const;
    QString promptText() const;
};

// "Unknown User" / "未知用户" / "未知用戶".
QString unknownUserText();
// "Playback failed" / "播放失败" / "播放失敗".
QString playbackFailedText();
// The empty state of a kind: "No " / "暂无" / "暫無" and the title.
QString emptyMediaText(const QString& title);

namespace profile_media {

// The file icon kinds, by the extension (lower case, after the last ".").
enum class FileIcon { pdf, document, spreadsheet, slides, archive, audio, video, image, generic };
FileIcon fileIconFor(const std::optional<QString>& fileName);

// Whole bytes below 1024, else KB, MB or GB (steps of 1024) with one decimal; none is 0 B.
QString formatFileSize(std::optional<qint64> bytes);

// Every "http://" or "https://" address in the text, left to right, each up to the next
// whitespace; only a lower-case scheme is found.
QStringList extractUrls(const QString& text);

// A list row's date against `now` (both local): "HH:mm" the same day, "MM-dd" the same year,
// else "yyyy-MM-dd".
QString formatListDate(const QDateTime& time, const QDateTime& now);
// A search result's date: "HH:mm" the same day, "MM-dd HH:mm" the same year, else the copy's
// pattern.
QString formatSearchDate(const QDateTime& time, const QDateTime& now, const QString& earlierYearPattern);

// The second line of a file row: size · sender · date.
QString fileDetailLine(std::optional<qint64> bytes, const std::optional<QString>& sender,
                       const QString& date);
// The second line of a voice or link row: sender · date.
QString senderDetailLine(const std::optional<QString>& sender, const QString& date);

// Whether a media address (already resolved against the media host) may be loaded: only http
// and https, and with `allowData` also "data:" pictures. Never a local file or another scheme.
bool isLoadableMediaAddress(const std::optional<QString>& address, bool allowData);

}  // namespace profile_media

}  // namespace zuvaro::app
