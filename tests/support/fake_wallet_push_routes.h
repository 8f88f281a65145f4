#pragma once

#include <QString>

namespace zuvaro::testing {

class FakeService;

// A system message (type 99) from `senderId` with {"text": text} as its content, stored in the
// chat and sent to each member's open connections as "new_message", as the service announces a
// claimed, accepted, returned or expired red packet or transfer. Returns how many connections
// got the frame.
int pushWalletSystemMessage(FakeService& service, qint64 chatId, qint64 senderId, const QString& text);

}  // namespace zuvaro::testing
