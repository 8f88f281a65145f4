/*
 * Answers the audio player's method calls from memory and reports the resulting state changes on a
 * second channel. Each call is logged first, then moves the player's id between the playing and
 * paused sets or marks it disposed. Events caused by a call are put off to the event loop, whereas
 * sendPosition(), sendState() and complete() send theirs directly when a test asks. An id is in at
 * most one of the playing and paused sets, and handle() relies on that.
 */
#include "tests/support/audio_platform.h"

#include "framework/async.h"

#include <QTimer>

using namespace Qt::StringLiterals;
using zuvaro::engine::MethodCall;
using zuvaro::engine::MethodResult;

AudioPlatform::AudioPlatform() : m_channel(u"audio_player"_s), m_events(u"audio_player/events"_s) {
    m_channel.setMethodCallHandler([this](MethodCall call) { return handle(std::move(call)); });
}

AudioPlatform::~AudioPlatform() {
    // The registered handler captures `this`, so it must not outlast the object.
    m_channel.setMethodCallHandler({});
}

QStringList AudioPlatform::log() const {
    QStringList lines;
    for (const MethodCall& call : calls)
        lines.append(call.method + u' ' + QString::number(call.arguments.toMap().value(u"id"_s).toInteger()));
    return lines;
}

QList<MethodCall> AudioPlatform::callsOf(const QString& method) const {
    QList<MethodCall> found;
    for (const MethodCall& call : calls) {
        if (call.method == method)
            found.append(call);
    }
    return found;
}

qint64 AudioPlatform::lastPlayedId() const {
    const QList<MethodCall> plays = callsOf(u"play"_s);
    // -1 means that no play was asked for. Plays refused through `failPlays` count as well,
    // because they are logged before being refused.
    return plays.isEmpty() ? -1 : plays.last().arguments.toMap().value(u"id"_s).toInteger();
}

QCborMap AudioPlatform::lastPlayArguments() const {
    const QList<MethodCall> plays = callsOf(u"play"_s);
    return plays.isEmpty() ? QCborMap() : plays.last().arguments.toMap();
}

// Method and arguments are captured by copy, since the caller's own are gone when the timer fires.
void AudioPlatform::sendLater(const QString& method, const QCborMap& arguments) {
    // The plug-in's events come after its answer, from the event loop.
    QTimer::singleShot(
        0, [this, method, arguments] { zuvaro::fireAndForget(m_events.invokeMethod(method, arguments)); });
}

void AudioPlatform::sendPosition(qint64 id, qint64 positionMs) {
    QCborMap arguments;
    arguments.insert(u"id"_s, id);
    arguments.insert(u"position"_s, positionMs);
    zuvaro::fireAndForget(m_events.invokeMethod(u"onPosition"_s, arguments));
}

void AudioPlatform::sendState(qint64 id, const QString& state) {
    QCborMap arguments;
    arguments.insert(u"id"_s, id);
    arguments.insert(u"state"_s, state);
    zuvaro::fireAndForget(m_events.invokeMethod(u"onState"_s, arguments));
}

void AudioPlatform::complete(qint64 id) {
    // Removed before the events go out, so a listener that reacts to them already finds
    // isPlaying() false. The "completed" state is sent ahead of onComplete.
    m_playing.remove(id);
    sendState(id, u"completed"_s);
    QCborMap arguments;
    arguments.insert(u"id"_s, id);
    zuvaro::fireAndForget(m_events.invokeMethod(u"onComplete"_s, arguments));
}

QCoro::Task<MethodResult> AudioPlatform::handle(MethodCall call) {
    calls.append(call);
    // A call without an id, or whose arguments are not a map, is handled as id 0.
    const qint64 id = call.arguments.toMap().value(u"id"_s).toInteger();
    QCborMap event;
    event.insert(u"id"_s, id);
    if (call.method == u"play") {
        // A refused play changes neither set and sends no event.
        if (failPlays)
            co_return MethodResult::error(u"playback-error"_s, u"the decoder refused the file"_s);
        m_playing.insert(id);
        m_paused.remove(id);
        event.insert(u"state"_s, u"playing"_s);
        sendLater(u"onState"_s, event);
    } else if (call.method == u"pause") {
        // remove() tells whether the id was playing; pausing an idle player succeeds without an
        // event.
        if (m_playing.remove(id)) {
            m_paused.insert(id);
            event.insert(u"state"_s, u"paused"_s);
            sendLater(u"onState"_s, event);
        }
    } else if (call.method == u"stop") {
        // The second remove() is skipped when the first one hits, which is enough because an id is
        // never in both sets.
        if (m_playing.remove(id) || m_paused.remove(id)) {
            event.insert(u"state"_s, u"stopped"_s);
            sendLater(u"onState"_s, event);
        }
    } else if (call.method == u"dispose") {
        // Disposing sends no state event, even for a player that was active.
        m_playing.remove(id);
        m_paused.remove(id);
        m_disposed.insert(id);
    }
    // Methods not named above also end here and are answered with success.
    co_return MethodResult::success(true);
}
