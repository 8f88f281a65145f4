/*
 * Drives the host's recorder over method channels and turns its answers into published states and
 * finished files. A start runs through permission, encoder check, file reservation and the
 * recorder itself, then sets two timers going that read the level and watch the time limit. User
 * stop and limit stop share one routine that decides whether the file is kept, and publish the
 * result separately. Since these are coroutines on one thread, other calls can run at every wait;
 * the starting flag, the session number and the limit's completion keep them apart.
 */
#include "app/features/chat/services/voice_record_service.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/services/desktop/method_failure_text.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/completion.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QCborMap>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Ten level readings a second. Each tick starts its own channel call without waiting for the
// previous answer.
constexpr std::chrono::milliseconds kVoiceLevelPeriod{100};
constexpr std::chrono::milliseconds kVoiceDurationPeriod{1000};
// Names tried after the first before the folder counts as unusable.
constexpr int kVoiceNameAttempts = 1000;

// Carries a readable reason from a failed channel call or file step to the catch blocks, where it
// is only logged; the user sees one of the fixed texts below.
class VoiceRecorderFailure : public std::runtime_error {
public:
    explicit VoiceRecorderFailure(const QString& text) : std::runtime_error(text.toStdString()) {}
};

// Rethrowing is the only standard way to look inside an exception_ptr. The text is read as UTF-8
// because toStdString() wrote it so.
QString voiceFailureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return u"unknown error"_s;
    }
}

// The answer of a successful call; a failed or unanswered one throws.
QCoro::Task<QCborValue> voiceChannelCall(QString channel, QString method, QCborValue arguments = {}) {
    // The parameters are taken by value, so the coroutine frame owns them while the call waits and
    // the caller's strings may go.
    const engine::MethodResult result =
        co_await engine::MethodChannel(channel).invokeMethod(std::move(method), std::move(arguments));
    if (!result.isSuccess())
        throw VoiceRecorderFailure(methodFailureText(result));
    co_return result.value();
}

// Lets go of the recorder; nobody waits for the answer, and a failure has no one to tell.
QCoro::Task<void> releaseVoiceRecorder(QString channel) {
    // A free function with its own copy of the channel name: it touches nothing of the service, so
    // it can still be waiting after the service is destroyed.
    const engine::MethodResult result = co_await engine::MethodChannel(channel).invokeMethod(u"dispose"_s);
    if (!result.isSuccess())
        debugPrint(u"[VoiceRecord] Release error: "_s + methodFailureText(result));
}

// Argument maps are built outside the coroutines, and given as the value the call takes:
// g++ 12 cannot keep an initializer list's array in a coroutine frame, and destroys the
// temporaries of an awaited expression twice.
QCborValue microphoneArgument() {
    return QCborMap{{u"permission"_s, u"microphone"_s}};
}

QCborValue aacEncoderArgument() {
    return QCborMap{{u"encoder"_s, u"aacLc"_s}};
}

// The settings of every recording. The system's audio processing stays off, and a recording
// that the system interrupts pauses.
QCborValue voiceRecordingArguments(const QString& path) {
    return QCborMap{
        {u"path"_s, path},        {u"encoder"_s, u"aacLc"_s},  {u"bitRate"_s, 128000},
        {u"sampleRate"_s, 44100}, {u"numChannels"_s, 1},       {u"autoGain"_s, false},
        {u"echoCancel"_s, false}, {u"noiseSuppress"_s, false}, {u"interruption"_s, u"pause"_s},
    };
}

// exists() follows links and is false for a dangling one, hence the second test. Removing a link
// removes the link, not its target. A file that is already gone is no error.
void deleteVoiceFile(const QString& path) {
    const QFileInfo info(path);
    if (info.exists() || info.isSymLink())
        QFile::remove(path);
}

