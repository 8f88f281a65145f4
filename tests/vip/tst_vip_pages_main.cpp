// The membership screens off screen over the service double: one QApplication for every class.
#include "tests/vip/vip_pages_tests.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failures = 0;
    failures += runVipCenterPageTests(argc, argv);
    failures += runVipOrdersPageTests(argc, argv);
    return failures;
}
