#pragma once

#include "app/shared/widgets/interim_page.h"

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// Interim body until the announcement channel view is built: its title.
class OfficialAnnouncementPage : public InterimPage {
    Q_OBJECT

public:
    // `viewKey` tells views of one channel for one account apart from all others.
    OfficialAnnouncementPage(ProviderContainer& container, const QString& channelId,
                             const QString& channelName, const QString& viewKey, QWidget* parent = nullptr);

    const QString& channelId() const { return m_channelId; }
    const QString& channelName() const { return m_channelName; }
    const QString& viewKey() const { return m_viewKey; }

    // The same channel opened again under another name: the view stays and takes it.
    void updateArguments(const QString& channelName);

private:
    QString m_channelId;
    QString m_channelName;
    QString m_viewKey;
};

}  // namespace zuvaro::app
