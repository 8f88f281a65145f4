#pragma once

#include "engine/method_channel.h"

#include <QCborMap>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// Plays the "audio_player" plug-in for the voice bubbles: answers every call, keeps which
// players play, and reports their states on "audio_player/events" as the plug-in does (playing
// after a play, paused after a pause, stopped after a stop of an active player). A test moves
// positions and ends voices itself.
class AudioPlatform {
public:
    AudioPlatform();
    ~AudioPlatform();
    AudioPlatform(const AudioPlatform&) = delete;
    AudioPlatform& operator=(const AudioPlatform&) = delete;

    QList<zuvaro::engine::MethodCall> calls;
    // A play answers "playback-error" while set.
    bool failPlays = false;

    // "method id" lines in order, e.g. "play 3", "stop 3".
    QStringList log() const;
    QList<zuvaro::engine::MethodCall> callsOf(const QString& method) const;
    qint64 lastPlayedId() const;
    QCborMap lastPlayArguments() const;
    bool isPlaying(qint64 id) const { return m_playing.contains(id); }
    bool isDisposed(qint64 id) const { return m_disposed.contains(id); }

    // Reports as the plug-in would.
    void sendPosition(qint64 id, qint64 positionMs);
    void sendState(qint64 id, const QString& state);
    void complete(qint64 id);

private:
    QCoro::Task<zuvaro::engine::MethodResult> handle(zuvaro::engine::MethodCall call);
    void sendLater(const QString& method, const QCborMap& arguments);

    zuvaro::engine::MethodChannel m_channel;
    zuvaro::engine::MethodChannel m_events;
    QSet<qint64> m_playing;
    QSet<qint64> m_paused;
    QSet<qint64> m_disposed;
};
