#include "app/features/chat/services/voice_record_service.h"

#include "app/core/i18n/pick_text.h"
#include "framework/diagnostics.h"

#include <QDebug>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

const Provider<VoiceRecordService> voiceRecordProvider(u"voiceRecordProvider"_s, [](ProviderContainer&) {
    return std::make_unique<VoiceRecordService>();
});

QDebug operator<<(QDebug debug, const VoiceRecordState& state) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "VoiceRecordState(" << int(state.state) << ", " << state.duration << " s, amplitude "
                    << state.amplitude << ", error " << state.error.value_or(u"none"_s) << ')';
    return debug;
}

VoiceRecordService::VoiceRecordService(QObject* parent)
    : Notifier<VoiceRecordState>(VoiceRecordState{}, parent) {}

VoiceRecordService::~VoiceRecordService() = default;

QCoro::Task<bool> VoiceRecordService::startRecording() {
    debugPrint(u"[Voice] No microphone available"_s);
    VoiceRecordState next = state();
    next.error = pickText(u"Unable to access the microphone"_s, u"无法访问麦克风"_s, u"無法存取麥克風"_s);
    setState(next);
    co_return false;
}

QCoro::Task<std::optional<VoiceRecordData>> VoiceRecordService::stopRecording() {
    co_return std::nullopt;
}

QCoro::Task<void> VoiceRecordService::cancelRecording() {
    VoiceRecordState next = state();
    next.state = RecordingState::idle;
    next.duration = 0;
    next.amplitude = 0.0;
    setState(next);
    co_return;
}

}  // namespace zuvaro::app
