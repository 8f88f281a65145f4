#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuvaro::testing {

// Runs this test program once more inside a D-Bus session of its own (dbus-run-session), so that a
// stand-in can own a name that a real service holds on the session the test was started in. Call
// it first thing in main(), before anything touches the session bus: in the outer run it does not
// return; in the inner run, or when the session cannot be started, it returns at once.
void runOnOwnSessionBus(int argc, char** argv);

// Plays the desktop's Secret Service (org.freedesktop.secrets) on the session bus as far as the
// keyring library of the secure store uses it: a plain session, the default collection, and
// items created, found, read and deleted, kept in memory. Told to, it refuses calls as a keyring
// whose collection has gone does, or holds them unanswered as a keyring behind a prompt nobody
// sees does. Lives on the thread that creates it; calls are answered on its event loop.
class SecretServiceStandIn : public QDBusVirtualObject {
    Q_OBJECT

public:
    enum class Answer { Serve, Refuse, Hold };
    enum class Calls {
        All,     // every call of the keyring library
        Writes,  // only the creation of items
    };

    // The refusal's error, word for word what a keyring without its "login" collection sends.
    static const QString kRefusalName;
    static const QString kRefusalMessage;

    SecretServiceStandIn();
    ~SecretServiceStandIn() override;

    // Owns the service's name; false when the bus is missing or someone else owns it.
    bool start();

    // How calls are answered from now on: `which` of them, and with a `key`, only writes of that
    // key. The others are served.
    void answer(Answer how, Calls which = Calls::All, const QString& key = {});
    // Serves from now on and answers every held call, in the order they came.
    void release();
    int heldCalls() const { return int(m_held.size()); }
    // Every call received so far, held ones included.
    int receivedCalls() const { return m_received; }

    // The value stored for `key` by the keyring user `service`, or nothing.
    std::optional<QByteArray> value(const QString& service, const QString& key) const;
    // The keys stored by `service`, sorted.
    QStringList keys(const QString& service) const;
    void clear();

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    struct Item {
        QString path;
        QString label;
        QMap<QString, QString> attributes;
        QByteArray secret;
        QString contentType;
    };

    bool affects(const QDBusMessage& message) const;
    void serve(const QDBusMessage& message);
    QDBusMessage answerFor(const QDBusMessage& message);
    QDBusMessage createItem(const QDBusMessage& message);
    QList<Item>::iterator findItem(const QString& path);

    QDBusConnection m_bus;
    Answer m_answer = Answer::Serve;
    Calls m_calls = Calls::All;
    QString m_key;
    QList<QDBusMessage> m_held;
    QList<Item> m_items;
    int m_received = 0;
    int m_lastItem = 0;
    int m_lastSession = 0;
};

}  // namespace zuvaro::testing
