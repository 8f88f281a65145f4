#pragma once

#include "engine/method_codec.h"

#include <QString>

namespace zuvaro::app {

// What a failed plug-in call says, for a log line: its message, else its code, or
// "not implemented" when no plug-in answered.
inline QString methodFailureText(const engine::MethodResult& result) {
    if (result.isNotImplemented()) {
        return QStringLiteral("not implemented");
    }
    return result.errorMessage().isEmpty() ? result.errorCode() : result.errorMessage();
}

}  // namespace zuvaro::app
