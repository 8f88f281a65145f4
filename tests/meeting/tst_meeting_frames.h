/*
 * Declares a Qt test class whose private slots QtTest runs in turn; a slot ending in _data
 * supplies the rows for its namesake.
 */
#pragma once

#include <QObject>

#include <memory>

class MeetingWorld;

// The meeting page's controller over the double: its realtime frames.
class MeetingFramesTest : public QObject {
    Q_OBJECT

public:
    MeetingFramesTest();
    // Defined in the source file, because the unique_ptr can delete the world only where its type
    // is complete.
    ~MeetingFramesTest() override;

private Q_SLOTS:
    void init();
    void cleanup();

    void framesOfAnotherMeetingChangeNothing();
    void reloadFrames_data();
    void reloadFrames();
    void removalOfTheUser_data();
    void removalOfTheUser();
    void aKickNamingNobodyIsIgnored_data();
    void aKickNamingNobodyIsIgnored();
    void removalOfSomeoneElseOnlyReloads();
    void muteAndHostFrames();
    void reconnectedReloadsSilently();
    void withoutSignedInUserNothingIsOwn();

private:
    std::unique_ptr<MeetingWorld> m_world;
};
