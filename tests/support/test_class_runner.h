#pragma once
// The main of a test executable that holds several QtTest classes: each class in turn, one at a
// time (the next one is made once the last is gone). ZUVARO_TEST_CLASS=<class name> runs one
// class only, with the remaining arguments, so that ctest can register each class on its own.

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QTest>

#include <initializer_list>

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

// The same for an executable whose classes live in sources of their own, each behind a function
// that runs it: `runs` pairs each class name with its function. ZUVARO_TEST_CLASS may name
// several, separated by commas, so that short classes share one test. The caller has made the
// application object.
struct NamedTestRun {
    const char* className;
    int (*run)(int argc, char** argv);
};

inline int runNamedTests(std::initializer_list<NamedTestRun> runs, int argc, char** argv) {
    const QByteArray only = qgetenv("ZUVARO_TEST_CLASS");
    const QList<QByteArray> chosen = only.split(',');
    int status = 0;
    bool ran = false;
    for (const NamedTestRun& entry : runs) {
        if (only.isEmpty() || chosen.contains(QByteArray(entry.className))) {
            ran = true;
            status |= entry.run(argc, argv);
        }
    }
    if (!ran) {
        qCritical("ZUVARO_TEST_CLASS=%s names no class of this executable", only.constData());
        return 1;
    }
    return status;
}

}  // namespace zuvaro::testing
