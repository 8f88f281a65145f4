#pragma once

#include <QObject>

#include <memory>

class MeetingWorld;

// The meeting page's controller over the double: joining, leaving and ending a meeting, and
// the page over it.
class MeetingActionsTest : public QObject {
    Q_OBJECT

public:
    MeetingActionsTest();
    ~MeetingActionsTest() override;

private Q_SLOTS:
    void init();
    void cleanup();

    void joinNeedingApprovalStartsNoMedia();
    void joinWhoseMediaFailsLeavesAgain();
    void goodJoinConnects();
    void leaveTearsDownFirst();
    void leaveGoesOutWhenThePageClosesDuringTheTeardown_data();
    void leaveGoesOutWhenThePageClosesDuringTheTeardown();
    void endAsksFirst_data();
    void endAsksFirst();
    void cancelledEndIsSentAgain_data();
    void cancelledEndIsSentAgain();
    void memberCannotEnd();
    void busyKeepsSecondActionOut();
    void closingTheRealPage();

private:
    std::unique_ptr<MeetingWorld> m_world;
};
