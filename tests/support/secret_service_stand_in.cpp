/*
 * Answers D-Bus calls meant for the desktop keyring from a list of items in memory.
 * handleMessage() receives the calls for the service path and below it, and affects() decides
 * whether the current answer mode applies: such a call is refused, or queued until release().
 * Other calls go to serve(), which sends the reply that answerFor() builds. Created items land in
 * m_items, which both the D-Bus replies and the test's value() and keys() read. A test calls
 * runOnOwnSessionBus() first, then makes the object and calls start(); the creating thread must
 * run its event loop for calls to be answered.
 */
#include "tests/support/secret_service_stand_in.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// A secret as the Secret Service sends it: (oayays).
struct StandInSecret {
    QDBusObjectPath session;
    // Empty in replies from here, since a plain session has no cipher parameters.
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

}  // namespace

// Has to stand at global scope, outside the unnamed namespace, and before the type is first put in
// a QVariant.
Q_DECLARE_METATYPE(StandInSecret)

namespace {

// The order of the fields is the wire format and must stay the same as in the reading operator
// below.
QDBusArgument& operator<<(QDBusArgument& argument, const StandInSecret& secret) {
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StandInSecret& secret) {
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

const QString kServiceName = u"org.freedesktop.secrets"_s;
const QString kServicePath = u"/org/freedesktop/secrets"_s;
const QString kCollectionPath = u"/org/freedesktop/secrets/collection/default"_s;
const QString kServiceInterface = u"org.freedesktop.Secret.Service"_s;
const QString kCollectionInterface = u"org.freedesktop.Secret.Collection"_s;
const QString kItemInterface = u"org.freedesktop.Secret.Item"_s;
const QString kPropertiesInterface = u"org.freedesktop.DBus.Properties"_s;
// A named connection is separate from QDBusConnection::sessionBus(), so the keyring does not share
// the connection that other code gets there.
const QString kConnectionName = u"secret-service-stand-in"_s;
// The path "/" in a reply tells the caller that there is no prompt to wait for.
const QDBusObjectPath kNoPrompt(u"/"_s);

// The keyring library names an item's owner "server" and its key "user".
const QString kServerAttribute = u"server"_s;
const QString kUserAttribute = u"user"_s;

// Unpacks a value that QtDBus left as a raw QDBusArgument, and also takes one that already has the
// type. A missing argument gives a default-constructed T.
template <typename T>
T argumentAs(const QVariant& value) {
    return qdbus_cast<T>(value);
}

QList<QDBusObjectPath> pathsOf(const QStringList& paths) {
    QList<QDBusObjectPath> list;
    for (const QString& path : paths) {
        list.append(QDBusObjectPath(path));
    }
    return list;
}

// True when the item has all wanted pairs; further attributes do not matter. An item with server=a
// and user=b matches a search for server=a, and an empty search matches every item.
bool matches(const QMap<QString, QString>& attributes, const QMap<QString, QString>& wanted) {
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        if (attributes.value(it.key()) != it.value()) {
            return false;
        }
    }
    return true;
}

}  // namespace

namespace zuvaro::testing {

void runOnOwnSessionBus(int argc, char** argv) {
    // The variable survives the exec below, so the second run of the program finds it and returns
    // here instead of starting yet another session.
    static const char kMarker[] = "ZUVARO_OWN_SESSION_BUS";
    if (std::getenv(kMarker) != nullptr) {
        return;
    }
    ::setenv(kMarker, "1", 1);
    // Builds the new command line: "test -v" becomes "dbus-run-session -- test -v". The "--" keeps
    // the test's own options from being read as options of dbus-run-session, and execvp needs the
    // closing null.
    std::vector<char*> arguments;
    arguments.push_back(const_cast<char*>("dbus-run-session"));
    arguments.push_back(const_cast<char*>("--"));
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    arguments.push_back(nullptr);
    ::execvp(arguments.front(), arguments.data());
    // Only when the session could not be started: the test goes on where it is, and the
    // stand-in's start() reports the name as taken.
    std::perror("dbus-run-session");
}

const QString SecretServiceStandIn::kRefusalName = u"org.freedesktop.DBus.Error.UnknownObject"_s;
const QString SecretServiceStandIn::kRefusalMessage =
    u"Object does not exist at path \u201c/org/freedesktop/secrets/collection/login\u201d"_s;

// The types are registered here, before start() lets calls in, because QtDBus can only read and
// write custom types it knows.
SecretServiceStandIn::SecretServiceStandIn()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnectionName)) {
    qDBusRegisterMetaType<StandInSecret>();
    qDBusRegisterMetaType<QList<QDBusObjectPath>>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
}

