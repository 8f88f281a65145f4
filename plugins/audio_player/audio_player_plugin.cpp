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

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

namespace {

std::unique_ptr<modules::SoundPlayer> mediaModuleSound(std::function<void()> ended, QString* error) {
    QString loadError;
    auto* media = qobject_cast<modules::MediaModule*>(engine::loadModule(u"media"_s, &loadError));
    if (!media) {
        *error = loadError.isEmpty() ? u"modules/media.so is not the media module"_s : loadError;
        return nullptr;
    }
    return media->createSoundPlayer(std::move(ended));
}

std::optional<qint64> playerIdArgument(const QCborValue& arguments) {
    const QCborValue id = arguments.isMap() ? arguments.toMap().value(u"id"_s) : QCborValue();
    if (!id.isInteger())
        return std::nullopt;
    return id.toInteger();
}

}  // namespace

AudioPlayerPlugin::AudioPlayerPlugin(engine::PluginRegistrar* registrar, QString assetsRoot, QObject* parent,
                                     SoundPlayerFactory factory)
    : ChannelPlugin(registrar, parent)
    , m_assetsRoot(std::move(assetsRoot))
    , m_factory(factory ? std::move(factory) : SoundPlayerFactory(&mediaModuleSound)) {}

AudioPlayerPlugin::~AudioPlayerPlugin() {
    // Sounds cut short by the plug-in's end are not reported.
    for (const std::shared_ptr<Player>& player : std::as_const(m_players))
        player->playing = false;
    m_players.clear();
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

void AudioPlayerPlugin::finishPlayback(qint64 id) {
    const std::shared_ptr<Player> player = m_players.value(id);
    if (!player || !player->playing) {
        return;
    }
    player->playing = false;
    QCborMap event;
    event.insert(u"id"_s, id);
    sendEvent(u"onComplete"_s, event);
}

MethodResult AudioPlayerPlugin::play(qint64 id, const QCborValue& arguments) {
    const std::shared_ptr<Player> player = m_players.value(id);
    if (!player) {
        return MethodResult::error(u"no-player"_s, u"No player with this id"_s);
    }
    const std::optional<QString> asset = stringArgument(arguments, u"asset"_s);
    const QString file = asset ? resolveAsset(m_assetsRoot, *asset) : QString();
    if (file.isEmpty()) {
        return invalidArgument(u"A relative \"asset\" inside the assets folder is required"_s);
    }
    if (!QFileInfo(file).isFile()) {
        return MethodResult::error(u"not-found"_s, u"No such asset: "_s + *asset);
    }
    if (!player->sound) {
        QString error;
        player->sound = m_factory(
            [self = QPointer<AudioPlayerPlugin>(this), id] {
                if (self)
                    self->finishPlayback(id);
            },
            &error);
        if (!player->sound)
            return MethodResult::error(u"unavailable"_s, u"Sounds cannot be played: "_s + error);
        player->sound->setVolume(player->volume);
    }
    // The player's sound before is cut short and counts as ended.
    player->sound->stop();
    finishPlayback(id);
    player->playing = true;
    // A looping sound plays until it is stopped or the next play.
    player->sound->setLooping(boolArgument(arguments, u"loop"_s).value_or(false));
    player->sound->play(QUrl::fromLocalFile(file));
    return MethodResult::success(true);
}

QCoro::Task<MethodResult> AudioPlayerPlugin::handleMethodCall(MethodCall call) {
    const bool known = call.method == u"create" || call.method == u"play" || call.method == u"stop" ||
                       call.method == u"dispose" || call.method == u"setAudioContext" ||
                       call.method == u"setVolume";
    if (!known) {
        co_return MethodResult::notImplemented();
    }
    const std::optional<qint64> id = playerIdArgument(call.arguments);
    if (!id) {
        co_return invalidArgument(u"An integer \"id\" is required"_s);
    }
    if (call.method == u"create") {
        if (m_players.contains(*id))
            co_return MethodResult::error(u"exists"_s, u"A player with this id exists"_s);
        m_players.insert(*id, std::make_shared<Player>());
        co_return MethodResult::success(true);
    }
    if (call.method == u"dispose") {
        if (const std::shared_ptr<Player> player = m_players.take(*id))
            player->playing = false;
        co_return MethodResult::success(true);
    }
    if (call.method == u"stop") {
        const std::shared_ptr<Player> player = m_players.value(*id);
        if (!player)
            co_return MethodResult::error(u"no-player"_s, u"No player with this id"_s);
        if (player->sound)
            player->sound->stop();
        finishPlayback(*id);
        co_return MethodResult::success(true);
    }
    if (call.method == u"setAudioContext") {
        if (!m_players.contains(*id))
            co_return MethodResult::error(u"no-player"_s, u"No player with this id"_s);
        co_return MethodResult::success(true);
    }
    if (call.method == u"setVolume")
        co_return setVolume(*id, call.arguments);
    co_return play(*id, call.arguments);
}

MethodResult AudioPlayerPlugin::setVolume(qint64 id, const QCborValue& arguments) {
    const std::shared_ptr<Player> player = m_players.value(id);
    if (!player)
        return MethodResult::error(u"no-player"_s, u"No player with this id"_s);
    const std::optional<double> volume = numberArgument(arguments, u"volume"_s);
    if (!volume || std::isnan(*volume))
        return invalidArgument(u"A number \"volume\" is required"_s);
    player->volume = float(std::clamp(*volume, 0.0, 1.0));
    if (player->sound)
        player->sound->setVolume(player->volume);
    return MethodResult::success(true);
}

void registerAudioPlayerPlugin(engine::PluginRegistrar* registrar) {
    engine::Engine* engine = registrar->engine();
    new AudioPlayerPlugin(
        registrar, engine->project().resolvedAssetsPath(QCoreApplication::applicationDirPath()), engine);
}

}  // namespace zuvaro::plugins
