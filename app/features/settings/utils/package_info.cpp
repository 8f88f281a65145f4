/*
 * Builds the package details from two macros that expand to string literals.
 */
#include "app/features/settings/utils/package_info.h"

namespace zuvaro::app {

PackageInfo PackageInfo::current() {
    return {QStringLiteral(ZUVARO_PACKAGE_VERSION), QStringLiteral(ZUVARO_BUILD_NUMBER)};
}

}  // namespace zuvaro::app
