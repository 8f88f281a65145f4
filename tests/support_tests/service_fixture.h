#pragma once

#include "tests/support/fake_service.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QVariant>
#include <QWebSocket>

#include <memory>

// What the double's own tests share: a fresh double and a real network client per test.

struct HttpResult {
    bool finished = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QVariant status;  // invalid when no HTTP answer came
    QByteArray contentType;
    QByteArray body;
    QJsonObject json;
};

QJsonObject parseObject(const QString& text);
QString frameText(const QJsonObject& frame);

class ServiceFixture {
protected:
    // Starts a fresh double and client; false if the double could not listen.
    bool setUp();
    void tearDown();

    QNetworkReply* start(const QByteArray& method, const QString& path, const QByteArray& body = {},
                         const zuvaro::testing::HeaderList& headers = {}, const QUrlQuery& query = {});
    HttpResult finish(QNetworkReply* reply);
    HttpResult send(const QByteArray& method, const QString& path, const QByteArray& body = {},
                    const zuvaro::testing::HeaderList& headers = {}, const QUrlQuery& query = {});
    qint64 addUser(const QString& username);
    std::unique_ptr<QWebSocket> openSocket(const QString& token,
                                           const QString& path = QStringLiteral("/api/v1/ws"));
    // Opens a socket with a fresh token of `userId` and waits until both sides see it.
    std::unique_ptr<QWebSocket> connectedSocket(qint64 userId, int* connectionId);

    std::unique_ptr<zuvaro::testing::FakeService> m_service;
    std::unique_ptr<QNetworkAccessManager> m_nam;
};
