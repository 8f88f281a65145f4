#include "tests/call/incoming_call_payload_test.h"
#include "tests/call/keep_awake_test.h"
#include "tests/call/tst_call_media.h"
#include "tests/call/tst_call_session.h"
#include "tests/support/secret_service_stand_in.h"

#include <QApplication>
#include <QTest>

int main(int argc, char** argv) {
    // The screen saver stand-in needs a session bus where nobody else plays that service.
    zuvaro::testing::runOnOwnSessionBus(argc, argv);
    QApplication app(argc, argv);
    int failed = 0;
    {
        CallSessionTest test;
        failed += QTest::qExec(&test, argc, argv);
    }
    {
        CallMediaTest test;
        failed += QTest::qExec(&test, argc, argv);
    }
    {
        KeepAwakeTest test;
        failed += QTest::qExec(&test, argc, argv);
    }
    {
        IncomingCallPayloadTest test;
        failed += QTest::qExec(&test, argc, argv);
    }
    return failed;
}
