/*
 * Holds the membership state of the signed-in account and refreshes it through VipService. Status
 * and plans share one template that fetches a whole value and keeps it until it is invalidated,
 * while the orders grow page by page. Each holder remembers the account it was built for and
 * compares it whenever the sign-in state changes; a different account clears the value at once,
 * and late answers for the old one are not published. A purchase ties the holders together: once
 * accepted, it invalidates the status and the plans that are already built and reloads the orders.
 */
#include "app/features/vip/providers/vip_providers.h"

#include "app/core/services/auth/auth_service.h"
#include "app/features/vip/services/vip_service.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

#include <QDebug>
#include <QMetaObject>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The account whose membership is shown: the signed-in uuid, empty while nobody is signed in.
QString accountOf(const AuthService* auth) {
    // Takes a null pointer because callers pass QPointer::data(), which is null once the service
    // is destroyed; that counts as signed out.
    if (!auth || auth->state().status != AuthStatus::authenticated) {
        return {};
    }
    return auth->state().accountId();
}

// Stands in for compute() when the notifier is gone before the computation begins. It is a
// coroutine of the same return type, so both branches in start() match.
template <typename T>
QCoro::Task<VipAsyncValue<T>> vipValueGone() {
    co_return VipAsyncValue<T>::loading();
}

}  // namespace

// ---- Status and plans --------------------------------------------------------------------------

template <typename T>
VipValueNotifier<T>::VipValueNotifier(ProviderContainer& container, const ProviderBase& provider,
                                      VipService& service, AuthService& auth, Fetch fetch)
    : m_container(&container)
    , m_provider(&provider)
    , m_service(&service)
    , m_auth(&auth)
    , m_fetch(fetch)
    , m_account(accountOf(&auth)) {
    QObject::connect(&auth, &NotifierBase::stateChanged, this, [this] { onAuthChanged(); });
    // The first fetch starts with construction, so building the holder is enough to request its
    // value; signed out, nothing is requested until onAuthChanged() sees an account.
    if (!m_account.isEmpty()) {
        start();
    }
}

template <typename T>
VipValueNotifier<T>::~VipValueNotifier() = default;

template <typename T>
void VipValueNotifier<T>::invalidate() {
    if (m_account.isEmpty()) {
        return;  // nothing to compute for nobody
    }
    start();
}

template <typename T>
void VipValueNotifier<T>::start() {
    // The previous value stays, marked reloading, until the answer; a later computation or
    // another account owns the state by then and this answer is dropped.
    const QPointer<VipValueNotifier<T>> self(this);
    // The callable holds a guarded pointer instead of `this`, so running it after the notifier's
    // destruction yields a loading value and touches no member.
    typename ReloadingValue<T>::Compute compute = [self]() -> QCoro::Task<VipAsyncValue<T>> {
        return self ? self->compute() : vipValueGone<T>();
    };
    fireAndForget(this->recompute(std::move(compute)));
}

template <typename T>
QCoro::Task<VipAsyncValue<T>> VipValueNotifier<T>::compute() {
    const QPointer<VipService> service = m_service;
    if (!service) {
        co_return VipAsyncValue<T>::loading();
    }
    // No member is used after this await, so the notifier may be destroyed while the request is
    // under way. The member pointer picks the request: getStatus or getPlans.
    const api::ApiResponse<T> response = co_await (service.data()->*m_fetch)();
    // Code 0 without data is a failure here, since there is no value to show; purchaseVipPlan
    // judges by the code alone.
    if (response.code() == 0 && response.data()) {
        co_return VipAsyncValue<T>::data(*response.data());
    }
    co_return VipAsyncValue<T>::failure(response.message());
}

