/*
 * Declares a Qt Test class whose private slots the test runner calls by itself. A slot ending in
 * _data fills the table for the slot of the same name without that ending, which then runs once
 * per row. init() and cleanup() run around every such run.
 */
#pragma once

#include <QObject>

#include <memory>

class MeetingWorld;

// The meeting page's media connection over the fake media layer, for both providers, in
// virtual time.
class MeetingMediaTest : public QObject {
    Q_OBJECT

public:
    MeetingMediaTest();
    ~MeetingMediaTest() override;

private Q_SLOTS:
    void init();
    void cleanup();

    void nameMaps();
    void remotesFollowTheMediaEvents_data();
    void remotesFollowTheMediaEvents();
    void failuresAreRetriedWithGrowingDelays_data();
    void failuresAreRetriedWithGrowingDelays();
    void leavingDuringADelayCancelsIt();
    void tokenRenewal_data();
    void tokenRenewal();
    void failingRenewalReconnects();
    void cameraOffSurvivesAReconnect_data();
    void cameraOffSurvivesAReconnect();
    void minimisingTearsDownAndReopeningReconnects_data();
    void minimisingTearsDownAndReopeningReconnects();
    void threeClientsSeeEachOther_data();
    void threeClientsSeeEachOther();
    void missingParametersAreNotJoined();
    void aLiveKitAddressInTheClearIsRefusedOnce_data();
    void aLiveKitAddressInTheClearIsRefusedOnce();
    void anOwnJoinToAnAddressInTheClearSaysWhy();
    void reloadsAskAgainForARefusedAddressOnlyAfterAWait();
    void aDetailNamingAnotherAddressIsAskedAtOnce_data();
    void aDetailNamingAnotherAddressIsAskedAtOnce();
    void aTeardownDuringTheEngineStartEndsThatEngine_data();
    void aTeardownDuringTheEngineStartEndsThatEngine();

private:
    // MeetingWorld is only forward-declared here, so the constructor and destructor have to be
    // defined where the full type is known, or deleting it would not compile.
    std::unique_ptr<MeetingWorld> m_world;
};
