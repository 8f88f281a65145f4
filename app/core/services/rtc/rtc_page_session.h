#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace zuvaro::modules {
class MediaPage;
}  // namespace zuvaro::modules

namespace zuvaro::rtc {

class RtcVideoView;

// How the page sessions of one factory are made.
struct RtcPageOptions {
    // The folder the media scheme serves (data/assets/rtc beside the program unless set).
    QString assetDirectory;
    // The adapter file a form's pages load; empty: the form's own ("agora_adapter.js",
    // "livekit_adapter.js").
    QString adapterOverride;
    // Further file names the scheme serves (a test's own provider).
    QStringList extraFiles;
    // Closes the pages' network to all but 127.0.0.1 and the media scheme.
    bool loopbackOnly = false;
};

// One hidden media page and the bridge to the adapter in it: operations go in as JSON and are
// answered (or fail after 10 s); events come back numbered and are delivered in that order.
// Every text from the page has the session's secrets replaced before it goes anywhere; the
// bridge logs operation and event names only. UI thread only.
class RtcPageSession : public QObject {
    Q_OBJECT

public:
    // `form` is "agora" or "livekit".
    RtcPageSession(const QString& form, const RtcPageOptions& options, QObject* parent = nullptr);
    ~RtcPageSession() override;

    // Runs `operation` in the adapter with `args` and gives its result, or raises RtcException:
    // the adapter's rejection with its code and text, -7 when the page or its adapter did not
    // load (or had not reported 30 s after the page was made), a time-out after 10 s without an
    // answer, a lost connection when the page ended.
    QCoro::Task<QJsonValue> call(QString operation, QJsonArray args = {});

    // Texts that must never leave the page unreplaced (tokens, the app id).
    void addSecret(const QString& secret);
    QString scrub(QString text) const;

    // Puts `view` on a page of this session that shows the track `target` names.
    void attachView(RtcVideoView* view, QJsonObject target);

    // Closes the page and its view pages; later calls fail with -7.
    void close();
    bool isClosed() const { return !m_page; }
    bool isReady() const { return m_ready; }
    // The adapter's own description once ready ({"adapter", "version", ...}).
    const QJsonObject& readyInfo() const { return m_readyInfo; }
    qint64 rendererPid() const;

    // Called for each event in order, with its name and data (texts already scrubbed).
    std::function<void(const QString& name, const QJsonObject& data)> onEvent;
    // Called with the adapter's picture of its session where an answer or event carries one.
    std::function<void(const QJsonObject& state)> onState;
    // Called once when the page ends unasked (its renderer ended).
    std::function<void()> onLost;

Q_SIGNALS:
    void readyChanged();

private:
    struct Pending;

    void receive(const QString& message);
    void handleAnswer(const QJsonObject& answer);
    void handleEvent(const QJsonObject& event);
    void failAll(int code, const QString& text);
    void lose();
    QJsonValue scrubValue(const QJsonValue& value) const;
    QCoro::Task<void> waitUntilReady();

    QString m_form;
    modules::MediaPage* m_page = nullptr;
    bool m_ready = false;
    bool m_failed = false;
    QString m_failure;
    QJsonObject m_readyInfo;
    int m_nextCallId = 1;
    qint64 m_nextEventSeq = 1;
    QHash<qint64, QJsonObject> m_earlyEvents;
    QHash<int, std::shared_ptr<Pending>> m_pending;
    std::shared_ptr<Pending> m_readyWait;
    QSet<QString> m_secrets;
    int m_nextViewId = 1;
};

}  // namespace zuvaro::rtc