template <typename T>
void VipValueNotifier<T>::onAuthChanged() {
    const QString account = accountOf(m_auth.data());
    // A change of sign-in state that leaves the uuid as it was keeps the value and starts no
    // request.
    if (account == m_account) {
        return;
    }
    m_account = account;
    // Whatever is under way belongs to the old account.
    this->reset(VipAsyncValue<T>::loading());
    if (m_account.isEmpty() || !m_container) {
        return;
    }
    if (m_container->watcherCount(*m_provider) > 0) {
        start();
        return;
    }
    // Nobody watches: the next watcher builds the value for the new account. Never dispose
    // a value from inside its own call.
    const QPointer<ProviderContainer> container = m_container;
    // The provider can be a plain pointer because the two providers passed in are namespace-level
    // constants; the container and this notifier can disappear before the queued call runs, so
    // they are guarded.
    const ProviderBase* provider = m_provider;
    const QPointer<NotifierBase> self(this);
    QMetaObject::invokeMethod(
        container.data(),
        [container, provider, self] {
            if (!container || !self || !container->exists(*provider)) {
                return;
            }
            // A watcher may have arrived between queueing and this call, and disposing the holder
            // would pull the value from under it. It is fetched in place instead, unless a value
            // or an error has already arrived or the user has signed out meanwhile, which leaves
            // the account empty.
            if (container->watcherCount(*provider) > 0) {
                auto* notifier = static_cast<VipValueNotifier<T>*>(self.data());
                if (notifier->state().isLoading() && !notifier->account().isEmpty()) {
                    notifier->start();
                }
                return;
            }
            container->invalidate(*provider);
        },
        Qt::QueuedConnection);
}

// The template's members are defined only in this source and the header declares these
// instantiations extern, so another value type needs a line in both places.
template class VipValueNotifier<VipStatus>;
template class VipValueNotifier<QList<VipPlan>>;

// The notifier is handed its own provider because it asks the container about that provider's
// watchers and invalidates it there.
const Provider<VipStatusNotifier> vipStatusProvider(u"vipStatusProvider"_s, [](ProviderContainer& container) {
    return std::make_unique<VipStatusNotifier>(container, vipStatusProvider,
                                               container.read(vipServiceProvider),
                                               container.read(authServiceProvider), &VipService::getStatus);
});

const Provider<VipPlansNotifier> vipPlansProvider(u"vipPlansProvider"_s, [](ProviderContainer& container) {
    return std::make_unique<VipPlansNotifier>(container, vipPlansProvider, container.read(vipServiceProvider),
                                              container.read(authServiceProvider), &VipService::getPlans);
});

// ---- Orders ------------------------------------------------------------------------------------

VipOrderListState VipOrderListState::copyWith(const Change& change) const {
    VipOrderListState next = *this;
    // Copied unconditionally, so a Change that does not mention isLoading turns loading off.
    next.isLoading = change.isLoading;
    if (change.orders) {
        next.orders = *change.orders;
    }
    if (change.hasMore) {
        next.hasMore = *change.hasMore;
    }
    if (change.page) {
        next.page = *change.page;
    }
    next.error = change.clearError ? std::nullopt : change.error;
    return next;
}

QDebug operator<<(QDebug debug, const VipOrderListState& state) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "VipOrderListState(" << state.orders.size() << " orders, loading " << state.isLoading
                    << ", more " << state.hasMore << ", page " << state.page;
    if (state.error) {
        debug << ", error " << *state.error;
    }
    debug << ')';
    return debug;
}

const Provider<VipOrdersNotifier> vipOrdersProvider(u"vipOrdersProvider"_s, [](ProviderContainer& container) {
    return std::make_unique<VipOrdersNotifier>(container.read(vipServiceProvider),
                                               container.read(authServiceProvider));
});

// Nothing is fetched on construction, unlike the status and the plans; the list stays empty until
// somebody calls load().
VipOrdersNotifier::VipOrdersNotifier(VipService& service, AuthService& auth, QObject* parent)
    : Notifier(VipOrderListState{}, parent), m_service(&service), m_auth(&auth), m_account(accountOf(&auth)) {
    connect(&auth, &NotifierBase::stateChanged, this, &VipOrdersNotifier::onAuthChanged);
}

VipOrdersNotifier::~VipOrdersNotifier() = default;

