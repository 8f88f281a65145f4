/*
 * Answers method calls that create sound players by number and play, pause, stop and dispose of
 * them, and reports their progress as events. handleMethodCall finds the player by its id in
 * m_players; play takes an asset itself and hands a file or web address to playFileOrUrl and
 * playSource. A player's sound is made at its first play and then reused. All paths share the
 * player's playing flag: finishPlayback clears it and sends "onComplete" only if it was set, so a
 * playback completes at most once. Except for create and dispose, a call needs a player that was
 * created before.
 */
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

// The default factory. `error` must not be null, as it is written when no module is found.
std::unique_ptr<modules::SoundPlayer> mediaModuleSound(std::function<void()> ended, QString* error) {
    QString loadError;
    // The cast gives null both when loading failed and when the loaded object is of another kind;
    // loadError is empty in the second case, which then gets its own text.
    auto* media = qobject_cast<modules::MediaModule*>(engine::loadModule(u"media"_s, &loadError));
    if (!media) {
        *error = loadError.isEmpty() ? u"modules/media.so is not the media module"_s : loadError;
        return nullptr;
    }
    return media->createSoundPlayer(std::move(ended));
}

// Arguments that are no map and a missing id both end as an undefined value, which is not an
// integer. A floating-point id such as 3.5 is refused too; zero and negative integers are
// accepted.
std::optional<qint64> playerIdArgument(const QCborValue& arguments) {
    const QCborValue id = arguments.isMap() ? arguments.toMap().value(u"id"_s) : QCborValue();
    if (!id.isInteger())
        return std::nullopt;
    return id.toInteger();
}

}  // namespace

// Without a factory the sounds come from the media module, which is loaded only when a sound is
// first made.
AudioPlayerPlugin::AudioPlayerPlugin(engine::PluginRegistrar* registrar, QString assetsRoot, QObject* parent,
                                     SoundPlayerFactory factory)
    : ChannelPlugin(registrar, parent)
    , m_assetsRoot(std::move(assetsRoot))
    , m_factory(factory ? std::move(factory) : SoundPlayerFactory(&mediaModuleSound)) {}

// The QPointer in the sounds' callbacks is not yet null while this destructor runs, so clearing
// the flag is what keeps a late end from being sent.
AudioPlayerPlugin::~AudioPlayerPlugin() {
    // Sounds cut short by the plug-in's end are not reported.
    for (const std::shared_ptr<Player>& player : std::as_const(m_players))
        player->playing = false;
    m_players.clear();
}

// Joins the asset to the root and returns an empty string when the result leaves it. With root
// "/app/assets", "sounds/a.wav" gives "/app/assets/sounds/a.wav", while "../x.wav" cleans to
// "/app/x.wav" and is refused. It compares text only; whether the file exists is for the caller to
// check.
QString AudioPlayerPlugin::resolveAsset(const QString& root, const QString& asset) {
    if (asset.isEmpty() || QDir::isAbsolutePath(asset) || asset.contains(u'\\')) {
        return {};
    }
    const QString cleanRoot = QDir::cleanPath(QDir(root).absolutePath());
    const QString file = QDir::cleanPath(cleanRoot + u'/' + asset);
    // The slash matters: without it "../assets2/x.wav", cleaned to "/app/assets2/x.wav", would
    // pass as lying inside "/app/assets".
    if (!file.startsWith(cleanRoot + u'/')) {
        return {};
    }
    return file;
}

// Does nothing for an unknown id or a player that is not playing, so callers may call it without
// checking first.
void AudioPlayerPlugin::finishPlayback(qint64 id) {
    const std::shared_ptr<Player> player = m_players.value(id);
    if (!player || !player->playing) {
        return;
    }
    // Cleared before the event goes out, so a call that arrives while it is being sent finds
    // nothing left to complete.
    player->playing = false;
    QCborMap event;
    event.insert(u"id"_s, id);
    sendEvent(u"onComplete"_s, event);
}

// Sends without looking at reportsStates; whether a state is due is the caller's decision.
void AudioPlayerPlugin::reportState(qint64 id, const QString& state) {
    QCborMap event;
    event.insert(u"id"_s, id);
    event.insert(u"state"_s, state);
    sendEvent(u"onState"_s, event);
}

void AudioPlayerPlugin::soundEnded(qint64 id) {
    const std::shared_ptr<Player> player = m_players.value(id);
    if (!player)
        return;
    // Read before finishPlayback clears the flag; read afterwards it would be false and
    // "completed" would never be sent.
    const bool wasPlaying = player->playing;
    finishPlayback(id);
    // Voices report their end as a state; the notification sounds know only "onComplete".
    if (wasPlaying && player->reportsStates) {
        reportState(id, u"completed"_s);
        if (!player->keepSourceAtEnd) {
            // The default release mode lets the source go once it ended; the next play
            // loads it again.
            player->source.clear();
        }
    }
}