// A missing file counts as 0 bytes, so the stop treats it like an empty recording and refuses it.
qint64 voiceFileSize(const QString& path) {
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

// For a permanent denial, where asking again is no use and the settings page is opened.
// permissionRequiredText() is for a refusal without that step.
QString deniedOpenSettingsText() {
    return pickText(u"Microphone permission was denied. Enable it in settings"_s,
                    u"麦克风权限被拒绝，请在设置中开启"_s, u"麥克風權限被拒絕，請在設定中開啟"_s);
}
QString permissionRequiredText() {
    return pickText(u"Microphone permission is required to record audio"_s, u"需要麦克风权限才能录音"_s,
                    u"需要麥克風權限才能錄音"_s);
}
// For the case where the permission is granted but the recorder's own hasPermission still answers
// no.
QString microphoneUnavailableText() {
    return pickText(u"Unable to access the microphone"_s, u"无法访问麦克风"_s, u"無法存取麥克風"_s);
}
QString formatUnsupportedText() {
    return pickText(u"This browser does not support the audio recording format"_s,
                    u"当前浏览器不支持语音录制格式"_s, u"目前瀏覽器不支援語音錄製格式"_s);
}
QString startFailedText() {
    return pickText(u"Failed to start recording"_s, u"录音启动失败"_s, u"錄音啟動失敗"_s);
}
QString stopFailedText() {
    return pickText(u"Failed to stop recording"_s, u"录音停止失败"_s, u"錄音停止失敗"_s);
}

}  // namespace

const Provider<VoiceRecordService> voiceRecordProvider(u"voiceRecordProvider"_s, [](ProviderContainer&) {
    return std::make_unique<VoiceRecordService>();
});

// An omitted field keeps its value: copyWith(std::nullopt, 5) changes only the duration. To reset
// the counters a caller must therefore pass 0 and 0.0 explicitly, as the start and a finished stop
// do.
VoiceRecordState VoiceRecordState::copyWith(std::optional<RecordingState> nextState,
                                            std::optional<int> nextDuration,
                                            std::optional<double> nextAmplitude,
                                            std::optional<QString> nextError) const {
    VoiceRecordState next = *this;
    if (nextState)
        next.state = *nextState;
    if (nextDuration)
        next.duration = *nextDuration;
    if (nextAmplitude)
        next.amplitude = *nextAmplitude;
    if (nextError)
        next.error = std::move(nextError);
    return next;
}

// The saver restores the stream's spacing when the function returns, so nospace() does not leak
// into what the caller prints next.
QDebug operator<<(QDebug debug, const VoiceRecordState& state) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "VoiceRecordState(" << int(state.state) << ", " << state.duration << " s, amplitude "
                    << state.amplitude << ", error " << state.error.value_or(u"none"_s) << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const VoiceRecordData& data) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "VoiceRecordData(" << data.path << ", " << data.durationMs << " ms)";
    return debug;
}

VoiceRecordService::VoiceRecordService(QString folder, QObject* parent)
    : Notifier<VoiceRecordState>(VoiceRecordState{}, parent)
    , m_folder(folder.isEmpty() ? defaultFolder() : std::move(folder)) {}

// Defined here because the header only declares ClockTimer, and destroying the unique_ptr members
// needs the full type. An earlier explicit dispose() makes this call do nothing.
VoiceRecordService::~VoiceRecordService() {
    dispose();
}

QString VoiceRecordService::recorderChannelName() {
    return u"audio_recorder"_s;
}

QString VoiceRecordService::permissionsChannelName() {
    return u"permissions"_s;
}

QString VoiceRecordService::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + u"/voice"_s;
}

// Maps the 60 dB below full scale onto the bar: -45 gives 15 / 60 = 0.25, -30 gives 0.5, and a
// reading above 0 is clamped to 1.
double VoiceRecordService::amplitudeForLevel(double dbfs) {
    if (std::isnan(dbfs) || !(dbfs > -60.0))
        return 0.0;
    return std::clamp((dbfs + 60.0) / 60.0, 0.0, 1.0);
}

void VoiceRecordService::publish(VoiceRecordState next) {
    setState(std::move(next));
}

