/*
 * Turns the exception of an unawaited task into one redacted diagnostic line; rethrowing it
 * locally gives access to its text, so `error` must not be null.
 */
#include "framework/async.h"

#include "framework/diagnostics.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zuvaro::detail {

void reportUncaught(std::exception_ptr error) noexcept {
    QString what;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = QString::fromUtf8(e.what());
    } catch (...) {
        what = u"unknown exception"_s;
    }
    debugPrint(QString(u"[Uncaught] "_s + redactSecrets(what)));
}

}  // namespace zuvaro::detail
