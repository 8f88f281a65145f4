// The wallet screen, top-up, the online payment launch and the payment result off screen over
// the service double: one QApplication for every class, and ZUVARO_TEST_CLASS for one class alone.
#include "tests/support/test_class_runner.h"
#include "tests/wallet/wallet_pages_tests.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return zuvaro::testing::runNamedTests({{"TstOnlinePayLauncher", runOnlinePayLauncherTests},
                                           {"TstPaymentResultPage", runPaymentResultPageTests},
                                           {"TstRechargePage", runRechargePageTests},
                                           {"TstWalletPage", runWalletPageTests}},
                                          argc, argv);
}
