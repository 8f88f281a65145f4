#pragma once

#include "framework/framework_export.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace zuvaro {

namespace preferences_detail {
class PreferencesFile;
}

// A strict read found the key holding a value of another kind than the one asked for.
class ZUVARO_FRAMEWORK_EXPORT PreferenceKindError : public std::runtime_error {
public:
    PreferenceKindError(const QString& key, const char* expected);
    const QString& key() const { return m_key; }

private:
    QString m_key;
};

// The app's preferences: an INI file in QSettings' format. Keys are kept exactly as given ("/",
// "\" and "%" are escaped, so a key never opens an INI group) and every value carries its kind,
// so that an int reads back as an int, a double as a double. A getter of another kind than the
// stored one gives its default. Every change is signalled once through changed().
//
// The values live in memory: reads and setters answer at once and never touch the disk. The file
// is read once, when the first Preferences of the process opens it; every Preferences on the same
// file shares those values, as QSettings objects on one file do. Changes are saved on a worker
// thread of the file's own, in the order they were made: what piles up while a save runs goes
// into the next one, which writes the file anew atomically (QSaveFile) with the keys changed,
// removed or cleared since. A failed save is logged ("Preferences: could not write ...") and its
// changes are tried again with the next save. flush() waits for the saves of every change made
// so far; a Preferences waits so when it goes, and the file's last one ends the worker.
class ZUVARO_FRAMEWORK_EXPORT Preferences : public QObject {
    Q_OBJECT

public:
    // "preferences.ini" in the app's config folder.
    static QString defaultFilePath();

    explicit Preferences(QObject* parent = nullptr);
    explicit Preferences(const QString& filePath, QObject* parent = nullptr);
    ~Preferences() override;

    // The file's absolute path.
    QString filePath() const;

    // Waits until every change made so far to this file is saved (or its save failed): before
    // another process or a direct read takes the file. True when the last save reached the file.
    bool flush();
    // Whether saves can reach the file: it is a writable file, or it is not there yet and the
    // nearest folder above it that is there is a writable folder (a save makes the folders
    // between). Asks the file system only; answers at once.
    bool isWritable() const;
    // The saves of this file finished since the process opened it, failed ones included.
    quint64 saveCount() const;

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

    std::shared_ptr<preferences_detail::PreferencesFile> m_file;
};

}  // namespace zuvaro
