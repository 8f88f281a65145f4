/*
 * Keeps the app-lock passcode as a derived key and checks entries against it. set() has a worker
 * derive a record and writes it to the secure store; verify() reads the record back and derives
 * again with the salt and iteration count found in it. An older hash in the preferences is
 * consulted by verify() when no record exists, and a match turns it into one. The static functions
 * hold the format and the comparison, while the coroutines do the storage and the waiting.
 */
#include "app/features/app_lock/services/app_lock_passcode_store.h"

#include "app/core/services/api/token_storage.h"
#include "app/core/utils/openssl_worker.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/diagnostics.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <QCoroSignal>

#include <QCryptographicHash>
#include <QFutureWatcher>
#include <QPointer>
#include <QRegularExpression>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

const QString AppLockPasscodeStore::kRecordKey = u"app_lock_passcode"_s;
const QString AppLockPasscodeStore::kLegacyHashKey = u"app_lock_passcode_hash"_s;

// The store keeps a reference to these preferences, so they have to outlive it.
const Provider<AppLockPasscodeStore> appLockPasscodeStoreProvider(
    u"appLockPasscodeStoreProvider"_s, [](ProviderContainer& container) {
        return std::make_unique<AppLockPasscodeStore>(container.read(preferencesProvider));
    });

namespace {

const QString kRecordScheme = u"pbkdf2-sha256"_s;
// More would only slow an unlock; fewer is not a record of ours.
constexpr int kMaxRecordIterations = 10'000'000;

// Gives an empty array when OpenSSL reports failure. makeRecord() turns that into an empty record,
// and sameBytes() refuses it, so a failed derivation cannot count as a match.
QByteArray derivePasscodeKey(const QString& passcode, const QByteArray& salt, int iterations) {
    const QByteArray secret = passcode.toUtf8();
    QByteArray key(AppLockPasscodeStore::kKeyBytes, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()),
                                     int(salt.size()), iterations, EVP_sha256(), int(key.size()),
                                     reinterpret_cast<unsigned char*>(key.data()));
    return ok == 1 ? key : QByteArray();
}

// CRYPTO_memcmp needs equal lengths, hence the size test first; its running time does not tell
// where the bytes differ. Two empty arrays count as different.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && !a.isEmpty() &&
           CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// The derivations start outside the coroutines: g++ 12 destroys a lambda's captures twice when
// the lambda is made inside a coroutine's statement.
QFuture<QString> recordLater(const QString& passcode) {
    QByteArray salt(AppLockPasscodeStore::kSaltBytes, Qt::Uninitialized);
    // Without random bytes there is no salt, so the future yields an empty record, and set()
    // throws on it before writing.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size())) != 1)
        return QtConcurrent::run([] { return QString(); });
    return runWithOpenSsl([passcode, salt] { return AppLockPasscodeStore::makeRecord(passcode, salt); });
}

QFuture<bool> matchLater(const QString& record, const QString& passcode) {
    return runWithOpenSsl(
        [record, passcode] { return AppLockPasscodeStore::recordMatches(record, passcode); });
}

// The worker's result, awaited on the watcher's signal.
template <typename T>
QCoro::Task<T> workerResult(QFuture<T> future) {
    // The watcher reports through the event loop, so a worker that ends between the test and the
    // await is still heard. A future already finished skips the wait, and result() rethrows what
    // the worker threw.
    const auto watcher = std::make_unique<QFutureWatcher<T>>();
    watcher->setFuture(future);
    if (!future.isFinished())
        co_await qCoro(watcher.get(), &QFutureWatcherBase::finished);
    co_return future.result();
}

bool isLegacyHash(const QString& text) {
    static const QRegularExpression form(u"^[0-9a-f]{64}$"_s);
    return form.match(text).hasMatch();
}

}  // namespace

AppLockPasscodeStore::AppLockPasscodeStore(Preferences& preferences, QObject* parent)
    : QObject(parent), m_preferences(preferences) {}

