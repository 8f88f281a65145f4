/*
 * Backs the settings tests with a small REST client and a keep-alive store that records what it is
 * told to save. GET and POST each count the call and then share one send path, which adds the
 * bearer token if one is set, awaits the reply and unpacks the JSON envelope. A failed request
 * comes back as a reply with a message, whereas a failed save throws.
 */
#include "tests/system_settings/settings_test_support.h"

#include "framework/json.h"

#include <QCoroNetworkReply>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <stdexcept>

using namespace Qt::StringLiterals;
using zuvaro::app::SettingsApiReply;

HttpSettingsApi::HttpSettingsApi(QUrl apiBase)
    : m_apiBase(std::move(apiBase)), m_nam(std::make_unique<QNetworkAccessManager>()) {
    m_nam->setProxy(QNetworkProxy::NoProxy);
}

QCoro::Task<SettingsApiReply> HttpSettingsApi::get(const QString& path) {
    ++m_getCalls;
    return send("GET", path);
}

QCoro::Task<SettingsApiReply> HttpSettingsApi::post(const QString& path) {
    ++m_postCalls;
    return send("POST", path);
}

QCoro::Task<SettingsApiReply> HttpSettingsApi::send(const QByteArray& method, const QString& path) {
    QUrl url = m_apiBase;
    url.setPath(m_apiBase.path() + path);
    QNetworkRequest request(url);
    if (!m_token.isEmpty()) {
        request.setRawHeader("Authorization", "Bearer " + m_token.toUtf8());
    }
    std::unique_ptr<QNetworkReply> reply(method == "GET" ? m_nam->get(request)
                                                         : m_nam->post(request, QByteArray()));
    co_await reply.get();

    SettingsApiReply out;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    // Status 0 means that no HTTP answer came, so only the network error text is left to report. A
    // 502 also sets error() but goes on, because its body may hold an envelope.
    if (reply->error() != QNetworkReply::NoError && status == 0) {
        out.message = reply->errorString();
        co_return out;
    }
    std::optional<zuvaro::json::JsonReader> envelope = zuvaro::json::JsonReader::parse(body);
    if (!envelope) {
        out.message = u"Invalid response format."_s;
        co_return out;
    }
    out.code = int(envelope->integer(u"code", 0));
    out.message = envelope->text(u"message");
    if (status < 200 || status >= 300) {
        // An error status must not read as success: HTTP 500 with envelope code 0 gives 500, while
        // an envelope code of 5001 is kept.
        if (out.code == 0) {
            out.code = status;
        }
        co_return out;
    }
    if (envelope->json().value(u"data").isObject()) {
        out.data = envelope->child(u"data");
    }
    co_return out;
}

QCoro::Task<void> RecordingKeepAliveStore::saveKeepAliveMode(bool enhanced) {
    // Throws before recording, so a failed save leaves no entry in the list.
    if (fail) {
        throw std::runtime_error("preferences store unavailable");
    }
    saved.append(enhanced);
    co_return;
}
