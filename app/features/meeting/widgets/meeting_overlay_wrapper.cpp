#include "app/features/meeting/widgets/meeting_overlay_wrapper.h"

#include <QVBoxLayout>

namespace zuvaro::app {

MeetingOverlayWrapper::MeetingOverlayWrapper(ProviderContainer& /*container*/, QWidget* child,
                                             QWidget* parent)
    : QWidget(parent), m_child(child) {
    setObjectName(QStringLiteral("MeetingOverlayWrapper"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child)
        layout->addWidget(child);
}

}  // namespace zuvaro::app
