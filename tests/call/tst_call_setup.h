#pragma once

#include <QObject>

#include <memory>

class CallWorld;

// Placing and answering calls over the service double and the fake media layer: the checks
// before the server is asked, the wire order, the replies' checks, the media join and the way
// back from each failure.
class CallSetupTest : public QObject {
    Q_OBJECT

public:
    CallSetupTest();
    ~CallSetupTest() override;

private Q_SLOTS:
    void init();
    void cleanup();

    void placeCall_data();
    void placeCall();
    void staleServerCallIsReleasedFirst_data();
    void staleServerCallIsReleasedFirst();
    void realtimeNotReady();
    void agoraUidsJoinAsZero_data();
    void agoraUidsJoinAsZero();
    void failedMediaJoinWhilePlacing_data();
    void failedMediaJoinWhilePlacing();
    void accountThatAnswersByItself();
    void accountThatCallsBack();

    void connectingBeforeTheAcceptRequest();
    void refusedAccept_data();
    void refusedAccept();
    void cancelledWhileTheConfigurationLoads();
    void answerWhileCallsAreDisabled();
    void incompleteAcceptReplyFinishesTheCall();
    void secondAnswerLeavesTheFirstAlone();
    void agoraAnswerIsConnectedAtItsJoin();
    void failedMediaJoinWhileAnswering();
    void answerWhoseRoomNeverAnswers();

private:
    std::unique_ptr<CallWorld> m_world;
};
