#include "tests/support/test_class_runner.h"

#include <QByteArray>

namespace zuvaro::testing {

std::vector<TestClassFactory>& registeredTestClasses() {
    static std::vector<TestClassFactory> classes;
    return classes;
}

namespace {

// The classes ZUVARO_TEST_CLASS names, or none when it is unset (then every class runs).
QList<QByteArray> chosenClasses() {
    const QByteArray only = qgetenv("ZUVARO_TEST_CLASS");
    return only.isEmpty() ? QList<QByteArray>() : only.split(',');
}

int noClassRan() {
    // A misspelt or renamed class would otherwise pass without running anything.
    qCritical("ZUVARO_TEST_CLASS=%s names no class of this executable",
              qgetenv("ZUVARO_TEST_CLASS").constData());
    return 1;
}

}  // namespace

int runTestClassList(int argc, char** argv, const std::vector<TestClassFactory>& classes) {
    const QList<QByteArray> chosen = chosenClasses();
    int status = 0;
    bool ran = false;
    for (const TestClassFactory& make : classes) {
        const std::unique_ptr<QObject> test = make();
        if (!chosen.isEmpty() && !chosen.contains(QByteArray(test->metaObject()->className())))
            continue;
        ran = true;
        status |= QTest::qExec(test.get(), argc, argv);
    }
    return ran ? status : noClassRan();
}

}  // namespace zuvaro::testing