SecretServiceStandIn::~SecretServiceStandIn() {
    // A held call goes unanswered for good: the bus tells its caller that the name went away.
    m_bus.unregisterService(kServiceName);
    m_bus.unregisterObject(kServicePath, QDBusConnection::UnregisterTree);
    // Frees the connection's name; connectToBus() would otherwise hand this same connection to the
    // next object that asks for it.
    QDBusConnection::disconnectFromBus(kConnectionName);
}

bool SecretServiceStandIn::start() {
    if (!m_bus.isConnected()) {
        return false;
    }
    // Asked first so that a real keyring on this bus makes the start fail rather than compete for
    // the name.
    if (m_bus.interface()->isServiceRegistered(kServiceName)) {
        return false;
    }
    // The object goes up before the name, so a client that sees the name appear finds something to
    // call. SubPath brings calls to collection and item paths here as well.
    return m_bus.registerVirtualObject(kServicePath, this, QDBusConnection::SubPath) &&
           m_bus.registerService(kServiceName);
}

// Affects calls that arrive later; those already held stay held until release(). The key counts
// only together with Calls::Writes, and an empty one means any key.
void SecretServiceStandIn::answer(Answer how, Calls which, const QString& key) {
    m_answer = how;
    m_calls = which;
    m_key = key;
}

void SecretServiceStandIn::release() {
    answer(Answer::Serve);
    // Held calls run against the items as they are now, not as they were on arrival: a held write
    // is invisible to searches until this point.
    const QList<QDBusMessage> held = std::exchange(m_held, {});
    for (const QDBusMessage& message : held) {
        serve(message);
    }
}

// Gives the oldest match. A stored empty value comes back as an empty array, which differs from
// nullopt for no item.
std::optional<QByteArray> SecretServiceStandIn::value(const QString& service, const QString& key) const {
    for (const Item& item : m_items) {
        if (item.attributes.value(kServerAttribute) == service &&
            item.attributes.value(kUserAttribute) == key) {
            return item.secret;
        }
    }
    return std::nullopt;
}

// A key shows up twice if two items were created for it without replacing.
QStringList SecretServiceStandIn::keys(const QString& service) const {
    QStringList keys;
    for (const Item& item : m_items) {
        if (item.attributes.value(kServerAttribute) == service) {
            keys.append(item.attributes.value(kUserAttribute));
        }
    }
    keys.sort();
    return keys;
}

// Leaves the path counter alone, so a path from before the clearing never names a new item.
void SecretServiceStandIn::clear() {
    m_items.clear();
}

QString SecretServiceStandIn::introspect(const QString&) const {
    return {};
}

bool SecretServiceStandIn::handleMessage(const QDBusMessage& message, const QDBusConnection&) {
    if (message.type() != QDBusMessage::MethodCallMessage) {
        // False tells QtDBus that the message was not taken; true below means that this object
        // sees to the reply, even a late one.
        return false;
    }
    ++m_received;
    // The proxy's own look at the properties is no call of the keyring: always answered.
    const bool plumbing = message.interface() == kPropertiesInterface;
    if (!plumbing && affects(message)) {
        if (m_answer == Answer::Hold) {
            // The stored message keeps its sender and serial, from which createReply() can address
            // the answer later.
            m_held.append(message);
            return true;
        }
        if (m_answer == Answer::Refuse) {
            m_bus.send(message.createErrorReply(kRefusalName, kRefusalMessage));
            return true;
        }
    }
    serve(message);
    return true;
}