void VipOrdersNotifier::onAuthChanged() {
    const QString account = accountOf(m_auth.data());
    if (account == m_account) {
        return;
    }
    m_account = account;
    ++m_generation;  // a page of the old account that is still on its way is dropped
    // The default state also clears isLoading and returns to page 1, so the new account can load
    // at once even while the old request is still running.
    setState(VipOrderListState{});
}

QCoro::Task<void> VipOrdersNotifier::load(bool refresh) {
    const QPointer<VipOrdersNotifier> self(this);
    const QPointer<VipService> service = m_service;
    // isLoading acts as the lock: nothing is awaited between this test and the setState below, so
    // two calls cannot both get through, not even when a listener calls load() in response to that
    // setState.
    if (state().isLoading || (!refresh && !state().hasMore) || m_account.isEmpty() || !service) {
        co_return;
    }
    const int page = refresh ? 1 : state().page;
    const quint64 generation = m_generation;
    setState(state().copyWith({.isLoading = true, .clearError = true}));

    const api::ApiResponse<QList<VipOrder>> response = co_await service->getOrders(page);
    // The pointer is tested first because m_generation is a member. A dropped answer leaves
    // isLoading alone, as the account change has already reset it and it may now belong to a newer
    // request.
    if (!self || generation != m_generation) {
        co_return;
    }
    if (response.code() != 0 || !response.data()) {
        // The orders and the page number stay, so after page 3 fails the next load asks for page 3
        // again, and a failed refresh keeps the old list.
        setState(state().copyWith({.isLoading = false, .error = response.message()}));
        co_return;
    }
    const QList<VipOrder>& fetched = *response.data();
    // A refresh replaces the list only now, so the old rows stay until the answer. A full page
    // means there may be more: at 20 a page, 7 orders end the list, while exactly 40 orders take a
    // third, empty page to end it. After a refresh the next page is 2, however far the list had
    // reached.
    setState(state().copyWith({
        .isLoading = false,
        .orders = refresh ? fetched : state().orders + fetched,
        .hasMore = fetched.size() >= VipService::kOrdersPageSize,
        .page = page + 1,
        .clearError = true,
    }));
}

// ---- Purchase ----------------------------------------------------------------------------------

QDebug operator<<(QDebug debug, const VipPurchaseOutcome& outcome) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "VipPurchaseOutcome(";
    if (outcome.succeeded) {
        debug << "succeeded";
        if (outcome.result) {
            debug << ", " << *outcome.result;
        }
    } else {
        debug << "failed " << outcome.errorMessage;
    }
    debug << ')';
    return debug;
}

QCoro::Task<VipPurchaseOutcome> purchaseVipPlan(ProviderContainer& container, qint64 planId) {
    // The reference may dangle once the purchase has been awaited, so the container is reached
    // only through this pointer afterwards; if it is gone, the outcome is still returned.
    const QPointer<ProviderContainer> owner(&container);
    const QPointer<VipService> service(&container.read(vipServiceProvider));
    const api::ApiResponse<VipPurchaseResult> response = co_await service->purchase(planId);
    VipPurchaseOutcome outcome;
    if (response.code() != 0) {
        outcome.errorMessage = response.message();
        co_return outcome;
    }
    // Accepted, with or without data: the wallet may have been charged, so what it changed is
    // read again.
    outcome.succeeded = true;
    outcome.result = response.data();
    if (owner) {
        // A holder that was never built has nothing stale and fetches when first built, so reading
        // it here would only cause an extra request.
        if (owner->exists(vipStatusProvider)) {
            owner->read(vipStatusProvider).invalidate();
        }
        if (owner->exists(vipPlansProvider)) {
            owner->read(vipPlansProvider).invalidate();
        }
        // Read without an exists() test, so the order list is built here if need be and its first
        // page requested.
        fireAndForget(owner->read(vipOrdersProvider).load(true));
    }
    co_return outcome;
}

}  // namespace zuvaro::app

#include "moc_vip_providers.cpp"