// Asks for the status, requests the permission if the system may still prompt, and otherwise sends
// the user to the settings. A refusal publishes its own error text before returning false, so
// startRecording() adds none. A failed channel call throws to the caller.
QCoro::Task<bool> VoiceRecordService::checkPermission() {
    const QString channel = permissionsChannelName();
    QString status =
        (co_await whileAlive(this, voiceChannelCall(channel, u"status"_s, microphoneArgument()))).toString();
    debugPrint(u"[VoiceRecord] Microphone permission: "_s + status);
    if (status == u"granted")
        co_return true;
    // A permanent denial skips the request and goes straight to the settings.
    bool openSettings = status == u"permanentlyDenied";
    if (status == u"denied" || status == u"restricted" || status == u"limited") {
        const QCborValue answer =
            co_await whileAlive(this, voiceChannelCall(channel, u"request"_s, microphoneArgument()));
        // An answer that is not text is taken as a plain denial, which leads to the second status
        // query rather than to the settings.
        const QString requested = answer.isString() ? answer.toString() : u"denied"_s;
        debugPrint(u"[VoiceRecord] Permission request: "_s + requested);
        if (requested == u"granted")
            co_return true;
        openSettings = requested == u"permanentlyDenied";
    }
    // The result is false even if the user then grants the permission there; the next start reads
    // the new status.
    if (openSettings) {
        publish(state().copyWith(std::nullopt, std::nullopt, std::nullopt, deniedOpenSettingsText()));
        co_await whileAlive(this, voiceChannelCall(channel, u"openAppSettings"_s));
        co_return false;
    }
    // Reached after a plain refusal or with a status not handled above. The fresh status decides,
    // so a permission granted in the meantime still counts.
    status =
        (co_await whileAlive(this, voiceChannelCall(channel, u"status"_s, microphoneArgument()))).toString();
    if (status == u"granted")
        co_return true;
    publish(state().copyWith(std::nullopt, std::nullopt, std::nullopt, permissionRequiredText()));
    co_return false;
}

// Throws when the folder or the file cannot be made. The caller owns the returned empty file and
// must delete it if nothing gets recorded into it.
QString VoiceRecordService::reserveFile(qint64 stamp) {
    const QFile::Permissions privateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QDir dir(m_folder);
    // A new folder is created with owner-only rights from the start, its parents with the default
    // ones. An existing folder is tightened on each reservation.
    if (!dir.exists()) {
        const QFileInfo folderInfo(m_folder);
        if (!QDir().mkpath(folderInfo.absolutePath()) || !QDir().mkdir(m_folder, privateFolder))
            throw VoiceRecorderFailure(u"cannot create the folder "_s + m_folder);
    } else if (!QFile::setPermissions(m_folder, privateFolder)) {
        throw VoiceRecorderFailure(u"cannot make the folder private: "_s + m_folder);
    }
    const QString base = dir.absoluteFilePath(u"voice_"_s + QString::number(stamp));
    // For stamp 5000 the names run voice_5000.m4a, voice_5000_1.m4a and so on up to
    // voice_5000_1000.m4a, which makes 1001 tries.
    for (int attempt = 0; attempt <= kVoiceNameAttempts; ++attempt) {
        const QString path = attempt == 0 ? QString(base + u".m4a"_s)
                                          : QString(base + u'_' + QString::number(attempt) + u".m4a"_s);
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink())
            continue;
        // Exclusive creation: a file or link that appeared meanwhile is refused, never opened.
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            return path;
        }
        // Opening failed. If something now has that name, another creator was faster and the next
        // name is tried; if nothing does, the folder itself refuses, and more names would not
        // help.
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
            throw VoiceRecorderFailure(u"cannot create "_s + path + u": "_s + file.errorString());
    }
    throw VoiceRecorderFailure(u"no free file name in "_s + m_folder);
}