// Narrows step by step: serving affects nothing, Calls::All affects everything that gets here, and
// Calls::Writes affects CreateItem, limited to one key if a key is set.
bool SecretServiceStandIn::affects(const QDBusMessage& message) const {
    if (m_answer == Answer::Serve) {
        return false;
    }
    if (m_calls == Calls::All) {
        return true;
    }
    if (message.interface() != kCollectionInterface || message.member() != u"CreateItem") {
        return false;
    }
    if (m_key.isEmpty()) {
        return true;
    }
    const QVariantMap properties = argumentAs<QVariantMap>(message.arguments().value(0));
    // The attributes travel as a map nested inside the properties. If they are missing, the key
    // reads as empty and the call is served.
    const auto attributes =
        argumentAs<QMap<QString, QString>>(properties.value(u"org.freedesktop.Secret.Item.Attributes"_s));
    return attributes.value(kUserAttribute) == m_key;
}

void SecretServiceStandIn::serve(const QDBusMessage& message) {
    m_bus.send(answerFor(message));
}

// Returns end() for an unknown path. The iterator holds only until m_items next changes.
QList<SecretServiceStandIn::Item>::iterator SecretServiceStandIn::findItem(const QString& path) {
    return std::find_if(m_items.begin(), m_items.end(),
                        [&path](const Item& item) { return item.path == path; });
}

QDBusMessage SecretServiceStandIn::answerFor(const QDBusMessage& message) {
    const QString interface = message.interface();
    const QString member = message.member();
    const QVariantList arguments = message.arguments();

    // Answered alike for any path: an empty set for GetAll, an error for a single property.
    if (interface == kPropertiesInterface) {
        if (member == u"GetAll") {
            return message.createReply(QVariant::fromValue(QVariantMap()));
        }
        return message.createErrorReply(u"org.freedesktop.DBus.Error.InvalidArgs"_s, u"No such property"_s);
    }

    if (interface == kServiceInterface && message.path() == kServicePath) {
        if (member == u"OpenSession") {
            // Only the plain form: the library then sends secrets unencrypted over the bus.
            if (arguments.value(0).toString() != u"plain") {
                return message.createErrorReply(u"org.freedesktop.DBus.Error.NotSupported"_s,
                                                u"Only plain sessions here"_s);
            }
            // Session paths are only numbered, s1 then s2; they are not stored, and later calls
            // are not checked against them.
            const QDBusObjectPath session(u"/org/freedesktop/secrets/session/s%1"_s.arg(++m_lastSession));
            return message.createReply(
                {QVariant::fromValue(QDBusVariant(QString())), QVariant::fromValue(session)});
        }
        if (member == u"ReadAlias") {
            // For an alias other than "default", "/" says that no collection has it.
            const QString path = arguments.value(0).toString() == u"default" ? kCollectionPath : u"/"_s;
            return message.createReply(QVariant::fromValue(QDBusObjectPath(path)));
        }
        if (member == u"CreateCollection") {
            // One collection serves every alias.
            return message.createReply(
                {QVariant::fromValue(QDBusObjectPath(kCollectionPath)), QVariant::fromValue(kNoPrompt)});
        }
        if (member == u"SearchItems") {
            const auto wanted = argumentAs<QMap<QString, QString>>(arguments.value(0));
            QStringList found;
            for (const Item& item : std::as_const(m_items)) {
                if (matches(item.attributes, wanted)) {
                    found.append(item.path);
                }
            }
            // The two lists are the unlocked and the locked matches; the second is empty because
            // items here are never locked.
            return message.createReply(
                {QVariant::fromValue(pathsOf(found)), QVariant::fromValue(QList<QDBusObjectPath>())});
        }
        // Changes nothing: the given paths are returned as done, whether they exist or not.
        if (member == u"Unlock" || member == u"Lock") {
            const auto paths = argumentAs<QList<QDBusObjectPath>>(arguments.value(0));
            return message.createReply({QVariant::fromValue(paths), QVariant::fromValue(kNoPrompt)});
        }
        if (member == u"GetSecrets") {
            const auto paths = argumentAs<QList<QDBusObjectPath>>(arguments.value(0));
            const auto session = arguments.value(1).value<QDBusObjectPath>();
            // The map is written by hand, with its types named up front so that it has a proper
            // signature even when no entry follows. Unknown paths are left out rather than failing
            // the whole call.
            QDBusArgument secrets;
            secrets.beginMap(QMetaType::fromType<QDBusObjectPath>(), QMetaType::fromType<StandInSecret>());
            for (const QDBusObjectPath& path : paths) {
                const auto item = findItem(path.path());
                if (item == m_items.end()) {
                    continue;
                }
                secrets.beginMapEntry();
                secrets << path << StandInSecret{session, QByteArray(), item->secret, item->contentType};
                secrets.endMapEntry();
            }
            secrets.endMap();
            return message.createReply(QVariant::fromValue(secrets));
        }
    }

    // The library reaches the default collection through its alias path too.
    if (interface == kCollectionInterface && member == u"CreateItem") {
        return createItem(message);
    }

    if (interface == kItemInterface) {
        // For item calls the object path itself names the item, so a deleted one gives
        // NoSuchObject.
        const auto item = findItem(message.path());
        if (item == m_items.end()) {
            return message.createErrorReply(u"org.freedesktop.Secret.Error.NoSuchObject"_s,
                                            u"No such item"_s);
        }
        if (member == u"Delete") {
            // Erasing invalidates `item`, so nothing may use it after this.
            m_items.erase(item);
            return message.createReply(QVariant::fromValue(kNoPrompt));
        }
        if (member == u"GetSecret") {
            const auto session = arguments.value(0).value<QDBusObjectPath>();
            return message.createReply(
                QVariant::fromValue(StandInSecret{session, QByteArray(), item->secret, item->contentType}));
        }
    }

    // An unexpected call still gets a reply, which names the method and spares the caller a wait
    // for the timeout.
    return message.createErrorReply(u"org.freedesktop.DBus.Error.UnknownMethod"_s,
                                    u"The stand-in does not know "_s + interface + u'.' + member);
}

