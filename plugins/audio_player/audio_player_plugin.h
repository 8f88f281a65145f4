#pragma once

#include "plugins/channel_plugin.h"

#include <QString>

#include <memory>

namespace zuvaro::modules {
class SoundPlayer;
}

namespace zuvaro::plugins {

// Plays short sounds from the application's assets folder with Qt Multimedia (the media
// module, loaded by the first sound), one at a time: a new "play" stops the sound before it.
//
// Channel "audio_player":
//   play {asset}  -> true   (asset: a relative path inside the assets folder, e.g.
//                            "sounds/coin.mp3"; playback has started)
//   stop          -> true
// Errors: "invalid-argument" (no asset, an absolute path or one that leaves the folder),
// "not-found" (no such file), "unavailable" (the media module could not be loaded).
// Events on "audio_player/events": onComplete {} once per played sound, when it ended or could
// not be played.
class AudioPlayerPlugin : public ChannelPlugin {
    Q_OBJECT

public:
    // `assetsRoot` is the folder asset paths are resolved in.
    AudioPlayerPlugin(engine::PluginRegistrar* registrar, QString assetsRoot, QObject* parent);
    ~AudioPlayerPlugin() override;

    // The file of `asset` inside `root`; empty when the path is absolute or leaves the folder.
    static QString resolveAsset(const QString& root, const QString& asset);

protected:
    QCoro::Task<engine::MethodResult> handleMethodCall(engine::MethodCall call) override;

private:
    // The player, made on the first sound; null when Qt Multimedia cannot be loaded, `error`
    // then saying why.
    modules::SoundPlayer* ensurePlayer(QString* error);
    void finishPlayback();

    QString m_assetsRoot;
    std::unique_ptr<modules::SoundPlayer> m_player;
    bool m_playing = false;
};

void registerAudioPlayerPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
