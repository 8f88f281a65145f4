// Serves the service double on fixed loopback ports with a demo account, for trying the
// client by hand and for the start-up benchmark:
//   zuvaro-dev-service [--port 8787] [--ws-port 8788] [--chats N]

#include "tests/support/demo_seed.h"
#include "tests/support/fake_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

using zuvaro::testing::FakeService;

// Takes the fallback when the option is absent, otherwise the parsed value. On failure `port` is
// left untouched and the caller ends with exit code 2.
bool readPort(const QCommandLineParser& parser, const QString& name, quint16 fallback, quint16* port) {
    if (!parser.isSet(name)) {
        *port = fallback;
        return true;
    }
    bool ok = false;
    // Text that is no unsigned number clears `ok`. The range is checked on the wide value, because
    // 65536 narrowed to 16 bits would turn into 0 and pass as "any free port".
    const uint value = parser.value(name).toUInt(&ok);
    // 0: any free port, which the banner names.
    if (!ok || value > 65535) {
        return false;
    }
    *port = quint16(value);
    return true;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zuvaro-dev-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Serves the Zuvaro service double on 127.0.0.1."));
    parser.addHelpOption();
    parser.addOption(
        {QStringLiteral("port"), QStringLiteral("HTTP port (default 8787)."), QStringLiteral("port")});
    parser.addOption({QStringLiteral("ws-port"), QStringLiteral("WebSocket port (default: port + 1)."),
                      QStringLiteral("port")});
    parser.addOption({QStringLiteral("chats"),
                      QStringLiteral("Chats of the demo account, with more people when above 2 (default 2)."),
                      QStringLiteral("count")});
    // Ends the process itself for --help and for unknown options, so the code below sees only
    // known ones.
    parser.process(app);

    QTextStream err(stderr);
    quint16 port = 0;
    quint16 wsPort = 0;
    if (!readPort(parser, QStringLiteral("port"), 8787, &port)) {
        err << "invalid --port\n";
        return 2;
    }
    // 65535 + 1 would wrap to 0 in 16 bits and silently ask for a free port, so this case needs an
    // explicit --ws-port.
    if (port == 65535 && !parser.isSet(QStringLiteral("ws-port"))) {
        err << "--port 65535 leaves no default WebSocket port; give --ws-port\n";
        return 2;
    }
    // The HTTP port has to be read first, as the default here derives from it: 9000 gives 9001,
    // while 0 stays 0 so that both ports are picked freely.
    if (!readPort(parser, QStringLiteral("ws-port"), port == 0 ? quint16(0) : quint16(port + 1), &wsPort)) {
        err << "invalid --ws-port\n";
        return 2;
    }

    // Stays true when the option is absent, so the default of 2 passes the check below.
    bool chatsOk = true;
    const int chats =
        parser.isSet(QStringLiteral("chats")) ? parser.value(QStringLiteral("chats")).toInt(&chatsOk) : 2;
    if (!chatsOk || chats < 2 || chats > 9999) {
        err << "invalid --chats (2 to 9999)\n";
        return 2;
    }

    FakeService service;
    if (!service.start(port, wsPort)) {
        err << "could not listen on 127.0.0.1:" << port << " and :" << wsPort << '\n';
        return 1;
    }
    // Seeded before the banner is printed, so whoever waits for the banner finds the accounts in
    // place.
    zuvaro::testing::seedDemoAccount(service, chats);

    QTextStream out(stdout);
    out << "Zuvaro dev service\n"
        << "API: " << service.apiBaseUrl().toString() << '\n'
        << "WS:  " << service.wsUrl().toString() << '\n'
        << "Sign in: username \"demo\", password \"demo1234\"\n"
        << "More users: \"lina\" / \"lina1234\", \"bo\" / \"bo123456\"\n";
    // Output to a pipe is buffered and exec() does not return while serving; without the flush a
    // parent process waiting for the banner would not see it.
    out.flush();
    return QCoreApplication::exec();
}
