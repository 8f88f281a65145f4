#pragma once

#include <QString>
#include <QStringView>

namespace zuvaro::app {

// The network side of a media reference from outside (a server field, a message): what every
// reader of one starts from, and what may be fetched. Local files and packaged assets are the
// shared views' business (MediaSourcePolicy), on top of these.

// The reference trimmed, with backslashes as slashes, and an upload path ("/uploads/...",
// "uploads/...") or a scheme-relative address ("//host/...") made an address on the media host.
QString normalizedMediaReference(QStringView reference);

// Whether `text` is written as an http or https address.
bool isHttpMediaAddress(QStringView text);

// An http or https address that parses strictly and names a host: the only kind that is fetched.
bool isValidNetworkMediaAddress(const QString& address);

}  // namespace zuvaro::app
