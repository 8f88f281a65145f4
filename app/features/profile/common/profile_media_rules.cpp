/*
 * Holds the wording and small choices that differ between the user, group and channel screens,
 * plus stateless helpers that format and filter media rows. The two `of` factories turn a
 * ProfileCopy into a plain config value, and the text getters read that config and pick the
 * language at each call, so a config holds keys and English text rather than translated strings.
 * The helpers take the current time and their other input as arguments and share only constant
 * tables and patterns built on first use. The address check at the end is what the viewers ask
 * before they load anything.
 */
#include "app/features/profile/common/profile_media_rules.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/keyed_text.h"
#include "app/core/i18n/pick_text.h"
#include "app/shared/views/media_source_policy.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

MediaListCopy MediaListCopy::of(ProfileCopy copy) {
    MediaListCopy config;
    config.copy = copy;
    config.filesTitleKey = copy == ProfileCopy::user ? u"files"_s : u"file"_s;
    // The trailing space belongs to the value, because voiceTitle() appends the duration with
    // nothing between: "Voice Message " and "00:12" give "Voice Message 00:12".
    config.voiceTitleEnglish = copy == ProfileCopy::user ? u"Voice Message "_s : u"Voice message "_s;
    config.unknownFileEnglish = copy == ProfileCopy::channel ? u"Unknown file"_s : u"Unknown File"_s;
    config.fileTapCopiesLink = true;
    config.fixedGreyDetail = copy == ProfileCopy::group;
    config.inkProgress = copy == ProfileCopy::group;
    return config;
}

QString MediaListCopy::voiceTitle(const QString& duration) const {
    return pickText(voiceTitleEnglish, u"语音消息 "_s, u"語音訊息 "_s) + duration;
}

QString MediaListCopy::unknownFileText() const {
    return pickText(unknownFileEnglish, u"未知文件"_s, u"未知檔案"_s);
}

// The kind for photos and videos has no test of its own: it takes the last return, and so does an
// empty or unknown kind.
QString MediaListCopy::titleOf(const QString& kind) const {
    const AppLocalizations texts = AppLocalizations::current();
    if (kind == media_kind::file)
        return texts.get(filesTitleKey);
    if (kind == media_kind::link)
        return texts.get(u"shared_links");
    if (kind == media_kind::voice)
        return texts.get(u"voice_messages");
    return texts.get(u"photos_and_videos");
}

SearchMessagesCopy SearchMessagesCopy::of(ProfileCopy copy) {
    SearchMessagesCopy config;
    config.copy = copy;
    config.focusOnOpen = copy == ProfileCopy::user;
    // A user chat searches on each change, while group and channel wait for 300 ms.
    config.debounce =
        copy == ProfileCopy::user ? std::chrono::milliseconds(0) : std::chrono::milliseconds(300);
    config.senderRows = copy == ProfileCopy::group;
    // Used by formatSearchDate() only for results from another year; the group's pattern leaves
    // out the time there.
    config.earlierYearPattern = copy == ProfileCopy::group ? u"yyyy-MM-dd"_s : u"yyyy-MM-dd HH:mm"_s;
    // The switch has no default, so a value added to ProfileCopy needs a case here or its
    // routeType stays empty.
    switch (copy) {
        case ProfileCopy::user:
            config.routeType = u"private"_s;
            break;
        case ProfileCopy::group:
            config.routeType = u"group"_s;
            break;
        case ProfileCopy::channel:
            config.routeType = u"channel"_s;
            break;
    }
    return config;
}

QString SearchMessagesCopy::title() const {
    if (copy == ProfileCopy::channel)
        return AppLocalizations::current().get(u"search_messages");
    return pickText(u"Search Messages"_s, u"搜索消息"_s, u"搜尋訊息"_s);
}

// The name goes into each language's whole sentence, because the Chinese texts continue after it
// and a shared prefix would not do.
QString SearchMessagesCopy::hint(const QString& name) const {
    if (copy == ProfileCopy::user)
        return pickText(u"Search in your chat with "_s + name, u"在与 "_s + name + u" 的对话中搜索"_s,
                        u"在與 "_s + name + u" 的對話中搜尋"_s);
    return pickText(u"Search in "_s + name, u"在 "_s + name + u" 中搜索"_s, u"在 "_s + name + u" 中搜尋"_s);
}

QString SearchMessagesCopy::noResultText() const {
    if (copy == ProfileCopy::channel)
        return pickText(u"No matching messages found"_s, u"未找到相关消息"_s, u"未找到相關訊息"_s);
    return pickText(u"No related messages found"_s, u"未找到相关消息"_s, u"找不到相關訊息"_s);
}

QString SearchMessagesCopy::promptText() const {
    if (copy == ProfileCopy::channel)
        return pickText(u"Enter keywords to search messages"_s, u"输入关键词搜索消息"_s,
                        u"輸入關鍵詞搜尋訊息"_s);
    return pickText(u"Enter keywords to search messages"_s, u"输入关键词搜索消息"_s, u"輸入關鍵字搜尋訊息"_s);
}

QString unknownUserText() {
    return pickText(u"Unknown User"_s, u"未知用户"_s, u"未知用戶"_s);
}

QString playbackFailedText() {
    return pickText(u"Playback failed"_s, u"播放失败"_s, u"播放失敗"_s);
}

// The title is joined as it comes, so it must already be in the current language, as titleOf()
// returns it.
QString emptyMediaText(const QString& title) {
    return pickText(u"No "_s + title, u"暂无"_s + title, u"暫無"_s + title);
}

