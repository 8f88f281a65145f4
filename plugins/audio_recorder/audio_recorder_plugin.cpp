/*
 * Queues recording calls by ticket and passes them to a voice recorder that the media module
 * makes. Each call draws a ticket, waits until m_serving reaches it, goes through run, then hands
 * the turn on with turnEnded. The recorder answers start and stop through callbacks, which store
 * the answer in a member and emit recorderAnswered to resume the waiting coroutine. That signal is
 * shared by start and stop, so the scheme depends on one call running at a time.
 */
#include "plugins/audio_recorder/audio_recorder_plugin.h"

#include "engine/engine.h"
#include "engine/module_loader.h"
#include "engine/plugin_registrar.h"
#include "modules/media/media_module.h"
#include "plugins/method_arguments.h"

#include <QCborMap>
#include <QCoroSignal>
#include <QDir>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

namespace {

// The level getAmplitude answers while no recorder exists, so that asking for it loads nothing.
constexpr double kSilentDbfs = -160.0;

MethodResult recorderUnavailable(const QString& error) {
    return MethodResult::error(u"unavailable"_s, u"The recorder cannot be used: "_s + error);
}

}  // namespace

AudioRecorderPlugin::AudioRecorderPlugin(engine::PluginRegistrar* registrar, QObject* parent)
    : ChannelPlugin(registrar, parent) {}

AudioRecorderPlugin::~AudioRecorderPlugin() = default;

modules::VoiceRecorder* AudioRecorderPlugin::ensureRecorder(QString* error) {
    if (m_recorder)
        return m_recorder.get();
    QString loadError;
    // qobject_cast passes a null through, so the one check below covers both a failed load and a
    // module of another type; an empty loadError is read as the second case.
    auto* media = qobject_cast<modules::MediaModule*>(engine::loadModule(u"media"_s, &loadError));
    if (!media) {
        *error = loadError.isEmpty() ? u"modules/media.so is not the media module"_s : loadError;
        return nullptr;
    }
    m_recorder = media->createVoiceRecorder();
    return m_recorder.get();
}

QCoro::Task<MethodResult> AudioRecorderPlugin::handleMethodCall(MethodCall call) {
    // One call at a time: each waits for the turns of those that came before it.
    const quint64 ticket = m_nextTicket++;
    QPointer<AudioRecorderPlugin> self(this);
    // turnEnded wakes every waiting call, so each checks its ticket again: when ticket 0 ends,
    // m_serving becomes 1, ticket 1 runs and ticket 2 goes back to waiting.
    while (self && ticket != m_serving)
        co_await qCoro(this, &AudioRecorderPlugin::turnEnded);
    MethodResult result = co_await run(std::move(call));
    if (self) {
        // The number moves on before the signal, or the woken calls would still see the old one
        // and keep waiting.
        ++m_serving;
        Q_EMIT turnEnded();
    }
    co_return result;
}

QCoro::Task<MethodResult> AudioRecorderPlugin::run(MethodCall call) {
    if (call.method == u"getAmplitude")
        co_return MethodResult::success(m_recorder ? m_recorder->levelDbfs() : kSilentDbfs);
    if (call.method == u"stop")
        co_return co_await stop();
    if (call.method == u"dispose") {
        m_recorder.reset();
        co_return MethodResult::success();
    }
    if (call.method == u"start")
        co_return co_await start(call.arguments);
    // Unknown methods are turned away before ensureRecorder, so they do not load the media module.
    if (call.method != u"hasPermission" && call.method != u"isEncoderSupported")
        co_return MethodResult::notImplemented();

    QString error;
    modules::VoiceRecorder* recorder = ensureRecorder(&error);
    if (!recorder)
        co_return recorderUnavailable(error);
    if (call.method == u"hasPermission")
        co_return MethodResult::success(recorder->hasAudioInput());
    // A missing encoder is an empty optional, which equals no text, so the answer is then false.
    const std::optional<QString> encoder = stringArgument(call.arguments, u"encoder"_s);
    co_return MethodResult::success(encoder == u"aacLc"_s && recorder->canEncodeAacInMpeg4());
}

QCoro::Task<MethodResult> AudioRecorderPlugin::start(const QCborValue& arguments) {
    const std::optional<QString> path = stringArgument(arguments, u"path"_s);
    if (!path || path->isEmpty() || !QDir::isAbsolutePath(*path))
        co_return invalidArgument(u"An absolute \"path\" is required"_s);
    QString error;
    modules::VoiceRecorder* recorder = ensureRecorder(&error);
    if (!recorder)
        co_return recorderUnavailable(error);
    modules::VoiceRecordingSettings settings;
    // A setting the call leaves out keeps the default of VoiceRecordingSettings.
    settings.bitRate = int(numberArgument(arguments, u"bitRate"_s).value_or(settings.bitRate));
    settings.sampleRate = int(numberArgument(arguments, u"sampleRate"_s).value_or(settings.sampleRate));
    settings.channelCount = int(numberArgument(arguments, u"numChannels"_s).value_or(settings.channelCount));

    QPointer<AudioRecorderPlugin> self(this);
    // The callback holds a guarded pointer because the plug-in may be gone when the answer comes.
    // An empty failure text means that recording has begun.
    recorder->start(*path, settings, [self](const QString& failure) {
        if (!self)
            return;
        self->m_startFailure = failure;
        Q_EMIT self->recorderAnswered();
    });
    co_await qCoro(this, &AudioRecorderPlugin::recorderAnswered);
    if (!m_startFailure.isEmpty())
        co_return MethodResult::error(u"start-failed"_s, m_startFailure);
    co_return MethodResult::success();
}

QCoro::Task<MethodResult> AudioRecorderPlugin::stop() {
    if (!m_recorder)
        co_return MethodResult::success();
    QPointer<AudioRecorderPlugin> self(this);
    m_recorder->stop([self](const std::optional<QString>& location) {
        if (!self)
            return;
        self->m_stoppedAt = location;
        Q_EMIT self->recorderAnswered();
    });
    co_await qCoro(this, &AudioRecorderPlugin::recorderAnswered);
    // No location means there is no file to name, and the call still succeeds, without a value.
    if (!m_stoppedAt)
        co_return MethodResult::success();
    co_return MethodResult::success(*m_stoppedAt);
}

void registerAudioRecorderPlugin(engine::PluginRegistrar* registrar) {
    new AudioRecorderPlugin(registrar, registrar->engine());
}

}  // namespace zuvaro::plugins

#include "moc_audio_recorder_plugin.cpp"
