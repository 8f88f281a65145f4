/*
 * Loads the logo and keeps it in function statics, decoding it again only when the asset path
 * changes.
 */
#include "app/features/auth/widgets/brand_logo.h"

#include "app/shared/views/media_source_policy.h"

namespace zuvaro::app {

QImage brandLogoImage() {
    static QString loadedFrom;
    static QImage image;
    const QString path = MediaSourcePolicy::assetFilePath(u"assets/logo.png");
    if (path != loadedFrom) {
        loadedFrom = path;
        image = QImage(path);
    }
    return image;
}

}  // namespace zuvaro::app
