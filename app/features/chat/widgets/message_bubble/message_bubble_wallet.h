#pragma once

#include "app/features/wallet/models/red_packet_records.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>
#include <variant>

namespace zuvaro {
class ProviderContainer;
}
namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

class BubbleContent;
struct MessageItem;
class WalletBubbleRefreshNotifier;

// The rules of the live red-packet and transfer cards, pure.
namespace wallet_bubble_rules {

// The record a red-packet or transfer message carries: its content read as the record when
// it begins with "{" and reads, else the record made from the message (its id, sender and
// time; a packet active with a count of 1, a transfer pending). A content that fails to read is
// logged as "[RedPacket] Parse error: " / "[Transfer] Parse error: " and the reason.
RedPacketInfo redPacketRecordOf(const MessageItem& item);
TransferInfo transferRecordOf(const MessageItem& item);

// What a card shows of its message's own record until the server has confirmed it: anybody
// can write a message's content, so a final status, a claim and the claimed share are not
// shown, and the sender is the one the server delivered the message from.
RedPacketInfo unconfirmedRedPacket(RedPacketInfo record, const MessageItem& item);
TransferInfo unconfirmedTransfer(TransferInfo record, const MessageItem& item);

// Open: a packet still active, a transfer still pending; anything else is final.
bool isOpen(const RedPacketInfo& record);
bool isOpen(const TransferInfo& record);

// The pause before a new card asks the server: 200 to 999 ms, fixed for an id.
int staggerMs(const QString& recordId);

}  // namespace wallet_bubble_rules

using WalletRecord = std::variant<RedPacketInfo, TransferInfo>;

// The live state of one red-packet or transfer message while it is on screen, shared by every
// row built for the message (bubbleStateRegistryProvider): the record it was made with, the live
// record once the cache or the server gave one, and whether a request runs. Made, it reads the
// cache, then asks the server after its stagger unless a final status is known; it asks again
// at once on the container's refresh signal while its record is open. An answer that comes
// after the state went is dropped.
class LiveWalletState : public QObject {
    Q_OBJECT

public:
    // `original` is the message's own record, shown as unconfirmed until the cache or the
    // server gives the live one.
    LiveWalletState(ProviderContainer& container, WalletRecord original);
    ~LiveWalletState() override;

    // The first look-up and the listening; runs once.
    void start();

    bool isRedPacket() const { return std::holds_alternative<RedPacketInfo>(m_original); }
    // The live record when there is one, else the original.
    const WalletRecord& current() const { return m_live ? *m_live : m_original; }
    const WalletRecord& original() const { return m_original; }
    bool hasLiveRecord() const { return m_live.has_value(); }
    bool isFetching() const { return m_fetching; }
    bool currentIsOpen() const;
    QString recordId() const;

    // Asks the server for the record once (nothing while a request runs).
    QCoro::Task<void> _fetchStatus();
    // Ends the requests still running, and any answer changes nothing from now on: the holder
    // of the state goes (it may keep the state a turn longer than its container).
    void endRequestsWhenGone(QObject* holder);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> _loadCachedThenFetch();
    void _onGlobalRefresh();
    void setLive(WalletRecord record);

    QPointer<ProviderContainer> m_container;
    WalletRecord m_original;
    std::optional<WalletRecord> m_live;
    bool m_fetching = false;
    bool m_started = false;
    QMetaObject::Connection m_listening;
    // The clients of requests still running, ended when the state goes.
    QList<QPointer<api::ApiClient>> m_requestClients;
    bool m_dying = false;  // set first in the destructor: an answer ended by it changes nothing
    bool m_watchingHolder = false;
};

// What a live wallet card of a row shows, for its tests: the record drawn, the state and the
// card widget.
struct WalletCardFacts {
    bool isWalletCard = false;
    bool isRedPacket = false;
    std::optional<WalletRecord> shown;
    QPointer<LiveWalletState> state;
    QPointer<QWidget> card;
};
WalletCardFacts walletCardFacts(const BubbleContent& content);

// The red packet's detail sheet: who sent it, the greeting, the "Open" button while it can be
// claimed, the share received, and the packet's figures. It fetches the packet when it opens;
// every request goes on a client of its own. Closing it is the host sheet's business: the close
// button asks for it through closeRequested().
class RedPacketDetailSheet : public QWidget {
    Q_OBJECT

public:
    struct Input {
        RedPacketInfo record;  // what the card showed
        bool isMine = false;
        std::optional<QString> senderAvatar;  // the message's sender avatar
        bool isGroup = false;
        QString messageSenderName;  // the sender as the server delivered the message
        bool confirmed = false;     // `record` came from the server
    };
    enum class MainArea { claimed, fullyClaimed, expired, open, sent };

