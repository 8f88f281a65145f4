#pragma once
// What the announcement and scheduled-message tests share: a fresh group world for every
// case, chat details kept loaded on request, and a probe frame that tells when every frame
// pushed before it has been handled.

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/shared/views/media_source_policy.h"
#include "framework/state/provider_container.h"
#include "tests/group/group_world.h"

#include <QList>
#include <QObject>
#include <QTest>

#include <memory>

namespace zuvaro::testing {

class GroupNoticeCase : public QObject {
    Q_OBJECT

protected:
    GroupWorld& w() { return *m_world; }

    // Keeps the chat detail of `id` loaded (and watched) until the case ends.
    bool loadDetail(qint64 id) {
        m_details.push_back(std::make_unique<Subscription<app::ChatDetailNotifier>>(
            w().container().watch(app::chatDetailProvider(QString::number(id)))));
        Subscription<app::ChatDetailNotifier>* detail = m_details.back().get();
        return w().settle([detail] { return detail->get().state().hasValue(); });
    }

    // Every frame pushed to the signed-in user so far has been handled once this returns.
    void flushFrames() {
        const int before = m_probes;
        w().service().realtime().pushFrameToUser(
            GroupWorld::kMe, QJsonObject{{QStringLiteral("type"), QStringLiteral("test_probe")}});
        QTRY_COMPARE(m_probes, before + 1);
    }

    // Pages the case opened go before the world does.
    virtual void dropPages() {}

private Q_SLOTS:
    void initTestCase() { app::MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR)); }

    void init() {
        m_world = std::make_unique<GroupWorld>();
        QVERIFY(m_world->start());
        m_probes = 0;
        m_probe =
            w().container()
                .read(app::webSocketServiceProvider)
                .registerHandler(QStringLiteral("test_probe"), [this](const QJsonObject&) { ++m_probes; });
    }

    void cleanup() {
        dropPages();
        m_details.clear();
        m_probe.reset();
        m_world.reset();
        app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
    }

private:
    std::unique_ptr<GroupWorld> m_world;
    std::vector<std::unique_ptr<Subscription<app::ChatDetailNotifier>>> m_details;
    app::HandlerRegistration m_probe;
    int m_probes = 0;
};

}  // namespace zuvaro::testing