// The callback holds the id and a guarded pointer, not the player: the player owns the sound, so a
// shared pointer in here would keep both alive for good. After dispose the id is no longer found
// and a late end is dropped.
std::unique_ptr<modules::SoundPlayer> AudioPlayerPlugin::makeSound(qint64 id, QString* error) {
    return m_factory(
        [self = QPointer<AudioPlayerPlugin>(this), id] {
            if (self)
                self->soundEnded(id);
        },
        error);
}

// Starts a voice on a player the caller has looked up. If no sound can be made it returns before
// touching the playing flag, and the next play tries again.
MethodResult AudioPlayerPlugin::playSource(qint64 id, const std::shared_ptr<Player>& player,
                                           const QUrl& source) {
    if (!player->sound) {
        QString error;
        player->sound = makeSound(id, &error);
        if (!player->sound)
            return MethodResult::error(u"unavailable"_s, u"Sounds cannot be played: "_s + error);
        // A volume set before the first play was only stored, so the new sound is given it here.
        player->sound->setVolume(player->volume);
        player->sound->setPositionListener([self = QPointer<AudioPlayerPlugin>(this), id](qint64 position) {
            if (!self)
                return;
            // Looked up anew for each report, because the player may have been disposed of since
            // the listener was set.
            const std::shared_ptr<Player> player = self->m_players.value(id);
            if (!player || !player->reportsStates)
                return;
            QCborMap event;
            event.insert(u"id"_s, id);
            event.insert(u"position"_s, position);
            self->sendEvent(u"onPosition"_s, event);
        });
    }
    // The order counts: the old playback is stopped and completed first, and only then is the flag
    // set for the new one. Set earlier, finishPlayback would take the new playback for the old one
    // and clear it. A paused voice sends no "onComplete" here, as its flag is already clear.
    player->sound->stop();
    finishPlayback(id);
    player->playing = true;
    player->source = source;
    // The sound is reused, and an earlier asset may have left it looping.
    player->sound->setLooping(false);
    player->sound->play(source);
    return MethodResult::success(true);
}

// A voice note: an existing regular file given by its absolute path, or an http or https
// address. Anything else is refused.
MethodResult AudioPlayerPlugin::playFileOrUrl(qint64 id, const QCborValue& arguments) {
    const std::shared_ptr<Player> player = m_players.value(id);
    if (!player)
        return MethodResult::error(u"no-player"_s, u"No player with this id"_s);
    const std::optional<QString> file = stringArgument(arguments, u"file"_s);
    const std::optional<QString> url = stringArgument(arguments, u"url"_s);
    QUrl source;
    // When both are given, the file wins and the address is not looked at.
    if (file) {
        const QFileInfo info(*file);
        if (!QDir::isAbsolutePath(*file) || !info.exists() || !info.isFile())
            return invalidArgument(u"\"file\" must be the absolute path of an existing regular file"_s);
        source = QUrl::fromLocalFile(info.absoluteFilePath());
    } else if (url) {
        // Strict parsing makes a malformed address invalid instead of repairing it.
        source = QUrl(*url, QUrl::StrictMode);
        const QString scheme = source.scheme().toLower();
        if (!source.isValid() || source.host().isEmpty() || (scheme != u"http" && scheme != u"https"))
            return invalidArgument(u"\"url\" must be an http or https address"_s);
    }
    // Set before the sound starts, so that its first position reports are not dropped. It stays
    // set for the player's later plays, assets included.
    player->reportsStates = true;
    const MethodResult result = playSource(id, player, source);
    // Sent after playSource, so listeners see the "onComplete" of a voice cut short before the
    // "playing" of the new one.
    if (result.isSuccess())
        reportState(id, u"playing"_s);
    return result;
}

MethodResult AudioPlayerPlugin::play(qint64 id, const QCborValue& arguments) {
    const std::shared_ptr<Player> player = m_players.value(id);
    if (!player) {
        return MethodResult::error(u"no-player"_s, u"No player with this id"_s);
    }
    // An "asset" key decides the route even beside "file" or "url"; those two count only when it
    // is absent.
    if (arguments.isMap() && !arguments.toMap().contains(u"asset"_s) &&
        (arguments.toMap().contains(u"file"_s) || arguments.toMap().contains(u"url"_s))) {
        return playFileOrUrl(id, arguments);
    }
    const std::optional<QString> asset = stringArgument(arguments, u"asset"_s);
    const QString file = asset ? resolveAsset(m_assetsRoot, *asset) : QString();
    // One answer for a missing asset, one that is not a string and one that leaves the folder.
    if (file.isEmpty()) {
        return invalidArgument(u"A relative \"asset\" inside the assets folder is required"_s);
    }
    if (!QFileInfo(file).isFile()) {
        return MethodResult::error(u"not-found"_s, u"No such asset: "_s + *asset);
    }
    if (!player->sound) {
        QString error;
        player->sound = makeSound(id, &error);
        if (!player->sound)
            return MethodResult::error(u"unavailable"_s, u"Sounds cannot be played: "_s + error);
        player->sound->setVolume(player->volume);
    }
    // The player's sound before is cut short and counts as ended.
    player->sound->stop();
    // Must come before the flag is set again, as in playSource.
    finishPlayback(id);
    player->playing = true;
    // A looping sound plays until it is stopped or the next play.
    player->sound->setLooping(boolArgument(arguments, u"loop"_s).value_or(false));
    player->sound->play(QUrl::fromLocalFile(file));
    return MethodResult::success(true);
}

