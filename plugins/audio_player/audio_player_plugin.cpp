#include "plugins/audio_player/audio_player_plugin.h"

#include "engine/engine.h"
#include "engine/module_loader.h"
#include "engine/plugin_registrar.h"
#include "modules/media/media_module.h"
#include "plugins/method_arguments.h"

#include <QCborMap>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

AudioPlayerPlugin::AudioPlayerPlugin(engine::PluginRegistrar* registrar, QString assetsRoot, QObject* parent)
    : ChannelPlugin(registrar, parent), m_assetsRoot(std::move(assetsRoot)) {}

modules::SoundPlayer* AudioPlayerPlugin::ensurePlayer(QString* error) {
    // Made on the first sound: most runs never play one, and the media backend is slow to start.
    if (m_player)
        return m_player.get();
    QString loadError;
    auto* media = qobject_cast<modules::MediaModule*>(engine::loadModule(u"media"_s, &loadError));
    if (!media) {
        *error = loadError.isEmpty() ? u"modules/media.so is not the media module"_s : loadError;
        return nullptr;
    }
    m_player = media->createSoundPlayer([self = QPointer<AudioPlayerPlugin>(this)] {
        if (self)
            self->finishPlayback();
    });
    return m_player.get();
}

AudioPlayerPlugin::~AudioPlayerPlugin() {
    // A sound cut short by the plug-in's end is not reported.
    m_playing = false;
    m_player.reset();
}

QString AudioPlayerPlugin::resolveAsset(const QString& root, const QString& asset) {
    if (asset.isEmpty() || QDir::isAbsolutePath(asset) || asset.contains(u'\\')) {
        return {};
    }
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    const QString file = QDir::cleanPath(cleanRoot + u'/' + asset);
    if (!file.startsWith(cleanRoot + u'/')) {
        return {};
    }
    return file;
}

void AudioPlayerPlugin::finishPlayback() {
    if (!m_playing) {
        return;
    }
    m_playing = false;
    sendEvent(u"onComplete"_s, QCborMap());
}

QCoro::Task<MethodResult> AudioPlayerPlugin::handleMethodCall(MethodCall call) {
    if (call.method == u"stop") {
        if (m_player) {
            m_player->stop();
        }
        finishPlayback();
        co_return MethodResult::success(true);
    }
    if (call.method != u"play") {
        co_return MethodResult::notImplemented();
    }
    const std::optional<QString> asset = stringArgument(call.arguments, u"asset"_s);
    const QString file = asset ? resolveAsset(m_assetsRoot, *asset) : QString();
    if (file.isEmpty()) {
        co_return invalidArgument(u"A relative \"asset\" inside the assets folder is required"_s);
    }
    if (!QFileInfo(file).isFile()) {
        co_return MethodResult::error(u"not-found"_s, u"No such asset: "_s + *asset);
    }
    QString error;
    modules::SoundPlayer* player = ensurePlayer(&error);
    if (!player)
        co_return MethodResult::error(u"unavailable"_s, u"Sounds cannot be played: "_s + error);
    // The sound before is cut short and counts as ended.
    player->stop();
    finishPlayback();
    m_playing = true;
    player->play(QUrl::fromLocalFile(file));
    co_return MethodResult::success(true);
}

void registerAudioPlayerPlugin(engine::PluginRegistrar* registrar) {
    engine::Engine* engine = registrar->engine();
    new AudioPlayerPlugin(
        registrar, engine->project().resolvedAssetsPath(QCoreApplication::applicationDirPath()), engine);
}

}  // namespace zuvaro::plugins
