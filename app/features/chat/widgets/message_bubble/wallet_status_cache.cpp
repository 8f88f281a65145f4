/*
 * Keeps the last known red packet and transfer records of the current account, in memory and in
 * the preferences. The plain getters look in memory only; the async ones go on to the stored text
 * and put what they can read into memory. Caching a record changes memory at once and queues the
 * write for a later turn of the event loop. The maps carry no account in their keys, so lookups
 * and updates call followAccount() first.
 */
#include "app/features/chat/widgets/message_bubble/wallet_status_cache.h"

#include "app/core/services/auth/auth_service.h"
#include "app/core/utils/preferences_provider.h"
#include "framework/json.h"
#include "framework/preferences.h"
#include "framework/state/provider_container.h"

#include <QTimer>
#include <QUrl>

namespace zuvaro::app {

using namespace Qt::StringLiterals;

namespace {

// Percent encoding yields ASCII only, so the Latin-1 conversion loses nothing.
QString encodedKeyPart(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// A text that cannot be read counts as no record, so a damaged entry looks like a miss to the
// callers.
template <typename Record>
std::optional<Record> readRecord(const QString& text) {
    try {
        return Record::fromJsonText(text.toUtf8());
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

WalletStatusCache::WalletStatusCache(Preferences* preferences, std::function<QString()> account,
                                     QObject* parent)
    : QObject(parent), m_preferences(preferences), m_accountOf(std::move(account)) {
    m_account = accountId();
}

WalletStatusCache::~WalletStatusCache() {
    // Writes still queued go now: the entries are the account's last known records.
    flushWrites();
}

// Without a function the account is empty, and then the cache works in memory alone.
QString WalletStatusCache::accountId() const {
    return m_accountOf ? m_accountOf() : QString();
}

// The prefix keeps the two kinds apart, as their ids could coincide: account "u1" and record "9"
// give "rp_status_u1_9" here and "tf_status_u1_9" for a transfer.
QString WalletStatusCache::redPacketKey(const QString& accountId, const QString& recordId) {
    return u"rp_status_"_s + encodedKeyPart(accountId) + u'_' + encodedKeyPart(recordId);
}

QString WalletStatusCache::transferKey(const QString& accountId, const QString& recordId) {
    return u"tf_status_"_s + encodedKeyPart(accountId) + u'_' + encodedKeyPart(recordId);
}

// Empties the memory when the account has changed. Queued writes are kept, since their keys
// already name the account they belong to.
void WalletStatusCache::followAccount() {
    const QString now = accountId();
    if (now == m_account)
        return;
    m_account = now;
    m_redPackets.clear();
    m_transfers.clear();
}

std::optional<RedPacketInfo> WalletStatusCache::getCachedRedPacket(const QString& id) {
    followAccount();
    const auto it = m_redPackets.constFind(id);
    if (it == m_redPackets.cend())
        return std::nullopt;
    return it->record;
}

std::optional<TransferInfo> WalletStatusCache::getCachedTransfer(const QString& id) {
    followAccount();
    const auto it = m_transfers.constFind(id);
    if (it == m_transfers.cend())
        return std::nullopt;
    return it->record;
}

std::optional<QString> WalletStatusCache::storedText(const QString& key) const {
    // A queued text is newer than the stored one, so it is looked up first.
    if (const auto pending = m_pendingWrites.constFind(key); pending != m_pendingWrites.cend())
        return *pending;
    if (!m_preferences)
        return std::nullopt;
    try {
        return m_preferences->readString(key);
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<RedPacketInfo>> WalletStatusCache::getCachedRedPacketAsync(QString id) {
    if (std::optional<RedPacketInfo> memory = getCachedRedPacket(id))
        co_return memory;
    // The lookup above has already followed the account, so m_account is current for this test and
    // for the key.
    if (m_account.isEmpty())
        co_return std::nullopt;
    const std::optional<QString> text = storedText(redPacketKey(m_account, id));
    if (!text)
        co_return std::nullopt;
    std::optional<RedPacketInfo> record = readRecord<RedPacketInfo>(*text);
    if (record)
        m_redPackets.insert(id, {*text, record});
    co_return record;
}

QCoro::Task<std::optional<TransferInfo>> WalletStatusCache::getCachedTransferAsync(QString id) {
    if (std::optional<TransferInfo> memory = getCachedTransfer(id))
        co_return memory;
    if (m_account.isEmpty())
        co_return std::nullopt;
    const std::optional<QString> text = storedText(transferKey(m_account, id));
    if (!text)
        co_return std::nullopt;
    std::optional<TransferInfo> record = readRecord<TransferInfo>(*text);
    if (record)
        m_transfers.insert(id, {*text, record});
    co_return record;
}

void WalletStatusCache::cacheRedPacket(const RedPacketInfo& info) {
    followAccount();
    const QString text = json::writeJson(info.toJson());
    // Memory gets the record as read back from its own text, so a later hit gives the same as
    // reading the store would.
    m_redPackets.insert(info.id, {text, readRecord<RedPacketInfo>(text)});
    // Without an account there is no key to store under; the record then lives in memory only.
    if (!m_account.isEmpty())
        scheduleWrite(redPacketKey(m_account, info.id), text);
}

void WalletStatusCache::cacheTransfer(const TransferInfo& info) {
    followAccount();
    const QString text = json::writeJson(info.toJson());
    m_transfers.insert(info.id, {text, readRecord<TransferInfo>(text)});
    if (!m_account.isEmpty())
        scheduleWrite(transferKey(m_account, info.id), text);
}

void WalletStatusCache::scheduleWrite(const QString& key, const QString& text) {
    // The store writes its whole file on every change: the writes of one turn go together, and
    // a record written twice in a turn is written once, with its later text.
    m_pendingWrites.insert(key, text);
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    QTimer::singleShot(0, this, [this] { flushWrites(); });
}

void WalletStatusCache::flushWrites() {
    // Reset, and the queue emptied, before the first write: a record cached while the loop runs
    // goes into a fresh queue with its own flush and does not disturb the iteration.
    m_flushQueued = false;
    const QHash<QString, QString> writes = std::exchange(m_pendingWrites, {});
    // With no store the queued texts are dropped; the memory entries stay.
    if (!m_preferences)
        return;
    for (auto it = writes.cbegin(); it != writes.cend(); ++it) {
        try {
            m_preferences->setString(it.key(), it.value());
        } catch (...) {
            // Not reported: the memory entry stands, the next answer writes again.
        }
    }
}

const Provider<WalletStatusCache> walletStatusCacheProvider(
    u"walletStatusCacheProvider"_s, [](ProviderContainer& container) {
        // The cache may outlive the service: the pointer is then null and the account reads as
        // empty.
        const QPointer<AuthService> auth(&container.read(authServiceProvider));
        auto cache = std::make_unique<WalletStatusCache>(&container.read(preferencesProvider), [auth] {
            return auth ? auth->state().accountId() : QString();
        });
        // Clears the memory as soon as the account changes, without waiting for the next lookup.
        // The cache is the connection's context object, so the connection ends with it and the raw
        // pointer is not used afterwards.
        QObject::connect(auth.data(), &NotifierBase::stateChanged, cache.get(),
                         [cache = cache.get()] { cache->followAccount(); });
        return cache;
    });

}  // namespace zuvaro::app

#include "moc_wallet_status_cache.cpp"
