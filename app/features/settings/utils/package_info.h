#pragma once

#include <QString>

namespace zuvaro::app {

// The installed package: the project's version and the build's number, both fixed when the
// client is built.
struct PackageInfo {
    QString version;
    QString buildNumber;

    static PackageInfo current();

    friend bool operator==(const PackageInfo&, const PackageInfo&) = default;
};

}  // namespace zuvaro::app
