#pragma once

#include <QDebug>

#include <optional>

// Prints an optional value in failed comparisons: the value, or "nullopt".
template <typename T>
QDebug operator<<(QDebug debug, const std::optional<T>& value) {
    if (!value) {
        QDebugStateSaver saver(debug);
        debug.nospace() << "nullopt";
        return debug;
    }
    return debug << *value;
}
