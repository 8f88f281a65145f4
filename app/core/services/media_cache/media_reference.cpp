/*
 * Cleans up media references, sends upload paths and scheme-relative ones to the media host, and
 * tells which addresses may be fetched.
 */
#include "app/core/services/media_cache/media_reference.h"

#include "app/core/services/api/api_config.h"

#include <QUrl>

namespace zuvaro::app {

namespace {

bool isUploadPath(QStringView text) {
    return text.startsWith(u"/uploads/") || text.startsWith(u"uploads/");
}

}  // namespace

QString normalizedMediaReference(QStringView reference) {
    QString text = reference.trimmed().toString();
    text.replace(u'\\', u'/');
    if (isUploadPath(text) || text.startsWith(u"//"))
        text = api::ApiConfig::getMediaUrl(text);
    return text;
}

bool isHttpMediaAddress(QStringView text) {
    return text.startsWith(u"http://") || text.startsWith(u"https://");
}

bool isValidNetworkMediaAddress(const QString& address) {
    if (!isHttpMediaAddress(address))
        return false;
    // Strict mode rejects malformed text instead of repairing it; the host is tested apart because
    // a QUrl can be valid without one.
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty();
}

}  // namespace zuvaro::app
