#pragma once

#include "app/features/chat/models/chat_item.h"

#include <QList>
#include <QString>

#include <optional>

class QDebug;

namespace zuvaro::app {

// The icon in front of a chat's preview.
enum class ChatListIcon {
    none,
    photo,
    video,
    voice,
    file,
    sticker,
    location,
    contact,
    videoCall,
    missedCall,
    call
};

// One piece of a preview's content: text, or the still first frame of a built-in animated emoji.
struct ChatListPreviewPiece {
    enum class Kind { text, emoji };
    Kind kind = Kind::text;
    QString text;    // the text, or the emoji's character
    QString asset;   // the emoji's animation
    qreal size = 0;  // the emoji's box

    friend bool operator==(const ChatListPreviewPiece&, const ChatListPreviewPiece&) = default;
};

// What the preview line of a chat row shows, by the rules in their order of precedence.
struct ChatListPreview {
    enum class Form {
        typing,        // who is typing, alone
        draft,         // "Draft: " and the draft, alone
        firstMessage,  // "Send the first message"
        prefixOnly,    // the group sender's name alone
        shortEmoji,    // the prefix and the still frames of one to three built-in emoji
        rich,          // the prefix, then text runs with still emoji frames
        text,          // one line: the prefix followed by the text
    };
    Form form = Form::text;
    QString typingText;
    QString draftLabel;  // "Draft: "
    QString draft;
    QString prefix;  // "<sender>: " in groups
    QString text;    // the label or the last message
    ChatListIcon icon = ChatListIcon::none;
    bool iconIsFailure = false;  // a failed call: the icon in red
    QString thumbnail;           // the thumbnail source, empty for none
    std::optional<QString> pendingChip;
    QList<ChatListPreviewPiece> pieces;  // shortEmoji and rich

    // The text as a reader sees it (the emoji as their characters), for tests and accessibility.
    QString plainText() const;
};

QDebug operator<<(QDebug debug, ChatListPreview::Form form);

// The rules of the chat list row, without a view.
namespace chat_list_rules {

// The count below 1000, else thousands with one decimal and "K" (1000 is "1.0K").
QString unreadBadgeText(int count);
// "Pending", or "Pending {n}" with "99+" from 100, in the current language.
QString pendingChipText(int count);
// "[Sticker]" for a built-in sticker code, else the text as it is.
QString normalizeListPreview(const QString& text);
// A path on this machine as the list sees it: "/..." outside "/uploads", or a drive letter.
bool isLocalPreviewPath(const QString& path);
// A regular file whose real path lies inside the app's own folders (data, local data, cache),
// where this device keeps what it sends. A pipe, a device, a folder, a missing file or
// anything elsewhere is not.
bool isAppOwnedLocalFile(const QString& path);
// The source of a photo, video or sticker thumbnail, or empty.
QString lastMessageThumbnailUrl(const ChatItem& chat);
// The preview for a chat, its typing text and whether join requests wait.
ChatListPreview buildPreview(const ChatItem& chat, const std::optional<QString>& typingText,
                             bool hasPendingJoinRequests);
// The type tag of a chat ("Group", "Channel"), empty for a private chat.
QString typeTagText(ChatItemType type);

}  // namespace chat_list_rules

}  // namespace zuvaro::app
