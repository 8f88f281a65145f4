#pragma once

#include "tests/support/test_class_runner.h"

#include <QObject>

// The background service entry against a test host, in virtual time.
class BackgroundServiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void neverRunsOnTheDesktop();
    void heartbeat_data();
    void heartbeat();
    void configurePolicy_data();
    void configurePolicy();
    void stopEndsTheHeartbeat();
    void notification_data();
    void notification();
    void failuresAreLogged();
    void otherPlatformsEntryAnswersTrue();
};
