#pragma once

#include "app/features/chat/models/message_item.h"
#include "framework/timestamp.h"

#include <QJsonValue>
#include <QString>

#include <optional>

// The pure rules of an open chat's live side: how realtime frame values are read, when the
// user's own echo may take over an optimistic row, and which system texts mean that a wallet
// card on screen may be out of date.
namespace zuvaro::app::live_rules {

// Own echoes: a text or media echo takes over an optimistic row younger than this...
inline constexpr Timestamp::Duration kEchoMaxAge = std::chrono::seconds(15);
// ...created within this many whole seconds of the echo, either way.
inline constexpr qint64 kEchoMaxSkewSeconds = 5;

// Whether an optimistic row created at `rowCreatedAt` may take the echo created at
// `echoCreatedAt`, seen at `now`: under 15 whole seconds old (a row from the future
// qualifies) and at most 5 whole seconds apart.
bool isWithinEchoWindows(Timestamp now, Timestamp rowCreatedAt, Timestamp echoCreatedAt);

// The view model's kind of a wire type, as MessageItem::fromApiMessage gives it.
MessageItemType itemTypeFromWireType(qint64 wireType);

// The comparable media address of a row: the first present of mediaUrl, thumbnail and
// localPath, trimmed, made absolute; empty when there is none.
QString normalizedRealtimeMediaUrl(const MessageItem& row);

// Whether a media echo whose address is `echoAddress` is the upload of `row`: both addresses
// the same, and never an inline "data:image/" preview of a file not uploaded yet.
bool canMergeRealtimeMediaEcho(const QString& echoAddress, const MessageItem& row);

// Whether a system text says that a red packet or transfer changed its state.
bool isWalletStatusChangeText(const QString& text);

// Whether a system message (its raw content) should make the wallet cards refetch: a JSON
// event of type "red_packet_claimed" or "transfer_accepted", or a display text that
// isWalletStatusChangeText accepts. Never throws.
bool shouldRefreshWalletBubbles(const QString& rawContent);

// The "msg_seq" of a receipt: an integer as it is; any other value read as decimal text; 0
// when that fails.
qint64 receiptSeq(const QJsonValue& value);

// Thrown by a handler when a frame value has the wrong JSON kind; the handler registry logs
// it and the frame is dropped.
class FrameKindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A frame id that must be a JSON string when present: its text, "" when absent (or null).
// Throws FrameKindError for any other kind.
QString requiredStringId(const QJsonValue& value, const char* key);

// "msg_seq" of "message_burned": a JSON number, a fraction truncated; 0 when absent. Throws
// FrameKindError for any other kind.
qint64 burnedSeq(const QJsonValue& value);

// The text a recalled message shows, in the current language.
QString recalledText();

// A line of the open chat's live path in the diagnostic log, tagged "[Message] ".
void logMessage(const QString& line);

}  // namespace zuvaro::app::live_rules
