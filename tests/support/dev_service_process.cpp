#include "tests/support/dev_service_process.h"

#include "app/core/services/api/endpoint_manager.h"
#include "framework/preferences.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace zuvaro::testing {

namespace {

quint16 freeLoopbackPort() {
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

}  // namespace

DevServiceProcess::DevServiceProcess(const QString& program, const QStringList& extraArguments)
    : m_port(freeLoopbackPort()), m_wsPort(freeLoopbackPort()) {
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(program, QStringList{QStringLiteral("--port"), QString::number(m_port),
                                         QStringLiteral("--ws-port"), QString::number(m_wsPort)} +
                                 extraArguments);
}

DevServiceProcess::~DevServiceProcess() {
    m_process.kill();
    m_process.waitForFinished();
}

bool DevServiceProcess::waitReady() {
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning)
            return false;
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (socket.waitForConnected(100))
            return true;
        QThread::msleep(20);
    }
    return false;
}

void DevServiceProcess::writeEndpoints(const QString& file) const {
    const QString api = QStringLiteral("http://127.0.0.1:%1").arg(m_port);
    const QString wsUrl = QStringLiteral("ws://127.0.0.1:%1/api/v1/ws").arg(m_wsPort);
    const QJsonObject document{
        {QStringLiteral("version"), 1},
        {QStringLiteral("api_endpoints"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("local")},
                                {QStringLiteral("url"), api},
                                {QStringLiteral("priority"), 1}}}},
        {QStringLiteral("ws_endpoints"),
         QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("local-ws")},
                                {QStringLiteral("url"), wsUrl},
                                {QStringLiteral("priority"), 1}}}},
        {QStringLiteral("media_base_urls"), QJsonArray{QString(api + QStringLiteral("/media"))}},
    };
    Preferences preferences(file);
    preferences.setString(api::EndpointManager::kConfigKey,
                          QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact)));
    preferences.setString(api::EndpointManager::kLastApiUrlKey, api);
}

}  // namespace zuvaro::testing
