#pragma once

#include "app/core/services/meeting/meeting_service.h"
#include "tests/support/api_fixture.h"

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

template <typename T>
zuvaro::api::ApiResponse<T> await(QCoro::Task<zuvaro::api::ApiResponse<T>>&& task) {
    return QCoro::waitFor(std::move(task));
}

// One test's meeting service on the REST client of its own ApiEnvironment, with a signed-in
// user (the host), in English.
class MeetingFixture {
public:
    MeetingFixture();
    ~MeetingFixture();

    // Starts the double; false when it did not.
    bool start();

    // Answers the next request to `path` with an envelope whose data is `dataJson` as written.
    void scriptData(const QString& path, const QByteArray& dataJson, int code = 0);

    // Awaits one operation, then moves the clock on, so that the next identical GET is a new
    // request and not held back by the client's throttle. as() runs it as `token`'s user.
    template <typename T>
    zuvaro::api::ApiResponse<T> run(QCoro::Task<zuvaro::api::ApiResponse<T>>&& task) {
        zuvaro::api::ApiResponse<T> response = await(std::move(task));
        env->clock.advance(std::chrono::seconds(1));
        return response;
    }
    template <typename T>
    zuvaro::api::ApiResponse<T> as(const QString& token,
                                   std::function<QCoro::Task<zuvaro::api::ApiResponse<T>>()> start) {
        env->client().setToken(token);
        return run(start());
    }

    // The result of one operation whose reply carries `dataJson`, as the host.
    zuvaro::api::ApiResponse<zuvaro::app::MeetingDetail> detailOf(const QByteArray& dataJson);
    zuvaro::api::ApiResponse<zuvaro::app::MeetingJoinResult> joinOf(const QByteArray& dataJson);
    zuvaro::api::ApiResponse<zuvaro::app::MeetingActiveInfo> activeOf(const QByteArray& dataJson);
    zuvaro::api::ApiResponse<zuvaro::app::MeetingCreateResult> createOf(const QByteArray& dataJson);

    std::unique_ptr<ApiEnvironment> env;
    std::unique_ptr<zuvaro::app::MeetingService> service;
    qint64 host = 0;
    QString hostToken;
};
