// Pictures of the wallet screen, top-up, the payment dialogs and the payment result.
#include "tests/wallet/wallet_pages_tests.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return runWalletScreenPictureTests(argc, argv);
}
