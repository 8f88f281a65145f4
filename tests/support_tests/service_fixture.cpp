/*
 * Gives a test its own service double and network client, turns an HTTP exchange into a plain
 * HttpResult, and opens WebSockets to the double. A request goes through start and then finish;
 * send joins the two, while a test that needs requests in flight together calls the halves itself.
 * The other methods use m_service, and start also m_nam, so setUp has to succeed before them.
 */
#include "tests/support_tests/service_fixture.h"

#include <QJsonDocument>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTest>

using zuvaro::testing::FakeRealtime;
using zuvaro::testing::FakeService;
using zuvaro::testing::HeaderList;

// Text that is not JSON, or is a JSON array, gives an empty object and no error.
QJsonObject parseObject(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QString frameText(const QJsonObject& frame) {
    return QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact));
}

bool ServiceFixture::setUp() {
    m_service = std::make_unique<FakeService>();
    if (!m_service->start() || m_service->httpPort() == 0 || m_service->wsPort() == 0) {
        return false;
    }
    m_nam = std::make_unique<QNetworkAccessManager>();
    m_nam->setProxy(QNetworkProxy::NoProxy);
    return true;
}

void ServiceFixture::tearDown() {
    // The client goes first, with the replies it still owns, while the double they talk to exists.
    m_nam.reset();
    m_service.reset();
}

QNetworkReply* ServiceFixture::start(const QByteArray& method, const QString& path, const QByteArray& body,
                                     const HeaderList& headers, const QUrlQuery& query) {
    QUrl url = m_service->url(path);
    url.setQuery(query);
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) {
        request.setRawHeader(name, value);
    }
    if (method == "HEAD") {
        return m_nam->head(request);  // as a custom verb it would wait for the body
    }
    return m_nam->sendCustomRequest(request, method, body);
}

HttpResult ServiceFixture::finish(QNetworkReply* reply) {
    HttpResult result;
    // A finished reply does not emit the signal again, so waiting for it would cost the full 10
    // seconds.
    if (!reply->isFinished()) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(10000);
    }
    result.finished = reply->isFinished();
    result.error = reply->error();
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    result.contentType = reply->rawHeader("Content-Type");
    result.body = reply->readAll();
    result.json = QJsonDocument::fromJson(result.body).object();
    // The reply is gone once the event loop runs again, so callers must not use the pointer after
    // finish.
    reply->deleteLater();
    return result;
}

HttpResult ServiceFixture::send(const QByteArray& method, const QString& path, const QByteArray& body,
                                const HeaderList& headers, const QUrlQuery& query) {
    return finish(start(method, path, body, headers, query));
}

qint64 ServiceFixture::addUser(const QString& username) {
    return m_service->addUser(
        QJsonObject{{QStringLiteral("username"), username}, {QStringLiteral("nickname"), username.toUpper()}},
        QStringLiteral("secret-") + username);
}

std::unique_ptr<QWebSocket> ServiceFixture::openSocket(const QString& token, const QString& path) {
    auto socket = std::make_unique<QWebSocket>();
    socket->setProxy(QNetworkProxy::NoProxy);
    QUrl url = m_service->wsUrl();
    url.setPath(path);
    QUrlQuery query;
    // A null token leaves the parameter out; an empty one that is not null is still sent.
    if (!token.isNull()) {
        query.addQueryItem(QStringLiteral("token"), token);
    }
    query.addQueryItem(QStringLiteral("device_type"), QStringLiteral("windows"));
    url.setQuery(query);
    socket->open(url);
    return socket;
}

std::unique_ptr<QWebSocket> ServiceFixture::connectedSocket(qint64 userId, int* connectionId) {
    QSignalSpy accepted(&m_service->realtime(), &FakeRealtime::connected);
    auto socket = openSocket(m_service->issueToken(userId));
    if (!accepted.wait(5000)) {
        return nullptr;
    }
    *connectionId = accepted.at(0).at(0).toInt();
    // The double can report the connection before the client has read the handshake answer, so the
    // client's own state is awaited too.
    const QWebSocket* raw = socket.get();
    if (!QTest::qWaitFor([raw] { return raw->state() == QAbstractSocket::ConnectedState; }, 5000)) {
        return nullptr;
    }
    return socket;
}
