#include "tests/support/test_class_runner.h"

#include <QByteArray>

namespace zuvaro::testing {

std::vector<TestClassFactory>& registeredTestClasses() {
    static std::vector<TestClassFactory> classes;
    return classes;
}

int runTestClassList(int argc, char** argv, const std::vector<TestClassFactory>& classes) {
    const QByteArray only = qgetenv("ZUVARO_TEST_CLASS");
    int status = 0;
    bool ran = false;
    for (const TestClassFactory& make : classes) {
        const std::unique_ptr<QObject> test = make();
        if (!only.isEmpty() && only != test->metaObject()->className())
            continue;
        ran = true;
        status |= QTest::qExec(test.get(), argc, argv);
    }
    if (!ran) {
        // A misspelt or renamed class would otherwise pass without running anything.
        qCritical("ZUVARO_TEST_CLASS=%s names no class of this executable", only.constData());
        return 1;
    }
    return status;
}

}  // namespace zuvaro::testing
