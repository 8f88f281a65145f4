#include "app/features/discover/providers/discover_providers.h"

#include "framework/state/provider_container.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

const Provider<DiscoverListNotifier> discoverEntriesProvider(
    u"discoverEntriesProvider"_s,
    [](ProviderContainer&) { return std::make_unique<DiscoverListNotifier>(); });
const Provider<DiscoverListNotifier> discoverBannersProvider(
    u"discoverBannersProvider"_s,
    [](ProviderContainer&) { return std::make_unique<DiscoverListNotifier>(); });

DiscoverListNotifier::DiscoverListNotifier(QObject* parent)
    : Notifier<DiscoverListState>(DiscoverListState{}, parent) {}

QCoro::Task<void> refreshDiscoverEntries(ProviderContainer& container) {
    container.invalidate(discoverEntriesProvider);
    container.invalidate(discoverBannersProvider);
    container.read(discoverEntriesProvider);
    container.read(discoverBannersProvider);
    co_return;
}

}  // namespace zuvaro::app
