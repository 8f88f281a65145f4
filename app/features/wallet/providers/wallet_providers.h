#pragma once

#include "app/features/wallet/models/wallet_records.h"
#include "framework/state/async_value.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class QDebug;

namespace zuvaro::app {

class AuthService;
class WalletService;

// The signed-in user's wallet and the pages of history loaded so far; replaced on every change.
struct WalletState {
    std::optional<WalletInfo> wallet;
    QList<Transaction> transactions;
    bool isLoading = false;
    bool isTransactionsLoading = false;
    std::optional<QString> error;  // already in the interface language
    int transactionPage = 1;       // the last page loaded
    bool hasMoreTransactions = true;

    // A given field replaces its value; the others keep theirs. `clearError` drops the error.
    struct Change {
        std::optional<std::optional<WalletInfo>> wallet = std::nullopt;
        std::optional<QList<Transaction>> transactions = std::nullopt;
        std::optional<bool> isLoading = std::nullopt;
        std::optional<bool> isTransactionsLoading = std::nullopt;
        std::optional<QString> error = std::nullopt;
        std::optional<int> transactionPage = std::nullopt;
        std::optional<bool> hasMoreTransactions = std::nullopt;
        bool clearError = false;
    };
    WalletState copyWith(const Change& change) const;

    friend bool operator==(const WalletState&, const WalletState&) = default;
};

QDebug operator<<(QDebug debug, const WalletState& state);

// What the check of a payment password gave: `valid` only when the service confirmed it.
// `noVerdict` holds the reply's message when no verdict came at all (no connection, a
// time-out, an unreadable reply), so a screen does not call that a wrong password.
struct PayPasswordCheck {
    bool valid = false;
    std::optional<QString> noVerdict;

    friend bool operator==(const PayPasswordCheck&, const PayPasswordCheck&) = default;
};

QDebug operator<<(QDebug debug, const PayPasswordCheck& check);

// The one shared wallet state. It loads nothing by itself; the screens ask. It follows the
// signed-in account: when the account changes the initial state is published at once, the
// busy flag is cleared, and whatever of the old account arrives later changes nothing. While
// nobody is signed in nothing is requested.
class WalletNotifier : public Notifier<WalletState> {
    Q_OBJECT

public:
    WalletNotifier(WalletService& service, AuthService& auth, QObject* parent = nullptr);
    ~WalletNotifier() override;

    // A visible load is dropped while one runs and clears the error as it starts; a silent one
    // runs regardless and shows nothing until its reply (the last reply wins).
    QCoro::Task<void> loadWallet(bool silent = false);
    // Page 1, or the next one with `loadMore`; dropped while a page loads and, for more, once
    // no page is left. True when the page arrived.
    QCoro::Task<bool> loadTransactions(bool loadMore = false);
    // Empties the history, reloads the wallet silently, then the first page.
    QCoro::Task<void> refresh();

    // Guarded operations: refused at once while another one runs or the wallet is locked, the
    // reason left in `error`. On success the wallet is reloaded before the answer.
    QCoro::Task<bool> setPayPassword(const QString& password, const std::optional<QString>& oldPassword);
    QCoro::Task<bool> createWithdrawRequest(qint64 methodId, double amount, const QString& formData,
                                            const QString& payPassword);
    // Not guarded and changes no state.
    QCoro::Task<PayPasswordCheck> verifyPayPassword(const QString& password);

    // Why a guarded operation may not start, or none.
    std::optional<QString> _checkOperability() const;
    bool isBusy() const { return m_busy; }

private:
    enum class Guarded { setPayPassword, createWithdrawRequest };
    struct GuardedReply {
        qint64 code = 0;
        QString message;
    };
    using GuardedCall = std::function<QCoro::Task<GuardedReply>(WalletService&)>;
    QCoro::Task<bool> runGuarded(Guarded operation, GuardedCall call);
    void onAuthChanged();
    bool signedIn() const { return !m_account.isEmpty(); }

    QPointer<AuthService> m_auth;
    WalletService* m_service;
    QString m_account;
    quint64 m_generation = 0;
    bool m_busy = false;
};

extern const Provider<WalletService> walletServiceProvider;
extern const Provider<WalletNotifier> walletProvider;

// The wallet's settings for the signed-in account, computed once per account; a failed request
// gives the defaults, so the value never ends in an error.
class WalletSettingsNotifier : public Notifier<AsyncValue<WalletSettings>> {
    Q_OBJECT

public:
    WalletSettingsNotifier(WalletService& service, AuthService& auth, QObject* parent = nullptr);
    ~WalletSettingsNotifier() override;

    // What a failed request gives.
    static WalletSettings fallbackSettings();

private:
    void onAuthChanged();
    QCoro::Task<void> compute(quint64 generation);

    QPointer<AuthService> m_auth;
    WalletService* m_service;
    QString m_account;
    quint64 m_generation = 0;
};

extern const Provider<WalletSettingsNotifier> walletSettingsProvider;

// The currency symbol the settings give, "¥" until they are loaded.
QString walletCurrencyOf(const AsyncValue<WalletSettings>& settings);

}  // namespace zuvaro::app
