#include "app/features/settings/providers/bubble_color_provider.h"

#include <memory>

namespace zuvaro::app {

const Provider<BubbleColorNotifier> bubbleColorProvider(QStringLiteral("bubbleColorProvider"),
                                                        [](ProviderContainer&) {
                                                            return std::make_unique<BubbleColorNotifier>();
                                                        });

}  // namespace zuvaro::app