namespace profile_media {

// A missing or empty name, and any extension outside the table, gives the generic icon.
FileIcon fileIconFor(const std::optional<QString>& fileName) {
    if (!fileName || fileName->isEmpty())
        return FileIcon::generic;
    const qsizetype dot = fileName->lastIndexOf(u'.');
    // Without a dot the whole name counts as the extension, so "PDF" gives the pdf icon;
    // "a.tar.gz" is looked up as "gz", and "report." as an empty string, both generic.
    const QString extension = (dot < 0 ? *fileName : fileName->mid(dot + 1)).toLower();
    // Keys must be lower case, since the extension is lowered before the lookup.
    static const QHash<QString, FileIcon> table{
        {u"pdf"_s, FileIcon::pdf},          {u"doc"_s, FileIcon::document},
        {u"docx"_s, FileIcon::document},    {u"xls"_s, FileIcon::spreadsheet},
        {u"xlsx"_s, FileIcon::spreadsheet}, {u"ppt"_s, FileIcon::slides},
        {u"pptx"_s, FileIcon::slides},      {u"zip"_s, FileIcon::archive},
        {u"rar"_s, FileIcon::archive},      {u"7z"_s, FileIcon::archive},
        {u"mp3"_s, FileIcon::audio},        {u"wav"_s, FileIcon::audio},
        {u"aac"_s, FileIcon::audio},        {u"mp4"_s, FileIcon::video},
        {u"avi"_s, FileIcon::video},        {u"mov"_s, FileIcon::video},
        {u"jpg"_s, FileIcon::image},        {u"jpeg"_s, FileIcon::image},
        {u"png"_s, FileIcon::image},        {u"gif"_s, FileIcon::image},
    };
    return table.value(extension, FileIcon::generic);
}

QString formatFileSize(std::optional<qint64> bytes) {
    const qint64 size = bytes.value_or(0);
    if (size < 1024)
        return QString::number(size) + u" B"_s;
    if (size < 1048576)
        return QString::number(double(size) / 1024.0, 'f', 1) + u" KB"_s;
    if (size < 1073741824)
        return QString::number(double(size) / 1048576.0, 'f', 1) + u" MB"_s;
    return QString::number(double(size) / 1073741824.0, 'f', 1) + u" GB"_s;
}

QStringList extractUrls(const QString& text) {
    // The match ends at whitespace alone, so a comma or bracket written right after an address
    // stays part of it.
    static const QRegularExpression pattern(u"https?://[^\\s]+"_s);
    QStringList urls;
    QRegularExpressionMatchIterator it = pattern.globalMatch(text);
    while (it.hasNext())
        urls.append(it.next().captured(0));
    return urls;
}

QString formatListDate(const QDateTime& time, const QDateTime& now) {
    // The C locale keeps the digits and separators the same whatever the system language is.
    const QLocale c = QLocale::c();
    const QDate day = time.date();
    const QDate today = now.date();
    // The day is tested before the year, since today also lies in this year and would otherwise
    // show as a date. Calendar days are compared, not elapsed hours: 23:59 seen at 00:01 is
    // already another day.
    if (day == today)
        return c.toString(time, u"HH:mm"_s);
    if (day.year() == today.year())
        return c.toString(time, u"MM-dd"_s);
    return c.toString(time, u"yyyy-MM-dd"_s);
}

// Differs from formatListDate() in keeping the time beside the month and day, and in leaving the
// last form to the caller.
QString formatSearchDate(const QDateTime& time, const QDateTime& now, const QString& earlierYearPattern) {
    const QLocale c = QLocale::c();
    const QDate day = time.date();
    const QDate today = now.date();
    if (day == today)
        return c.toString(time, u"HH:mm"_s);
    if (day.year() == today.year())
        return c.toString(time, u"MM-dd HH:mm"_s);
    return c.toString(time, earlierYearPattern);
}

// A missing sender leaves its place empty but keeps both separators, so the size and the date stay
// in their positions.
QString fileDetailLine(std::optional<qint64> bytes, const std::optional<QString>& sender,
                       const QString& date) {
    return formatFileSize(bytes) + u" · "_s + sender.value_or(QString()) + u" · "_s + date;
}

QString senderDetailLine(const std::optional<QString>& sender, const QString& date) {
    return sender.value_or(QString()) + u" · "_s + date;
}

// The checks narrow step by step: an empty address, then the policy's refusal, then the kind of
// source. `decision.source` is read only after isAllowed().
bool isLoadableMediaAddress(const std::optional<QString>& address, bool allowData) {
    if (!address || address->isEmpty())
        return false;
    const MediaSourceDecision decision = MediaSourcePolicy::decide(*address);
    if (!decision.isAllowed())
        return false;
    if (decision.source->kind == MediaSource::Kind::network) {
        // A reference of another scheme ("file:", "qrc:") that the media host's resolution
        // folded into a path is still a foreign address, not an upload.
        static const QRegularExpression foreignScheme(u"^[A-Za-z][A-Za-z0-9+.\\-]*:$"_s);
        // Each path segment is tested whole. In "/uploads/file:/a.png" the segment "file:" matches
        // and the address is refused, while "12:30.png" passes because a scheme starts with a
        // letter and the colon must come last.
        const QStringList segments = QUrl(decision.source->location).path().split(u'/');
        for (const QString& segment : segments) {
            if (foreignScheme.match(segment).hasMatch())
                return false;
        }
        return true;
    }
    // Reached for sources that are not network ones: data passes if the caller allows it, any
    // other kind is refused.
    return allowData && decision.source->kind == MediaSource::Kind::data;
}

}  // namespace profile_media

}  // namespace zuvaro::app
