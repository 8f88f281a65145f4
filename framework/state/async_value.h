#pragma once

#include <QDebug>
#include <QString>

#include <optional>

namespace zuvaro {

// An asynchronous value as its watchers see it: loading, a value, or an error carrying the
// message to show. While it is computed again after an invalidation the previous value (or
// error) stays, marked `isReloading`, until the new answer replaces it.
template <typename T>
struct AsyncValue {
    enum class Phase { loading, value, error };

    Phase phase = Phase::loading;
    std::optional<T> value;  // with Phase::value
    QString error;           // with Phase::error, already in the interface language
    bool isReloading = false;

    static AsyncValue loading() { return {}; }
    static AsyncValue data(T value) { return {Phase::value, std::move(value), {}, false}; }
    static AsyncValue failure(QString message) {
        return {Phase::error, std::nullopt, std::move(message), false};
    }

    bool isLoading() const { return phase == Phase::loading; }
    bool hasValue() const { return phase == Phase::value; }
    bool hasError() const { return phase == Phase::error; }

    // The same value or error, now being computed again.
    AsyncValue reloading() const {
        AsyncValue next = *this;
        next.isReloading = phase != Phase::loading;
        return next;
    }

    friend bool operator==(const AsyncValue&, const AsyncValue&) = default;

    friend QDebug operator<<(QDebug debug, const AsyncValue& async) {
        QDebugStateSaver saver(debug);
        debug.nospace() << "AsyncValue(";
        switch (async.phase) {
            case Phase::loading:
                debug << "loading";
                break;
            case Phase::value:
                debug << *async.value;
                break;
            case Phase::error:
                debug << "error " << async.error;
                break;
        }
        if (async.isReloading) {
            debug << ", reloading";
        }
        debug << ')';
        return debug;
    }
};

}  // namespace zuvaro
