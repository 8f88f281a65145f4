#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <functional>
#include <memory>
#include <optional>

namespace zuvaro::api {

// One file part of a multipart form. Either `filePath` (read from disk when sent) or
// `bytes` carries the content.
struct MultipartFile {
    QString fieldName = QStringLiteral("file");
    QString fileName;
    QString contentType = QStringLiteral("application/octet-stream");
    QByteArray bytes;
    QString filePath;
};

// A multipart form as a value, so that a retried upload can build its body again.
struct MultipartForm {
    QList<MultipartFile> files;

    static MultipartForm fromFile(const QString& filePath, const QString& fileName = {},
                                  const QString& contentType = QStringLiteral("application/octet-stream"));
    static MultipartForm fromBytes(const QByteArray& bytes, const QString& fileName,
                                   const QString& contentType);
};

using ProgressCallback = std::function<void(qint64 sent, qint64 total)>;

// A request as the hooks see it. The extra values of a request (its retry bookkeeping) travel
// with it into every resend.
struct HttpRequest {
    QByteArray method;  // "GET", "POST", "PUT", "DELETE"
    QString path;       // relative to the base URL, segments already percent-encoded
    QUrlQuery query;
    std::optional<QJsonValue> jsonBody;
    std::shared_ptr<const MultipartForm> form;
    QList<QPair<QByteArray, QByteArray>> headers;  // set over the defaults
    std::optional<int> sendTimeoutMs;              // over the instance's own
    ProgressCallback onSendProgress;

    // Extra values.
    std::optional<int> retryCount;  // back-off retries done, absent on a first attempt
    bool refreshRetried = false;    // already went through its one refresh-and-retry
    // False for an action the server may have carried out before its answer was lost: a
    // send or receive time-out then ends the request instead of repeating it.
    bool repeatAfterTimeout = true;
    // False where the caller repeats on its own terms: no passing failure is sent again here.
    bool repeatOnPassingFailure = true;

    QByteArray header(const QByteArray& name) const;
    void setHeader(const QByteArray& name, const QByteArray& value);
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    // The decoded body when the reply said it is JSON and it parsed; undefined otherwise.
    QJsonValue json = QJsonValue::Undefined;
};

// The eight kinds of failure of the HTTP layer.
enum class HttpFailureKind {
    ConnectionTimeout,
    SendTimeout,
    ReceiveTimeout,
    BadCertificate,
    BadResponse,
    Cancelled,
    ConnectionError,
    Unknown,
};

struct HttpFailure {
    HttpFailureKind kind = HttpFailureKind::Unknown;
    QString message;
    std::optional<HttpResponse> response;  // BadResponse: the refusal with its status and body
    QString wrappedError;                  // Unknown: the error it wraps
};

// What one trip through the HTTP layer gives: a 2xx response or a failure.
struct HttpOutcome {
    std::optional<HttpResponse> response;
    HttpFailure failure;

    bool ok() const { return response.has_value(); }
    static HttpOutcome success(HttpResponse response) {
        HttpOutcome outcome;
        outcome.response = std::move(response);
        return outcome;
    }
    static HttpOutcome fail(HttpFailure failure) {
        HttpOutcome outcome;
        outcome.failure = std::move(failure);
        return outcome;
    }
    static HttpOutcome fail(HttpFailureKind kind, const QString& message) {
        HttpFailure failure;
        failure.kind = kind;
        failure.message = message;
        return fail(std::move(failure));
    }
};

QString failureKindName(HttpFailureKind kind);

// Bodies at least this long are decoded off the UI thread.
inline constexpr qsizetype kOffThreadDecodeBytes = 51'200;

}  // namespace zuvaro::api
