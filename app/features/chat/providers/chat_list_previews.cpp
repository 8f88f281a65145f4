#include "app/features/chat/providers/chat_list_previews.h"

#include "app/core/i18n/pick_text.h"
#include "app/features/chat/utils/chat_call_preview.h"

namespace zuvaro::app {

namespace {

struct PreviewLabel {
    const char16_t* key;
    const char16_t* en;
    const char16_t* zhCN;
    const char16_t* zhTW;
};

// Keys are matched exactly, case included, and the search stops at the first hit, so a repeated
// key would never be reached.
constexpr PreviewLabel kPreviewLabels[] = {
    {u"photo", u"[Photo]", u"[图片]", u"[圖片]"},
    {u"video", u"[Video]", u"[视频]", u"[影片]"},
    {u"voice", u"[Voice message]", u"[语音]", u"[語音]"},
    {u"file", u"[File]", u"[文件]", u"[檔案]"},
    {u"location", u"[Location]", u"[位置]", u"[位置]"},
    {u"sticker", u"[Sticker]", u"[表情]", u"[貼圖]"},
    {u"contact", u"[Contact card]", u"[联系人名片]", u"[聯絡人名片]"},
    {u"call", u"[Call]", u"[通话]", u"[通話]"},
    {u"red_packet", u"[Red packet]", u"[红包]", u"[紅包]"},
    {u"transfer", u"[Transfer]", u"[转账]", u"[轉帳]"},
    {u"message", u"[Message]", u"[消息]", u"[訊息]"},
};

}  // namespace

QString _chatPreviewLabel(const QString& key) {
    for (const PreviewLabel& label : kPreviewLabels) {
        if (key == QStringView(label.key)) {
            return pickText(QString::fromUtf16(label.en), QString::fromUtf16(label.zhCN),
                            QString::fromUtf16(label.zhTW));
        }
    }
    // An unlisted key comes back as it was, so a caller can see a raw key such as "poll".
    return key;
}

QString _localizedCallPreview(const std::optional<QString>& text, const std::optional<QString>& callType,
                              const std::optional<QString>& status, std::optional<qint64> duration,
                              bool isOutgoing) {
    ChatCallPreviewArgs args;
    args.callType = callType;
    args.status = status;
    args.durationSeconds = duration;
    args.isOutgoing = isOutgoing;
    const QString summary = formatChatCallPreview(text, args).summary();
    // With an empty summary the user reads "[Call]" in English, not a blank row.
    return summary.isEmpty() ? _chatPreviewLabel(QStringLiteral("call")) : summary;
}

}  // namespace zuvaro::app
