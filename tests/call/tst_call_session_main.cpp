#include "tests/call/incoming_call_payload_test.h"
#include "tests/call/keep_awake_test.h"
#include "tests/call/tst_call_media.h"
#include "tests/call/tst_call_session.h"
#include "tests/support/secret_service_stand_in.h"
#include "tests/support/test_class_runner.h"

int main(int argc, char** argv) {
    // The screen saver stand-in needs a session bus where nobody else plays that service.
    zuvaro::testing::runOnOwnSessionBus(argc, argv);
    return zuvaro::testing::runTestClasses<CallSessionTest, CallMediaTest, KeepAwakeTest,
                                           IncomingCallPayloadTest>(argc, argv);
}

#include "moc_keep_awake_test.cpp"
