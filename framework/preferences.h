#pragma once

#include "framework/framework_export.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

class QSettings;

namespace zuvaro {

// A strict read found the key holding a value of another kind than the one asked for.
class ZUVARO_FRAMEWORK_EXPORT PreferenceKindError : public std::runtime_error {
public:
    PreferenceKindError(const QString& key, const char* expected);
    const QString& key() const { return m_key; }

private:
    QString m_key;
};

// The app's preferences: an INI file read and written through QSettings. Keys are kept
// exactly as given ("/", "\" and "%" are escaped, so a key never opens an INI group) and
// every value carries its kind, so that an int reads back as an int, a double as a double.
// A getter of another kind than the stored one gives its default. Every change is written
// to disk before the setter returns and signalled once through changed().
class ZUVARO_FRAMEWORK_EXPORT Preferences : public QObject {
    Q_OBJECT

public:
    // "preferences.ini" in the app's config folder.
    static QString defaultFilePath();

    explicit Preferences(QObject* parent = nullptr);
    explicit Preferences(const QString& filePath, QObject* parent = nullptr);
    ~Preferences() override;

    QString filePath() const;

    QString getString(const QString& key, const QString& defaultValue = {}) const;
    qint64 getInt(const QString& key, qint64 defaultValue = 0) const;
    bool getBool(const QString& key, bool defaultValue = false) const;
    double getDouble(const QString& key, double defaultValue = 0) const;
    QStringList getStringList(const QString& key, const QStringList& defaultValue = {}) const;

    // Strict reads: nothing when the key is absent, the value when it holds the asked kind, and
    // PreferenceKindError when it holds another kind (an int is not a double here).
    std::optional<QString> readString(const QString& key) const;
    std::optional<qint64> readInt(const QString& key) const;
    std::optional<bool> readBool(const QString& key) const;
    std::optional<double> readDouble(const QString& key) const;

    void setString(const QString& key, const QString& value);
    void setInt(const QString& key, qint64 value);
    void setBool(const QString& key, bool value);
    void setDouble(const QString& key, double value);
    void setStringList(const QString& key, const QStringList& value);

    bool contains(const QString& key) const;
    void remove(const QString& key);
    void clear();
    QStringList keys() const;

Q_SIGNALS:
    void changed(const QString& key);

private:
    QString storedValue(const QString& key) const;
    void store(const QString& key, const QString& encoded);
    void sync();

    std::unique_ptr<QSettings> m_settings;
};

}  // namespace zuvaro
