#pragma once

// What the privacy tests share: a client of the double signed in as "ann" in English, the snack
// bar's text, request bodies, and the platform's biometric service played on its channel.
#include "app/core/i18n/language_notifier.h"
#include "app/features/app_lock/services/app_lock_service.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "engine/method_channel.h"
#include "framework/state/provider_container.h"
#include "tests/support/auth_fixture.h"
#include "tests/support/fake_http.h"

#include <QCborArray>
#include <QCborMap>
#include <QJsonDocument>
#include <QTest>

#include <memory>

namespace privacy_test {

// The text of the snack bar shown over `widget`'s window, or empty.
inline QString snackText(QWidget* widget) {
    const zuvaro::app::PlainSnackBar* bar =
        zuvaro::app::PlainSnackBar::current(zuvaro::app::PlainSnackBar::defaultHost(widget));
    return bar ? bar->text() : QString();
}

inline QJsonObject bodyOf(const zuvaro::testing::RecordedRequest& request) {
    return QJsonDocument::fromJson(request.body).object();
}

// A world with "ann" (password "secret1") signed in, the texts in English; null on a failure.
inline std::unique_ptr<AuthWorld> signedInAnn(qint64* annId) {
    auto world = std::make_unique<AuthWorld>();
    if (!world->start())
        return nullptr;
    *annId = world->addAccount(QStringLiteral("ann"), QStringLiteral("secret1"));
    zuvaro::app::AuthService& auth = world->boot();
    if (!world->waitRestored())
        return nullptr;
    if (!world
             ->await(auth.login(QStringLiteral("ann"), QStringLiteral("secret1"), QStringLiteral("device-1"),
                                QStringLiteral("host-1")))
             .isSuccess())
        return nullptr;
    world->container().read(zuvaro::app::languageProvider).setLanguage(zuvaro::app::AppLanguage::en);
    return world;
}

// Plays the platform's biometric service on "local_auth": device support, the ability to
// check, the enrolled list and the prompt's answer, each as a test sets them.
struct ScriptedBiometricPlatform {
    bool supported = true;
    bool canCheck = true;
    QStringList enrolled{QStringLiteral("fingerprint")};
    zuvaro::engine::MethodResult answer = zuvaro::engine::MethodResult::success(true);
    QStringList reasons;
    QCborMap lastPrompt;

    ScriptedBiometricPlatform() {
        zuvaro::engine::MethodChannel(zuvaro::app::AppLockService::localAuthChannel())
            .setMethodCallHandler(
                [this](zuvaro::engine::MethodCall call) { return handle(this, std::move(call)); });
    }
    ~ScriptedBiometricPlatform() {
        zuvaro::engine::MethodChannel(zuvaro::app::AppLockService::localAuthChannel())
            .setMethodCallHandler({});
    }
    ScriptedBiometricPlatform(const ScriptedBiometricPlatform&) = delete;
    ScriptedBiometricPlatform& operator=(const ScriptedBiometricPlatform&) = delete;

    static QCoro::Task<zuvaro::engine::MethodResult> handle(ScriptedBiometricPlatform* self,
                                                            zuvaro::engine::MethodCall call) {
        using zuvaro::engine::MethodResult;
        if (call.method == u"isDeviceSupported")
            co_return MethodResult::success(self->supported);
        if (call.method == u"canCheckBiometrics")
            co_return MethodResult::success(self->canCheck);
        if (call.method == u"getAvailableBiometrics")
            co_return MethodResult::success(QCborArray::fromStringList(self->enrolled));
        if (call.method == u"authenticate") {
            self->lastPrompt = call.arguments.toMap();
            self->reasons.append(self->lastPrompt.value(QStringLiteral("reason")).toString());
            co_return self->answer;
        }
        co_return MethodResult::notImplemented();
    }
};

}  // namespace privacy_test
