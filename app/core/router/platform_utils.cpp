/*
 * Gives fixed answers for a Windows desktop client; nothing is detected, and the widget passed in
 * is ignored.
 */
#include "app/core/router/platform_utils.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

bool PlatformUtils::useDesktopLayout(const QWidget* /*context*/) {
    return true;
}

QString PlatformUtils::platformName() {
    return u"Windows"_s;
}

QString PlatformUtils::deviceType() {
    return u"windows"_s;
}

}  // namespace zuvaro::app
