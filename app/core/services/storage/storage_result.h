#pragma once

#include <QDebug>
#include <QString>

#include <optional>
#include <utility>

namespace zuvaro::storage {

// The outcome of a database operation: a value, or the text of what went wrong. Storage
// reports failures this way and never throws.
template <typename T>
class StorageResult {
public:
    static StorageResult success(T value) {
        StorageResult r;
        r.m_value.emplace(std::move(value));
        return r;
    }
    static StorageResult failure(QString error) {
        StorageResult r;
        r.m_error = std::move(error);
        return r;
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only on success.
    const T& value() const& { return *m_value; }
    // By value, so that `for (x : query.findAll().value())` holds no dangling reference.
    T value() && { return std::move(*m_value); }
    // Empty on success.
    const QString& error() const { return m_error; }

private:
    StorageResult() = default;

    std::optional<T> m_value;
    QString m_error;
};

template <>
class StorageResult<void> {
public:
    static StorageResult success() { return StorageResult(true, {}); }
    static StorageResult failure(QString error) { return StorageResult(false, std::move(error)); }

    bool ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const QString& error() const { return m_error; }

private:
    StorageResult(bool ok, QString error) : m_ok(ok), m_error(std::move(error)) {}

    bool m_ok;
    QString m_error;
};

template <typename T>
QDebug operator<<(QDebug debug, const StorageResult<T>& result) {
    QDebugStateSaver saver(debug);
    if (result.ok()) {
        debug.nospace() << "StorageResult(ok)";
    } else {
        debug.nospace() << "StorageResult(error: " << result.error() << ')';
    }
    return debug;
}

}  // namespace zuvaro::storage