QString AppLockPasscodeStore::makeRecord(const QString& passcode, const QByteArray& salt, int iterations) {
    const QByteArray key = derivePasscodeKey(passcode, salt, iterations);
    if (key.isEmpty())
        return {};
    return kRecordScheme + u'$' + QString::number(iterations) + u'$' + QString::fromLatin1(salt.toBase64()) +
           u'$' + QString::fromLatin1(key.toBase64());
}

bool AppLockPasscodeStore::recordMatches(const QString& record, const QString& passcode) {
    // The base64 alphabet has no '$', so a well-formed record splits into exactly four parts:
    // scheme, iterations, salt and key.
    const QStringList parts = record.split(u'$');
    if (parts.size() != 4 || parts[0] != kRecordScheme)
        return false;
    bool numeric = false;
    const int iterations = parts[1].toInt(&numeric);
    // Tested before the derivation, whose running time grows with this count: 600000 passes, 0 and
    // 20000000 do not.
    if (!numeric || iterations < 1 || iterations > kMaxRecordIterations)
        return false;
    const auto salt =
        QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key =
        QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.isEmpty() || key.decoded.size() != kKeyBytes)
        return false;
    return sameBytes(derivePasscodeKey(passcode, salt.decoded, iterations), key.decoded);
}

QString AppLockPasscodeStore::legacyHash(const QString& passcode) {
    return QString::fromLatin1(
        QCryptographicHash::hash(passcode.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A malformed value reads as empty, which the callers treat as no legacy passcode.
QString AppLockPasscodeStore::storedLegacyHash() const {
    const QString hash = m_preferences.getString(kLegacyHashKey);
    return isLegacyHash(hash) ? hash : QString();
}

QCoro::Task<bool> AppLockPasscodeStore::hasPasscode() {
    // The preference is asked first: it needs no wait, and it answers even when the secure store
    // cannot be read.
    if (!storedLegacyHash().isEmpty())
        co_return true;
    const std::optional<QString> record = co_await api::secure_store::read(kRecordKey);
    co_return record && !record->isEmpty();
}

QCoro::Task<void> AppLockPasscodeStore::set(QString passcode) {
    const QString record = co_await workerResult(recordLater(passcode));
    // Throwing before the write leaves a record stored earlier in place.
    if (record.isEmpty())
        throw std::runtime_error("The passcode's key could not be made");
    co_await api::secure_store::write(kRecordKey, record);
}

QCoro::Task<void> AppLockPasscodeStore::clear() {
    m_preferences.remove(kLegacyHashKey);
    co_await api::secure_store::remove(kRecordKey);
}

QCoro::Task<bool> AppLockPasscodeStore::verify(QString passcode) {
    const QPointer<AppLockPasscodeStore> self(this);
    std::optional<QString> record;
    try {
        record = co_await api::secure_store::read(kRecordKey);
    } catch (...) {
        debugPrint(u"[AppLock] Passcode read failed: "_s + exceptionText(std::current_exception()));
        co_return false;
    }
    // The store may have gone during the read, and the legacy path below uses m_preferences.
    if (!self)
        co_return false;
    // A record decides alone; a legacy hash still present beside it is not consulted. Nothing of
    // the store is touched after this wait, so self needs no second test.
    if (record && !record->isEmpty()) {
        const bool matches = co_await workerResult(matchLater(*record, passcode));
        co_return matches;
    }
    const QString legacy = storedLegacyHash();
    if (legacy.isEmpty() || !sameBytes(legacy.toLatin1(), legacyHash(passcode).toLatin1()))
        co_return false;
    // The match moves the passcode to the record; the old hash goes once the record is kept.
    try {
        // Written first and removed second, so a failed write leaves the old hash to match next
        // time. The entry was right either way, so a failure here is logged and the result stays
        // true.
        co_await set(passcode);
        if (self)
            m_preferences.remove(kLegacyHashKey);
    } catch (...) {
        debugPrint(u"[AppLock] Passcode migration failed: "_s + exceptionText(std::current_exception()));
    }
    co_return true;
}

}  // namespace zuvaro::app

#include "moc_app_lock_passcode_store.cpp"
