#include "app/core/services/rtc/rtc_page_factory.h"

#include "app/core/services/rtc/rtc_engine.h"
#include "app/core/services/rtc/rtc_factory.h"
#include "app/core/services/rtc/rtc_room.h"

namespace zuvaro::rtc {

namespace {

// Interim: the page sessions follow; until then no session can be made.
class InterimPageFactory final : public RtcFactory {
public:
    std::shared_ptr<RtcEngine> createEngine() override { return nullptr; }
    std::shared_ptr<RtcRoom> createRoom() override { return nullptr; }
};

}  // namespace

std::unique_ptr<RtcFactory> createPageRtcFactory() {
    return std::make_unique<InterimPageFactory>();
}

}  // namespace zuvaro::rtc
