#pragma once

#include "app/core/services/api/api_response.h"
#include "app/features/vip/providers/vip_async_value.h"
#include "app/features/vip/services/vip_records.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"
#include "framework/state/reloading_value.h"

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class AuthService;
class VipService;

// The membership state of the signed-in user. Each holder below reads the VipService and the
// sign-in session when it is built, so a new service (a new REST client) builds it anew: a
// watcher that must follow that listens to ProviderContainer::invalidated. Each holder also
// follows the signed-in account: when the account changes the old value and state are dropped
// at once and nothing of the old account is published afterwards; nothing is requested while
// nobody is signed in, and the new account's value is fetched for whoever watches (an
// unwatched holder is disposed, so that its next watcher builds it for the new account).

// The status (or the plans): computed on first use and kept until invalidate().
template <typename T>
class VipValueNotifier : public ReloadingValue<T> {
public:
    using Fetch = QCoro::Task<api::ApiResponse<T>> (VipService::*)();

    VipValueNotifier(ProviderContainer& container, const ProviderBase& provider, VipService& service,
                     AuthService& auth, Fetch fetch);
    ~VipValueNotifier() override;

    // Computes the value again; watchers keep the previous value (or error) until the answer.
    void invalidate();
    // The account the value belongs to: the signed-in uuid, empty while nobody is signed in.
    const QString& account() const { return m_account; }

private:
    void onAuthChanged();
    void start();
    QCoro::Task<VipAsyncValue<T>> compute();

    QPointer<ProviderContainer> m_container;
    const ProviderBase* m_provider;
    QPointer<VipService> m_service;
    QPointer<AuthService> m_auth;
    Fetch m_fetch;
    QString m_account;
};

using VipStatusNotifier = VipValueNotifier<VipStatus>;
using VipPlansNotifier = VipValueNotifier<QList<VipPlan>>;
extern template class VipValueNotifier<VipStatus>;
extern template class VipValueNotifier<QList<VipPlan>>;

// The signed-in user's VipStatus; a failure carries the localized message.
extern const Provider<VipStatusNotifier> vipStatusProvider;
// The plans on sale, in server order.
extern const Provider<VipPlansNotifier> vipPlansProvider;

// The orders loaded so far, page after page; replaced on every change.
struct VipOrderListState {
    QList<VipOrder> orders;
    bool isLoading = false;
    bool hasMore = true;
    int page = 1;  // the next page to request
    std::optional<QString> error;

    // `isLoading` is set by every copy; `orders`, `hasMore` and `page` keep their values unless
    // given; `error` becomes the given text, or none when no text is given or `clearError`.
    struct Change {
        bool isLoading = false;
        std::optional<QList<VipOrder>> orders = std::nullopt;
        std::optional<bool> hasMore = std::nullopt;
        std::optional<int> page = std::nullopt;
        std::optional<QString> error = std::nullopt;
        bool clearError = false;
    };
    VipOrderListState copyWith(const Change& change) const;

    friend bool operator==(const VipOrderListState&, const VipOrderListState&) = default;
};

QDebug operator<<(QDebug debug, const VipOrderListState& state);

// The paged order history. Kept for the container's life (the list survives leaving and
// reopening the history page), but dropped when the account changes.
class VipOrdersNotifier : public Notifier<VipOrderListState> {
    Q_OBJECT

public:
    VipOrdersNotifier(VipService& service, AuthService& auth, QObject* parent = nullptr);
    ~VipOrdersNotifier() override;

    // Loads the next page, or page 1 again with `refresh`; completes when the state is set.
    // Dropped while a page request runs (also a refresh), without `refresh` once no page is
    // left, and while nobody is signed in.
    QCoro::Task<void> load(bool refresh = false);

private:
    void onAuthChanged();

    QPointer<VipService> m_service;
    QPointer<AuthService> m_auth;
    QString m_account;
    quint64 m_generation = 0;
};

extern const Provider<VipOrdersNotifier> vipOrdersProvider;

// The answer of purchaseVipPlan. A purchase the service accepted (code 0) succeeded even when
// the answer carried no data: the wallet may have been charged.
struct VipPurchaseOutcome {
    bool succeeded = false;
    std::optional<VipPurchaseResult> result;  // the data of a success, when it came with some
    QString errorMessage;                     // of a failure, in the interface language

    friend bool operator==(const VipPurchaseOutcome&, const VipPurchaseOutcome&) = default;
};

QDebug operator<<(QDebug debug, const VipPurchaseOutcome& outcome);

// Buys one plan. On success the status and the plans are computed again for their watchers
// and the orders reload from page 1 (not awaited); a failure changes nothing. Never throws.
QCoro::Task<VipPurchaseOutcome> purchaseVipPlan(ProviderContainer& container, qint64 planId);

}  // namespace zuvaro::app
