#pragma once

#include "app/features/call/services/call_models.h"
#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the incoming-call screen is built: its title.
class IncomingCallPage : public InterimPage {
    Q_OBJECT

public:
    IncomingCallPage(ProviderContainer& container, const CallInfo& info, QWidget* parent = nullptr);

    const CallInfo& callInfo() const { return m_info; }

private:
    CallInfo m_info;
};

}  // namespace zuvaro::app
