/*
 * Sends a player's commands to the host plug-in over a binary messenger and turns the plug-in's
 * events back into Qt signals. Each handle carries an id that goes into every call, and one
 * AudioPlayerEvents object per messenger maps that id back to the handle when an event arrives.
 * Commands pass through invoke(), which announces the player to the plug-in before the first of
 * them. dispose() takes the handle out of the map first and then tells the plug-in to let go.
 */
#include "app/core/services/audio/audio_player.h"

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"

#include <QCborMap>
#include <QHash>
#include <QPointer>

#include <atomic>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Ids start at 1 and are not handed out again while the process runs, so a late event for an old
// player cannot reach a newer one.
qint64 nextPlayerId() {
    static std::atomic<qint64> last{0};
    return ++last;
}

}  // namespace

// Hands the plug-in's "onComplete {id}" events of one messenger to the live handle with that
// id. A child of the messenger, made with the first handle and removed with the last, while
// it is the events channel's handler.
class AudioPlayerEvents : public QObject {
    Q_OBJECT

public:
    // The messenger's direct children serve as the registry, so there is at most one hub per
    // messenger. dispose() passes false for `make`, so that a handle going away does not create a
    // hub just to leave it.
    static AudioPlayerEvents* of(engine::BinaryMessenger* messenger, bool make) {
        auto* events = messenger->findChild<AudioPlayerEvents*>(QString(), Qt::FindDirectChildrenOnly);
        if (!events && make)
            events = new AudioPlayerEvents(messenger);
        return events;
    }

    void add(AudioPlayer* player) { m_players.insert(player->id(), player); }

    // May delete this object, so neither this method nor its caller may touch the hub afterwards.
    void remove(qint64 id) {
        m_players.remove(id);
        if (m_players.isEmpty())
            delete this;
    }

private:
    explicit AudioPlayerEvents(engine::BinaryMessenger* messenger)
        : QObject(messenger), m_channel(AudioPlayer::eventsChannelName(), messenger) {
        // A messenger that ends first has dropped its handlers already, this one included.
        connect(messenger, &QObject::destroyed, this, [this] { m_messengerGone = true; });
        // The handler is a static coroutine holding a QPointer, so an event that is still running
        // when the hub is deleted finds null instead of a dangling `this`.
        m_channel.setMethodCallHandler([self = QPointer<AudioPlayerEvents>(this)](engine::MethodCall call) {
            return handle(self, std::move(call));
        });
    }

    // QObject emits destroyed before it deletes its children, so the flag is already set when the
    // messenger's own end brings this object down.
    ~AudioPlayerEvents() override {
        if (!m_messengerGone)
            m_channel.setMethodCallHandler({});
    }

    static QCoro::Task<engine::MethodResult> handle(QPointer<AudioPlayerEvents> self,
                                                    engine::MethodCall call) {
        // An unknown method is answered as not implemented. A known one with a missing, unknown or
        // disposed id is answered with success and dropped, since events may still be under way
        // when a handle goes.
        if (call.method != u"onComplete" && call.method != u"onState" && call.method != u"onPosition")
            co_return engine::MethodResult::notImplemented();
        const QCborMap arguments = call.arguments.toMap();
        const QCborValue id = arguments.value(u"id"_s);
        if (!self || !id.isInteger())
            co_return engine::MethodResult::success();
        const QPointer<AudioPlayer> player = self->m_players.value(id.toInteger());
        if (!player || player->isDisposed())
            co_return engine::MethodResult::success();
        // A slot may dispose or delete the player, and with it this hub, so nothing after the emit
        // uses either of them.
        if (call.method == u"onComplete") {
            Q_EMIT player->completed();
        } else if (call.method == u"onPosition") {
            const QCborValue position = arguments.value(u"position"_s);
            // Accepts both number forms; the cast cuts the fraction, so 1500.7 is reported as
            // 1500.
            if (position.isInteger() || position.isDouble())
                Q_EMIT player->positionChanged(qint64(position.toDouble()));
        } else {
            static const QHash<QString, AudioPlayerState> states{
                {u"playing"_s, AudioPlayerState::playing},   {u"paused"_s, AudioPlayerState::paused},
                {u"stopped"_s, AudioPlayerState::stopped},   {u"completed"_s, AudioPlayerState::completed},
                {u"released"_s, AudioPlayerState::released},
            };
            // A missing or unknown state name is not in the table and raises no signal.
            const auto state = states.constFind(arguments.value(u"state"_s).toString());
            if (state != states.constEnd())
                Q_EMIT player->stateChanged(*state);
        }
        co_return engine::MethodResult::success();
    }

    engine::MethodChannel m_channel;
    QHash<qint64, QPointer<AudioPlayer>> m_players;
    bool m_messengerGone = false;
};

