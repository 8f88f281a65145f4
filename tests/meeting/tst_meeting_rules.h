#pragma once

#include <QObject>

// The meeting session's rules, the page's friendly error texts and its join-data rules, on
// plain values.
class MeetingRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void syncFromDetail_data();
    void syncFromDetail();
    void minimisedStateFollowsTheMeeting();
    void aDetailWithoutStartTimeKeepsTheEarlierOne();
    void setMinimizedNeedsACurrentMeeting();
    void updateTitle();
    void displayTitle_data();
    void displayTitle();
    void isVisibleOnlyForAnActiveMinimisedMeeting();

    void friendlyMeetingError_data();
    void friendlyMeetingError();

    void normalizeJoinData_data();
    void normalizeJoinData();
    void reconnectDelays();
};