// Never suspends: each branch does its work and returns at once. Unknown methods are turned away
// before the id is checked, so they are answered as not implemented even without one.
QCoro::Task<MethodResult> AudioPlayerPlugin::handleMethodCall(MethodCall call) {
    const bool known = call.method == u"create" || call.method == u"play" || call.method == u"stop" ||
                       call.method == u"dispose" || call.method == u"setAudioContext" ||
                       call.method == u"setVolume" || call.method == u"pause" ||
                       call.method == u"setReleaseMode";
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
        // Only the record is made here; a sound that cannot be made is reported by play, not by
        // create.
        m_players.insert(*id, std::make_shared<Player>());
        co_return MethodResult::success(true);
    }
    if (call.method == u"dispose") {
        // An unknown id succeeds as well, so disposing twice does no harm. A sound cut short this
        // way sends no "onComplete".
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
        // Taken before both flags are cleared. A playing voice sends "onComplete" and then
        // "stopped"; a paused one sends only "stopped"; an idle one sends nothing, yet the call
        // succeeds.
        const bool wasActive = player->playing || player->paused;
        player->paused = false;
        finishPlayback(*id);
        if (player->reportsStates && wasActive)
            reportState(*id, u"stopped"_s);
        co_return MethodResult::success(true);
    }
    if (call.method == u"pause") {
        const std::shared_ptr<Player> player = m_players.value(*id);
        if (!player)
            co_return MethodResult::error(u"no-player"_s, u"No player with this id"_s);
        // Pausing what is not playing succeeds without an event, so a second pause does not report
        // "paused" again.
        if (player->sound && player->playing) {
            player->sound->pause();
            // A held voice has not ended: nothing is reported as complete.
            player->playing = false;
            player->paused = true;
            reportState(*id, u"paused"_s);
        }
        co_return MethodResult::success(true);
    }
    if (call.method == u"setReleaseMode") {
        const std::shared_ptr<Player> player = m_players.value(*id);
        if (!player)
            co_return MethodResult::error(u"no-player"_s, u"No player with this id"_s);
        const std::optional<QString> mode = stringArgument(call.arguments, u"mode"_s);
        // Other modes, "loop" among them, are refused; looping is asked for with play's "loop"
        // argument.
        if (!mode || (*mode != u"stop" && *mode != u"release"))
            co_return invalidArgument(u"\"mode\" must be \"stop\" or \"release\""_s);
        player->keepSourceAtEnd = *mode == u"stop";
        co_return MethodResult::success(true);
    }
    // Accepted for an existing player but without any effect.
    if (call.method == u"setAudioContext") {
        if (!m_players.contains(*id))
            co_return MethodResult::error(u"no-player"_s, u"No player with this id"_s);
        co_return MethodResult::success(true);
    }
    if (call.method == u"setVolume")
        co_return setVolume(*id, call.arguments);
    // "play" is the only known method left at this point; a name added to the list above needs its
    // own branch before this line.
    co_return play(*id, call.arguments);
}

MethodResult AudioPlayerPlugin::setVolume(qint64 id, const QCborValue& arguments) {
    const std::shared_ptr<Player> player = m_players.value(id);
    if (!player)
        return MethodResult::error(u"no-player"_s, u"No player with this id"_s);
    const std::optional<double> volume = numberArgument(arguments, u"volume"_s);
    // NaN is refused here because clamp would let it through: it compares false with both bounds.
    if (!volume || std::isnan(*volume))
        return invalidArgument(u"A number \"volume\" is required"_s);
    // Out-of-range values are limited, not refused: 1.5 becomes 1.0 and -0.2 becomes 0.0. The
    // value is kept for a sound that is made later.
    player->volume = float(std::clamp(*volume, 0.0, 1.0));
    if (player->sound)
        player->sound->setVolume(player->volume);
    return MethodResult::success(true);
}

// The engine is passed as the parent and no pointer is kept here, so the plug-in's lifetime rests
// on that parent.
void registerAudioPlayerPlugin(engine::PluginRegistrar* registrar) {
    engine::Engine* engine = registrar->engine();
    new AudioPlayerPlugin(
        registrar, engine->project().resolvedAssetsPath(QCoreApplication::applicationDirPath()), engine);
}

}  // namespace zuvaro::plugins

#include "moc_audio_player_plugin.cpp"
