/*
 * Turns a chat's last message, draft, typing text and waiting join requests into a ChatListPreview
 * value that a row can draw without knowing the rules. buildPreview is the entry: it tests the
 * forms in order of precedence and returns at the first that applies, so whatever later steps
 * would fill in keeps its default. The emoji helpers cut a text into grapheme clusters and make
 * pieces of the built-in ones, which plainText joins again for readers. The path functions tell
 * local sources from remote ones and check that a file lies in the app's own folders.
 */
#include "app/features/chat_list/widgets/chat_list_preview.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/services/media_cache/chat_media_cache_manager.h"
#include "app/features/chat/utils/chat_call_preview.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_text.h"
#include "app/shared/views/emoji_animations.h"
#include "app/shared/views/emoji_store_service.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace zuvaro::app {

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kShortEmojiSize = 20;
constexpr qreal kInlineEmojiSize = 18;

// An entry without an animation file counts as not built in, so emojiPiece gets a file name to
// build its path from.
std::optional<AnimatedEmoji> builtInEmoji(const QString& cluster) {
    std::optional<AnimatedEmoji> emoji = EmojiAnimations::findByEmoji(cluster);
    if (emoji && emoji->file.isEmpty())
        return std::nullopt;
    return emoji;
}

ChatListPreviewPiece emojiPiece(const AnimatedEmoji& emoji, qreal size) {
    return ChatListPreviewPiece{ChatListPreviewPiece::Kind::emoji, emoji.emoji,
                                EmojiAnimations::getPath(emoji.file), size};
}

// The still frames of one to three emoji of which at least one is built in; none otherwise.
std::optional<QList<ChatListPreviewPiece>> shortEmojiPieces(const QString& text) {
    const QStringList clusters = message_text::graphemeClusters(text.trimmed());
    // Grapheme clusters are counted, not code points, so a flag or a joined family emoji is one of
    // the three.
    if (clusters.isEmpty() || clusters.size() > 3)
        return std::nullopt;
    QList<ChatListPreviewPiece> pieces;
    for (const QString& cluster : clusters) {
        if (const std::optional<AnimatedEmoji> emoji = builtInEmoji(cluster)) {
            pieces.append(emojiPiece(*emoji, kShortEmojiSize));
        } else if (!message_text::isEmoji(cluster)) {
            // A single cluster that is no emoji rejects the whole text, so an emoji beside a
            // letter is left to richPieces.
            return std::nullopt;
        }
        // An emoji without an animation is left out of this form.
    }
    // Empty here means that each cluster was an emoji without an animation; the text then goes on
    // to the other forms.
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces;
}

// Splits a text into runs and built-in emoji in reading order. With X as a built-in emoji, "Hi X
// there" gives the text "Hi ", the emoji X and the text " there". foundEmoji tells the caller
// whether the split is of use: without an emoji the result is at most one text piece, and
// buildPreview drops it for the plain text form.
QList<ChatListPreviewPiece> richPieces(const QString& text, bool* foundEmoji) {
    QList<ChatListPreviewPiece> pieces;
    QString run;
    *foundEmoji = false;
    for (const QString& cluster : message_text::graphemeClusters(text)) {
        const std::optional<AnimatedEmoji> emoji = builtInEmoji(cluster);
        if (!emoji) {
            run += cluster;
            continue;
        }
        *foundEmoji = true;
        // The collected text goes in ahead of the emoji that ended it. The check keeps an empty
        // piece from appearing between two adjacent emoji.
        if (!run.isEmpty())
            pieces.append(ChatListPreviewPiece{ChatListPreviewPiece::Kind::text, run, {}, 0});
        run.clear();
        pieces.append(emojiPiece(*emoji, kInlineEmojiSize));
    }
    if (!run.isEmpty())
        pieces.append(ChatListPreviewPiece{ChatListPreviewPiece::Kind::text, run, {}, 0});
    return pieces;
}

// Real paths of the app's folders, worked out on each call, so a folder created later is found
// too.
QStringList appOwnedFolders() {
    QStringList folders;
    for (const auto location : {QStandardPaths::AppDataLocation, QStandardPaths::AppLocalDataLocation,
                                QStandardPaths::CacheLocation}) {
        const QString canonical = QFileInfo(QStandardPaths::writableLocation(location)).canonicalFilePath();
        // canonicalFilePath is empty for a folder that does not exist. Such an entry must stay
        // out: with the slash added in isAppOwnedLocalFile it would become "/", a prefix of every
        // absolute Unix path. Two locations can also name the same folder on some platforms.
        if (!canonical.isEmpty() && !folders.contains(canonical))
            folders.append(canonical);
    }
    return folders;
}

}  // namespace

