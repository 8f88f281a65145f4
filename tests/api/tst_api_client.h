/*
 * Declares one Qt Test class for the REST client, together with the failure texts its tests
 * compare against and a helper that counts diagnostic lines. Qt Test runs init() before and
 * cleanup() after each test function, and once per row where a slot has a partner ending in _data.
 * The tests reach the client, the service double, the clock and both stores through the one
 * environment held by the class.
 */
#pragma once

// The REST client against the service double and a few raw sockets: its envelopes, texts and
// converters, time-outs and retries, throttling, refresh, disposal and uploads.

#include "tests/support/api_fixture.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/http_instance.h"
#include "framework/diagnostics.h"
#include "tests/support/await_task.h"
#include "tests/support/fake_routes.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>

#include <QCoroTask>

using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::api;
using zuvaro::testing::FakeReply;
using zuvaro::testing::FakeRequest;
using zuvaro::testing::Script;

// Inline, so the sources that include this header share one object instead of each defining its
// own.
inline const QString kSessionExpired = QStringLiteral("Session expired. Please log in again.");

inline const QString kConnectionFailed =
    QStringLiteral("Network connection failed. Check your network settings.");

inline const QString kCancelled = QStringLiteral("Request was cancelled.");

using zuvaro::testing::await;

// Counts lines, not occurrences: a line that holds the fragment twice adds one. An empty capture
// gives 0, which tests use to show that something was not logged.
inline int countLines(const DiagnosticCapture& capture, const QString& fragment) {
    int n = 0;
    for (const QString& line : capture.lines()) {
        n += line.contains(fragment) ? 1 : 0;
    }
    return n;
}

class TstApiClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void envelopeMapping_data();
    void envelopeMapping();
    void textsFollowTheLanguage();
    void converters();
    void unreachableHost();
    void receiveTimeout();
    void connectTimeout();
    void sendTimeout();
    void timeoutsRetriedWithBackoff();
    void actionOnceIsNotRepeatedAfterTimeout();
    void refusalsAreNotRetried_data();
    void refusalsAreNotRetried();
    void identicalGetsShareOneRequest();
    void throttleWindow();
    void repeatWithinHoldOfAFailure();
    void throttleForgetsPassedWindows();
    void refreshStorm();
    void tokenRenewedOnTheWay();
    void refreshOutcomes_data();
    void refreshOutcomes();
    void secondUnauthorizedIsFinal();
    void unauthorizedWithoutToken();
    void phoneBindSignal();
    void disposeEndsEverything();
    void disposeEndsARetryPause_data();
    void disposeEndsARetryPause();
    void disposalWhileALargeAnswerIsDecoded_data();
    void disposalWhileALargeAnswerIsDecoded();
    void instanceEndedMidFlightCountsNoRequest();
    void multipartUpload();
    void uploadFromDisk();
    void idsStayOneSegment();
    void logsCarryNoSecrets();
    void largeBodyDecoded();

private:
    // Runs a request that fails each attempt by `endAttempt` through the three back-off waits.
    void driveRetries(const DiagnosticCapture& capture, const std::function<void(int)>& endAttempt,
                      int attempts = 4);
    void registerEcho();

    // Starts out null, and the tests dereference it without a check, so it must be filled before a
    // test body runs.
    std::unique_ptr<ApiEnvironment> m_env;
};
