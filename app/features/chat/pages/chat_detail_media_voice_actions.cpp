// Voice messages recorded on the page: starting the recorder, sending or cancelling what it
// recorded, the recording that reached the recorder's limit, and the microphone stopping with
// the page.
#include "app/features/chat/pages/chat_composer.h"

#include "app/features/chat/models/chat_item.h"
#include "app/features/chat/providers/message_list_notifier.h"
#include "app/features/chat/providers/message_media_sender.h"
#include "app/features/chat/services/voice_record_service.h"
#include "app/shared/views/global_haptics.h"
#include "framework/async.h"
#include "framework/diagnostics.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// Runs a voice message from tap to send around two flags: _isRecordingVoice, which tells whether
// the recording bar is open, and m_voiceStopping, which is set while a stop or cancel is awaited.
// Starting opens the bar and watches the recorder's state; stopping closes it and sends the
// result, and cancelling closes it without sending. A recorder that leaves the recording state
// unasked is led into the same stop and send path. Leaving the page drops the watch first and then
// cancels the recording.
void ChatComposer::setRecordingVoice(bool recording) {
    // Repeating the current value does nothing, so listeners of the signal hear only real changes.
    if (recording == _isRecordingVoice)
        return;
    _updateState([this, recording] { _isRecordingVoice = recording; });
    if (!mounted())
        return;
    VoiceRecordService& recorder = m_container.read(voiceRecordProvider);
    // Dropping the old connection first keeps at most one watch alive; two would report each state
    // change twice.
    disconnect(m_voiceWatch);
    if (recording)
        m_voiceWatch =
            connect(&recorder, &NotifierBase::stateChanged, this, &ChatComposer::_onVoiceRecordStateChanged);
    Q_EMIT recordingVoiceChanged(recording);
}

QCoro::Task<> ChatComposer::_startVoiceRecord() {
    debugPrint(u"[ChatDetail] _startVoiceRecord called"_s);
    if (!_ensureCanSendMedia())
        co_return;
    if (_isRecordingVoice)
        co_return;
    GlobalHaptics::medium();
    const QPointer<ChatComposer> self(this);
    const QPointer<VoiceRecordService> recorder(&m_container.read(voiceRecordProvider));
    debugPrint(u"[ChatDetail] Starting recording..."_s);
    // The bar opens only after the recorder confirms, so a refused start never shows it.
    const bool started = co_await recorder->startRecording();
    debugPrint(u"[ChatDetail] Recording started: "_s + (started ? u"true"_s : u"false"_s));
    if (!self)
        co_return;
    if (started) {
        if (!mounted()) {
            // The page went while the recorder started: nothing may keep the microphone.
            if (recorder)
                fireAndForget(recorder->cancelRecording());
            co_return;
        }
        setRecordingVoice(true);
        co_return;
    }
    // No error text means the start ended without a message, and then no notice is shown. A text
    // of blanks only is replaced by the general one.
    const std::optional<QString> error = recorder ? recorder->state().error : std::nullopt;
    debugPrint(u"[ChatDetail] Recording failed, error: "_s + error.value_or(u"null"_s));
    if (!error || !mounted())
        co_return;
    const QString shown = error->trimmed().isEmpty() ? _localizedText(u"Failed to start recording"_s,
                                                                      u"录音启动失败"_s, u"錄音啟動失敗"_s)
                                                     : *error;
    Q_EMIT noticeRequested(shown, true);
}

QCoro::Task<> ChatComposer::_stopVoiceRecord() {
    // The flag turns away a second stop or a cancel during the await. It also makes
    // _onVoiceRecordStateChanged ignore the state change that this stop causes itself.
    if (m_voiceStopping)
        co_return;
    const QPointer<ChatComposer> self(this);
    const QPointer<VoiceRecordService> recorder(&m_container.read(voiceRecordProvider));
    m_voiceStopping = true;
    const std::optional<VoiceRecordData> result = co_await recorder->stopRecording();
    if (!self)
        co_return;
    m_voiceStopping = false;
    // The bar closes whatever the result.
    setRecordingVoice(false);
    if (!result || !mounted())
        co_return;
    // Asked again because the permission to send may have changed during the recording; if it is
    // refused, the recording is not sent.
    if (!_ensureCanSendMedia())
        co_return;
    const QPointer<MessageListNotifier> list = composerMessageList();
    if (!list)
        co_return;
    // The send is not awaited, so the preview, the signal and the haptic follow at once, whatever
    // its outcome.
    fireAndForget(list->media().sendVoiceMessage(result->path, result->durationMs, activeAnonymousSend(),
                                                 activeBurnAfterRead()));
    _updateChatListPreview(_localizedText(u"[Voice]"_s, u"[语音]"_s, u"[語音]"_s), MessageContentType::voice);
    Q_EMIT messageSent();
    GlobalHaptics::light();
}

QCoro::Task<> ChatComposer::_cancelVoiceRecord() {
    // A stop already under way wins: the recording is then being sent and can no longer be
    // cancelled here.
    if (m_voiceStopping)
        co_return;
    GlobalHaptics::medium();
    const QPointer<ChatComposer> self(this);
    const QPointer<VoiceRecordService> recorder(&m_container.read(voiceRecordProvider));
    m_voiceStopping = true;
    co_await recorder->cancelRecording();
    if (!self)
        co_return;
    m_voiceStopping = false;
    setRecordingVoice(false);
}

void ChatComposer::_onVoiceRecordStateChanged() {
    // Changes outside an open recording, or during a requested stop or cancel, are not the
    // recorder's own doing and are ignored.
    if (!_isRecordingVoice || m_voiceStopping || !mounted())
        return;
    const VoiceRecordState& state = m_container.read(voiceRecordProvider).state();
    if (state.state == RecordingState::recording)
        return;
    // The recorder stopped by itself at its limit and holds the recording: it goes out as a tap
    // on send would send it.
    fireAndForget(_stopVoiceRecord());
}

void ChatComposer::abandonVoiceRecording() {
    // Must come before the cancel: the recorder's change of state would otherwise reach the watch.
    disconnect(m_voiceWatch);
    if (!_isRecordingVoice)
        return;
    _isRecordingVoice = false;
    m_voiceStopping = false;
    // Not waited for: the recorder stops and deletes its file on its own.
    fireAndForget(m_container.read(voiceRecordProvider).cancelRecording());
    // The flag was set directly, without _updateState, so an active composer has to be refreshed
    // and its listeners told here.
    if (m_active) {
        refreshComposer();
        Q_EMIT recordingVoiceChanged(false);
    }
}

}  // namespace zuvaro::app
