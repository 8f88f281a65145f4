/*
 * Builds a project's paths by joining fixed names to the data folder, and makes them absolute only
 * on request.
 */
#include "engine/engine_project.h"

#include <QDir>

namespace zuvaro::engine {

EngineProject EngineProject::fromDataFolder(const QString& dataFolder) {
    EngineProject project;
    project.assetsPath = dataFolder + u'/' + kAssetFolderName;
    project.icuDataPath = dataFolder + QStringLiteral("/icudtl.dat");
    project.applicationCodePath = dataFolder + QStringLiteral("/app.so");
    return project;
}

QString EngineProject::resolvedApplicationCodePath(const QString& programDir) const {
    // An absolute applicationCodePath comes back unchanged; a relative "data/app.so" under
    // "/opt/x" gives "/opt/x/data/app.so".
    return QDir(programDir).absoluteFilePath(applicationCodePath);
}

QString EngineProject::resolvedAssetsPath(const QString& programDir) const {
    return QDir(programDir).absoluteFilePath(assetsPath);
}

}  // namespace zuvaro::engine
