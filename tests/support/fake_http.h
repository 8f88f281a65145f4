#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrlQuery>

#include <functional>
#include <optional>

namespace zuvaro::testing {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One HTTP request as the double received it, kept in its request log.
struct RecordedRequest {
    QByteArray method;    // upper case: "GET", "POST", ...
    QString path;         // percent-decoded, without the query: "/api/v1/ping"
    QString encodedPath;  // as it arrived, still percent-encoded, without the query
    QUrlQuery query;
    HeaderList headers;  // as sent, in order
    QByteArray body;

    // The first header of that name, compared without case; empty if absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
    // The body read as a JSON object; empty if it is not one.
    QJsonObject jsonObject() const;
};

// A request as a route handler sees it.
struct FakeRequest : RecordedRequest {
    QHash<QString, QString> pathArgs;         // "{id}" captures, percent-decoded
    QJsonValue json = QJsonValue::Undefined;  // the body when it is a JSON object or array
    QString bearerToken;                      // from "Authorization: Bearer <token>", empty if none
    std::optional<qint64> userId;             // set when bearerToken is known to the double and not expired

    QString pathArg(const QString& name) const { return pathArgs.value(name); }
    bool authenticated() const { return userId.has_value(); }
};

// What a route or a script answers. By default the body is the envelope
// {"code": code, "message": message, "data": data}; with rawBody set it is sent as is.
struct FakeReply {
    int httpStatus = 200;
    int code = 0;
    QString message = QStringLiteral("ok");
    QJsonValue data = QJsonValue::Null;
    std::optional<QByteArray> rawBody;
    QByteArray contentType = QByteArrayLiteral("application/json");
    // How the body goes out (media files): without a Content-Length (the connection then
    // closes after the body), cut off after this many bytes while the header announced all of
    // it, or in chunks of `chunkBytes` every `chunkIntervalMs` of the virtual clock.
    bool omitContentLength = false;
    std::optional<qint64> cutAfterBytes;
    qint64 chunkBytes = 0;
    int chunkIntervalMs = 0;

    static FakeReply ok(const QJsonValue& data = QJsonValue::Null);
    // An envelope with a non-zero code, by default on HTTP 200 as the service does.
    static FakeReply failure(int code, const QString& message, int httpStatus = 200);
    // HTTP 401 with {"code": 401, "message": "unauthorized", "data": null}.
    static FakeReply unauthorized();
    // HTTP 404 with {"code": 404, "message": "not found", "data": null}.
    static FakeReply notFound();
    // A body without the envelope (may be empty, may be anything but JSON).
    static FakeReply raw(int httpStatus, const QByteArray& body,
                         const QByteArray& contentType = QByteArrayLiteral("text/plain"));

    QJsonObject envelope() const;
    QByteArray body() const;
};

using RouteHandler = std::function<FakeReply(const FakeRequest&)>;

// Wraps a handler so that a request without a valid bearer token gets FakeReply::unauthorized().
RouteHandler requireAuth(RouteHandler handler);

// The standard reason phrase of an HTTP status, "Unknown" for codes outside the table.
QByteArray httpReasonPhrase(int status);

// A path pattern such as "/api/v1/chats/{id}/messages": literal segments match exactly,
// "{name}" matches one whole segment. A trailing slash is ignored on both sides.
class PathPattern {
public:
    explicit PathPattern(const QString& pattern);

    // `encodedSegments` are the request path's segments still percent-encoded, so an id
    // carrying an encoded "/" stays one segment. Fills `args` (if given) on a match.
    bool match(const QStringList& encodedSegments, QHash<QString, QString>* args = nullptr) const;
    // More literal segments make a route more specific: "/chats/search" wins over "/chats/{id}".
    int literalCount() const { return m_literals; }
    const QString& text() const { return m_text; }

    static QStringList splitEncoded(const QByteArray& encodedPath);

private:
    struct Segment {
        QString text;
        bool capture = false;
    };
    QString m_text;
    QList<Segment> m_segments;
    int m_literals = 0;
};

}  // namespace zuvaro::testing
