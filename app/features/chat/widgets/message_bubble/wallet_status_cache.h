#pragma once

#include "app/features/wallet/models/red_packet_records.h"
#include "framework/state/provider.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

// The last known record of each red packet and transfer that a chat card showed, as the server
// gave it: in memory for the cards' first frame, mirrored in the preferences store so that a new
// start shows it at once. Entries belong to the signed-in account: their keys are
// "rp_status_" / "tf_status_" + the percent-encoded account uuid + "_" + the percent-encoded
// record id, and the memory maps are emptied when the account changes, so one account never
// sees another's claims on the same machine. Values are the records' toJson text. Entries are
// never removed. The container's one (walletStatusCacheProvider). UI thread only.
class WalletStatusCache : public QObject {
    Q_OBJECT

public:
    // `account` names the signed-in account's uuid ("" when nobody is signed in).
    WalletStatusCache(Preferences* preferences, std::function<QString()> account, QObject* parent = nullptr);
    ~WalletStatusCache() override;

    // The memory entry; nothing when there is none or its text does not read as a record.
    std::optional<RedPacketInfo> getCachedRedPacket(const QString& id);
    std::optional<TransferInfo> getCachedTransfer(const QString& id);
    // The memory entry, else the preference entry (copied into memory when it reads); nothing
    // when absent or on any failure.
    QCoro::Task<std::optional<RedPacketInfo>> getCachedRedPacketAsync(QString id);
    QCoro::Task<std::optional<TransferInfo>> getCachedTransferAsync(QString id);
    // Into memory at once; the preference is written on a later turn of the event loop, not
    // awaited and not reported.
    void cacheRedPacket(const RedPacketInfo& info);
    void cacheTransfer(const TransferInfo& info);

    // The account whose entries are read and written ("" when nobody is signed in).
    QString accountId() const;
    // Preference writes not done yet.
    int pendingWrites() const { return int(m_pendingWrites.size()); }

    static QString redPacketKey(const QString& accountId, const QString& recordId);
    static QString transferKey(const QString& accountId, const QString& recordId);

    // Empties the memory maps when the signed-in account is not the one they belong to; run on
    // every change of the sign-in state and before every look-up.
    void followAccount();

private:
    void scheduleWrite(const QString& key, const QString& text);
    void flushWrites();
    std::optional<QString> storedText(const QString& key) const;

    QPointer<Preferences> m_preferences;
    std::function<QString()> m_accountOf;
    QString m_account;
    // A memory entry: the JSON text and the record read from it once, when it was put in, so that
    // a card's first frame does not parse it again.
    template <typename Record>
    struct Entry {
        QString text;
        std::optional<Record> record;
    };
    QHash<QString, Entry<RedPacketInfo>> m_redPackets;  // record id -> entry
    QHash<QString, Entry<TransferInfo>> m_transfers;
    QHash<QString, QString> m_pendingWrites;  // preference key -> JSON text
    bool m_flushQueued = false;
};

extern const Provider<WalletStatusCache> walletStatusCacheProvider;

}  // namespace zuvaro::app
