#pragma once

#include "app/features/moments/providers/moment_records.h"
#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the page for one post is built: its title.
class MomentDetailPage : public InterimPage {
    Q_OBJECT

public:
    MomentDetailPage(ProviderContainer& container, const Moment& moment, bool showComments, bool desktop,
                     QWidget* parent = nullptr);

    const Moment& moment() const { return m_moment; }
    bool showComments() const { return m_showComments; }
    bool desktop() const { return m_desktop; }

private:
    Moment m_moment;
    bool m_showComments;
    bool m_desktop;
};

}  // namespace zuvaro::app
