#pragma once
// The main of a test executable that holds several QtTest classes: each class in turn, one at a
// time (the next one is made once the last is gone). ZUVARO_TEST_CLASS=<class name> runs one
// class only, with the remaining arguments, so that ctest can register each class on its own.

#include <QApplication>
#include <QByteArray>
#include <QTest>

namespace zuvaro::testing {

template <typename... Tests>
int runTestClasses(int argc, char** argv) {
    QApplication app(argc, argv);
    const QByteArray only = qgetenv("ZUVARO_TEST_CLASS");
    int status = 0;
    bool ran = false;
    const auto run = [&]<typename Test>() {
        Test test;
        if (only.isEmpty() || only == test.metaObject()->className()) {
            ran = true;
            status |= QTest::qExec(&test, argc, argv);
        }
    };
    (run.template operator()<Tests>(), ...);
    if (!ran) {
        // A misspelt or renamed class would otherwise pass without running anything.
        qCritical("ZUVARO_TEST_CLASS=%s names no class of this executable", only.constData());
        return 1;
    }
    return status;
}

}  // namespace zuvaro::testing