// Takes the properties, the secret and the replace flag, in that order; a missing flag counts as
// false.
QDBusMessage SecretServiceStandIn::createItem(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    const QVariantMap properties = argumentAs<QVariantMap>(arguments.value(0));
    const StandInSecret secret = argumentAs<StandInSecret>(arguments.value(1));
    const bool replace = arguments.value(2).toBool();
    Item created;
    created.label = properties.value(u"org.freedesktop.Secret.Item.Label"_s).toString();
    created.attributes =
        argumentAs<QMap<QString, QString>>(properties.value(u"org.freedesktop.Secret.Item.Attributes"_s));
    created.secret = secret.value;
    created.contentType = secret.contentType;
    if (replace) {
        for (Item& item : m_items) {
            // Replacing needs the whole attribute map to be equal, unlike a search. Writing "2"
            // over "1" under the same attributes leaves one item, with its old path and the value
            // "2".
            if (item.attributes == created.attributes) {
                item.label = created.label;
                item.secret = created.secret;
                item.contentType = created.contentType;
                return message.createReply(
                    {QVariant::fromValue(QDBusObjectPath(item.path)), QVariant::fromValue(kNoPrompt)});
            }
        }
    }
    // The number only goes up, starting at i1, so a deleted item's path is not given out again.
    created.path = kCollectionPath + u"/i"_s + QString::number(++m_lastItem);
    m_items.append(created);
    return message.createReply(
        {QVariant::fromValue(QDBusObjectPath(created.path)), QVariant::fromValue(kNoPrompt)});
}

}  // namespace zuvaro::testing

#include "moc_secret_service_stand_in.cpp"
