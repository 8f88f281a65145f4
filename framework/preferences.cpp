/*
 * Stores typed preferences in an INI file, with reads served from memory and writes done by a
 * worker thread. A setter turns its value into tagged text and escapes the key; PreferencesFile
 * then updates its map, notes the change as pending and queues a save. Preferences objects on the
 * same path share one PreferencesFile through a registry of weak pointers, so they see each
 * other's values at once. flush() waits until the worker has dealt with the changes made so far,
 * and the destructors call it so that pending changes get their save attempt before the objects
 * go.
 */
#include "framework/preferences.h"

#include "framework/diagnostics.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QWaitCondition>

#include <utility>

using namespace Qt::StringLiterals;

namespace zuvaro {

namespace {

// Kind tags in front of every stored value.
constexpr QStringView kString = u"s:";
constexpr QStringView kInt = u"i:";
constexpr QStringView kBool = u"b:";
constexpr QStringView kDouble = u"d:";
constexpr QStringView kList = u"l:";

// QSettings reads "/" and "\" as group separators; "%" escapes them here.
QString escapeKey(const QString& key) {
    QString out;
    out.reserve(key.size());
    for (const QChar c : key) {
        if (c == u'%') {
            out += u"%25"_s;
        } else if (c == u'/') {
            out += u"%2F"_s;
        } else if (c == u'\\') {
            out += u"%5C"_s;
        } else {
            out += c;
        }
    }
    return out;
}

// Undoes escapeKey() in one pass: "a%2Fb" gives "a/b", and "%252F" gives "%2F", because the text
// after a decoded "%" is not looked at again as an escape. A "%" that starts none of the three
// codes stays as it is.
QString unescapeKey(const QString& stored) {
    QString out;
    out.reserve(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (stored[i] == u'%' && i + 2 < stored.size()) {
            const QStringView code = QStringView(stored).mid(i + 1, 2);
            if (code.compare(u"25", Qt::CaseInsensitive) == 0) {
                out += u'%';
                i += 2;
                continue;
            }
            if (code.compare(u"2F", Qt::CaseInsensitive) == 0) {
                out += u'/';
                i += 2;
                continue;
            }
            if (code.compare(u"5C", Qt::CaseInsensitive) == 0) {
                out += u'\\';
                i += 2;
                continue;
            }
        }
        out += stored[i];
    }
    return out;
}

// The text after `tag`, or nothing when the value is of another kind: "i:42" with the tag "i:"
// gives "42", with "b:" nothing. The result is a view into `stored`, not a copy.
std::optional<QStringView> payload(const QString& stored, QStringView tag) {
    if (!stored.startsWith(tag)) {
        return std::nullopt;
    }
    return QStringView(stored).mid(tag.size());
}

}  // namespace

namespace preferences_detail {

// Changes not saved yet: the keys set (a value) or removed (none), in their stored form, after
// the removal of every key when `cleared`.
struct Changes {
    bool cleared = false;
    QMap<QString, std::optional<QString>> keys;

    bool isEmpty() const { return !cleared && keys.isEmpty(); }

    // `later`, made after these, on top of them.
    void append(Changes later) {
        // A later clear wipes out whatever these changes did, so they are dropped and not merged.
        // Otherwise the later entry for a key wins, and an earlier `cleared` stays set.
        if (later.cleared) {
            *this = std::move(later);
            return;
        }
        for (auto it = later.keys.begin(); it != later.keys.end(); ++it) {
            keys.insert(it.key(), std::move(it.value()));
        }
    }
};

// One preferences file of the process: its values, shared by every Preferences on it, and the
// worker thread that saves them. All members but `m_unsaved` are guarded by `m_mutex`.
class PreferencesFile {
public:
    // The file at `path`, shared with the Preferences that already have it open.
    static std::shared_ptr<PreferencesFile> open(const QString& path);

    explicit PreferencesFile(QString path);
    ~PreferencesFile();
    PreferencesFile(const PreferencesFile&) = delete;
    PreferencesFile& operator=(const PreferencesFile&) = delete;

