/*
 * Implements the request, reply and path-matching pieces the test double's routes are built on. A
 * request path is cut into segments while still percent-encoded, PathPattern::match decodes and
 * compares them one by one and collects the captures, and the chosen handler returns a FakeReply
 * whose body() yields the bytes to send. requireAuth can stand in front of a handler and answers
 * 401 before it runs.
 */
#include "tests/support/fake_http.h"

#include <QJsonDocument>
#include <QUrl>

#include <utility>

namespace zuvaro::testing {

QByteArray RecordedRequest::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    // An absent header and one sent with an empty value look alike here; hasHeader tells them
    // apart.
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const {
    for (const auto& entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

QJsonObject RecordedRequest::jsonObject() const {
    // Parse errors are swallowed: a broken body, an array and a literal {} all give an empty
    // object.
    return QJsonDocument::fromJson(body).object();
}

FakeReply FakeReply::ok(const QJsonValue& data) {
    FakeReply reply;
    reply.data = data;
    return reply;
}

// The envelope code and the HTTP status are independent: failure(409, text) still travels on HTTP
// 200, while unauthorized() passes 401 for both.
FakeReply FakeReply::failure(int code, const QString& message, int httpStatus) {
    FakeReply reply;
    reply.httpStatus = httpStatus;
    reply.code = code;
    reply.message = message;
    return reply;
}

FakeReply FakeReply::unauthorized() {
    return failure(401, QStringLiteral("unauthorized"), 401);
}

FakeReply FakeReply::notFound() {
    return failure(404, QStringLiteral("not found"), 404);
}

FakeReply FakeReply::raw(int httpStatus, const QByteArray& body, const QByteArray& contentType) {
    FakeReply reply;
    reply.httpStatus = httpStatus;
    // Set even for an empty body, so body() sends zero bytes instead of falling back to the
    // envelope.
    reply.rawBody = body;
    reply.contentType = contentType;
    return reply;
}

QJsonObject FakeReply::envelope() const {
    return QJsonObject{
        {QStringLiteral("code"), code},
        {QStringLiteral("message"), message},
        {QStringLiteral("data"), data},
    };
}

QByteArray FakeReply::body() const {
    if (rawBody) {
        return *rawBody;
    }
    return QJsonDocument(envelope()).toJson(QJsonDocument::Compact);
}

// A handler wrapped here may dereference request.userId, because authenticated() is true just when
// it holds a value.
RouteHandler requireAuth(RouteHandler handler) {
    return [handler = std::move(handler)](const FakeRequest& request) {
        if (!request.authenticated()) {
            return FakeReply::unauthorized();
        }
        return handler(request);
    };
}

QByteArray httpReasonPhrase(int status) {
    switch (status) {
        case 200:
            return QByteArrayLiteral("OK");
        case 201:
            return QByteArrayLiteral("Created");
        case 202:
            return QByteArrayLiteral("Accepted");
        case 204:
            return QByteArrayLiteral("No Content");
        case 301:
            return QByteArrayLiteral("Moved Permanently");
        case 302:
            return QByteArrayLiteral("Found");
        case 304:
            return QByteArrayLiteral("Not Modified");
        case 400:
            return QByteArrayLiteral("Bad Request");
        case 401:
            return QByteArrayLiteral("Unauthorized");
        case 403:
            return QByteArrayLiteral("Forbidden");
        case 404:
            return QByteArrayLiteral("Not Found");
        case 405:
            return QByteArrayLiteral("Method Not Allowed");
        case 408:
            return QByteArrayLiteral("Request Timeout");
        case 409:
            return QByteArrayLiteral("Conflict");
        case 413:
            return QByteArrayLiteral("Payload Too Large");
        case 415:
            return QByteArrayLiteral("Unsupported Media Type");
        case 422:
            return QByteArrayLiteral("Unprocessable Entity");
        case 429:
            return QByteArrayLiteral("Too Many Requests");
        case 500:
            return QByteArrayLiteral("Internal Server Error");
        case 501:
            return QByteArrayLiteral("Not Implemented");
        case 502:
            return QByteArrayLiteral("Bad Gateway");
        case 503:
            return QByteArrayLiteral("Service Unavailable");
        case 504:
            return QByteArrayLiteral("Gateway Timeout");
        default:
            return QByteArrayLiteral("Unknown");
    }
}

namespace {

// Keeps empty inner segments, so "/chats//messages" does not pass for "/chats/messages".
QStringList splitPath(QString path) {
    // Drops at most one slash at each end: "/a/b/" gives "a", "b", while "//a" keeps an empty
    // first segment.
    if (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    }
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    // Splitting an empty string would give one empty segment; the root path must give none.
    if (path.isEmpty()) {
        return {};
    }
    return path.split(QLatin1Char('/'));
}

}  // namespace

PathPattern::PathPattern(const QString& pattern) : m_text(pattern) {
    const QStringList parts = splitPath(pattern);
    for (const QString& part : parts) {
        Segment segment;
        // The size test keeps "{}" a literal, since a capture needs a name: "{id}" captures under
        // "id".
        if (part.size() > 2 && part.startsWith(QLatin1Char('{')) && part.endsWith(QLatin1Char('}'))) {
            segment.text = part.mid(1, part.size() - 2);
            segment.capture = true;
        } else {
            segment.text = part;
            ++m_literals;
        }
        m_segments.append(segment);
    }
}

bool PathPattern::match(const QStringList& encodedSegments, QHash<QString, QString>* args) const {
    if (encodedSegments.size() != m_segments.size()) {
        return false;
    }
    QHash<QString, QString> captured;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        // Decoding after the split is what keeps "a%2Fb" one segment with the value "a/b".
        const QString decoded = QUrl::fromPercentEncoding(encodedSegments.at(i).toUtf8());
        const Segment& segment = m_segments.at(i);
        if (segment.capture) {
            // A capture needs text, so "/chats//messages" does not match "/chats/{id}/messages".
            if (decoded.isEmpty()) {
                return false;
            }
            captured.insert(segment.text, decoded);
        } else if (segment.text != decoded) {
            return false;
        }
    }
    // Written after every segment has matched, so a failed attempt leaves the caller's map
    // untouched.
    if (args) {
        *args = std::move(captured);
    }
    return true;
}

QStringList PathPattern::splitEncoded(const QByteArray& encodedPath) {
    // A percent-encoded path is plain ASCII, so Latin-1 loses nothing.
    return splitPath(QString::fromLatin1(encodedPath));
}

}  // namespace zuvaro::testing
