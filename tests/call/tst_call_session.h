#pragma once

#include <QObject>

#include <memory>

class CallWorld;

// The call controller over the service double: ending and disposal, the time-outs, the
// connected marking, the reconciliation with the service and the heartbeat.
class CallSessionTest : public QObject {
    Q_OBJECT

public:
    enum Setup { Idle, Ringing, Outgoing, Connected };
    enum Action { End, Cancel, Reject };

    CallSessionTest();
    ~CallSessionTest() override;

private Q_SLOTS:
    void init();
    void cleanup();

    void endingRequests_data();
    void endingRequests();
    void disposeDuringACallEndsItOnceAndStopsListening();
    void disposalByTheContainerEndsTheCall();

    void unansweredCallIsRejectedAfter30Seconds();
    void unansweredOutgoingCallIsWithdrawnAfter90Seconds();
    void connectingTooLongEndsTheCall();
    void staleTimeoutsDoNothing_data();
    void staleTimeoutsDoNothing();

    void markingConnectedOnceStartsTheHeartbeat();

    void reconciliation_data();
    void reconciliation();
    void heartbeatEvery30SecondsWhileConnected();
    void heartbeatOfAnEarlierCallIsIgnored();

private:
    std::unique_ptr<CallWorld> m_world;
};
