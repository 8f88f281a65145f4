#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

class QLocalServer;

namespace zuvaro::app {

// One client per user and data folder. The running one listens on a local socket named
// after its data folder; a second one, finding the database locked by a live process,
// asks it to come to the front and then exits.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(QString dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    QString serverName() const { return m_serverName; }
    // Starts answering hand-overs; false when the socket cannot be created.
    bool listen();
    // Tells the running client to show itself; true when it answered.
    QCoro::Task<bool> handOver() const;

Q_SIGNALS:
    void activationRequested();

private:
    QString m_serverName;
    QLocalServer* m_server = nullptr;
};

}  // namespace zuvaro::app
