#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace zuvaro::testing {

// The local service double (zuvaro-dev-service) with its demo account, run as a process of
// its own on free loopback ports, as `scripts/run` starts it.
class DevServiceProcess {
public:
    explicit DevServiceProcess(const QString& program, const QStringList& extraArguments = {});
    ~DevServiceProcess();
    DevServiceProcess(const DevServiceProcess&) = delete;
    DevServiceProcess& operator=(const DevServiceProcess&) = delete;

    // True once it accepts connections (at most 10 s), false when it ended meanwhile.
    bool waitReady();

    // Points the client whose preferences live in `file` at this service, as a bootstrap
    // document it fetched earlier would. After `waitReady`, which learns the ports.
    void writeEndpoints(const QString& file) const;

private:
    QProcess m_process;
    QByteArray m_banner;
    quint16 m_port = 0;
    quint16 m_wsPort = 0;
};

}  // namespace zuvaro::testing
