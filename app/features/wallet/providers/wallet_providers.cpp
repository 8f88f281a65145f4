/*
 * Turns wallet requests into published state: a method asks WalletService, waits for the reply and
 * replaces the state with a changed copy. Each notifier keeps a generation counter that an account
 * change raises; a request whose reply will be published carries the value from its start, and the
 * reply is dropped if the counter has moved on or the notifier is gone. Setting the payment
 * password and requesting a withdrawal share one path, runGuarded, which holds a busy flag until
 * the wallet reload is over. A failing reply becomes localized text in the wallet state, or
 * default values in the settings.
 */
#include "app/features/wallet/providers/wallet_providers.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/features/wallet/services/wallet_service.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The account whose wallet is shown: the signed-in uuid, empty while nobody is signed in.
QString walletAccountOf(const AuthService* auth) {
    // The notifiers pass what their QPointer holds, which is null once the service is destroyed;
    // that counts as signed out, as does every status but authenticated.
    if (!auth || auth->state().status != AuthStatus::authenticated) {
        return {};
    }
    return auth->state().accountId();
}

struct WalletFallback {
    QString en;
    QString zhCN;
    QString zhTW;

    QString text() const { return pickText(en, zhCN, zhTW); }
    QString localize(const QString& message) const {
        return localizeServerMessage(message, ServerMessageFallbacks{en, zhCN, zhTW});
    }
};

// This and the next three texts are function-local statics, built at first use and alive until the
// program ends, so runGuarded may hold a reference to one across its co_await.
const WalletFallback& loadWalletFallback() {
    static const WalletFallback fallback{u"Failed to load wallet"_s, u"加载钱包失败"_s, u"載入錢包失敗"_s};
    return fallback;
}

const WalletFallback& loadTransactionsFallback() {
    static const WalletFallback fallback{u"Failed to load transaction history"_s, u"加载交易记录失败"_s,
                                         u"載入交易記錄失敗"_s};
    return fallback;
}

const WalletFallback& setPayPasswordFallback() {
    static const WalletFallback fallback{u"Failed to set payment password"_s, u"设置支付密码失败"_s,
                                         u"設定支付密碼失敗"_s};
    return fallback;
}

const WalletFallback& withdrawFallback() {
    static const WalletFallback fallback{u"Failed to submit withdrawal request"_s, u"提现申请失败"_s,
                                         u"提現申請失敗"_s};
    return fallback;
}

// A negative code never reached the service (no connection, a time-out, an unreadable reply):
// that is what the log keeps; the message is the REST client's own text, never a secret.
void logClientFailure(const QString& prefix, qint64 code, const QString& message) {
    if (code < 0) {
        debugPrint(prefix + message);
    }
}

// Must equal the page_size that WalletService::getTransactions sends. A page with fewer rows is
// taken as the last: with 50 here the history would end after page 1, and with 10 a last page of
// 15 rows would cost one more request.
constexpr int kWalletPageSize = 20;

}  // namespace

// ---- State -------------------------------------------------------------------------------------

WalletState WalletState::copyWith(const Change& change) const {
    WalletState next = *this;
    // An optional inside an optional: the outer one says whether to replace, the inner one is the
    // new value. An outer value with an empty inner one removes the wallet, an empty outer one
    // keeps it.
    if (change.wallet) {
        next.wallet = *change.wallet;
    }
    if (change.transactions) {
        next.transactions = *change.transactions;
    }
    if (change.isLoading) {
        next.isLoading = *change.isLoading;
    }
    if (change.isTransactionsLoading) {
        next.isTransactionsLoading = *change.isTransactionsLoading;
    }
    // An empty `error` means keep, so removal needs its own flag. The flag wins when a change
    // carries both.
    if (change.clearError) {
        next.error.reset();
    } else if (change.error) {
        next.error = *change.error;
    }
    if (change.transactionPage) {
        next.transactionPage = *change.transactionPage;
    }
    if (change.hasMoreTransactions) {
        next.hasMoreTransactions = *change.hasMoreTransactions;
    }
    return next;
}

