#pragma once

#include <QStringView>
#include <QtGlobal>

namespace zuvaro::app {

// The one "hash code of an id" of message rendering and the chat-list screens (sender name
// colours, the wallet cards' stagger, the announcement view counts). A fixed function of the
// text, so a sender keeps the same colour in every run of the program and on every machine:
//
//   h = 2166136261 (offset basis); for each UTF-16 code unit u of the text, in order:
//       h = (h XOR u) * 16777619 (mod 2^32)
//
// that is 32-bit FNV-1a with each UTF-16 code unit as one step. The result is read as a signed
// 32-bit value, as the callers' "hash code" was.
qint32 stableHash32(QStringView text);

// |stableHash32(text)| without overflow: the hash -2^31 gives 2^31, never a negative value.
qint64 stableHashMagnitude(QStringView text);

// stableHashMagnitude(text) mod `count`, an index into a table of `count` (> 0) entries.
int stableHashIndex(QStringView text, int count);

}  // namespace zuvaro::app
