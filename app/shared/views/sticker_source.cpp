/*
 * Normalises sticker references: one function yields a path for checking the file type, the other
 * a source to load from.
 */
#include "app/shared/views/sticker_source.h"

#include "app/core/services/api/api_config.h"

#include <QUrl>

namespace zuvaro::app {

// "A.GIF?x=1" gives "a.gif".
QString stickerSourcePath(QStringView source) {
    if (source.isEmpty())
        return {};
    const QString text = source.toString();
    const QUrl url(text, QUrl::TolerantMode);
    return (url.isValid() ? url.path() : text).toLower();
}

QString resolveStickerSource(QStringView source) {
    QString text = source.trimmed().toString();
    // This comes before the prefix test so that "uploads\a.png" also counts as an upload.
    text.replace(u'\\', u'/');
    if (text.startsWith(u"/uploads/") || text.startsWith(u"uploads/"))
        return api::ApiConfig::getMediaUrl(text);
    return text;
}

}  // namespace zuvaro::app
