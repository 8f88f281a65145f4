#pragma once

#include <QObject>

#include <memory>

class CallWorld;

// The call controller's media over the service double and the fake media layer: the call
// configuration and provider, the Agora engine and its events, the LiveKit room and its
// events, the toggles and the media teardown. No token or identity reaches the log.
class CallMediaTest : public QObject {
    Q_OBJECT

public:
    enum Phase { Idle, Outgoing, Connecting, Connected };

    CallMediaTest();
    ~CallMediaTest() override;

private Q_SLOTS:
    void init();
    void cleanup();

    void normalizeProvider_data();
    void normalizeProvider();
    void loadConfig_data();
    void loadConfig();
    void appIdInTheLog_data();
    void appIdInTheLog();
    void rtcConfigAndUnavailableReason_data();
    void rtcConfigAndUnavailableReason();
    void liveKitUrls_data();
    void liveKitUrls();

    void preload_data();
    void preload();
    void preloadAndAnswerShareOneEngineStart();
    void failedEngineStartLeavesNoEngine_data();
    void failedEngineStartLeavesNoEngine();
    void agoraJoin_data();
    void agoraJoin();
    void remoteVideoState_data();
    void remoteVideoState();
    void agoraEndings_data();
    void agoraEndings();
    void errorEvent_data();
    void errorEvent();
    void tokenEventsReachTheHandler();

    void liveKitJoin_data();
    void liveKitJoin();
    void peerAlreadyInTheRoomIsAdopted();
    void remoteTracks_data();
    void remoteTracks();
    void scriptedPeerThroughTheRoom();
    void roomEndings_data();
    void roomEndings();
    void roomEventsAfterTheLeaveBeganChangeNothing();
    void failedRoomJoinDisconnectsTheRoom();

    void twoSessionsOfOneCallSeeEachOther_data();
    void twoSessionsOfOneCallSeeEachOther();

    void muteBeforeAnyCall();
    void togglesDuringACall_data();
    void togglesDuringACall();

    void newCallDuringTheOldTeardown_data();
    void newCallDuringTheOldTeardown();
    void failingLeaveStepIsLoggedAfterTheReset_data();
    void failingLeaveStepIsLoggedAfterTheReset();
    void heldLeaveDoesNotHoldTheNextCall();

private:
    std::unique_ptr<CallWorld> m_world;
};
