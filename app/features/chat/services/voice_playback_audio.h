#pragma once

#include <QCoroTask>

namespace zuvaro::app {

class AudioPlayer;

// The audio set-up every voice player runs after stopping and before each playback: the sound
// is speech played as media, with transient focus on the loudspeaker, and at full volume. Each
// step that the player refuses is logged and the next goes on; it never fails.
QCoro::Task<void> configureVoicePlaybackAudio(AudioPlayer& player);

}  // namespace zuvaro::app
