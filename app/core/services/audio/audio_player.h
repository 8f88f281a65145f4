#pragma once

#include "engine/method_codec.h"

#include <QCoroTask>

#include <QCborMap>
#include <QObject>
#include <QPointer>
#include <QString>

namespace zuvaro::engine {
class BinaryMessenger;
}

namespace zuvaro::app {

// What a player that plays files or addresses reports. "released" comes from the handle itself,
// when it is disposed.
enum class AudioPlayerState { playing, paused, stopped, completed, released };

// One player of the host's "audio_player" plug-in, under an id of its own: sounds of different
// players play side by side, and a player's new sound stops only its own sound before. The
// plug-in's player is made by the first play or stop and released by dispose or the handle's
// end. UI thread only.
class AudioPlayer : public QObject {
    Q_OBJECT

public:
    // Without a messenger the process's own carries the calls.
    explicit AudioPlayer(QObject* parent = nullptr, engine::BinaryMessenger* messenger = nullptr);
    ~AudioPlayer() override;

    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    qint64 id() const { return m_id; }
    bool isDisposed() const { return m_disposed; }

    static QString channelName();
    static QString eventsChannelName();

    // Plays `asset` (a path inside the application's assets folder, e.g. "sounds/coin.mp3")
    // once (or, with `loop`, again and again until stopped), stopping this player's sound
    // before. Success means playback started; `completed` follows when it ends, is stopped or
    // cannot go on. After dispose: the error "disposed".
    QCoro::Task<engine::MethodResult> play(QString asset, bool loop = false);
    // Plays a voice from its start: `file` the absolute path of an existing regular file, or
    // `url` an http or https address (the plug-in refuses anything else with
    // "invalid-argument"). The player then reports its states and position.
    QCoro::Task<engine::MethodResult> playFile(QString file);
    QCoro::Task<engine::MethodResult> playUrl(QString url);
    // Holds the sound; a later play starts over.
    QCoro::Task<engine::MethodResult> pause();
    // "stop": after the end the player stops and keeps its source; "release" lets it go.
    QCoro::Task<engine::MethodResult> setReleaseMode(QString mode);
    // Stops this player's sound; `completed` follows when one was playing.
    QCoro::Task<engine::MethodResult> stop();
    // Describes this player's sound to the system (usage, content, focus, output); the desktop
    // plug-in accepts it as it is.
    QCoro::Task<engine::MethodResult> setAudioContext(QCborMap context);
    // 0 to 1, for this player's sounds from now on.
    QCoro::Task<engine::MethodResult> setVolume(double volume);
    // Releases the plug-in's player without waiting; its sound stops unreported. Once.
    void dispose();

Q_SIGNALS:
    // Once per played sound: it ended, was stopped, was cut short by the next play, or could
    // not be played.
    void completed();
    // The state of a player that played a file or an address; `released` once on dispose.
    void stateChanged(zuvaro::app::AudioPlayerState state);
    void positionChanged(qint64 positionMs);

private:
    friend class AudioPlayerEvents;

    QCoro::Task<engine::MethodResult> invoke(QString method, QCborMap arguments);

    const qint64 m_id;
    QPointer<engine::BinaryMessenger> m_messenger;
    bool m_created = false;
    bool m_disposed = false;
    bool m_ending = false;
};

}  // namespace zuvaro::app
