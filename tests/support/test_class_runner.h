#pragma once
// Test executables that hold several QtTest classes. Each class runs in turn, one at a time (the
// next one is made once the last is gone). ZUVARO_TEST_CLASS=<class name> runs one class only,
// with the remaining arguments, so that ctest registers each class as a test of its own
// (zuvaro_add_test_class in cmake/zuvaro.cmake).
//
// Two ways to use it:
// - a test file ends with ZUVARO_TEST_MAIN(Class) where a lone test would have QTEST_MAIN, and
//   its executable links zuvaro_test_main, whose main() runs every class so registered
//   (zuvaro_add_test_suite): many test files share one executable and are compiled together;
// - an executable whose main does more first (a session bus of its own, an asset folder) ends
//   it with runTestClasses<Tests...>(argc, argv).

#include <QApplication>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

namespace zuvaro::testing {

using TestClassFactory = std::function<std::unique_ptr<QObject>()>;

// Runs each class of the list that ZUVARO_TEST_CLASS selects (every one when it is unset; it may
// name several, separated by commas, so that short classes share one test), in order, under the
// running application object. Fails when the variable names no class.
int runTestClassList(int argc, char** argv, const std::vector<TestClassFactory>& classes);

// The classes ZUVARO_TEST_MAIN registered, in the order their files were compiled.
std::vector<TestClassFactory>& registeredTestClasses();

template <typename Test>
bool registerTestClass() {
    registeredTestClasses().push_back([] { return std::make_unique<Test>(); });
    return true;
}

template <typename... Tests>
int runTestClasses(int argc, char** argv) {
    QApplication app(argc, argv);
    return runTestClassList(argc, argv, {TestClassFactory([] { return std::make_unique<Tests>(); })...});
}

}  // namespace zuvaro::testing

#define ZUVARO_TEST_MAIN_CONCAT_(a, b) a##b
#define ZUVARO_TEST_MAIN_NAME_(line) ZUVARO_TEST_MAIN_CONCAT_(zuvaroTestClassRegistered, line)
#define ZUVARO_TEST_MAIN(Class)                                       \
    namespace {                                                       \
    [[maybe_unused]] const bool ZUVARO_TEST_MAIN_NAME_(__COUNTER__) = \
        ::zuvaro::testing::registerTestClass<Class>();                \
    }
