#pragma once

#include <QObject>

#include <memory>

class MeetingWorld;

// The meeting page's microphone, camera and camera-device buttons and the host's mute orders,
// over the double and the fake media layer; two installations in one hub where the host's side
// must see what the member publishes.
class MeetingControlsTest : public QObject {
    Q_OBJECT

public:
    MeetingControlsTest();
    ~MeetingControlsTest() override;

private Q_SLOTS:
    void init();
    void cleanup();

    void hostSideSeesTheOrders();
    void ordersFollowTheFrames_data();
    void ordersFollowTheFrames();
    void liftSeenOnlyInTheDetailLeavesMuted();
    void hostIsNeverRefused_data();
    void hostIsNeverRefused();
    void buttonsNeedConnectedMedia_data();
    void buttonsNeedConnectedMedia();
    void voiceMeetingHasNoCamera_data();
    void voiceMeetingHasNoCamera();
    void cameraDeviceButton_data();
    void cameraDeviceButton();
    void refusedSwitchChangesNoFlag_data();
    void refusedSwitchChangesNoFlag();

private:
    std::unique_ptr<MeetingWorld> m_world;
};
