#pragma once

#include "engine/engine_export.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>

namespace zuvaro::engine {

// What the engine needs to start: where its assets, its ICU data and the application
// code live, which entry point to run and with which arguments. All paths are relative
// to the folder that holds the program.
struct ZUVARO_ENGINE_EXPORT EngineProject {
    QString assetsPath;
    QString icuDataPath;
    QString applicationCodePath;
    // Empty: the application's default entry point.
    QByteArray entryPointName;
    // UTF-8 arguments, in order; the program name is never among them.
    QList<QByteArray> entryPointArguments;
    std::array<int, 3> options{0, 0, 0};

    // The project of the data folder `dataFolder` ("data") beside the program.
    static EngineProject fromDataFolder(const QString& dataFolder);

    // Paths resolved against `programDir`.
    QString resolvedApplicationCodePath(const QString& programDir) const;
    QString resolvedAssetsPath(const QString& programDir) const;

    friend bool operator==(const EngineProject&, const EngineProject&) = default;
};

// Name of the folder inside the data folder that holds the packaged assets.
inline constexpr QStringView kAssetFolderName = u"assets";
// Default entry point exported by the application code.
inline constexpr char kDefaultEntryPoint[] = "zuvaro_app_main";

}  // namespace zuvaro::engine
