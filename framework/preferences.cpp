#include "framework/preferences.h"

#include "framework/diagnostics.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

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

std::optional<QStringView> payload(const QString& stored, QStringView tag) {
    if (!stored.startsWith(tag)) {
        return std::nullopt;
    }
    return QStringView(stored).mid(tag.size());
}

}  // namespace

PreferenceKindError::PreferenceKindError(const QString& key, const char* expected)
    : std::runtime_error(
          QString(u"The preference \""_s + key + u"\" does not hold a "_s + QLatin1String(expected))
              .toStdString())
    , m_key(key) {}

QString Preferences::defaultFilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + u"/preferences.ini"_s;
}

Preferences::Preferences(QObject* parent) : Preferences(defaultFilePath(), parent) {}

Preferences::Preferences(const QString& filePath, QObject* parent)
    : QObject(parent), m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

Preferences::~Preferences() = default;

QString Preferences::filePath() const {
    return m_settings->fileName();
}

QString Preferences::storedValue(const QString& key) const {
    if (key.isEmpty()) {
        return QString();
    }
    return m_settings->value(escapeKey(key)).toString();
}

void Preferences::store(const QString& key, const QString& encoded) {
    if (key.isEmpty()) {
        debugPrint(u"Preferences: empty key ignored");
        return;
    }
    const QString escaped = escapeKey(key);
    if (m_settings->contains(escaped) && m_settings->value(escaped).toString() == encoded) {
        return;
    }
    m_settings->setValue(escaped, encoded);
    sync();
    Q_EMIT changed(key);
}

void Preferences::sync() {
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        debugPrint(QString(u"Preferences: could not write "_s + m_settings->fileName()));
    }
}

QString Preferences::getString(const QString& key, const QString& defaultValue) const {
    const auto value = payload(storedValue(key), kString);
    return value ? value->toString() : defaultValue;
}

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
        list.append(item.toString());
    }
    return list;
}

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
    store(key, kDouble + QLocale::c().toString(value, 'g', QLocale::FloatingPointShortest));
}

void Preferences::setStringList(const QString& key, const QStringList& value) {
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact);
    store(key, kList + QString::fromUtf8(json));
}

bool Preferences::contains(const QString& key) const {
    return !key.isEmpty() && m_settings->contains(escapeKey(key));
}

void Preferences::remove(const QString& key) {
    if (!contains(key)) {
        return;
    }
    m_settings->remove(escapeKey(key));
    sync();
    Q_EMIT changed(key);
}

void Preferences::clear() {
    const QStringList removed = keys();
    if (removed.isEmpty()) {
        return;
    }
    m_settings->clear();
    sync();
    for (const QString& key : removed) {
        Q_EMIT changed(key);
    }
}

QStringList Preferences::keys() const {
    QStringList keys;
    const QStringList stored = m_settings->allKeys();
    keys.reserve(stored.size());
    for (const QString& key : stored) {
        keys.append(unescapeKey(key));
    }
    return keys;
}

}  // namespace zuvaro
