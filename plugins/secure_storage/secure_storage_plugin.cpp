#include "plugins/secure_storage/secure_storage_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "plugins/method_arguments.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>

#include <QCborMap>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaObject>

#include <memory>

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

namespace {

const QString kKeychainError = QStringLiteral("keychain-error");

MethodResult keychainError(const QString& message) {
    return MethodResult::error(kKeychainError, message);
}

// A job belongs to the call that runs it, never to the plug-in: a running job must not be
// deleted, as the keyring library still calls back into it when the keyring answers.
template <typename Job>
std::unique_ptr<Job> makeJob(const QString& service, const QString& key) {
    auto job = std::make_unique<Job>(service);
    job->setAutoDelete(false);
    // Never fall back to a plain-text file when the keyring is missing.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

// Runs the job and resumes the call once it has finished, on the event loop. When the plug-in
// is gone by then, the call is dropped instead of resuming into it; the job, and the call's
// frame that owns it, stay as they are (a keyring that never answers keeps them for the rest
// of the process, a few hundred bytes).
class JobRun {
public:
    JobRun(QKeychain::Job* job, QObject* owner) : m_job(job), m_owner(owner) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) {
        QObject::connect(
            m_job, &QKeychain::Job::finished, m_owner, [waiting] { waiting.resume(); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
        m_job->start();
    }
    void await_resume() const noexcept {}

private:
    QKeychain::Job* m_job;
    QObject* m_owner;
};

}  // namespace

struct SecureStoragePlugin::Entry {
    enum class State { Found, Missing, Failed };
    State state = State::Failed;
    QString text;  // the value when found, the keyring's message when failed
};

struct SecureStoragePlugin::Index {
    std::optional<QStringList> keys;  // nullopt: the keyring failed, see error
    QString error;
};

// Waits for the store's turn; calls are served one at a time, first come first served.
class SecureStoragePlugin::TurnAwaiter {
public:
    explicit TurnAwaiter(SecureStoragePlugin* store) : m_store(store) {}

    bool await_ready() noexcept {
        if (m_store->m_busy)
            return false;
        m_store->m_busy = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> waiting) { m_store->m_waiting.push_back(waiting); }
    void await_resume() noexcept {}

private:
    SecureStoragePlugin* m_store;
};

// Holds the turn until the call's coroutine finishes.
class SecureStoragePlugin::Turn {
public:
    explicit Turn(SecureStoragePlugin* store) : m_store(store) {}
    ~Turn() { m_store->releaseTurn(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    SecureStoragePlugin* m_store;
};

SecureStoragePlugin::SecureStoragePlugin(engine::PluginRegistrar* registrar, QString service, QObject* parent)
    : ChannelPlugin(registrar, parent), m_service(std::move(service)) {}

SecureStoragePlugin::~SecureStoragePlugin() = default;

void SecureStoragePlugin::releaseTurn() {
    if (m_waiting.empty()) {
        m_busy = false;
        return;
    }
    // The turn passes straight to the next call; it resumes on the event loop, not inside
    // the finishing call, and not at all once the store is gone.
    const std::coroutine_handle<> next = m_waiting.front();
    m_waiting.pop_front();
    QMetaObject::invokeMethod(
        this, [next] { next.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<MethodResult> SecureStoragePlugin::handleMethodCall(MethodCall call) {
    const QString& method = call.method;
    const bool needsKey =
        method == u"write" || method == u"read" || method == u"delete" || method == u"containsKey";
    if (!needsKey && method != u"readAll" && method != u"deleteAll")
        co_return MethodResult::notImplemented();

    const std::optional<QString> key = stringArgument(call.arguments, QStringLiteral("key"));
    const std::optional<QString> value = stringArgument(call.arguments, QStringLiteral("value"));
    if (needsKey) {
        if (!key || key->isEmpty())
            co_return invalidArgument(QStringLiteral("A non-empty text \"key\" is required"));
        if (*key == kIndexKey)
            co_return invalidArgument(QStringLiteral("The key is reserved"));
    }
    if (method == u"write" && !value)
        co_return invalidArgument(QStringLiteral("A text \"value\" is required"));

    co_await TurnAwaiter(this);
    const Turn turn(this);
    if (method == u"write")
        co_return co_await write(*key, *value);
    if (method == u"read")
        co_return co_await read(*key);
    if (method == u"delete")
        co_return co_await remove(*key);
    if (method == u"containsKey")
        co_return co_await containsKey(*key);
    if (method == u"readAll")
        co_return co_await readAll();
    co_return co_await removeAll();
}

QCoro::Task<MethodResult> SecureStoragePlugin::write(QString key, QString value) {
    // The key goes into the list first: a failure after that leaves the list a superset.
    Index index = co_await readIndex();
    if (!index.keys)
        co_return keychainError(index.error);
    if (!index.keys->contains(key)) {
        index.keys->append(key);
        if (const auto error = co_await writeIndex(*index.keys))
            co_return keychainError(*error);
    }
    if (const auto error = co_await writeEntry(key, value))
        co_return keychainError(*error);
    co_return MethodResult::success();
}

QCoro::Task<MethodResult> SecureStoragePlugin::read(QString key) {
    const Entry entry = co_await readEntry(key);
    switch (entry.state) {
        case Entry::State::Found:
            co_return MethodResult::success(entry.text);
        case Entry::State::Missing:
            co_return MethodResult::success(QCborValue(nullptr));
        case Entry::State::Failed:
            break;
    }
    co_return keychainError(entry.text);
}

QCoro::Task<MethodResult> SecureStoragePlugin::containsKey(QString key) {
    const Entry entry = co_await readEntry(key);
    if (entry.state == Entry::State::Failed)
        co_return keychainError(entry.text);
    co_return MethodResult::success(entry.state == Entry::State::Found);
}

QCoro::Task<MethodResult> SecureStoragePlugin::remove(QString key) {
    // The value goes first: a failure after that leaves the list a superset.
    if (const auto error = co_await deleteEntry(key))
        co_return keychainError(*error);
    Index index = co_await readIndex();
    if (!index.keys)
        co_return keychainError(index.error);
    if (index.keys->removeAll(key) > 0) {
        if (const auto error = co_await writeIndex(*index.keys))
            co_return keychainError(*error);
    }
    co_return MethodResult::success();
}

QCoro::Task<MethodResult> SecureStoragePlugin::readAll() {
    const Index index = co_await readIndex();
    if (!index.keys)
        co_return keychainError(index.error);
    QCborMap values;
    for (const QString& key : *index.keys) {
        const Entry entry = co_await readEntry(key);
        if (entry.state == Entry::State::Failed)
            co_return keychainError(entry.text);
        if (entry.state == Entry::State::Found)
            values.insert(key, entry.text);
    }
    co_return MethodResult::success(values);
}

QCoro::Task<MethodResult> SecureStoragePlugin::removeAll() {
    const Index index = co_await readIndex();
    if (!index.keys)
        co_return keychainError(index.error);
    QStringList remaining = *index.keys;
    for (const QString& key : *index.keys) {
        if (const auto error = co_await deleteEntry(key)) {
            // Keep the keys that are still stored in the list, so a retry finds them.
            co_await writeIndex(remaining);
            co_return keychainError(*error);
        }
        remaining.removeOne(key);
    }
    if (const auto error = co_await deleteEntry(kIndexKey.toString()))
        co_return keychainError(*error);
    co_return MethodResult::success();
}

QCoro::Task<SecureStoragePlugin::Entry> SecureStoragePlugin::readEntry(QString key) {
    const auto job = makeJob<QKeychain::ReadPasswordJob>(m_service, key);
    co_await JobRun(job.get(), this);
    Entry entry;
    switch (job->error()) {
        case QKeychain::NoError:
            entry.state = Entry::State::Found;
            entry.text = job->textData();
            break;
        case QKeychain::EntryNotFound:
            entry.state = Entry::State::Missing;
            break;
        default:
            entry.state = Entry::State::Failed;
            entry.text = job->errorString();
            break;
    }
    co_return entry;
}

QCoro::Task<std::optional<QString>> SecureStoragePlugin::writeEntry(QString key, QString value) {
    const auto job = makeJob<QKeychain::WritePasswordJob>(m_service, key);
    job->setTextData(value);
    co_await JobRun(job.get(), this);
    if (job->error() != QKeychain::NoError)
        co_return job->errorString();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> SecureStoragePlugin::deleteEntry(QString key) {
    const auto job = makeJob<QKeychain::DeletePasswordJob>(m_service, key);
    co_await JobRun(job.get(), this);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        co_return job->errorString();
    co_return std::nullopt;
}

QCoro::Task<SecureStoragePlugin::Index> SecureStoragePlugin::readIndex() {
    const Entry entry = co_await readEntry(kIndexKey.toString());
    Index index;
    switch (entry.state) {
        case Entry::State::Missing:
            index.keys = QStringList();
            co_return index;
        case Entry::State::Failed:
            index.error = entry.text;
            co_return index;
        case Entry::State::Found:
            break;
    }
    const QJsonDocument document = QJsonDocument::fromJson(entry.text.toUtf8());
    QStringList keys;
    bool valid = document.isArray();
    for (const QJsonValue& key : document.array()) {
        valid = valid && key.isString();
        keys.append(key.toString());
    }
    if (!valid) {
        index.error = QStringLiteral("The list of stored keys is unreadable");
        co_return index;
    }
    index.keys = keys;
    co_return index;
}

QCoro::Task<std::optional<QString>> SecureStoragePlugin::writeIndex(QStringList keys) {
    if (keys.isEmpty())
        co_return co_await deleteEntry(kIndexKey.toString());
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact);
    co_return co_await writeEntry(kIndexKey.toString(), QString::fromUtf8(json));
}

void registerSecureStoragePlugin(engine::PluginRegistrar* registrar) {
    new SecureStoragePlugin(registrar, SecureStoragePlugin::kDefaultService.toString(), registrar->engine());
}

}  // namespace zuvaro::plugins

#include "moc_secure_storage_plugin.cpp"
