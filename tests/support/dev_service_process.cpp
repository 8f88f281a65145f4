/*
 * Runs the service double as a child process and finds out where it listens by reading its
 * standard output. The constructor starts it with port 0 for both listeners, waitReady() collects
 * the banner until both real ports are known and a TCP connection succeeds, and writeEndpoints()
 * turns those ports into stored client settings. The destructor ends the child.
 */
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
#include <QUrl>

#include <algorithm>

namespace zuvaro::testing {

namespace {

// The port of the banner line that starts with `prefix` ("API: http://127.0.0.1:<port>/..."), or 0.
quint16 bannerPort(const QByteArray& banner, QByteArrayView prefix) {
    for (const QByteArray& line : banner.split('\n')) {
        if (line.startsWith(prefix)) {
            const QUrl url(QString::fromUtf8(line.mid(prefix.size()).trimmed()));
            return url.port() > 0 ? quint16(url.port()) : quint16(0);
        }
    }
    return 0;
}

}  // namespace

// The service takes free ports itself and names them in its banner: ports picked here and
// released for it to take could be taken meanwhile by any socket of the machine's other tests.
DevServiceProcess::DevServiceProcess(const QString& program, const QStringList& extraArguments) {
    // Errors of the child go straight to the test's own error output and stay out of the text
    // searched for ports.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                         QStringLiteral("--ws-port"), QStringLiteral("0")} +
                                 extraArguments);
}

DevServiceProcess::~DevServiceProcess() {
    // The wait lets the child end before the QProcess member is destroyed.
    m_process.kill();
    m_process.waitForFinished();
}

bool DevServiceProcess::waitReady() {
    // One budget of 10 seconds covers both the banner and the connection attempt.
    const QDeadlineTimer deadline(10000);
    while (m_port == 0 || m_wsPort == 0) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return false;
        // Short waits let the loop notice an expired deadline or an ended child. Output is
        // appended, since the banner may arrive in several pieces.
        m_process.waitForReadyRead(100);
        m_banner += m_process.readAllStandardOutput();
        m_port = bannerPort(m_banner, "API: ");
        // The banner has two spaces after "WS:"; the prefix takes one and trimming removes the
        // other.
        m_wsPort = bannerPort(m_banner, "WS: ");
    }
    // The banner comes once both listen.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_port);
    // Leaves the attempt at least 100 ms even when the banner used up nearly all the time.
    return socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 100)));
}

void DevServiceProcess::writeEndpoints(const QString& file) const {
    const QString api = QStringLiteral("http://127.0.0.1:%1").arg(m_port);
    const QString wsUrl = QStringLiteral("ws://127.0.0.1:%1/api/v1/ws").arg(m_wsPort);
    // Each list holds a single entry, so the client has no other address to choose from in this
    // document.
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
