// The main of a test executable whose files register their classes with ZUVARO_TEST_MAIN.
#include "tests/support/test_class_runner.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // As QTEST_MAIN does: pictures and metrics do not depend on the machine's screen.
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    return zuvaro::testing::runTestClassList(argc, argv, zuvaro::testing::registeredTestClasses());
}
