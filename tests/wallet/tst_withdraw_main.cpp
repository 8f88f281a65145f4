// The withdrawal screen and the wallet screens' pictures off screen over the service double.
#include "tests/wallet/wallet_pages_tests.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failures = 0;
    failures += runWithdrawPageTests(argc, argv);
    failures += runWalletScreenshotTests(argc, argv);
    return failures;
}
