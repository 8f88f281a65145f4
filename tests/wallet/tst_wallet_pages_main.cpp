// The wallet's screens off screen over the service double: one QApplication for every class.
#include "app/core/i18n/app_localizations.h"
#include "tests/wallet/wallet_pages_tests.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    int failures = 0;
    failures += runTransactionListPageTests(argc, argv);
    failures += runPayPasswordTests(argc, argv);
    failures += runWithdrawPageTests(argc, argv);
    failures += runWalletScreenshotTests(argc, argv);
    return failures;
}
