/*
 * Opens the database file in at most two attempts, with the instance lock taken before either
 * touches it. A worker checks the file while the calling coroutine waits on a race between that
 * work and a timer; on success the caller opens its own connection, and the lock moves into the
 * database. Timeouts, lock errors and failed opens lead to the second attempt, which starts after
 * a late worker has ended. A lock held by another process ends the task at once. Only the corrupt
 * flag from the worker makes the retry rename files.
 */
#include "app/core/services/storage/isar_opener.h"

#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_database_p.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFutureWatcher>
#include <QLockFile>
#include <QtConcurrent/QtConcurrentRun>

#include <array>

namespace zuvaro::storage {

// Defined here, where IsarDatabase and QLockFile are complete types: the unique_ptr members need
// that to delete what they own, and the header only declares both classes.
IsarOpenResult::IsarOpenResult() = default;
IsarOpenResult::IsarOpenResult(IsarOpenResult&&) noexcept = default;
IsarOpenResult& IsarOpenResult::operator=(IsarOpenResult&&) noexcept = default;
IsarOpenResult::~IsarOpenResult() = default;

namespace {

// What the worker found.
struct ProbeOutcome {
    bool ok = false;
    // Copied from OpenFailure; openIsar moves the files aside on this flag alone, so a plain open
    // error leaves them in place.
    bool corrupt = false;
    QString error;
};

// Runs on a worker thread: checks and migrates the file on a connection of its own, which
// is closed again before this returns, so the files are free once the future has finished.
ProbeOutcome probe(const QString& filePath, int attempt, const IsarOpenHooks& hooks) {
    if (hooks.beforeOpen) {
        hooks.beforeOpen(attempt);
    }
    // A failure injected here never counts as corruption, so the second attempt works on the same
    // files.
    if (hooks.failOpen) {
        if (std::optional<QString> error = hooks.failOpen(attempt)) {
            return {false, false, *error};
        }
    }
    detail::Connection connection;
    if (auto failure = detail::openAndPrepare(connection, filePath)) {
        return {false, failure->corrupt, failure->error};
    }
    return {true, false, {}};
}

// Settles once, with whichever comes first.
class FirstOf : public QObject {
    Q_OBJECT

public:
    void settle(bool finished) {
        if (m_settled) {
            return;
        }
        m_settled = true;
        Q_EMIT settled(finished);
    }

Q_SIGNALS:
    void settled(bool finished);

private:
    bool m_settled = false;
};

// Whether `future` finishes before `limit` passes on the clock in force.
QCoro::Task<bool> finishesWithin(QFuture<ProbeOutcome> future, std::chrono::milliseconds limit) {
    // All three live in this coroutine's frame and go when it ends. After a timeout the worker
    // keeps running, since dropping the watcher does not cancel the future.
    FirstOf race;
    QFutureWatcher<ProbeOutcome> watcher;
    ClockTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &race, [&race] { race.settle(true); });
    QObject::connect(&timer, &ClockTimer::timeout, &race, [&race] { race.settle(false); });
    timer.start(limit);
    // Set after the connections are made. A future that is already finished reports through an
    // event posted to this thread, and by then the co_await below is listening.
    watcher.setFuture(future);
    const std::optional<bool> finished = co_await qCoro(&race, &FirstOf::settled);
    co_return finished.value_or(false);
}

QString seconds(std::chrono::milliseconds span) {
    // 10000 ms gives "10" and 1500 ms gives "1.5".
    return QString::number(double(span.count()) / 1000.0);
}

QString timeSuffix() {
    // UTC fields, zero-padded: 2024, 3, 5, 7, 8, 9 give "20240305-070809". The resolution is one
    // second, so moveAside has to handle two equal suffixes.
    const DateTimeFields f = Clock::current().now().toUtcFields();
    const QChar zero(u'0');
    return QStringLiteral("%1%2%3-%4%5%6")
        .arg(f.year, 4, 10, zero)
        .arg(f.month, 2, 10, zero)
        .arg(f.day, 2, 10, zero)
        .arg(f.hour, 2, 10, zero)
        .arg(f.minute, 2, 10, zero)
        .arg(f.second, 2, 10, zero);
}

// An error comes with an empty `moved`; an empty list without an error means that none of the
// files existed.
struct MovedAside {
    QStringList moved;
    std::optional<QString> error;
};

// Renames the database file and its side files together to "<file>.corrupt-<time>" (plus
// their own suffix, so that SQLite still pairs them). Never overwrites: a taken name gets a
// counter. Side files go first, so that a fresh database never picks up an old journal; when
// a rename fails, the ones already done are put back.
MovedAside moveAside(const QString& filePath) {
    static constexpr std::array<QLatin1StringView, 4> kSuffixes = {
        QLatin1StringView("-wal"), QLatin1StringView("-shm"), QLatin1StringView("-journal"),
        QLatin1StringView("")};
    const QString stem = filePath + QStringLiteral(".corrupt-") + timeSuffix();
    QString target = stem;
    const auto taken = [](const QString& base) {
        for (const QLatin1StringView suffix : kSuffixes) {
            if (QFile::exists(base + suffix)) {
                return true;
            }
        }
        return false;
    };
    // The counter starts at 2: when "default.isar.corrupt-20240305-070809" is taken, the same name
    // with "-2" is tried next, and its write-ahead log would end in "-2-wal".
    for (int n = 2; taken(target); ++n) {
        target = stem + u'-' + QString::number(n);
    }

    MovedAside result;
    QList<std::pair<QString, QString>> done;
    for (const QLatin1StringView suffix : kSuffixes) {
        const QString from = filePath + suffix;
        if (!QFile::exists(from)) {
            continue;
        }
        const QString to = target + suffix;
        QFile file(from);
        if (!file.rename(to)) {
            for (auto it = done.crbegin(); it != done.crend(); ++it) {
                QFile::rename(it->second, it->first);
            }
            // The static renames above work on other objects, so `file` still holds the error of
            // the move that failed.
            result.error =
                QStringLiteral("cannot move ") + from + QStringLiteral(" aside: ") + file.errorString();
            result.moved.clear();
            return result;
        }
        done.append({from, to});
        result.moved.append(to);
    }
    return result;
}

// Takes the instance lock unless it is already ours.
struct LockAttempt {
    bool anotherInstance = false;
    std::optional<QString> error;
};

LockAttempt takeLock(QLockFile& lock, const QString& directory) {
    // openIsar calls this before both attempts, and the lock stays held when the first one fails
    // later on. QLockFile does not allow locking twice, so a held lock ends here as success.
    if (lock.isLocked()) {
        return {};
    }
    if (!QDir().mkpath(directory)) {
        return {false, QStringLiteral("cannot create the folder ") + directory};
    }
    // A lock whose owner died is removed by tryLock; one whose owner lives never is, however
    // old it is.
    if (lock.tryLock(0)) {
        return {};
    }
    switch (lock.error()) {
        case QLockFile::LockFailedError: {
            qint64 pid = 0;
            QString host;
            QString app;
            lock.getLockInfo(&pid, &host, &app);
            return {true, QStringLiteral("the database is in use by another instance (process %1 %2)")
                              .arg(pid)
                              .arg(app)};
        }
        case QLockFile::PermissionError:
            return {false, QStringLiteral("cannot create the lock file in ") + directory +
                               QStringLiteral(": permission denied")};
        case QLockFile::NoError:
        case QLockFile::UnknownError:
            break;
    }
    return {false, QStringLiteral("cannot create the lock file in ") + directory};
}

IsarOpenResult anotherInstance(int attempts, const QString& error) {
    IsarOpenResult result;
    result.status = IsarOpenResult::Status::AnotherInstance;
    result.attempts = attempts;
    result.error = error;
    return result;
}

// The calling thread's own connection, once the worker has checked the file.
std::optional<QString> openHere(const QString& filePath, std::unique_ptr<QLockFile>& lock,
                                IsarOpenResult& result) {
    auto opened = IsarDatabase::open(filePath);
    if (!opened) {
        return opened.error();
    }
    result.database = std::move(opened).value();
    // The lock moves only after the open succeeded, so on failure the caller still has it for the
    // retry. On success the caller's pointer is null, and openIsar must return without using it
    // again.
    result.database->keepLock(std::move(lock));
    result.status = IsarOpenResult::Status::Opened;
    return std::nullopt;
}

}  // namespace

