/*
 * Writes user and group codes as links and reads scanned texts back into a kind and a value.
 * Parsing trims the text, lets QUrl split it, checks the scheme, takes the first path segment as
 * the value and chooses the kind by the host. Login codes are only read here, not built.
 */
#include "app/core/utils/qr_payload.h"

#include <QDebug>
#include <QUrl>

namespace zuvaro::app {

namespace {

constexpr QStringView kScheme = u"tandelo";

// The first path segment, percent-decoded, or the empty text when the path has none. The
// path is split while still encoded, so an escaped "/" stays inside its segment.
QString firstPathSegment(const QUrl& url) {
    QString path = url.path(QUrl::FullyEncoded);
    if (path.startsWith(u'/')) {
        path.remove(0, 1);
    }
    if (path.isEmpty()) {
        return QString();
    }
    const qsizetype slash = path.indexOf(u'/');
    // Cut first, decoded afterwards: "a%2Fb/c" gives the segment "a%2Fb" and then the value "a/b".
    const QString segment = slash < 0 ? path : path.left(slash);
    return QUrl::fromPercentEncoding(segment.toUtf8());
}

}  // namespace

QString buildUserQrPayload(const QString& userId) {
    return QStringLiteral("tandelo://user/") + userId;
}

QString buildGroupQrPayload(const QString& groupId) {
    return QStringLiteral("tandelo://group/") + groupId;
}

std::optional<TandeloQrPayload> parseTandeloQrPayload(QStringView text) {
    const QString trimmed = text.trimmed().toString();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QUrl url(trimmed, QUrl::TolerantMode);
    if (!url.isValid()) {
        return std::nullopt;
    }
    if (url.scheme().toLower() != kScheme) {
        return std::nullopt;
    }
    const QString host = url.host().toLower();
    // Trimmed again after decoding, so a segment of "%20" counts as empty and the text is
    // rejected.
    const QString value = firstPathSegment(url).trimmed();
    if (value.isEmpty()) {
        return std::nullopt;
    }
    if (host == u"user") {
        return TandeloQrPayload{TandeloQrType::user, value};
    }
    if (host == u"group") {
        return TandeloQrPayload{TandeloQrType::group, value};
    }
    if (host == u"login") {
        return TandeloQrPayload{TandeloQrType::login, value};
    }
    return std::nullopt;
}

QDebug operator<<(QDebug debug, TandeloQrType type) {
    // Restores the stream before the payload operator goes on, so on a default stream the value
    // after the kind is still quoted: TandeloQrPayload(user, "42").
    QDebugStateSaver saver(debug);
    switch (type) {
        case TandeloQrType::user:
            return debug.noquote() << "user";
        case TandeloQrType::group:
            return debug.noquote() << "group";
        case TandeloQrType::login:
            return debug.noquote() << "login";
    }
    return debug;
}

QDebug operator<<(QDebug debug, const TandeloQrPayload& payload) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "TandeloQrPayload(" << payload.type << ", " << payload.value << ')';
    return debug;
}

}  // namespace zuvaro::app
