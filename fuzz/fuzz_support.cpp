#include "fuzz/fuzz_support.h"

#include <QApplication>
#include <QCoreApplication>
#include <QtGlobal>

#include <cstdlib>

namespace zuvaro::fuzz {

namespace {

// Qt's warnings about the inputs (every malformed one makes some) would drown libFuzzer's output.
void dropQtMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

void startQtApplication(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(dropQtMessage);
    // Lives until the process ends: libFuzzer leaves by exit().
    new QApplication(*argc, *argv);
}

void startCoreApplication(int* argc, char*** argv) {
    qInstallMessageHandler(dropQtMessage);
    new QCoreApplication(*argc, *argv);
}

}  // namespace zuvaro::fuzz