QCoro::Task<IsarOpenResult> openIsar(IsarOpenOptions options) {
    const QString directory = QDir(options.directory).absolutePath();
    const QString filePath = QDir(directory).filePath(kIsarFileName);
    auto lock = std::make_unique<QLockFile>(QDir(directory).filePath(kIsarLockFileName));
    // Stale means a dead owner, never merely an old file.
    lock->setStaleLockTime(0);

    IsarOpenResult result;
    result.attempts = 1;
    QString error;
    bool corrupt = false;
    std::optional<QFuture<ProbeOutcome>> abandoned;

    if (LockAttempt locked = takeLock(*lock, directory); locked.error) {
        if (locked.anotherInstance) {
            co_return anotherInstance(1, *locked.error);
        }
        // A folder that cannot be created or a denied lock is not final: it falls through to the
        // second attempt, which tries the lock again.
        error = *locked.error;
    } else {
        QFuture<ProbeOutcome> future = QtConcurrent::run(&probe, filePath, 1, options.hooks);
        if (co_await finishesWithin(future, options.firstAttemptLimit)) {
            const ProbeOutcome outcome = future.result();
            if (outcome.ok) {
                if (auto failed = openHere(filePath, lock, result); !failed) {
                    co_return result;
                } else {
                    // `corrupt` stays false here, so the second attempt opens the same files.
                    error = *failed;
                }
            } else {
                error = outcome.error;
                corrupt = outcome.corrupt;
            }
        } else {
            error = QStringLiteral("Isar open timed out after ") + seconds(options.firstAttemptLimit) + u's';
            abandoned = future;
        }
    }

    warningPrint(QString(QStringLiteral("[Main] Isar initialization failed: ") + error +
                         QStringLiteral(", attempting cleanup...")));

    if (abandoned) {
        // Nothing touches the files before the abandoned attempt is done with them.
        const ProbeOutcome late = co_await *abandoned;
        // Only the flag is taken from the late outcome. Even if that attempt succeeded, the file
        // is probed again below, and its error text is dropped because the timeout has already
        // been logged.
        corrupt = late.corrupt;
    }

    result.attempts = 2;
    QString retryError;
    if (LockAttempt locked = takeLock(*lock, directory); locked.error) {
        if (locked.anotherInstance) {
            co_return anotherInstance(2, *locked.error);
        }
        retryError = *locked.error;
    } else {
        bool ready = true;
        if (corrupt) {
            MovedAside moved = moveAside(filePath);
            if (moved.error) {
                retryError = *moved.error;
                // Without the move, a new probe would only meet the same damaged file, so the
                // retry ends here.
                ready = false;
            } else {
                result.movedAside = moved.moved;
                debugPrint(QString(QStringLiteral("[Main] Isar files moved aside: ") +
                                   moved.moved.join(QStringLiteral(", "))));
            }
        }
        if (ready) {
            const ProbeOutcome outcome = co_await QtConcurrent::run(&probe, filePath, 2, options.hooks);
            if (outcome.ok) {
                if (auto failed = openHere(filePath, lock, result); !failed) {
                    debugPrint(u"[Main] Isar reopened after cleanup");
                    co_return result;
                } else {
                    retryError = *failed;
                }
            } else {
                retryError = outcome.error;
            }
        }
    }

    warningPrint(QString(QStringLiteral("[Main] Isar retry also failed: ") + retryError));
    result.status = IsarOpenResult::Status::Failed;
    result.error = retryError;
    // `lock` is not null here, because openHere moves it away only when it succeeds, and those
    // paths have returned. It may be unheld if the second takeLock failed.
    if (lock->isLocked()) {
        result.instanceLock = std::move(lock);
    }
    co_return result;
}

}  // namespace zuvaro::storage

#include "isar_opener.moc"
