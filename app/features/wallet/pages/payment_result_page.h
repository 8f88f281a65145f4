#pragma once

#include "framework/state/provider_container.h"

#include <QColor>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zuvaro {
class ClockTimer;
}

namespace zuvaro::app {

class WalletPageBar;
class WalletSpinner;

// Follows one online payment order until the service reports it paid, then reloads the wallet
// and moves on to the transaction list after a three-second countdown. Reached by its route
// with the order number in "out_trade_no". Queries never overlap from the timer, and an answer
// older than one already shown is dropped, so a late reply cannot undo a newer state.
class PaymentResultPage : public QWidget {
    Q_OBJECT

public:
    PaymentResultPage(ProviderContainer& container, const std::optional<QString>& outTradeNo,
                      QWidget* parent = nullptr);
    ~PaymentResultPage() override;

    // The presentation of a status: its colour, title and description.
    struct StatusMeta {
        QColor color;
        int glyph = 0;  // a WalletGlyph
        QString title;
        QString description;
    };

    // What tests read.
    const QString& outTradeNo() const { return _outTradeNo; }
    bool isLoading() const { return _loading; }
    std::optional<QString> error() const { return _error; }
    std::optional<QJsonObject> order() const { return _order; }
    int countdown() const { return _countdown; }
    bool isPolling() const;
    bool isRedirecting() const;
    QString headlineText() const;
    QString descriptionText() const;
    // The countdown line, empty while hidden.
    QString countdownText() const;
    // The detail rows shown, label and value, top to bottom.
    QList<QPair<QString, QString>> detailRows() const;
    QColor statusColor() const;
    QPushButton* historyButton() const { return m_history; }
    QPushButton* refreshButton() const { return m_refresh; }
    QPushButton* doneButton() const { return m_done; }
    WalletPageBar* bar() const { return m_bar; }

    // The labels of the detail rows, for any order object.
    static QString _channelLabel(const QJsonObject& order);
    static QString _displayAmountLabel(const QJsonObject& order);
    static QString _timeLabel(const QJsonObject& order, const QString& key);

private:
    QCoro::Task<void> _loadOrder(bool initial = false);
    void _startPolling();
    void _startSuccessRedirect();
    void onPollTick();
    void onRedirectTick();
    void stopPolling();
    void stopRedirect();
    StatusMeta _statusMeta() const;
    QString status() const;
    void go(const QString& location);
    void refresh();

    ProviderContainer& m_container;
    QString _outTradeNo;

    // _PaymentResultPageState
    bool _loading = true;
    std::optional<QString> _error;
    std::optional<QJsonObject> _order;
    QPointer<ClockTimer> _pollTimer;
    QPointer<ClockTimer> _redirectTimer;
    int _countdown = 3;

    quint64 m_lastIssued = 0;   // the number of the latest query sent
    quint64 m_lastApplied = 0;  // the number of the latest answer shown
    int m_outstanding = 0;      // queries without an answer yet

    WalletPageBar* m_bar;
    WalletSpinner* m_spinner;
    QWidget* m_body;
    QLabel* m_icon;
    QLabel* m_headline;
    QLabel* m_description;
    QLabel* m_countdownLine;
    QWidget* m_details;
    QVBoxLayout* m_detailRows;
    QPushButton* m_history;
    QPushButton* m_refresh;
    QPushButton* m_done;
};

}  // namespace zuvaro::app
