/*
 * Declares the Qt Test object for the meeting page's controller: Qt Test calls each private slot
 * between init() and cleanup(), and a slot ending in _data supplies the rows of its namesake.
 */
#pragma once

#include <QObject>

#include <memory>

class MeetingWorld;

// The meeting page's controller over the double: its realtime frames, and joining, leaving
// and ending a meeting.
class MeetingPageTest : public QObject {
    Q_OBJECT

public:
    MeetingPageTest();
    // Defined where MeetingWorld is complete, since the unique_ptr must see the whole type to
    // delete it.
    ~MeetingPageTest() override;

private Q_SLOTS:
    void init();
    void cleanup();

    void framesOfAnotherMeetingChangeNothing();
    void reloadFrames_data();
    void reloadFrames();
    void removalOfTheUser_data();
    void removalOfTheUser();
    void removalOfSomeoneElseOnlyReloads();
    void muteAndHostFrames();
    void reconnectedReloadsSilently();
    void withoutSignedInUserNothingIsOwn();

    void joinNeedingApprovalStartsNoMedia();
    void joinWhoseMediaFailsLeavesAgain();
    void goodJoinConnects();
    void leaveTearsDownFirst();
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
