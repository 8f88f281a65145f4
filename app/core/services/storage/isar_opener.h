#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLockFile;

namespace zuvaro::storage {

class IsarDatabase;

// Names of the database files in the documents folder.
inline constexpr QLatin1StringView kIsarFileName("default.isar");
inline constexpr QLatin1StringView kIsarLockFileName("default.isar.lock");

// Test hooks into the attempts (1, then 2).
struct IsarOpenHooks {
    // Runs on the worker thread when an attempt starts; blocking in it holds that attempt.
    std::function<void(int attempt)> beforeOpen;
    // A text makes that attempt fail with it, before the database file is touched.
    std::function<std::optional<QString>(int attempt)> failOpen;
};

struct IsarOpenOptions {
    // The user's documents folder; created when missing.
    QString directory;
    // Measured on the clock in force.
    std::chrono::milliseconds firstAttemptLimit{std::chrono::seconds(10)};
    IsarOpenHooks hooks;
};

struct IsarOpenResult {
    enum class Status {
        Opened,
        // A live process holds the lock: this one hands over to it and exits.
        AnotherInstance,
        // Both attempts failed; the app runs without a local cache.
        Failed,
    };

    Status status = Status::Failed;
    // Opened: the database, which also holds the instance lock.
    std::unique_ptr<IsarDatabase> database;
    // Failed with the lock taken: keep it for the run, so that a second instance still finds
    // this one.
    std::unique_ptr<QLockFile> instanceLock;
    // 1 or 2.
    int attempts = 0;
    // Damaged files renamed before the second attempt (full paths, new names).
    QStringList movedAside;
    // Failed: the last attempt's error; AnotherInstance: who holds the lock.
    QString error;

    IsarOpenResult();
    IsarOpenResult(IsarOpenResult&&) noexcept;
    IsarOpenResult& operator=(IsarOpenResult&&) noexcept;
    ~IsarOpenResult();
};

// Opens "default.isar" in the documents folder under the instance lock "default.isar.lock".
//
// A lock left by a dead process is cleared; one held by a live process gives AnotherInstance.
// The file is checked and migrated on a worker thread with a connection of its own, which it
// closes; the calling thread then opens its own connection, and the database belongs to that
// thread. The first attempt is limited to `firstAttemptLimit`: past it the attempt is
// abandoned, and the second attempt starts only after the worker has finished with the
// files. The second attempt opens the same files without a limit. Files are moved aside
// (renamed with a time suffix, with their -wal, -shm and -journal files) only when SQLite
// reports the file corrupt or not a database; an empty database is then created.
//
// The lock is taken before the first wait: when a live process holds it, the returned task has
// already ended with AnotherInstance, so start-up knows at once whether it may show anything.
QCoro::Task<IsarOpenResult> openIsar(IsarOpenOptions options);

}  // namespace zuvaro::storage
