#pragma once

#include "plugins/channel_plugin.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace zuvaro::modules {
class SoundPlayer;
}

namespace zuvaro::plugins {

// Plays sounds from the application's assets folder with the media module (loaded by the first
// sound; its players never wait on the UI thread) on players that the application makes by id, so that an
// alert tone, a ringtone and a voice note never cut each other short. Each player plays one sound at a time:
// a new "play" on it stops its sound before.
//
// Channel "audio_player" (id: an integer chosen by the application):
//   create {id}          -> true  (error "exists" when the id is taken)
//   play {id, asset}     -> true  (asset: a relative path inside the assets folder, e.g.
//                                  "sounds/coin.mp3"; playback has started)
//   play {id, file | url} -> true (a voice note: "file" the absolute path of an existing regular
//                                  file, "url" an http or https address; it starts from the
//                                  beginning and its player reports its states and position)
//   pause {id}           -> true  (holds the sound; the next play starts over)
//   setReleaseMode {id, mode} -> true (mode "stop": the source is kept after the end; "release",
//                                  the default: it is let go)
//   stop {id}            -> true
//   dispose {id}         -> true  (also for an id without a player); a sound cut short by it
//                                  is not reported
//   setAudioContext {id, ...} -> true (audio focus, categories and routes have no meaning on
//                                  the desktop: the context is accepted as it is)
//   setVolume {id, volume} -> true (volume: a number from 0 to 1, clamped; it holds for the
//                                  player's later sounds too)
// Errors: "invalid-argument" (no id; no asset, an absolute path or one that leaves the folder),
// "no-player" (play or stop on an id that was not created or is disposed), "not-found" (no
// such file), "unavailable" (the media module could not be loaded).
// Events on "audio_player/events": onComplete {id} once per played sound, when it ended, was
// stopped or cut short by the next play, or could not be played (no audio output, a file the
// decoder refuses). A player that played a file or an address also reports onState {id,
// state} ("playing", "paused", "stopped", "completed") and onPosition {id, position} in
// milliseconds; "released" is the application handle's own, on dispose.
class AudioPlayerPlugin : public ChannelPlugin {
    Q_OBJECT

public:
    // Makes the sound of one player; `ended` is called when a sound it plays ends or cannot be
    // played. Null when sounds cannot be played, `error` then saying why.
    using SoundPlayerFactory =
        std::function<std::unique_ptr<modules::SoundPlayer>(std::function<void()> ended, QString* error)>;

    // `assetsRoot` is the folder asset paths are resolved in. Without a factory the players'
    // sounds come from the media module.
    AudioPlayerPlugin(engine::PluginRegistrar* registrar, QString assetsRoot, QObject* parent,
                      SoundPlayerFactory factory = {});
    ~AudioPlayerPlugin() override;

    // The file of `asset` inside `root`; empty when the path is absolute or leaves the folder.
    static QString resolveAsset(const QString& root, const QString& asset);

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;

private:
    struct Player {
        // Made on the player's first sound: most runs never play one, and the media backend
        // is slow to start.
        std::unique_ptr<modules::SoundPlayer> sound;
        bool playing = false;
        bool paused = false;
        float volume = 1.0f;
        // Set by the first file or address played: the player reports states and positions.
        bool reportsStates = false;
        bool keepSourceAtEnd = false;
        QUrl source;
    };

    engine::MethodResult play(qint64 id, const QCborValue& arguments);
    engine::MethodResult playFileOrUrl(qint64 id, const QCborValue& arguments);
    engine::MethodResult playSource(qint64 id, const std::shared_ptr<Player>& player, const QUrl& source);
    std::unique_ptr<modules::SoundPlayer> makeSound(qint64 id, QString* error);
    void soundEnded(qint64 id);
    void reportState(qint64 id, const QString& state);
    engine::MethodResult setVolume(qint64 id, const QCborValue& arguments);
    void finishPlayback(qint64 id);

    QString m_assetsRoot;
    SoundPlayerFactory m_factory;
    QHash<qint64, std::shared_ptr<Player>> m_players;
};

void registerAudioPlayerPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
