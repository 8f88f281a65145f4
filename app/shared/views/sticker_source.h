#pragma once

#include <QString>
#include <QStringView>

namespace zuvaro::app {

// The lower-cased path component of a source read as a URI reference (the text itself when it
// does not parse), so that a query or fragment after ".gif" is ignored.
QString stickerSourcePath(QStringView source);

// Trims the source and turns "\" into "/"; an upload path ("/uploads/..." or "uploads/...")
// becomes an address on the current media host.
QString resolveStickerSource(QStringView source);

}  // namespace zuvaro::app