AudioPlayer::AudioPlayer(QObject* parent, engine::BinaryMessenger* messenger)
    : QObject(parent)
    , m_id(nextPlayerId())
    , m_messenger(messenger ? messenger : &engine::BinaryMessenger::instance()) {
    // Needs m_id, which the initialiser list has set by now, as the map key.
    AudioPlayerEvents::of(m_messenger, true)->add(this);
}

AudioPlayer::~AudioPlayer() {
    // Nobody hears a handle that ends with its owner.
    m_ending = true;
    dispose();
}

QString AudioPlayer::channelName() {
    return u"audio_player"_s;
}

QString AudioPlayer::eventsChannelName() {
    return u"audio_player/events"_s;
}

QCoro::Task<engine::MethodResult> AudioPlayer::invoke(QString method, QCborMap arguments) {
    // A messenger that has ended clears the QPointer, and the call then fails just as it does
    // after dispose().
    if (m_disposed || !m_messenger)
        co_return engine::MethodResult::error(u"disposed"_s, u"The player is disposed"_s);
    // Replaces any "id" the caller put in, for example in the map given to setAudioContext().
    arguments.insert(u"id"_s, m_id);
    const engine::MethodChannel channel(channelName(), m_messenger);
    // Whichever call comes first, pause() and setVolume() included, sends "create" ahead of
    // itself.
    if (!m_created) {
        // Calls arrive in the order they are sent, so the plug-in has the player before the
        // call that follows; a refused create shows in that call's answer.
        m_created = true;
        QCborMap create;
        create.insert(u"id"_s, m_id);
        m_messenger->send(channelName(), engine::MethodCodec::encodeCall({u"create"_s, create}));
    }
    // The channel lives in the coroutine frame until the answer comes, and no member is read after
    // the wait.
    co_return co_await channel.invokeMethod(std::move(method), arguments);
}

// play(), playFile() and playUrl() all send "play"; the key "asset", "file" or "url" tells the
// plug-in which kind of source it gets.
QCoro::Task<engine::MethodResult> AudioPlayer::play(QString asset, bool loop) {
    QCborMap arguments;
    arguments.insert(u"asset"_s, asset);
    if (loop)
        arguments.insert(u"loop"_s, true);
    return invoke(u"play"_s, std::move(arguments));
}

QCoro::Task<engine::MethodResult> AudioPlayer::playFile(QString file) {
    QCborMap arguments;
    arguments.insert(u"file"_s, file);
    return invoke(u"play"_s, std::move(arguments));
}

QCoro::Task<engine::MethodResult> AudioPlayer::playUrl(QString url) {
    QCborMap arguments;
    arguments.insert(u"url"_s, url);
    return invoke(u"play"_s, std::move(arguments));
}

QCoro::Task<engine::MethodResult> AudioPlayer::pause() {
    return invoke(u"pause"_s, QCborMap());
}

QCoro::Task<engine::MethodResult> AudioPlayer::setReleaseMode(QString mode) {
    QCborMap arguments;
    arguments.insert(u"mode"_s, mode);
    return invoke(u"setReleaseMode"_s, std::move(arguments));
}

QCoro::Task<engine::MethodResult> AudioPlayer::stop() {
    return invoke(u"stop"_s, QCborMap());
}

QCoro::Task<engine::MethodResult> AudioPlayer::setAudioContext(QCborMap context) {
    return invoke(u"setAudioContext"_s, std::move(context));
}

QCoro::Task<engine::MethodResult> AudioPlayer::setVolume(double volume) {
    QCborMap arguments;
    arguments.insert(u"volume"_s, volume);
    return invoke(u"setVolume"_s, std::move(arguments));
}

void AudioPlayer::dispose() {
    if (m_disposed)
        return;
    // Set before anything else, so a nested dispose() returns at once and events are dropped from
    // here on.
    m_disposed = true;
    if (!m_messenger)
        return;
    if (AudioPlayerEvents* events = AudioPlayerEvents::of(m_messenger, false))
        events->remove(m_id);
    // A handle that made no call has no player in the plug-in, so there is nothing to release.
    if (m_created) {
        // One way: nothing waits for the answer, which may never come while the process ends.
        QCborMap arguments;
        arguments.insert(u"id"_s, m_id);
        m_messenger->send(channelName(), engine::MethodCodec::encodeCall({u"dispose"_s, arguments}));
    }
    // Comes last because a slot may delete this handle.
    if (!m_ending)
        Q_EMIT stateChanged(AudioPlayerState::released);
}

}  // namespace zuvaro::app

#include "audio_player.moc"

#include "moc_audio_player.cpp"
