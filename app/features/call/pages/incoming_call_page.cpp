#include "app/features/call/pages/incoming_call_page.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

IncomingCallPage::IncomingCallPage(ProviderContainer& /*container*/, const CallInfo& info, QWidget* parent)
    : InterimPage(info.isVideo() ? pickText(QStringLiteral("Incoming video call"), QStringLiteral("视频来电"),
                                            QStringLiteral("視訊來電"))
                                 : pickText(QStringLiteral("Incoming voice call"), QStringLiteral("语音来电"),
                                            QStringLiteral("語音來電")),
                  parent)
    , m_info(info) {
    setObjectName(QStringLiteral("IncomingCallPage"));
}

}  // namespace zuvaro::app
