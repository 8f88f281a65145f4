#pragma once

// The schema's history; only storage's own sources include this.

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace zuvaro::storage::detail {

// The version PRAGMA user_version holds once every migration ran.
int latestSchemaVersion();

// Applies, in order and each in its own transaction, the migrations after the file's
// version. Fails, touching nothing, on a file newer than this build knows.
struct MigrationFailure {
    QString error;
    bool corrupt = false;
};
std::optional<MigrationFailure> migrate(QSqlDatabase& database);

}  // namespace zuvaro::storage::detail
