#pragma once

#include "plugins/channel_plugin.h"

#include <QString>

class QAudioOutput;
class QMediaPlayer;

namespace zuvaro::plugins {

// Plays short sounds from the application's assets folder with Qt Multimedia, one at a time:
// a new "play" stops the sound before it.
//
// Channel "audio_player":
//   play {asset}  -> true   (asset: a relative path inside the assets folder, e.g.
//                            "sounds/coin.mp3"; playback has started)
//   stop          -> true
// Errors: "invalid-argument" (no asset, an absolute path or one that leaves the folder),
// "not-found" (no such file).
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
    void ensurePlayer();
    void finishPlayback();

    QString m_assetsRoot;
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
    bool m_playing = false;
};

void registerAudioPlayerPlugin(engine::PluginRegistrar* registrar);

}  // namespace zuvaro::plugins
