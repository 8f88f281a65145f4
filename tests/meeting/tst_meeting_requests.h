#pragma once

#include <QObject>

#include <memory>

class MeetingWorld;

// The host's join-request dialogs and their review, the requester's side of the decision, and
// the host transfer, over the double; the dialogs of the real page in pictures.
class MeetingRequestsTest : public QObject {
    Q_OBJECT

public:
    MeetingRequestsTest();
    ~MeetingRequestsTest() override;

private Q_SLOTS:
    void init();
    void cleanup();

    void threeRequestsInTurn();
    void dialogText_data();
    void dialogText();
    void requestDuringASendStartsASecondPass();
    void memberSeesNoDialog();
    void requesterSide_data();
    void requesterSide();
    void hostTransfer_data();
    void hostTransfer();
    void dialogsOfThePage();

private:
    std::unique_ptr<MeetingWorld> m_world;
};
