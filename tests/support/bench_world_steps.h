#pragma once
// Steps the screen benchmarks share: the double started for one viewer "me" on wifi, a watch for
// the first paint once armed, and running the event loop on the virtual clock until a condition
// holds. The benchmark's target defines ZUVARO_BENCH_ASSET_DIR.

#include "app/core/i18n/app_localizations.h"
#include "app/shared/views/media_source_policy.h"
#include "engine/method_channel.h"
#include "tests/support/api_fixture.h"
#include "tests/support/fake_service.h"

#include <QCborArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <chrono>

namespace zuvaro::testing {

// The double started in English with the viewer `me` (username "me", online) and the
// connectivity channel answering "wifi".
inline void startBenchDouble(ApiEnvironment& env, qint64 me) {
    app::MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_BENCH_ASSET_DIR));
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
    env.start();
    engine::MethodChannel(QStringLiteral("connectivity"))
        .setMethodCallHandler([](engine::MethodCall) -> QCoro::Task<engine::MethodResult> {
            co_return engine::MethodResult::success(QCborArray{QStringLiteral("wifi")});
        });
    env.service.addUser(QJsonObject{{QStringLiteral("id"), me},
                                    {QStringLiteral("uuid"), QStringLiteral("me-uuid")},
                                    {QStringLiteral("username"), QStringLiteral("me")},
                                    {QStringLiteral("nickname"), QStringLiteral("Me")},
                                    {QStringLiteral("status"), 1},
                                    {QStringLiteral("created_at"), QStringLiteral("2023-05-06T07:08:09Z")}},
                        QStringLiteral("pw"));
}

// Notes the first paint after it is armed.
class ArmedPaintWatch : public QObject {
public:
    bool armed = false;
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (armed && event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Runs the event loop, the virtual clock a millisecond on each pass, until `done`; false after
// 30 s of real time.
template <typename Done>
bool runUntil(ApiEnvironment& env, Done done) {
    QElapsedTimer timer;
    timer.start();
    QTimer wake;
    wake.start(20);
    while (!done()) {
        if (timer.elapsed() > 30000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        env.clock.advance(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace zuvaro::testing