    const QString& path() const { return m_path; }

    std::optional<QString> value(const QString& stored) const {
        const QMutexLocker locker(&m_mutex);
        const auto it = m_values.constFind(stored);
        if (it == m_values.cend()) {
            return std::nullopt;
        }
        return *it;
    }
    bool contains(const QString& stored) const {
        const QMutexLocker locker(&m_mutex);
        return m_values.contains(stored);
    }
    QStringList storedKeys() const {
        const QMutexLocker locker(&m_mutex);
        return m_values.keys();
    }
    quint64 saveCount() const {
        const QMutexLocker locker(&m_mutex);
        return m_saves;
    }

    // Each false when nothing changed.
    bool set(const QString& stored, const QString& encoded);
    bool remove(const QString& stored);
    // The keys there were, in their stored form.
    QStringList clear();

    bool flush();

private:
    struct Registry {
        QMutex mutex;
        QHash<QString, std::weak_ptr<PreferencesFile>> files;
    };
    // Made once and never destroyed: it holds no file, only the way to the open ones.
    static Registry& registry();

    // With m_mutex held.
    void changed(const QString& stored, std::optional<QString> encoded);
    void scheduleSave();
    // On the worker.
    void save();
    bool write(const Changes& changes) const;

    const QString m_path;
    mutable QMutex m_mutex;
    QWaitCondition m_saved;
    QMap<QString, QString> m_values;
    // Changes made since the worker last collected them; save() moves them into m_unsaved.
    Changes m_pending;
    bool m_saveScheduled = false;
    // Changes made, and the number of them the worker finished with.
    quint64 m_changes = 0;
    quint64 m_changesSaved = 0;
    quint64 m_saves = 0;
    // True before the first save, so flush() reports success when nothing was ever changed.
    bool m_lastSaveWritten = true;
    // Started with the first change. The worker context lives on it and is deleted here.
    QThread* m_thread = nullptr;
    QObject* m_worker = nullptr;
    // The worker's alone: changes of a failed save, tried again with the next one.
    Changes m_unsaved;
};

PreferencesFile::Registry& PreferencesFile::registry() {
    static Registry* const registry = new Registry;
    return *registry;
}

std::shared_ptr<PreferencesFile> PreferencesFile::open(const QString& path) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    Registry& files = registry();
    // Held across the lookup and the construction, so two threads opening the same path cannot end
    // up with two objects that both write the file.
    QMutexLocker locker(&files.mutex);
    if (std::shared_ptr<PreferencesFile> file = files.files.value(absolute).lock()) {
        return file;
    }
    auto file = std::make_shared<PreferencesFile>(absolute);
    files.files.insert(absolute, file);
    return file;
}

// Reads the whole file once; later reads are answered from m_values, so what another process
// writes afterwards is not seen here.
PreferencesFile::PreferencesFile(QString path) : m_path(std::move(path)) {
    const QSettings settings(m_path, QSettings::IniFormat);
    const QStringList keys = settings.allKeys();
    for (const QString& key : keys) {
        m_values.insert(key, settings.value(key).toString());
    }
}

PreferencesFile::~PreferencesFile() {
    flush();
    if (m_thread) {
        // The last save has finished (flush); the thread is ended from here, never by an event
        // of its own.
        m_thread->quit();
        m_thread->wait();
        delete m_worker;
        delete m_thread;
    }
    Registry& files = registry();
    const QMutexLocker locker(&files.mutex);
    const auto it = files.files.constFind(m_path);
    // The entry is erased only if it has expired: between the last reference going and this lock,
    // another thread may have opened the path again and put a live file under the same key.
    if (it != files.files.cend() && it->expired()) {
        files.files.erase(it);
    }
}

bool PreferencesFile::set(const QString& stored, const QString& encoded) {
    const QMutexLocker locker(&m_mutex);
    const auto it = m_values.find(stored);
    // The comparison includes the kind tag, so going from "s:1" to "i:1" counts as a change, while
    // storing the same value again causes neither a save nor a signal.
    if (it != m_values.end() && *it == encoded) {
        return false;
    }
    m_values.insert(stored, encoded);
    changed(stored, encoded);
    return true;
}

bool PreferencesFile::remove(const QString& stored) {
    const QMutexLocker locker(&m_mutex);
    if (m_values.remove(stored) == 0) {
        return false;
    }
    changed(stored, std::nullopt);
    return true;
}

QStringList PreferencesFile::clear() {
    const QMutexLocker locker(&m_mutex);
    const QStringList removed = m_values.keys();
    if (removed.isEmpty()) {
        return removed;
    }
    m_values.clear();
    // Replaces the pending changes instead of adding to them: removing every key makes the earlier
    // ones pointless. Keys set after this collect in `keys` and are written after the clearing.
    m_pending = Changes{.cleared = true, .keys = {}};
    ++m_changes;
    scheduleSave();
    return removed;
}

void PreferencesFile::changed(const QString& stored, std::optional<QString> encoded) {
    m_pending.keys.insert(stored, std::move(encoded));
    ++m_changes;
    scheduleSave();
}

// At most one save is queued at a time, so a burst of changes is written together: three quick
// set() calls may raise m_changes by 3 but m_saves by only 1.
void PreferencesFile::scheduleSave() {
    if (m_saveScheduled) {
        return;
    }
    m_saveScheduled = true;
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(u"Preferences"_s);
        m_worker = new QObject;
        m_worker->moveToThread(m_thread);
        m_thread->start();
    }
    // The lambda runs on the thread m_worker was moved to. Capturing `this` relies on the
    // destructor, which flushes and joins the thread before the members go.
    QMetaObject::invokeMethod(
        m_worker, [this] { save(); }, Qt::QueuedConnection);
}

