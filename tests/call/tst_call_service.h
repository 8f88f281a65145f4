#pragma once

#include <QObject>

#include <memory>

class CallWorld;

// The call controller over the service double: its readers, the incoming path, the call
// frames and the failure texts.
class CallServiceTest : public QObject {
    Q_OBJECT

public:
    enum Setup { Idle, Ringing, Outgoing, Connected };

    CallServiceTest();
    ~CallServiceTest() override;

private Q_SLOTS:
    void init();
    void cleanup();

    void incomingPayloadReader_data();
    void incomingPayloadReader();
    void callerAvatar_data();
    void callerAvatar();
    void createReplyReader_data();
    void createReplyReader();
    void copyKeepsWhatIsAbsent();

    void validCallRingsOnce();
    void duplicateIsIgnoredAndAnotherCallIsBusy();
    void blockedCaller_data();
    void blockedCaller();
    void callerIdIsOneQueryValue();

    void frames_data();
    void frames();
    void cancelledCallIsNotRejectedLater();

    void classifier_data();
    void classifier();

private:
    std::unique_ptr<CallWorld> m_world;
};
