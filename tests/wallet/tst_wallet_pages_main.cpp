// The history and payment-password screens off screen over the service double: one
// QApplication for every class.
#include "tests/wallet/wallet_pages_tests.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int failures = 0;
    failures += runTransactionListPageTests(argc, argv);
    failures += runPayPasswordTests(argc, argv);
    return failures;
}