void PreferencesFile::save() {
    quint64 upTo = 0;
    {
        const QMutexLocker locker(&m_mutex);
        // Taking the changes, resetting the flag and reading the count must happen under one lock.
        // A change made after it then queues a save of its own and is not counted as finished by
        // this one.
        m_unsaved.append(std::exchange(m_pending, {}));
        m_saveScheduled = false;
        upTo = m_changes;
    }
    // The file is written without the mutex, so readers and setters do not wait for the disk;
    // m_unsaved needs no lock because only the worker uses it.
    const bool written = m_unsaved.isEmpty() || write(m_unsaved);
    if (written) {
        m_unsaved = {};
    } else {
        debugPrint(QString(u"Preferences: could not write "_s + m_path));
    }
    const QMutexLocker locker(&m_mutex);
    // Counted as finished even when writing failed, or flush() would wait for ever. The failure
    // reaches the caller through m_lastSaveWritten.
    m_changesSaved = upTo;
    ++m_saves;
    m_lastSaveWritten = written;
    m_saved.wakeAll();
}

bool PreferencesFile::write(const Changes& changes) const {
    // QSettings keeps the format and writes through QSaveFile: a new file renamed over the old
    // one. It reads the file first, so keys another process wrote meanwhile stay.
    QSettings settings(m_path, QSettings::IniFormat);
    // Clearing comes first, since `keys` holds what was set after it; the other way round those
    // values would be lost.
    if (changes.cleared) {
        settings.clear();
    }
    for (auto it = changes.keys.cbegin(); it != changes.keys.cend(); ++it) {
        if (it.value()) {
            settings.setValue(it.key(), *it.value());
        } else {
            // QSettings also removes the keys grouped below this one. Escaped keys have no "/", so
            // removing "a" leaves "a/b", stored as "a%2Fb", in place.
            settings.remove(it.key());
        }
    }
    // Writes now and not when `settings` is destroyed, so that status() below covers the writing
    // too.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// Waits for the changes made up to this call; those added meanwhile by other threads do not
// prolong it. The loop is needed because a wake-up may come from an earlier save. Must not run on
// the worker thread, which would then wait for itself.
bool PreferencesFile::flush() {
    QMutexLocker locker(&m_mutex);
    const quint64 target = m_changes;
    while (m_changesSaved < target) {
        m_saved.wait(&m_mutex);
    }
    return m_lastSaveWritten;
}

}  // namespace preferences_detail

