// Serves the service double on fixed loopback ports with a demo account, for trying the
// client by hand: zuvaro-dev-service [--port 8787] [--ws-port 8788]

#include "tests/support/fake_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QTextStream>

#include <cstdio>

namespace {

using zuvaro::testing::FakeService;

bool readPort(const QCommandLineParser& parser, const QString& name, quint16 fallback, quint16* port) {
    if (!parser.isSet(name)) {
        *port = fallback;
        return true;
    }
    bool ok = false;
    const uint value = parser.value(name).toUInt(&ok);
    if (!ok || value == 0 || value > 65535) {
        return false;
    }
    *port = quint16(value);
    return true;
}

QString minutesAgo(int minutes) {
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODateWithMs);
}

void seedDemo(FakeService& service) {
    const qint64 demo = service.addUser(
        QJsonObject{
            {QStringLiteral("username"), QStringLiteral("demo")},
            {QStringLiteral("nickname"), QStringLiteral("Demo")},
            {QStringLiteral("avatar"), QString()},
            {QStringLiteral("phone"), QStringLiteral("13800000001")},
        },
        QStringLiteral("demo1234"));
    const qint64 friendId = service.addUser(
        QJsonObject{
            {QStringLiteral("username"), QStringLiteral("lina")},
            {QStringLiteral("nickname"), QStringLiteral("Lina")},
            {QStringLiteral("avatar"), QString()},
            {QStringLiteral("phone"), QStringLiteral("13800000002")},
        },
        QStringLiteral("lina1234"));
    const qint64 chat = service.addChat(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("private")},
        {QStringLiteral("member_ids"), QJsonArray{demo, friendId}},
        {QStringLiteral("created_at"), minutesAgo(60)},
    });
    service.addMessage(chat, QJsonObject{
                                 {QStringLiteral("sender_id"), friendId},
                                 {QStringLiteral("type"), QStringLiteral("text")},
                                 {QStringLiteral("content"), QStringLiteral("Hi Demo, welcome to Zuvaro!")},
                                 {QStringLiteral("created_at"), minutesAgo(30)},
                             });
    service.addMessage(chat, QJsonObject{
                                 {QStringLiteral("sender_id"), demo},
                                 {QStringLiteral("type"), QStringLiteral("text")},
                                 {QStringLiteral("content"), QStringLiteral("Thanks Lina!")},
                                 {QStringLiteral("created_at"), minutesAgo(29)},
                             });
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
    parser.process(app);

    QTextStream err(stderr);
    quint16 port = 0;
    quint16 wsPort = 0;
    if (!readPort(parser, QStringLiteral("port"), 8787, &port)) {
        err << "invalid --port\n";
        return 2;
    }
    if (port == 65535 && !parser.isSet(QStringLiteral("ws-port"))) {
        err << "--port 65535 leaves no default WebSocket port; give --ws-port\n";
        return 2;
    }
    if (!readPort(parser, QStringLiteral("ws-port"), quint16(port + 1), &wsPort)) {
        err << "invalid --ws-port\n";
        return 2;
    }

    FakeService service;
    if (!service.start(port, wsPort)) {
        err << "could not listen on 127.0.0.1:" << port << " and :" << wsPort << '\n';
        return 1;
    }
    seedDemo(service);

    QTextStream out(stdout);
    out << "Zuvaro dev service\n"
        << "API: " << service.apiBaseUrl().toString() << '\n'
        << "WS:  " << service.wsUrl().toString() << '\n'
        << "Sign in: username \"demo\", password \"demo1234\"\n"
        << "Second user: username \"lina\", password \"lina1234\"\n";
    out.flush();
    return QCoreApplication::exec();
}