// Prints how many transactions there are, not their contents. The saver restores the stream's
// spacing on return, so nospace does not affect what the caller prints next.
QDebug operator<<(QDebug debug, const WalletState& state) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "WalletState(";
    if (state.wallet) {
        debug << *state.wallet;
    } else {
        debug << "no wallet";
    }
    debug << ", " << state.transactions.size() << " transactions, loading " << state.isLoading
          << ", transactions loading " << state.isTransactionsLoading << ", page " << state.transactionPage
          << ", more " << state.hasMoreTransactions;
    if (state.error) {
        debug << ", error " << *state.error;
    }
    debug << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const PayPasswordCheck& check) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "PayPasswordCheck(" << (check.valid ? "valid" : "not valid");
    if (check.noVerdict) {
        debug << ", no verdict: " << *check.noVerdict;
    }
    debug << ')';
    return debug;
}

// ---- Notifier ----------------------------------------------------------------------------------

const Provider<WalletService> walletServiceProvider(u"walletServiceProvider"_s,
                                                    [](ProviderContainer& container) {
                                                        return std::make_unique<WalletService>(
                                                            container.read(apiClientProvider));
                                                    });

const Provider<WalletNotifier> walletProvider(u"walletProvider"_s, [](ProviderContainer& container) {
    return std::make_unique<WalletNotifier>(container.read(walletServiceProvider),
                                            container.read(authServiceProvider));
});

// The account is read here, so a later stateChanged that leaves it the same finds nothing to do in
// onAuthChanged.
WalletNotifier::WalletNotifier(WalletService& service, AuthService& auth, QObject* parent)
    : Notifier(WalletState{}, parent), m_auth(&auth), m_service(&service), m_account(walletAccountOf(&auth)) {
    connect(&auth, &NotifierBase::stateChanged, this, &WalletNotifier::onAuthChanged);
}

WalletNotifier::~WalletNotifier() = default;

void WalletNotifier::onAuthChanged() {
    const QString account = walletAccountOf(m_auth.data());
    if (account == m_account) {
        return;
    }
    m_account = account;
    ++m_generation;  // whatever is still on its way belongs to the old account
    // The guarded call that set the flag will see the new generation and return without touching
    // it; if it stayed set, the new account's operations would all be refused.
    m_busy = false;
    // This also resets both loading flags, which the dropped replies will no longer do.
    setState(WalletState{});
}

QCoro::Task<void> WalletNotifier::loadWallet(bool silent) {
    const QPointer<WalletNotifier> self(this);
    if (!signedIn()) {
        co_return;
    }
    if (!silent) {
        if (state().isLoading) {
            co_return;
        }
        // Published before the co_await, which is what makes a second visible call return above.
        setState(state().copyWith({.isLoading = true, .clearError = true}));
    }
    const quint64 generation = m_generation;
    const api::ApiResponse<WalletInfo> response = co_await m_service->getWallet();
    // `self` is tested first because m_generation must not be read once the notifier is destroyed.
    if (!self || generation != m_generation) {
        co_return;
    }
    // Code 0 without data is a failure too, as there is no wallet to publish. A wallet loaded
    // earlier stays in the state beside the error.
    if (response.code() != 0 || !response.data()) {
        logClientFailure(u"[Wallet] Load wallet error: "_s, response.code(), response.message());
        setState(state().copyWith(
            {.isLoading = false, .error = loadWalletFallback().localize(response.message())}));
        co_return;
    }
    setState(state().copyWith({.wallet = std::optional<WalletInfo>(*response.data()), .isLoading = false}));
}

QCoro::Task<bool> WalletNotifier::loadTransactions(bool loadMore) {
    const QPointer<WalletNotifier> self(this);
    if (!signedIn() || state().isTransactionsLoading || (loadMore && !state().hasMoreTransactions)) {
        co_return false;
    }
    setState(state().copyWith({.isTransactionsLoading = true}));
    // Stored in the state only when the page arrives: if page 3 fails, transactionPage stays 2 and
    // the next `loadMore` asks for 3 again.
    const int page = loadMore ? state().transactionPage + 1 : 1;
    const quint64 generation = m_generation;
    const api::ApiResponse<QList<Transaction>> response = co_await m_service->getTransactions(page);
    if (!self || generation != m_generation) {
        co_return false;
    }
    if (response.code() != 0 || !response.data()) {
        logClientFailure(u"[Wallet] Load transactions error: "_s, response.code(), response.message());
        setState(state().copyWith({.isTransactionsLoading = false,
                                   .error = loadTransactionsFallback().localize(response.message())}));
        co_return false;
    }
    const QList<Transaction>& received = *response.data();
    // A full page means there may be more. With 45 transactions page 3 brings 5 and ends the
    // paging; with 40, pages 1 and 2 are both full, so page 3 is asked for, brings none and ends
    // it.
    setState(state().copyWith({
        .transactions = loadMore ? state().transactions + received : received,
        .isTransactionsLoading = false,
        .transactionPage = page,
        .hasMoreTransactions = received.size() >= kWalletPageSize,
    }));
    co_return true;
}

