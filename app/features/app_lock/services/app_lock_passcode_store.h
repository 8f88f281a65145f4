#pragma once

#include "framework/state/provider.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoroTask>

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

// The app-lock passcode, kept as a slow salted key in the secure store under
// "app_lock_passcode": "pbkdf2-sha256$<iterations>$<salt, base64>$<32-byte key, base64>",
// PBKDF2-HMAC-SHA256 over the passcode's UTF-8 bytes with a random 16-byte salt. Neither the
// digits nor a fast hash of them are stored. The derivation runs on a worker thread and keys
// are compared in constant time.
//
// A plain "app_lock_passcode_hash" preference (the SHA-256 of the passcode as 64 lower-case
// hexadecimal digits, as older versions kept it) still counts as a passcode; the first entry
// that matches it replaces it with the record. A call still waiting when the store goes ends
// without touching it. UI thread only.
class AppLockPasscodeStore : public QObject {
    Q_OBJECT

public:
    static const QString kRecordKey;      // "app_lock_passcode", in the secure store
    static const QString kLegacyHashKey;  // "app_lock_passcode_hash", in the preferences
    static constexpr int kIterations = 600000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kKeyBytes = 32;

    explicit AppLockPasscodeStore(Preferences& preferences, QObject* parent = nullptr);

    // A record is stored, or a well-formed legacy hash. A secure store that cannot be read
    // throws its error.
    QCoro::Task<bool> hasPasscode();
    // Stores `passcode` under a new salt; the store's failure is thrown.
    QCoro::Task<void> set(QString passcode);
    // Removes the record and the legacy hash.
    QCoro::Task<void> clear();
    // Whether `passcode` is the stored one; false when none is stored or the store cannot be
    // read.
    QCoro::Task<bool> verify(QString passcode);

    // The record of `passcode` under `salt`, derived on the calling thread.
    static QString makeRecord(const QString& passcode, const QByteArray& salt, int iterations = kIterations);
    // Whether `record` is well formed and was made from `passcode`, derived on the calling
    // thread.
    static bool recordMatches(const QString& record, const QString& passcode);
    // The legacy form: SHA-256 of the UTF-8 bytes, lower-case hexadecimal.
    static QString legacyHash(const QString& passcode);

private:
    QString storedLegacyHash() const;

    Preferences& m_preferences;
};

extern const Provider<AppLockPasscodeStore> appLockPasscodeStoreProvider;

}  // namespace zuvaro::app
