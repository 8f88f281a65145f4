/*
 * Links C++ callers to an adapter script in a hidden page by JSON messages. The constructor
 * creates the page; a call waits on m_readyWait until the start is over, posts a numbered message
 * and sleeps until receive finds the answer with that number, its timer fires or the page ends.
 * Events carry numbers of their own and are put in order before they reach onEvent. A null m_page
 * marks the session closed: lose and close both clear it before waking anyone, so a resumed caller
 * sees the final state.
 */
#include "app/core/services/rtc/rtc_page_session.h"

#include "app/core/services/rtc/rtc_exception.h"
#include "app/core/services/rtc/rtc_video_view.h"
#include "engine/module_loader.h"
#include "engine/web_engine_setup.h"
#include "framework/clock.h"
#include "framework/completion.h"
#include "framework/diagnostics.h"
#include "modules/rtc_page/rtc_page_module.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace zuvaro::rtc {

namespace {

constexpr std::chrono::milliseconds kCallTimeout{10'000};
// The first page of a run starts Chromium and then parses a library of 1.6 MB: on a busy
// two-core machine that alone has taken over ten seconds. A page that fails to load or whose
// renderer ends says so at once; this bound is only for an adapter that never reports.
constexpr std::chrono::milliseconds kStartTimeout{30'000};

const QString kModuleName = u"rtc_page"_s;

modules::RtcPageModule* pageModule(const RtcPageOptions& options, QString* error) {
    // The web engine is prepared before the module is first loaded. A load that gives nothing and
    // an instance of another type both end in null below.
    if (!engine::isModuleLoaded(kModuleName))
        engine::prepareForWebEngine();
    QObject* instance = engine::loadModule(kModuleName, error);
    auto* module = qobject_cast<modules::RtcPageModule*>(instance);
    if (!module)
        return nullptr;
    QString directory = options.assetDirectory;
    if (directory.isEmpty())
        directory = QDir(QCoreApplication::applicationDirPath()).filePath(u"data/assets/rtc"_s);
    modules::MediaPageSetup setup;
    setup.assetDirectory = [directory] { return directory; };
    setup.loopbackOnly = options.loopbackOnly;
    module->setUp(std::move(setup), options.extraFiles);
    return module;
}

QString adapterFor(const QString& form, const RtcPageOptions& options) {
    if (!options.adapterOverride.isEmpty())
        return options.adapterOverride;
    return form == u"livekit"_s ? u"livekit_adapter.js"_s : u"agora_adapter.js"_s;
}

// The page may be the one whose signal is being delivered: it goes once that is over.
void deletePageLater(modules::MediaPage* page) {
    if (!page)
        return;
    // Queued on the application object, not on the session, so the page is deleted even if the
    // session is gone by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [page] { delete page; }, Qt::QueuedConnection);
}

QString jsonText(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

}  // namespace

// One wait, shared by the sleeping coroutine and whoever ends it. The ready wait uses only its
// done part.
struct RtcPageSession::Pending {
    Completion done;
    QJsonValue result;
    std::unique_ptr<ClockTimer> timer;
};

RtcPageSession::RtcPageSession(const QString& form, const RtcPageOptions& options, QObject* parent)
    : QObject(parent), m_form(form) {
    m_readyWait = std::make_shared<Pending>();
    QString error;
    modules::RtcPageModule* module = pageModule(options, &error);
    if (!module) {
        m_failed = true;
        m_failure = u"media page unavailable: "_s + error;
        warningPrint(u"[Rtc] "_s + m_failure);
        m_readyWait->done.complete();
        return;
    }
    QUrlQuery query;
    query.addQueryItem(u"form"_s, form);
    query.addQueryItem(u"adapter"_s, adapterFor(form, options));
    // The page is deleted later than the session lets go of it, so its callbacks must check this
    // pointer before they touch the session.
    const QPointer<RtcPageSession> self(this);
    modules::MediaPageEvents events;
    events.message = [self](const QString& message) {
        if (self)
            self->receive(message);
    };
    events.console = [self](int level, const QString& text, int line, const QString& source) {
        if (!self)
            return;
        const QString lineText = u"[RtcPage] "_s + self->scrub(text) + u" ("_s + QUrl(source).fileName() +
                                 u':' + QString::number(line) + u')';
        if (level >= 2)
            warningPrint(lineText);
        else
            debugPrint(lineText);
    };
    events.loadFinished = [self](bool ok) {
        // The first verdict stands: a load failure after ready or after an earlier failure changes
        // nothing. Completing the wait wakes the calls, which then throw m_failure.
        if (self && !ok && !self->m_ready && !self->m_failed) {
            self->m_failed = true;
            self->m_failure = u"media page did not load"_s;
            self->m_readyWait->done.complete();
            Q_EMIT self->readyChanged();
        }
    };
    events.rendererEnded = [self](int, int) {
        if (self)
            self->lose();
    };
    m_page = module->createPage(query.toString(QUrl::FullyEncoded), std::move(events));
    // A page whose adapter never reports is as one that did not load.
    ClockTimer::singleShot(kStartTimeout, this, [self] {
        if (self && !self->m_ready && !self->m_failed && self->m_page) {
            self->m_failed = true;
            self->m_failure = u"media page did not start its adapter"_s;
            self->m_readyWait->done.complete();
            Q_EMIT self->readyChanged();
        }
    });
}

RtcPageSession::~RtcPageSession() {
    // Cleared first, because the owner that set them may be half destroyed by now; close then
    // fails the calls still waiting.
    onEvent = nullptr;
    onState = nullptr;
    onLost = nullptr;
    close();
}

void RtcPageSession::addSecret(const QString& secret) {
    // Shorter texts are not registered, since replacing them would mangle ordinary words: abc is
    // ignored, abcd is kept.
    if (secret.trimmed().size() >= 4)
        m_secrets.insert(secret);
}

QString RtcPageSession::scrub(QString text) const {
    // Longer secrets first, so that no part of one that contains another is left.
    QStringList secrets(m_secrets.cbegin(), m_secrets.cend());
    // With abcd and abcdef both registered, replacing the short one first would leave ef behind in
    // the text.
    std::sort(secrets.begin(), secrets.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& secret : secrets)
        text.replace(secret, u"***"_s);
    return redactSecrets(text);
}

// Walks nested objects and arrays and scrubs each string value in a copy; object keys, numbers and
// booleans pass unchanged.
QJsonValue RtcPageSession::scrubValue(const QJsonValue& value) const {
    if (value.isString())
        return scrub(value.toString());
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = scrubValue(it.value());
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = scrubValue(*it);
        return array;
    }
    return value;
}

qint64 RtcPageSession::rendererPid() const {
    return m_page ? m_page->rendererPid() : 0;
}

QCoro::Task<void> RtcPageSession::waitUntilReady() {
    // The local pointer keeps the wait alive should the session go meanwhile. Waking says only
    // that the start is over, by ready, failure or close, so call checks again which it was.
    std::shared_ptr<Pending> ready = m_readyWait;
    Completion::Awaiter waiting = ready->done.wait();
    co_await waiting;
}

QCoro::Task<QJsonValue> RtcPageSession::call(QString operation, QJsonArray args) {
    if (!m_ready && !m_failed && m_page)
        co_await waitUntilReady();
    if (!m_page)
        throw RtcException(u"media session closed"_s, RtcErrorCode::notInitialized);
    if (m_failed)
        throw RtcException(m_failure, RtcErrorCode::notInitialized);

    // Ids start at 1, so an answer without an id, which reads as 0, matches no call. The entry is
    // in the map before the message is posted.
    const int id = m_nextCallId++;
    auto pending = std::make_shared<Pending>();
    m_pending.insert(id, pending);
    const QPointer<RtcPageSession> self(this);
    pending->timer = std::make_unique<ClockTimer>();
    pending->timer->setSingleShot(true);
    QObject::connect(pending->timer.get(), &ClockTimer::timeout, pending->timer.get(), [self, id, operation] {
        if (!self)
            return;
        // Whoever takes the entry ends the call, so it ends once: after a time-out a late answer
        // finds nothing to complete.
        std::shared_ptr<Pending> waiting = self->m_pending.take(id);
        if (waiting)
            waiting->done.complete(std::make_exception_ptr(RtcException::timedOut(operation)));
    });
    // The 10 s start here, after any wait for the page, so a call made during a slow start can
    // take about 40 s in all.
    pending->timer->start(kCallTimeout);

    debugPrint(u"[Rtc] call "_s + operation);
    QJsonObject message{{u"t"_s, u"call"_s}, {u"id"_s, id}, {u"op"_s, operation}, {u"args"_s, args}};
    m_page->post(jsonText(message));

    // From here on only pending is used, not the session, which may be gone when the call resumes.
    Completion::Awaiter answered = pending->done.wait();
    co_await answered;
    // The time-out may be what resumed this call, from inside the timer's own signal.
    if (pending->timer) {
        pending->timer->stop();
        pending->timer.release()->deleteLater();
    }
    pending->done.rethrowError();
    QJsonValue result = pending->result;
    co_return result;
}

void RtcPageSession::attachView(RtcVideoView* view, QJsonObject target) {
    if (!view || !m_page)
        return;
    view->setContent(m_page->createViewWidget(view));
    target.insert(u"viewId"_s, m_nextViewId++);
    target.insert(u"mirror"_s, view->isMirrored());
    QJsonObject message{{u"t"_s, u"view"_s}, {u"target"_s, target}};
    if (m_ready) {
        m_page->post(jsonText(message));
        return;
    }
    // Asked for before the adapter is ready: sent once it is.
    const QPointer<RtcPageSession> self(this);
    const QString text = jsonText(message);
    QObject::connect(
        this, &RtcPageSession::readyChanged, this,
        [self, text] {
            // The signal is emitted on failure as well, so the flag is checked; the connection is
            // used up either way.
            if (self && self->m_ready && self->m_page)
                self->m_page->post(text);
        },
        Qt::SingleShotConnection);
}

void RtcPageSession::receive(const QString& text) {
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = message.value(u"t"_s).toString();
    if (type == u"answer"_s) {
        handleAnswer(message);
    } else if (type == u"event"_s) {
        const qint64 seq = message.value(u"seq"_s).toInteger();
        // Numbers below the next one expected are repeats, or events without a number, and are
        // dropped. With 1 expected, event 2 is held; when 1 arrives, both go out in order and 3 is
        // next. A gap holds back all that follow it.
        if (seq < m_nextEventSeq)
            return;
        m_earlyEvents.insert(seq, message);
        // A listener may close or end this session while it is told.
        const QPointer<RtcPageSession> alive(this);
        while (m_earlyEvents.contains(m_nextEventSeq)) {
            const QJsonObject next = m_earlyEvents.take(m_nextEventSeq);
            // Advanced before delivery, so a message received while a listener runs is compared
            // with the right number.
            ++m_nextEventSeq;
            handleEvent(next);
            if (!alive || !m_page)
                return;
        }
    } else if (type == u"ready"_s) {
        m_ready = true;
        m_readyInfo = scrubValue(message.value(u"info"_s)).toObject();
        debugPrint(u"[Rtc] page ready ("_s + m_form + u')');
        m_readyWait->done.complete();
        Q_EMIT readyChanged();
    } else if (type == u"failed"_s) {
        if (m_ready || m_failed)
            return;
        m_failed = true;
        m_failure = scrub(message.value(u"message"_s).toString());
        warningPrint(u"[Rtc] media page failed: "_s + m_failure);
        m_readyWait->done.complete();
        Q_EMIT readyChanged();
    }
}

void RtcPageSession::handleAnswer(const QJsonObject& answer) {
    // Null for a call that has timed out or was failed; its late answer is dropped, state
    // included.
    std::shared_ptr<Pending> pending = m_pending.take(answer.value(u"id"_s).toInt());
    if (!pending)
        return;
    // State goes first, so the caller woken below already finds it adopted.
    if (answer.contains(u"state"_s) && onState)
        onState(scrubValue(answer.value(u"state"_s)).toObject());
    if (answer.value(u"ok"_s).toBool()) {
        pending->result = scrubValue(answer.value(u"result"_s));
        pending->done.complete();
        return;
    }
    const QJsonObject error = answer.value(u"error"_s).toObject();
    std::optional<int> code;
    if (error.value(u"code"_s).isDouble())
        code = error.value(u"code"_s).toInt();
    QString text = scrub(error.value(u"message"_s).toString());
    if (text.isEmpty())
        text = u"media operation failed"_s;
    pending->done.complete(std::make_exception_ptr(RtcException(text, code)));
}

void RtcPageSession::handleEvent(const QJsonObject& event) {
    const QString name = event.value(u"name"_s).toString();
    debugPrint(u"[Rtc] event "_s + name);
    if (event.contains(u"state"_s) && onState)
        onState(scrubValue(event.value(u"state"_s)).toObject());
    if (onEvent)
        onEvent(name, scrubValue(event.value(u"data"_s)).toObject());
}

void RtcPageSession::failAll(int code, const QString& text) {
    // The map is emptied before any call is woken, so code that runs on waking cannot disturb the
    // loop. Code 0 stands for no code.
    const auto pending = std::exchange(m_pending, {});
    for (const std::shared_ptr<Pending>& call : pending) {
        if (code == 0)
            call->done.complete(std::make_exception_ptr(RtcException(text)));
        else
            call->done.complete(std::make_exception_ptr(RtcException(text, code)));
    }
}

// The check on m_page lets this run once at most, and not after close. Waiting calls are failed
// before onLost is told.
void RtcPageSession::lose() {
    if (!m_page)
        return;
    warningPrint(u"[Rtc] media page ended"_s);
    deletePageLater(std::exchange(m_page, nullptr));
    m_failed = true;
    m_failure = u"network error: connection lost (the media page ended)"_s;
    m_readyWait->done.complete();
    failAll(0, m_failure);
    if (onLost)
        onLost();
}

// Repeating it does nothing, and unlike lose it does not call onLost. Calls waiting for the start
// wake, find no page and throw; those already posted are failed by failAll.
void RtcPageSession::close() {
    if (!m_page)
        return;
    deletePageLater(std::exchange(m_page, nullptr));
    m_readyWait->done.complete();
    failAll(RtcErrorCode::notInitialized, u"media session closed"_s);
}

}  // namespace zuvaro::rtc

#include "moc_rtc_page_session.cpp"
