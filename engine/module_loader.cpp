#include "engine/module_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QObject>
#include <QPluginLoader>

namespace zuvaro::engine {

namespace {

QString& directoryOverride() {
    static QString directory;
    return directory;
}

QHash<QString, QObject*>& loadedModules() {
    static QHash<QString, QObject*> modules;
    return modules;
}

}  // namespace

QString moduleDirectory() {
    if (!directoryOverride().isEmpty())
        return directoryOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/modules");
}

void setModuleDirectory(const QString& directory) {
    directoryOverride() = directory;
}

bool isModuleLoaded(const QString& name) {
    return loadedModules().contains(name);
}

QObject* loadModule(const QString& name, QString* error) {
    if (QObject* loaded = loadedModules().value(name))
        return loaded;
    // Only a plain name: it names a file of the module folder and nothing outside it.
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.')) {
        if (error)
            *error = QStringLiteral("\"%1\" is not a module name").arg(name);
        return nullptr;
    }
    // The loader may go: the instance lives until the process ends (never unloaded).
    QPluginLoader loader(QDir(moduleDirectory()).filePath(name + QStringLiteral(".so")));
    QObject* instance = loader.instance();
    if (!instance) {
        if (error)
            *error = loader.errorString();
        return nullptr;
    }
    loadedModules().insert(name, instance);
    return instance;
}

}  // namespace zuvaro::engine
