// The wallet screen, top-up, the online payment launch and the payment result off screen over
// the service double: one QApplication for every class.
#include "tests/wallet/wallet_pages_tests.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failures = 0;
    failures += runOnlinePayLauncherTests(argc, argv);
    failures += runPaymentResultPageTests(argc, argv);
    failures += runRechargePageTests(argc, argv);
    failures += runWalletPageTests(argc, argv);
    return failures;
}
