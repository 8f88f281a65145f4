#include "app/features/chat/services/voice_playback_audio.h"

#include "app/core/services/audio/audio_player.h"
#include "app/core/services/desktop/method_failure_text.h"
#include "framework/diagnostics.h"

#include <QCborArray>
#include <QCborMap>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Speech played as media with transient focus, the loudspeaker on, the normal audio mode and no
// wake lock; where output is chosen by category, playback with Bluetooth A2DP allowed.
QCborMap voicePlaybackContext() {
    QCborMap android;
    android.insert(u"contentType"_s, u"speech"_s);
    android.insert(u"usageType"_s, u"media"_s);
    android.insert(u"audioFocus"_s, u"gainTransient"_s);
    android.insert(u"isSpeakerphoneOn"_s, true);
    android.insert(u"audioMode"_s, u"normal"_s);
    android.insert(u"stayAwake"_s, false);
    QCborMap category;
    category.insert(u"category"_s, u"playback"_s);
    category.insert(u"options"_s, QCborArray{u"allowBluetoothA2dp"_s});
    QCborMap context;
    context.insert(u"android"_s, android);
    context.insert(u"iOS"_s, category);
    return context;
}

// Written outside the coroutine, which then holds no temporary text: g++ 12 destroys some
// temporaries of a coroutine twice.
void logPlaybackRefusal(QStringView step, const engine::MethodResult& result) {
    if (!result.isSuccess())
        debugPrint(u"[VoicePlayback] "_s + step + u" error: "_s + methodFailureText(result));
}

void logPlaybackException(QStringView step, const std::exception_ptr& error) {
    debugPrint(u"[VoicePlayback] "_s + step + u" error: "_s + exceptionText(error));
}

}  // namespace

QCoro::Task<void> configureVoicePlaybackAudio(AudioPlayer& player) {
    const QPointer<AudioPlayer> alive(&player);
    try {
        const engine::MethodResult context = co_await player.setAudioContext(voicePlaybackContext());
        logPlaybackRefusal(u"Audio context", context);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logPlaybackException(u"Audio context", error);
    }
    if (!alive)
        co_return;
    try {
        const engine::MethodResult volume = co_await player.setVolume(1.0);
        logPlaybackRefusal(u"Volume", volume);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        logPlaybackException(u"Volume", error);
    }
}

}  // namespace zuvaro::app
