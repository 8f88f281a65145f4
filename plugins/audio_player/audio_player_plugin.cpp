#include "plugins/audio_player/audio_player_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "plugins/method_arguments.h"

#include <QAudioOutput>
#include <QCborMap>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

AudioPlayerPlugin::AudioPlayerPlugin(engine::PluginRegistrar* registrar, QString assetsRoot, QObject* parent)
    : ChannelPlugin(registrar, parent), m_assetsRoot(std::move(assetsRoot)) {}

void AudioPlayerPlugin::ensurePlayer() {
    // Made on the first sound: most runs never play one, and the media backend is slow to start.
    if (m_player) {
        return;
    }
    m_player = new QMediaPlayer(this);
    m_output = new QAudioOutput(this);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia) {
            finishPlayback();
        }
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString&) {
        if (error != QMediaPlayer::NoError) {
            finishPlayback();
        }
    });
}

AudioPlayerPlugin::~AudioPlayerPlugin() = default;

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
    // The sound before is cut short and counts as ended.
    ensurePlayer();
    m_player->stop();
    finishPlayback();
    m_playing = true;
    m_player->setSource(QUrl::fromLocalFile(file));
    m_player->play();
    co_return MethodResult::success(true);
}

void registerAudioPlayerPlugin(engine::PluginRegistrar* registrar) {
    engine::Engine* engine = registrar->engine();
    new AudioPlayerPlugin(
        registrar, engine->project().resolvedAssetsPath(QCoreApplication::applicationDirPath()), engine);
}

}  // namespace zuvaro::plugins