// The prefix is left out for typing and draft, which stand alone. The last three forms can share
// one expression because buildPreview leaves the prefix empty for firstMessage and the text empty
// for prefixOnly.
QString ChatListPreview::plainText() const {
    switch (form) {
        case Form::typing:
            return typingText;
        case Form::draft:
            return draftLabel + draft;
        case Form::shortEmoji:
        case Form::rich: {
            QString joined = prefix;
            for (const ChatListPreviewPiece& piece : pieces)
                joined += piece.text;
            return joined;
        }
        case Form::firstMessage:
        case Form::prefixOnly:
        case Form::text:
            return prefix + text;
    }
    return {};
}

QDebug operator<<(QDebug debug, ChatListPreview::Form form) {
    // Indexed by the enum's value, so the names must keep the order of ChatListPreview::Form and
    // grow with it.
    static const char* const names[] = {"typing",     "draft", "firstMessage", "prefixOnly",
                                        "shortEmoji", "rich",  "text"};
    QDebugStateSaver saver(debug);
    debug.nospace() << names[int(form)];
    return debug;
}

namespace chat_list_rules {

QString unreadBadgeText(int count) {
    if (count < 1000)
        return QString::number(count);
    // One decimal is kept even when it is zero: 12340 gives "12.3K" and 2000 gives "2.0K".
    return QString::number(double(count) / 1000.0, 'f', 1) + u'K';
}

QString pendingChipText(int count) {
    // buildPreview adds the chip on a flag, not on the count, so a count of 0 can arrive here and
    // gives the label without a number.
    if (count < 1)
        return pickText(u"Pending"_s, u"待审批"_s, u"待審批"_s);
    const QString n = count >= 100 ? u"99+"_s : QString::number(count);
    return pickText(u"Pending "_s + n, u"待审批 "_s + n, u"待審批 "_s + n);
}

QString normalizeListPreview(const QString& text) {
    // Only the start of the text is compared and nothing is trimmed, so a code after a leading
    // space stays as it is.
    if (text.startsWith(message_text::kBuiltInStickerPrefix))
        return pickText(u"[Sticker]"_s, u"[贴纸]"_s, u"[貼紙]"_s);
    return text;
}

bool isLocalPreviewPath(const QString& path) {
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    return ChatMediaCacheManager::isLocalPath(path) || drive.match(path).hasMatch();
}

// Both sides are compared as real paths, so a link or ".." inside an app folder that leads
// elsewhere does not pass.
bool isAppOwnedLocalFile(const QString& path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // After every link is resolved it must be a regular file: never a pipe, device or folder.
    if (canonical.isEmpty() || !QFileInfo(canonical).isFile())
        return false;
    for (const QString& folder : appOwnedFolders()) {
        // The slash ends the folder name: without it "/data/app" would also accept a file in
        // "/data/app2".
        if (canonical.startsWith(folder + u'/'))
            return true;
    }
    return false;
}

QString lastMessageThumbnailUrl(const ChatItem& chat) {
    if (!chat.lastMessageType)
        return {};
    const MessageContentType type = *chat.lastMessageType;
    if (type != MessageContentType::photo && type != MessageContentType::video &&
        type != MessageContentType::sticker)
        return {};
    const QString value = chat.lastMessageMediaUrl.value_or(QString()).trimmed();
    if (value.isEmpty())
        return {};
    // Stickers leave before the local path test because their value is resolved by the sticker
    // store, whatever it looks like.
    if (type == MessageContentType::sticker)
        return EmojiStoreService::resolveStickerDisplayPath(value);
    if (isLocalPreviewPath(value))
        return value;
    return ChatMediaCacheManager::normalizeUrl(value);
}

QString typeTagText(ChatItemType type) {
    switch (type) {
        case ChatItemType::group:
            return pickText(u"Group"_s, u"群聊"_s, u"群聊"_s);
        case ChatItemType::channel:
            return pickText(u"Channel"_s, u"频道"_s, u"頻道"_s);
        case ChatItemType::private_:
            break;
    }
    return {};
}

ChatListPreview buildPreview(const ChatItem& chat, const std::optional<QString>& typingText,
                             bool hasPendingJoinRequests) {
    ChatListPreview preview;
    // An empty typing text counts as nobody typing. Otherwise this form returns before the prefix,
    // icon, chip and thumbnail are set.
    if (typingText && !typingText->isEmpty()) {
        preview.form = ChatListPreview::Form::typing;
        preview.typingText = *typingText;
        return preview;
    }
    // Only groups name the sender, and a blank name gives no prefix: "Ann" becomes "Ann: ", while
    // spaces alone leave it empty.
    if (chat.type == ChatItemType::group) {
        const QString sender = chat.lastMessageSender.value_or(QString()).trimmed();
        if (!sender.isEmpty())
            preview.prefix = sender + u": "_s;
    }
    if (chat.draft && !chat.draft->isEmpty()) {
        preview.form = ChatListPreview::Form::draft;
        // The prefix names the last message's sender, who has nothing to do with the draft.
        preview.prefix.clear();
        preview.draftLabel = pickText(u"Draft: "_s, u"草稿: "_s, u"草稿："_s);
        preview.draft = *chat.draft;
        return preview;
    }

    const QString lastMessage = chat.lastMessage.value_or(QString());
    // Stays unset for text and polls, where the message itself is shown; for the other types the
    // label replaces the message text.
    std::optional<QString> label;
    const std::optional<MessageContentType> type = chat.lastMessageType;
    if (type) {
        switch (*type) {
            case MessageContentType::photo:
                preview.icon = ChatListIcon::photo;
                label = pickText(u"[Photo]"_s, u"[图片]"_s, u"[圖片]"_s);
                break;
            case MessageContentType::video:
                preview.icon = ChatListIcon::video;
                label = pickText(u"[Video]"_s, u"[视频]"_s, u"[影片]"_s);
                break;
            case MessageContentType::voice:
                preview.icon = ChatListIcon::voice;
                label = pickText(u"[Voice]"_s, u"[语音]"_s, u"[語音]"_s);
                break;
            case MessageContentType::file:
                preview.icon = ChatListIcon::file;
                label = pickText(u"[File]"_s, u"[文件]"_s, u"[檔案]"_s);
                break;
            case MessageContentType::sticker:
                preview.icon = ChatListIcon::sticker;
                label = pickText(u"[Sticker]"_s, u"[表情]"_s, u"[表情]"_s);
                break;
            case MessageContentType::location:
                preview.icon = ChatListIcon::location;
                label = pickText(u"[Location]"_s, u"[位置]"_s, u"[位置]"_s);
                break;
            case MessageContentType::contact:
                preview.icon = ChatListIcon::contact;
                label = pickText(u"[Contact Card]"_s, u"[联系人名片]"_s, u"[聯絡人名片]"_s);
                break;
            case MessageContentType::call: {
                ChatCallPreviewArgs args;
                args.language = AppLocalizations::currentLanguage();
                const ChatCallPreview call = formatChatCallPreview(chat.lastMessage, args);
                // The video kind is tested first, so a failed video call keeps the video icon and
                // shows its failure through iconIsFailure alone.
                preview.icon = call.kind == ChatCallKind::video ? ChatListIcon::videoCall
                               : call.isFailure                 ? ChatListIcon::missedCall
                                                                : ChatListIcon::call;
                preview.iconIsFailure = call.isFailure;
                label = call.summary();
                break;
            }
            case MessageContentType::text:
            case MessageContentType::poll:
                break;
        }
    }
    // A message without a type is treated as text. Polls skip this step and reach the preview
    // unchanged through value_or below.
    if ((!type || *type == MessageContentType::text) && !lastMessage.isEmpty())
        label = normalizeListPreview(lastMessage);
    // The chip and thumbnail are set before the form is chosen, so each form returned from here on
    // carries them.
    if (hasPendingJoinRequests)
        preview.pendingChip = pendingChipText(chat.pendingJoinRequestCount);
    preview.thumbnail = lastMessageThumbnailUrl(chat);

    preview.text = label.value_or(lastMessage);
    // With nothing to show, the prefix decides: a group with a known sender shows that name, and
    // any other chat gets the invitation to write.
    if (preview.text.isEmpty()) {
        if (preview.prefix.isEmpty()) {
            preview.form = ChatListPreview::Form::firstMessage;
            preview.text = pickText(u"Send the first message"_s, u"快来发送第一条消息吧～"_s,
                                    u"快來傳送第一條訊息吧～"_s);
        } else {
            preview.form = ChatListPreview::Form::prefixOnly;
        }
        return preview;
    }
    // Must come before richPieces, which would also accept a lone built-in emoji but give it the
    // smaller inline size, 18 instead of 20.
    if (std::optional<QList<ChatListPreviewPiece>> pieces = shortEmojiPieces(preview.text)) {
        preview.form = ChatListPreview::Form::shortEmoji;
        preview.pieces = std::move(*pieces);
        return preview;
    }
    bool foundEmoji = false;
    QList<ChatListPreviewPiece> pieces = richPieces(preview.text, &foundEmoji);
    if (foundEmoji) {
        preview.form = ChatListPreview::Form::rich;
        preview.pieces = std::move(pieces);
        return preview;
    }
    preview.form = ChatListPreview::Form::text;
    return preview;
}

}  // namespace chat_list_rules

}  // namespace zuvaro::app
