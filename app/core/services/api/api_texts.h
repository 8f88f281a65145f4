#pragma once

#include <QString>

namespace zuvaro::api {

// The REST client's own texts; apiText() gives each in the current language.
enum class ApiText {
    ConnectionTimeout,
    SendTimeout,
    ReceiveTimeout,
    BadCertificate,
    Cancelled,
    ConnectionError,
    ServerUnreachable,
    NetworkError,
    UnknownKind,
    ClientUnavailable,
    UnexpectedError,
    InvalidFormat,
    ServerError,
    SessionExpired,
    PermissionDenied,
    NotFound,
    RequestFailed,
    ServerBusy,
    MessageServiceUnavailable,
};

QString apiText(ApiText text);

// A server message made fit for the user: trimmed, and replaced by a neutral text when it
// leaks traces of the server's database failures.
QString sanitizeServerMessage(const QString& message);

}  // namespace zuvaro::api