using preferences_detail::PreferencesFile;

// Gives a message such as: The preference "theme" does not hold a string.
PreferenceKindError::PreferenceKindError(const QString& key, const char* expected)
    : std::runtime_error(
          QString(u"The preference \""_s + key + u"\" does not hold a "_s + QLatin1String(expected))
              .toStdString())
    , m_key(key) {}

// The folder depends on the application and organisation names set on QCoreApplication, so set
// those before using the default path.
QString Preferences::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/preferences.ini"_s;
}

Preferences::Preferences(QObject* parent) : Preferences(defaultFilePath(), parent) {}

Preferences::Preferences(const QString& filePath, QObject* parent)
    : QObject(parent), m_file(PreferencesFile::open(filePath)) {}

// Other Preferences may keep the file object alive, so its own destructor cannot be relied on to
// save at this point.
Preferences::~Preferences() {
    m_file->flush();
}

QString Preferences::filePath() const {
    return m_file->path();
}

bool Preferences::flush() {
    return m_file->flush();
}

// Tells whether saving could work without writing anything. When the file does not exist yet, the
// nearest existing folder above it decides: for /a/b/preferences.ini with only /a present, that is
// /a.
bool Preferences::isWritable() const {
    const QFileInfo file(filePath());
    if (file.exists()) {
        return file.isFile() && file.isWritable();
    }
    QString folder = file.absolutePath();
    while (!QFileInfo::exists(folder)) {
        const QString above = QFileInfo(folder).absolutePath();
        // A root is its own parent; without this test a missing root, such as an absent drive,
        // would loop for ever.
        if (above == folder) {
            return false;
        }
        folder = above;
    }
    const QFileInfo existing(folder);
    return existing.isDir() && existing.isWritable();
}

quint64 Preferences::saveCount() const {
    return m_file->saveCount();
}

// An absent key gives an empty string, which carries no tag, so the getters fall back to their
// default without a separate check.
QString Preferences::storedValue(const QString& key) const {
    if (key.isEmpty()) {
        return QString();
    }
    return m_file->value(escapeKey(key)).value_or(QString());
}

void Preferences::store(const QString& key, const QString& encoded) {
    if (key.isEmpty()) {
        debugPrint(u"Preferences: empty key ignored");
        return;
    }
    if (m_file->set(escapeKey(key), encoded)) {
        // Emitted after set() has released the file's mutex, so a slot can read or change
        // preferences without a deadlock. Only this object signals, not others on the same file.
        Q_EMIT changed(key);
    }
}

QString Preferences::getString(const QString& key, const QString& defaultValue) const {
    const auto value = payload(storedValue(key), kString);
    return value ? value->toString() : defaultValue;
}

// Gives the default for a missing key, a value of another kind, and text that is no number or does
// not fit 64 bits; readInt() throws in the last two cases.
qint64 Preferences::getInt(const QString& key, qint64 defaultValue) const {
    const QString stored = storedValue(key);
    const auto value = payload(stored, kInt);
    bool ok = false;
    const qint64 number = value ? value->toLongLong(&ok) : 0;
    return ok ? number : defaultValue;
}

bool Preferences::getBool(const QString& key, bool defaultValue) const {
    const QString stored = storedValue(key);
    const auto value = payload(stored, kBool);
    if (value == u"true") {
        return true;
    }
    if (value == u"false") {
        return false;
    }
    return defaultValue;
}

double Preferences::getDouble(const QString& key, double defaultValue) const {
    const QString stored = storedValue(key);
    const auto value = payload(stored, kDouble);
    bool ok = false;
    // The C locale matches setDouble(), so "d:0.5" reads the same whatever the user's decimal
    // separator is.
    const double number = value ? QLocale::c().toDouble(*value, &ok) : 0;
    return ok ? number : defaultValue;
}

