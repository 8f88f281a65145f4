/*
 * Runs two test classes one after the other under one application object and adds up their
 * results, so the exit status is zero only if both pass.
 */
#include "tests/meeting/tst_meeting_controls.h"
#include "tests/meeting/tst_meeting_requests.h"

#include <QApplication>
#include <QTest>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failed = 0;
    {
        MeetingControlsTest test;
        failed += QTest::qExec(&test, argc, argv);
    }
    {
        MeetingRequestsTest test;
        failed += QTest::qExec(&test, argc, argv);
    }
    return failed;
}