QCoro::Task<void> WalletNotifier::refresh() {
    const QPointer<WalletNotifier> self(this);
    // Only the history is reset; the wallet and the error keep their values until a reply changes
    // them.
    setState(state().copyWith(
        {.transactions = QList<Transaction>(), .transactionPage = 1, .hasMoreTransactions = true}));
    co_await loadWallet(true);
    if (!self) {
        co_return;
    }
    co_await loadTransactions(false);
}

std::optional<QString> WalletNotifier::_checkOperability() const {
    // A running operation is reported before a lock. A wallet that has not been loaded does not
    // refuse; the service's reply then decides.
    if (m_busy) {
        return pickText(u"An operation is already in progress. Please wait."_s, u"操作进行中，请稍候"_s,
                        u"操作進行中，請稍候"_s);
    }
    if (state().wallet && state().wallet->is_locked) {
        return pickText(u"Wallet is locked"_s, u"钱包已锁定"_s, u"錢包已鎖定"_s);
    }
    return std::nullopt;
}

namespace {

// Reduces a reply to its code and message, the two parts runGuarded looks at, so operations with
// different data types fit one GuardedCall.
template <typename T>
QCoro::Task<std::pair<qint64, QString>> walletReplyOf(QCoro::Task<api::ApiResponse<T>> task) {
    const api::ApiResponse<T> response = co_await std::move(task);
    co_return std::pair<qint64, QString>(response.code(), response.message());
}

}  // namespace

QCoro::Task<bool> WalletNotifier::setPayPassword(const QString& password,
                                                 const std::optional<QString>& oldPassword) {
    GuardedCall call = [password, oldPassword](WalletService& service) -> QCoro::Task<GuardedReply> {
        const auto [code, message] = co_await walletReplyOf(service.setPayPassword(password, oldPassword));
        co_return GuardedReply{code, message};
    };
    co_return co_await runGuarded(Guarded::setPayPassword, std::move(call));
}

QCoro::Task<bool> WalletNotifier::createWithdrawRequest(qint64 methodId, double amount,
                                                        const QString& formData, const QString& payPassword) {
    GuardedCall call = [methodId, amount, formData,
                        payPassword](WalletService& service) -> QCoro::Task<GuardedReply> {
        const auto [code, message] =
            co_await walletReplyOf(service.createWithdrawRequest(methodId, amount, formData, payPassword));
        co_return GuardedReply{code, message};
    };
    co_return co_await runGuarded(Guarded::createWithdrawRequest, std::move(call));
}

// `call` is taken by value and lives in this coroutine's frame. Its lambda is a coroutine too and
// reads its captures through the closure, which must therefore exist until the reply is in.
QCoro::Task<bool> WalletNotifier::runGuarded(Guarded operation, GuardedCall call) {
    const QPointer<WalletNotifier> self(this);
    const WalletFallback& fallback =
        operation == Guarded::setPayPassword ? setPayPasswordFallback() : withdrawFallback();
    const QString logLine = operation == Guarded::setPayPassword
                                ? u"[Wallet] Set pay password error: "_s
                                : u"[Wallet] Create withdraw request error: "_s;
    if (!signedIn()) {
        co_return false;
    }
    // A refusal sends nothing and leaves the busy flag alone, since it may belong to the operation
    // still running.
    if (const std::optional<QString> refusal = _checkOperability()) {
        setState(state().copyWith({.error = *refusal}));
        co_return false;
    }
    // Set before the co_await, so a second guarded call made during the wait is refused.
    m_busy = true;
    const quint64 generation = m_generation;
    const GuardedReply reply = co_await call(*m_service);
    // Another account owns the state (and the busy flag) by now.
    if (!self || generation != m_generation) {
        co_return false;
    }
    if (reply.code != 0) {
        logClientFailure(logLine, reply.code, reply.message);
        setState(state().copyWith({.error = fallback.localize(reply.message)}));
        m_busy = false;
        co_return false;
    }
    // The flag is still set, so no other guarded operation starts during the reload. The result
    // does not depend on it: the service has accepted the operation, and a failed reload only
    // leaves its own error.
    co_await loadWallet(false);
    if (!self || generation != m_generation) {
        co_return false;
    }
    m_busy = false;
    co_return true;
}

