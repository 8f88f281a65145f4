#pragma once

#include "app/core/services/rtc/rtc_exception.h"
#include "app/features/call/services/call_models.h"
#include "framework/diagnostics.h"
#include "tests/support/fake_rtc.h"

#include <QJsonObject>
#include <QString>
#include <QTest>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

// What the call media tests share: running a media step and reading its failure, the
// double's media values and the participants' identities.
namespace call_media {

using zuvaro::testing::FakeRtcPeer;
using Step = FakeRtcPeer::Step;

inline const QString kAnnIdentity = QStringLiteral("user-30001");
inline const QString kBoIdentity = QStringLiteral("user-30002");
inline const QString kCyIdentity = QStringLiteral("user-30003");

inline QCoro::Task<void> catchInto(QCoro::Task<void> task, std::shared_ptr<std::optional<QString>> failure,
                                   std::shared_ptr<bool> done) {
    try {
        co_await std::move(task);
    } catch (const zuvaro::rtc::RtcException& error) {
        *failure = error.message();
    } catch (...) {
        *failure = zuvaro::exceptionText(std::current_exception());
    }
    *done = true;
}

// A media step run to its end with the clock standing: its failure's text, or nothing.
struct Ran {
    bool done = false;
    std::optional<QString> failure;
};
inline Ran run(QCoro::Task<void> task) {
    auto failure = std::make_shared<std::optional<QString>>();
    auto done = std::make_shared<bool>(false);
    catchInto(std::move(task), failure, done);
    (void)QTest::qWaitFor([&] { return *done; }, 10000);
    return Ran{*done, *failure};
}

// A media step started and left running, to be looked at later.
struct Running {
    std::shared_ptr<std::optional<QString>> failure = std::make_shared<std::optional<QString>>();
    std::shared_ptr<bool> done = std::make_shared<bool>(false);
};
inline Running start(QCoro::Task<void> task) {
    Running running;
    catchInto(std::move(task), running.failure, running.done);
    return running;
}

inline QString replyText(const QJsonObject& reply, const QString& key) {
    return reply.value(key).toString();
}

inline zuvaro::app::CallType callTypeOf(const QString& type) {
    return type == QStringLiteral("video") ? zuvaro::app::CallType::video : zuvaro::app::CallType::voice;
}

}  // namespace call_media
