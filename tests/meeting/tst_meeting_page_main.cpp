/*
 * Runs two test objects in turn under one QApplication and returns the sum of their failures as
 * exit code.
 */
#include "tests/meeting/tst_meeting_frames.h"
#include "tests/meeting/tst_meeting_rules.h"

#include <QApplication>
#include <QTest>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failed = 0;
    {
        MeetingRulesTest test;
        failed += QTest::qExec(&test, argc, argv);
    }
    {
        MeetingFramesTest test;
        failed += QTest::qExec(&test, argc, argv);
    }
    return failed;
}