    RedPacketDetailSheet(ProviderContainer& container, Input input, QWidget* parent = nullptr);
    ~RedPacketDetailSheet() override;

    // The fetched record when there is one, else the card's.
    const RedPacketInfo& shownRecord() const { return m_fetched ? *m_fetched : m_input.record; }
    bool isClaimed() const { return m_claimed; }
    bool isClaiming() const { return m_claiming; }
    double claimedAmount() const { return m_claimedAmount; }
    const std::optional<QString>& errorText() const { return m_error; }
    MainArea mainArea() const;
    QString titleText() const;
    // The letter on the disc when there is no picture; empty when a picture is shown.
    QString avatarLetter() const;
    // The label and value of each row of the details panel, in order.
    QList<QPair<QString, QString>> detailRows() const;

    QCoro::Task<void> _fetchRedPacketDetail();
    QCoro::Task<void> _claimRedPacket();

Q_SIGNALS:
    void closeRequested();
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    QString senderName() const;

    QPointer<ProviderContainer> m_container;
    Input m_input;
    bool m_claimed = false;
    bool m_claiming = false;
    double m_claimedAmount = 0;
    std::optional<QString> m_error;
    std::optional<RedPacketInfo> m_fetched;
    // Requests are numbered; an opening fetch that started before a successful claim is stale.
    quint64 m_requests = 0;
    quint64 m_claimedAt = 0;
    QList<QPointer<api::ApiClient>> m_requestClients;
    bool m_dying = false;
    struct Ui;
    std::unique_ptr<Ui> ui_;
};

// The transfer's detail sheet: the amount, who sent it or to whom, its status, note, time and
// number, and for the receiver of a pending transfer the Return and Accept buttons.
class TransferDetailSheet : public QWidget {
    Q_OBJECT

public:
    struct Input {
        TransferInfo record;
        bool isMine = false;        // the user sent the transfer
        QString messageSenderName;  // the sender as the server delivered the message
        bool confirmed = false;
    };
    enum class StatusTone { received, returned, actionable, inactive };

    TransferDetailSheet(ProviderContainer& container, Input input, QWidget* parent = nullptr);
    ~TransferDetailSheet() override;

    const TransferInfo& shownRecord() const { return m_fetched ? *m_fetched : m_input.record; }
    bool isAccepted() const { return m_accepted; }
    bool isReturned() const { return m_returned; }
    bool isBusy() const { return m_busy; }
    bool isActionable() const;
    const std::optional<QString>& errorText() const { return m_error; }
    bool headerIsGreen() const { return m_accepted; }
    QString statusText() const;
    StatusTone statusTone() const;
    QColor statusColor() const;
    QString partyText() const;  // "Transfer to …" / "Transfer from …"
    QList<QPair<QString, QString>> rows() const;
    bool showsButtons() const;
    // The "Received ¥…" strip's text; empty when the strip is not shown.
    QString receivedStripText() const;

    QCoro::Task<void> _fetchTransferDetail();
    QCoro::Task<void> _acceptTransfer();
    QCoro::Task<void> _rejectTransfer();

    // An id longer than 16 characters: its first 16 and "...".
    static QString shortId(const QString& id);

Q_SIGNALS:
    void closeRequested();
    void changed();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    QPointer<ProviderContainer> m_container;
    Input m_input;
    bool m_accepted = false;
    bool m_returned = false;
    bool m_busy = false;
    std::optional<QString> m_error;
    std::optional<TransferInfo> m_fetched;
    quint64 m_requests = 0;
    quint64 m_settledAt = 0;
    QList<QPointer<api::ApiClient>> m_requestClients;
    bool m_dying = false;
    struct Ui;
    std::unique_ptr<Ui> ui_;
};

// Ends the requests still running on `clients` (a view going away, its container perhaps with it).
void endWalletRequests(QList<QPointer<api::ApiClient>>& clients);

// The texts of the wallet views in the current language.
namespace wallet_sheet_texts {
QString friendName();
QString me();
}  // namespace wallet_sheet_texts

}  // namespace zuvaro::app