// Uses no member after the co_await, so it needs neither the QPointer nor the generation. Code 0
// with true is valid; code 0 with false or without data, or a positive code, is a plain no; a
// negative code also fills `noVerdict`.
QCoro::Task<PayPasswordCheck> WalletNotifier::verifyPayPassword(const QString& password) {
    const api::ApiResponse<bool> response = co_await m_service->verifyPayPassword(password);
    PayPasswordCheck check;
    check.valid = response.code() == 0 && response.data().value_or(false);
    if (response.code() < 0) {
        debugPrint(u"[Wallet] Verify pay password error: "_s + response.message());
        check.noVerdict = response.message();
    }
    co_return check;
}

// ---- Settings ----------------------------------------------------------------------------------

const Provider<WalletSettingsNotifier> walletSettingsProvider(
    u"walletSettingsProvider"_s, [](ProviderContainer& container) {
        return std::make_unique<WalletSettingsNotifier>(container.read(walletServiceProvider),
                                                        container.read(authServiceProvider));
    });

WalletSettingsNotifier::WalletSettingsNotifier(WalletService& service, AuthService& auth, QObject* parent)
    : Notifier(AsyncValue<WalletSettings>::loading(), parent)
    , m_auth(&auth)
    , m_service(&service)
    , m_account(walletAccountOf(&auth)) {
    connect(&auth, &NotifierBase::stateChanged, this, &WalletSettingsNotifier::onAuthChanged);
    // While nobody is signed in the value stays loading; onAuthChanged starts the request once an
    // account appears.
    if (!m_account.isEmpty()) {
        fireAndForget(compute(m_generation));
    }
}

WalletSettingsNotifier::~WalletSettingsNotifier() = default;

WalletSettings WalletSettingsNotifier::fallbackSettings() {
    WalletSettings settings;
    // The same symbol walletCurrencyOf gives during loading, so a failed request does not change
    // the currency shown.
    settings.wallet_currency = u"\u00a5"_s;
    settings.wallet_currency_name = QString();
    settings.red_packet_expire_hours = 24;
    settings.transfer_expire_hours = 24;
    settings.wallet_notice = QString();
    settings.recharge_notice = QString();
    settings.withdraw_notice = QString();
    settings.recharge_review = false;
    return settings;
}

void WalletSettingsNotifier::onAuthChanged() {
    const QString account = walletAccountOf(m_auth.data());
    if (account == m_account) {
        return;
    }
    m_account = account;
    ++m_generation;
    // Published before the new request, so the old account's settings are not shown under the new
    // one.
    setState(AsyncValue<WalletSettings>::loading());
    if (!m_account.isEmpty()) {
        fireAndForget(compute(m_generation));
    }
}

QCoro::Task<void> WalletSettingsNotifier::compute(quint64 generation) {
    const QPointer<WalletSettingsNotifier> self(this);
    const api::ApiResponse<WalletSettings> response = co_await m_service->getWalletSettings();
    if (!self || generation != m_generation) {
        co_return;
    }
    if (response.code() == 0 && response.data()) {
        setState(AsyncValue<WalletSettings>::data(*response.data()));
    } else {
        // Code 0 without data ends here too. The defaults are published as data, so a listener
        // cannot tell them from loaded settings.
        setState(AsyncValue<WalletSettings>::data(fallbackSettings()));
    }
}

QString walletCurrencyOf(const AsyncValue<WalletSettings>& settings) {
    // Only a missing value gets the default; an empty symbol in loaded settings is returned as it
    // is.
    return settings.hasValue() ? settings.value->wallet_currency : u"\u00a5"_s;
}

}  // namespace zuvaro::app

#include "moc_wallet_providers.cpp"
