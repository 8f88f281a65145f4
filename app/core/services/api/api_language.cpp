/*
 * Passes the three texts on with English first, as app::pickText takes them.
 */
#include "app/core/services/api/api_language.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::api {

QString pickText(const QString& zhCN, const QString& zhTW, const QString& en) {
    return app::pickText(en, zhCN, zhTW);
}

}  // namespace zuvaro::api