QStringList Preferences::getStringList(const QString& key, const QStringList& defaultValue) const {
    const QString stored = storedValue(key);
    const auto value = payload(stored, kList);
    if (!value) {
        return defaultValue;
    }
    const QJsonDocument document = QJsonDocument::fromJson(value->toUtf8());
    if (!document.isArray()) {
        return defaultValue;
    }
    QStringList list;
    for (const QJsonValue item : document.array()) {
        // An item that is not a string becomes an empty one, so the list keeps the length of the
        // stored array.
        list.append(item.toString());
    }
    return list;
}

// Unlike getString(), tells a missing key (no value) from one of another kind (an exception).
std::optional<QString> Preferences::readString(const QString& key) const {
    if (!contains(key)) {
        return std::nullopt;
    }
    const QString stored = storedValue(key);
    const auto value = payload(stored, kString);
    if (!value) {
        throw PreferenceKindError(key, "string");
    }
    return value->toString();
}

std::optional<qint64> Preferences::readInt(const QString& key) const {
    if (!contains(key)) {
        return std::nullopt;
    }
    const QString stored = storedValue(key);
    const auto value = payload(stored, kInt);
    bool ok = false;
    const qint64 number = value ? value->toLongLong(&ok) : 0;
    if (!ok) {
        throw PreferenceKindError(key, "integer");
    }
    return number;
}

std::optional<bool> Preferences::readBool(const QString& key) const {
    if (!contains(key)) {
        return std::nullopt;
    }
    const QString stored = storedValue(key);
    const auto value = payload(stored, kBool);
    if (value == u"true") {
        return true;
    }
    if (value == u"false") {
        return false;
    }
    throw PreferenceKindError(key, "bool");
}

std::optional<double> Preferences::readDouble(const QString& key) const {
    if (!contains(key)) {
        return std::nullopt;
    }
    const QString stored = storedValue(key);
    const auto value = payload(stored, kDouble);
    bool ok = false;
    const double number = value ? QLocale::c().toDouble(*value, &ok) : 0;
    if (!ok) {
        throw PreferenceKindError(key, "double");
    }
    return number;
}

void Preferences::setString(const QString& key, const QString& value) {
    store(key, kString + value);
}

void Preferences::setInt(const QString& key, qint64 value) {
    store(key, kInt + QString::number(value));
}

void Preferences::setBool(const QString& key, bool value) {
    store(key, kBool.toString() + (value ? u"true" : u"false"));
}

void Preferences::setDouble(const QString& key, double value) {
    // The shortest form that reads back as the same double: 0.1 is stored as "d:0.1", without a
    // tail of digits.
    store(key, kDouble + QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest));
}

void Preferences::setStringList(const QString& key, const QStringList& value) {
    // JSON keeps item boundaries whatever the strings contain, so commas and quotes in an item
    // survive, and an empty list is stored as "l:[]", distinct from a missing key.
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact);
    store(key, kList + QString::fromUtf8(json));
}

bool Preferences::contains(const QString& key) const {
    return !key.isEmpty() && m_file->contains(escapeKey(key));
}

void Preferences::remove(const QString& key) {
    if (!key.isEmpty() && m_file->remove(escapeKey(key))) {
        Q_EMIT changed(key);
    }
}

// Signals go out once all keys are gone, so a slot called for the first key already finds the
// others missing.
void Preferences::clear() {
    const QStringList removed = m_file->clear();
    for (const QString& key : removed) {
        Q_EMIT changed(unescapeKey(key));
    }
}

// The order is that of the stored, escaped forms, which can differ from sorting the returned keys.
QStringList Preferences::keys() const {
    QStringList keys = m_file->storedKeys();
    for (QString& key : keys) {
        key = unescapeKey(key);
    }
    return keys;
}

}  // namespace zuvaro

#include "moc_preferences.cpp"