// The phase becomes recording only after the recorder has answered, so everything before that can
// fail without a phase to undo. Each way out must clear m_starting, or no later start would be
// accepted.
QCoro::Task<bool> VoiceRecordService::startRecording() {
    if (m_disposed || m_starting || state().state == RecordingState::recording ||
        state().state == RecordingState::paused) {
        debugPrint(u"[VoiceRecord] Start ignored: a recording is under way"_s);
        co_return false;
    }
    // The phase is still unchanged during the waits below; this flag is what turns away a second
    // start meanwhile.
    m_starting = true;
    // A recording held since the time limit is given up once a new start is accepted, even if that
    // start then fails.
    deleteHeld();
    // Declared outside the try block so that the handler knows whether a file was reserved.
    QString reserved;
    try {
        if (!co_await checkPermission()) {
            m_starting = false;
            co_return false;
        }
        const QString channel = recorderChannelName();
        if (!(co_await whileAlive(this, voiceChannelCall(channel, u"hasPermission"_s))).toBool()) {
            publish(state().copyWith(std::nullopt, std::nullopt, std::nullopt, microphoneUnavailableText()));
            m_starting = false;
            co_return false;
        }
        const qint64 stamp = Clock::current().now().millisecondsSinceEpoch();
        const QCborValue encoder = co_await whileAlive(
            this, voiceChannelCall(channel, u"isEncoderSupported"_s, aacEncoderArgument()));
        if (!encoder.toBool()) {
            publish(state().copyWith(std::nullopt, std::nullopt, std::nullopt, formatUnsupportedText()));
            m_starting = false;
            co_return false;
        }
        reserved = reserveFile(stamp);
        m_path = reserved;
        debugPrint(u"[VoiceRecord] Recording to "_s + reserved);
        co_await whileAlive(this, voiceChannelCall(channel, u"start"_s, voiceRecordingArguments(reserved)));
        if (m_disposed) {
            m_starting = false;
            co_return false;
        }
        // Taken after the recorder's answer, so the time it needs to open does not count towards
        // the duration.
        m_startTime = Clock::current().now();
        // Raised before the timers start, so their readings carry the new number and answers to
        // older ones no longer match.
        ++m_session;
        publish(state().copyWith(RecordingState::recording, 0, 0.0));
        _startTimers();
        debugPrint(u"[VoiceRecord] Started"_s);
        m_starting = false;
        co_return true;
    } catch (...) {
        debugPrint(u"[VoiceRecord] Start error: "_s + voiceFailureText(std::current_exception()));
        // The reserved file is ours and still empty; nothing records into it.
        if (!reserved.isEmpty()) {
            // m_path is compared first because another call, such as a cancel, may have cleared it
            // during the wait.
            deleteVoiceFile(reserved);
            if (m_path == reserved)
                m_path.reset();
        }
        publish(state().copyWith(std::nullopt, std::nullopt, std::nullopt, startFailedText()));
        m_starting = false;
        co_return false;
    }
}

// Stopping first keeps a single pair of timers. They are made anew each time because _stopTimers()
// gives the old ones away.
void VoiceRecordService::_startTimers() {
    _stopTimers();
    m_levelTimer = std::make_unique<ClockTimer>();
    connect(m_levelTimer.get(), &ClockTimer::timeout, this, &VoiceRecordService::onLevelTick);
    m_levelTimer->start(kVoiceLevelPeriod);
    m_durationTimer = std::make_unique<ClockTimer>();
    connect(m_durationTimer.get(), &ClockTimer::timeout, this, &VoiceRecordService::onDurationTick);
    m_durationTimer->start(kVoiceDurationPeriod);
}

// Leaves both pointers null, and readLevel() relies on that: a null level timer tells it that
// levels are no longer wanted.
void VoiceRecordService::_stopTimers() {
    // Either may be the timer whose tick is running: it goes from the event loop.
    if (m_levelTimer) {
        m_levelTimer->stop();
        m_levelTimer.release()->deleteLater();
    }
    if (m_durationTimer) {
        m_durationTimer->stop();
        m_durationTimer.release()->deleteLater();
    }
}

void VoiceRecordService::onLevelTick() {
    if (m_disposed) {
        _stopTimers();
        return;
    }
    // The session is passed as it is at the tick, to be compared when the answer arrives.
    fireAndForget(readLevel(m_session));
}

