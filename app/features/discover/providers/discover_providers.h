#pragma once

#include "framework/state/notifier.h"
#include "framework/state/provider.h"

#include <QJsonObject>
#include <QList>

#include <QCoroTask>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// The entries (or banners) of the discover page.
struct DiscoverListState {
    QList<QJsonObject> items;
    bool isLoaded = false;

    friend bool operator==(const DiscoverListState&, const DiscoverListState&) = default;
};

class DiscoverListNotifier : public Notifier<DiscoverListState> {
    Q_OBJECT

public:
    explicit DiscoverListNotifier(QObject* parent = nullptr);
};

extern const Provider<DiscoverListNotifier> discoverEntriesProvider;
extern const Provider<DiscoverListNotifier> discoverBannersProvider;

// Rebuilds the entries and the banners together; completes when both have reloaded.
QCoro::Task<void> refreshDiscoverEntries(ProviderContainer& container);

}  // namespace zuvaro::app
