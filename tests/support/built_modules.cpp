// Linked into a test whose code loads modules (engine/module_loader.h): they come from this
// build's bin/modules, as the program finds them beside itself.

#include "engine/module_loader.h"

#include <QCoreApplication>

namespace {

void useBuiltModules() {
    zuvaro::engine::setModuleDirectory(QStringLiteral(ZUVARO_MODULE_DIR));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(useBuiltModules)
