// Takes the lock file named on the command line and holds it until its standard input
// closes or it is killed. Tests use it as the other process that owns a database lock.
#include <QCoreApplication>
#include <QFile>
#include <QLockFile>
#include <QSocketNotifier>

#include <cstdio>

#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        return 2;
    }
    QLockFile lock(args.at(1));
    if (!lock.tryLock(0)) {
        std::fputs("busy\n", stdout);
        return 1;
    }
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (::read(0, buffer, sizeof buffer) <= 0) {
            app.quit();
        }
    });
    return app.exec();
}
