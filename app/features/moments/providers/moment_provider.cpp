#include "app/features/moments/providers/moment_provider.h"

#include "framework/state/provider_container.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

const Provider<MomentNotifier> momentProvider(u"momentProvider"_s, [](ProviderContainer&) {
    return std::make_unique<MomentNotifier>();
});

MomentNotifier::MomentNotifier(QObject* parent) : Notifier<MomentState>(MomentState{}, parent) {}

void MomentNotifier::reset() {
    m_likesInFlight.clear();
    setState(MomentState{});
}

}  // namespace zuvaro::app