QCoro::Task<void> VoiceRecordService::readLevel(quint64 session) {
    try {
        const QCborValue answer =
            co_await whileAlive(this, voiceChannelCall(recorderChannelName(), u"getAmplitude"_s));
        const double dbfs = answer.isDouble() || answer.isInteger() ? answer.toDouble() : 0.0;
        // A late answer of a recording that has ended changes nothing.
        if (m_disposed || session != m_session || !m_levelTimer)
            co_return;
        publish(state().copyWith(std::nullopt, std::nullopt, amplitudeForLevel(dbfs)));
    } catch (...) {
        // A missed level leaves the bar as it is.
    }
}

void VoiceRecordService::onDurationTick() {
    if (m_disposed) {
        _stopTimers();
        return;
    }
    if (!m_startTime)
        return;
    // Measured from the clock rather than by counting ticks, so late or missed ticks do not add up
    // to an error. A tick at 2.3 s shows 2.
    const qint64 seconds =
        std::chrono::duration_cast<std::chrono::seconds>(Clock::current().now() - *m_startTime).count();
    publish(state().copyWith(std::nullopt, int(seconds)));
    if (seconds >= kMaxDurationSeconds)
        fireAndForget(stopAtLimit());
}

// Finishes the recording when no one has asked for it. m_limitStop is set for the whole wait, so a
// second tick returns at once and a user's stop waits instead of stopping the recorder again.
QCoro::Task<void> VoiceRecordService::stopAtLimit() {
    if (m_limitStop || (state().state != RecordingState::recording && state().state != RecordingState::paused))
        co_return;
    _stopTimers();
    const std::shared_ptr<Completion> done = std::make_shared<Completion>();
    m_limitStop = done;
    const QPointer<VoiceRecordService> self(this);
    const StopOutcome outcome = co_await _finishRecording();
    if (!self)
        co_return;
    // Held before anyone hears of the stop: a watcher that asks for it at once gets it.
    if (outcome.data) {
        debugPrint(u"[VoiceRecord] Stopped at the time limit; held for the next stop"_s);
        deleteHeld();
        m_held = outcome.data;
    }
    // Cleared before publishing: a watcher that calls stopRecording() from the state change must
    // not wait for a completion that comes only after that change. It finds the phase stopped and
    // takes the held recording.
    m_limitStop.reset();
    _publishStop(outcome);
    done->complete();
}

// Only drops the references. The file stays, so a caller that wants it gone deletes it first.
void VoiceRecordService::forgetRecording() {
    m_path.reset();
    m_startTime.reset();
}

// The exchange empties m_held in the same step, so the file cannot be handed out afterwards. Does
// nothing when none is held.
void VoiceRecordService::deleteHeld() {
    if (m_held)
        deleteVoiceFile(std::exchange(m_held, std::nullopt)->path);
}

// The returned file belongs to the caller; the service keeps no reference to it.
QCoro::Task<std::optional<VoiceRecordData>> VoiceRecordService::stopRecording() {
    if (const std::shared_ptr<Completion> limit = m_limitStop) {
        // The limit is stopping the recorder now: its recording is this stop's.
        const QPointer<VoiceRecordService> self(this);
        Completion::Awaiter waiter = limit->wait();
        co_await waiter;
        if (!self)
            co_return std::nullopt;
    }
    _stopTimers();
    // Nothing is running, perhaps because the limit has just stopped it. The held recording is
    // handed out once; a further stop gets none.
    if (state().state != RecordingState::recording && state().state != RecordingState::paused) {
        std::optional<VoiceRecordData> held = std::exchange(m_held, std::nullopt);
        co_return held;
    }
    const StopOutcome outcome = co_await _finishRecording();
    _publishStop(outcome);
    std::optional<VoiceRecordData> finished = outcome.data;
    co_return finished;
}

