#pragma once

#include "framework/state/provider_container.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zuvaro::app {

class FancyRefreshIndicator;
class WalletNotifier;
class WalletOrderCard;
class WalletPageBar;
class WalletSettingsNotifier;
class WalletSpinner;

// The wallet's home screen: the balance with a privacy toggle, top up, withdraw and the
// history, the service's wallet notice, the latest top-up requests with their review state
// (swiped away on this installation only), the payment password and the About dialog. The
// screens it opens are pushed as pages over it.
class WalletPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kShownOrders = 3;

    explicit WalletPage(ProviderContainer& container, QWidget* parent = nullptr);
    ~WalletPage() override;

    // The preference holding every dismissed order id.
    static QString dismissedOrdersKey() { return QStringLiteral("wallet_dismissed_order_ids"); }
    // The text form of "id", else "order_id", else "uuid", else "".
    static QString _getOrderId(const QJsonObject& order);

    // What tests read.
    bool isBalanceVisible() const { return m_balanceVisible; }
    QString balanceText() const;
    bool isBalanceSpinning() const;
    const QString& notice() const { return m_notice; }
    bool isNoticeShown() const;
    QString noticeText() const;
    const QList<QJsonObject>& orders() const { return m_orders; }
    const QSet<QString>& dismissedIds() const { return m_dismissedIds; }
    QList<WalletOrderCard*> orderCards() const { return m_cards; }
    QString passwordStatusText() const;
    QPushButton* eyeButton() const { return m_eye; }
    QPushButton* topUpButton() const { return m_topUp; }
    QPushButton* withdrawButton() const { return m_withdraw; }
    QPushButton* transactionsButton() const { return m_transactions; }
    QPushButton* passwordTile() const { return m_passwordTile; }
    QPushButton* aboutTile() const { return m_aboutTile; }
    QScrollArea* scrollArea() const { return m_scroll; }
    FancyRefreshIndicator* refreshIndicator() const { return m_refresh; }

    // Hides the order at `index` of the list: every order of its id, and the id is kept.
    void _dismissOrder(int index);

private:
    QCoro::Task<void> loadNotice();
    QCoro::Task<void> loadOrders();
    void pushPage(const QString& name, std::function<QWidget*()> builder);
    void showAbout();
    QString currency() const;
    void rebuildOrders();
    void applyColours();
    void refresh();
    void close();

    ProviderContainer& m_container;
    Subscription<WalletNotifier> m_wallet;
    Subscription<WalletSettingsNotifier> m_settings;

    // _WalletPageState
    bool m_balanceVisible = true;
    QString m_notice;
    QList<QJsonObject> m_orders;
    QSet<QString> m_dismissedIds;

    WalletPageBar* m_bar;
    QScrollArea* m_scroll;
    FancyRefreshIndicator* m_refresh;
    QPushButton* m_eye;
    QLabel* m_balance;
    QLabel* m_balanceError;
    WalletSpinner* m_balanceSpinner;
    QPushButton* m_topUp;
    QPushButton* m_withdraw;
    QPushButton* m_transactions;
    QWidget* m_noticeCard;
    QWidget* m_securityCard;
    QWidget* m_divider;
    QLabel* m_noticeLabel;
    QWidget* m_ordersBox;
    QVBoxLayout* m_ordersLayout;
    QList<WalletOrderCard*> m_cards;
    QPushButton* m_passwordTile;
    QLabel* m_passwordStatus;
    QPushButton* m_aboutTile;
};

}  // namespace zuvaro::app
