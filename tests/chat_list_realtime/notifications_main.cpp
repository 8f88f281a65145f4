// The main of the notification tests: the stand-in notification server needs a session bus
// where nobody else plays that service (the chat list's other tests run beside these).
#include "tests/support/secret_service_stand_in.h"
#include "tests/support/test_class_runner.h"

int main(int argc, char** argv) {
    zuvaro::testing::runOnOwnSessionBus(argc, argv);
    QApplication app(argc, argv);
    return zuvaro::testing::runTestClassList(argc, argv, zuvaro::testing::registeredTestClasses());
}
