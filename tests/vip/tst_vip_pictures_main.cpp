// Pictures of the membership screens for review.
#include "tests/vip/vip_pages_tests.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return runVipPagePictureTests(argc, argv);
}
