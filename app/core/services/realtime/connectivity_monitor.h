#pragma once

#include <QObject>
#include <QStringList>

#include <QCoroTask>

#include <optional>
#include <stdexcept>

namespace zuvaro::engine {
class BinaryMessenger;
}

namespace zuvaro::app {

// What the machine says about its network: a list of kinds such as "wifi", "ethernet",
// "mobile", "other", "none" (or "unknown" when it cannot tell).
class ConnectivityMonitor : public QObject {
    Q_OBJECT

public:
    ~ConnectivityMonitor() override;

    // The current list. Throws ConnectivityCheckError when the query fails.
    virtual QCoro::Task<QStringList> checkConnectivity() = 0;

    // Online: at least one kind, and none of them "none".
    static bool isOnline(const QStringList& results);

Q_SIGNALS:
    // Each reported list, as reported (equal lists in a row may repeat).
    void connectivityChanged(const QStringList& results);

protected:
    explicit ConnectivityMonitor(QObject* parent = nullptr);
};

class ConnectivityCheckError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The platform's monitor over the "connectivity" channel: "check" answers the list, and the
// plug-in calls "onChanged" with the list on "connectivity/events".
class ChannelConnectivityMonitor final : public ConnectivityMonitor {
    Q_OBJECT

public:
    explicit ChannelConnectivityMonitor(engine::BinaryMessenger* messenger = nullptr,
                                        QObject* parent = nullptr);
    ~ChannelConnectivityMonitor() override;

    QCoro::Task<QStringList> checkConnectivity() override;

    static QString channelName();
    static QString eventsChannelName();

private:
    engine::BinaryMessenger* m_messenger;
};

// A monitor that a test sets by hand.
class ManualConnectivityMonitor final : public ConnectivityMonitor {
    Q_OBJECT

public:
    explicit ManualConnectivityMonitor(QStringList results = {QStringLiteral("wifi")},
                                       QObject* parent = nullptr);

    QCoro::Task<QStringList> checkConnectivity() override;

    QStringList results() const { return m_results; }
    // Stores the list and signals it.
    void setResults(const QStringList& results);
    // While set, checkConnectivity throws with this text.
    void setCheckFailure(std::optional<QString> failure) { m_failure = std::move(failure); }

private:
    QStringList m_results;
    std::optional<QString> m_failure;
};

}  // namespace zuvaro::app