QCoro::Task<VoiceRecordService::StopOutcome> VoiceRecordService::_finishRecording() {
    StopOutcome outcome;
    try {
        // Taken before the call, so the time the recorder needs to close the file does not
        // lengthen the recording.
        const Timestamp requested = Clock::current().now();
        const QCborValue stopped =
            co_await whileAlive(this, voiceChannelCall(recorderChannelName(), u"stop"_s));
        if (!stopped.isString() || stopped.toString().isEmpty()) {
            // Nothing was recorded: the reserved file goes too.
            if (m_path)
                deleteVoiceFile(*m_path);
            forgetRecording();
            outcome.kind = StopOutcome::nothing;
            co_return outcome;
        }
        // Without a start time the duration is 0, which the minimum below refuses.
        const qint64 durationMs =
            m_startTime
                ? std::chrono::duration_cast<std::chrono::milliseconds>(requested - *m_startTime).count()
                : 0;
        // The reserved path wins over the one the recorder reports.
        const QString path = m_path.value_or(stopped.toString());
        const qint64 size = voiceFileSize(path);
        forgetRecording();
        // Both limits must hold: 1000 ms with data is kept, while 999 ms or an empty file is
        // refused and deleted.
        if (durationMs >= kMinDurationMs && size > 0) {
            outcome.kind = StopOutcome::kept;
            outcome.data = VoiceRecordData{path, durationMs};
            co_return outcome;
        }
        debugPrint(u"[VoiceRecord] Recording refused: "_s + QString::number(durationMs) + u" ms, "_s +
                   QString::number(size) + u" bytes"_s);
        deleteVoiceFile(path);
        outcome.kind = StopOutcome::refused;
        co_return outcome;
    } catch (...) {
        debugPrint(u"[VoiceRecord] Stop error: "_s + voiceFailureText(std::current_exception()));
        outcome.kind = StopOutcome::failed;
        co_return outcome;
    }
}

// Kept and refused look the same to watchers: stopped with the counters at zero, then idle. Only
// the returned data tells them apart. A failure goes straight to idle with an error text.
void VoiceRecordService::_publishStop(const StopOutcome& outcome) {
    switch (outcome.kind) {
    case StopOutcome::nothing:
        publish(state().copyWith(RecordingState::idle));
        return;
    case StopOutcome::kept:
    case StopOutcome::refused:
        publish(state().copyWith(RecordingState::stopped, 0, 0.0));
        publish(state().copyWith(RecordingState::idle));
        return;
    case StopOutcome::failed:
        publish(state().copyWith(RecordingState::idle, std::nullopt, std::nullopt, stopFailedText()));
        return;
    }
}

QCoro::Task<void> VoiceRecordService::cancelRecording() {
    try {
        _stopTimers();
        // Makes the answer to a level reading that is still under way stale before the wait
        // begins.
        ++m_session;
        co_await whileAlive(this, voiceChannelCall(recorderChannelName(), u"stop"_s));
        // Deleted only after the recorder has answered the stop, since until then it may still be
        // writing to the file.
        if (m_path)
            deleteVoiceFile(*m_path);
        deleteHeld();
        forgetRecording();
        publish(state().copyWith(RecordingState::idle, 0, 0.0));
    } catch (...) {
        debugPrint(u"[VoiceRecord] Cancel error: "_s + voiceFailureText(std::current_exception()));
        // The cleanup is repeated so that a failed stop also ends in idle with no files left
        // referenced. The failure is logged but not published as an error.
        if (m_path)
            deleteVoiceFile(*m_path);
        deleteHeld();
        forgetRecording();
        publish(state().copyWith(RecordingState::idle));
    }
}

void VoiceRecordService::dispose() {
    if (m_disposed)
        return;
    // Set first, so that a start or a level reading that resumes later sees it and does not go on.
    // No state is published from here.
    m_disposed = true;
    _stopTimers();
    deleteHeld();
    // Released without waiting; the answer is of no use any more.
    fireAndForget(releaseVoiceRecorder(recorderChannelName()));
}

}  // namespace zuvaro::app

#include "moc_voice_record_service.cpp"
