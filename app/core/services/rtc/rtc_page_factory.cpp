/*
 * Builds engines and rooms from one set of page options. The factory keeps its own copy and hands
 * it to the page engine and room makers for each new object, so later changes by the caller have
 * no effect.
 */
#include "app/core/services/rtc/rtc_page_factory.h"

#include "app/core/services/rtc/rtc_engine.h"
#include "app/core/services/rtc/rtc_factory.h"
#include "app/core/services/rtc/rtc_room.h"

namespace zuvaro::rtc {

namespace {

class PageRtcFactory final : public RtcFactory {
public:
    explicit PageRtcFactory(RtcPageOptions options) : m_options(std::move(options)) {}

    std::shared_ptr<RtcEngine> createEngine() override { return createPageRtcEngine(m_options); }
    std::shared_ptr<RtcRoom> createRoom() override { return createPageRtcRoom(m_options); }

private:
    RtcPageOptions m_options;
};

}  // namespace

std::unique_ptr<RtcFactory> createPageRtcFactory(RtcPageOptions options) {
    return std::make_unique<PageRtcFactory>(std::move(options));
}

}  // namespace zuvaro::rtc
