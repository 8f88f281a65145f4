#pragma once

#include "tests/support/message_list_world.h"

#include <QObject>

#include <memory>

// One chat's list against the service double, each test in a world of its own.
class TstMessageList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // First load and row writes.
    void databaseRowsComeBeforeTheServerPage();
    void rememberedWindowIsTheFirstState();
    void storedRowKeepsWhatTheWindowKnows();
    void failedFirstLoadIsNotAnEmptyChat();
    void hasMoreCountsTheRawPage_data();
    void hasMoreCountsTheRawPage();
    void optimisticItemSurvivesAndServerCopyKeepsTime();
    void rowsWrittenLaterAndReadReportedWhileActive();
    void thumbnailsPrefetchedApart();
    void sameSeqRowIsReplaced();
    void staleSendingRowsLoadAsFailed();
    void storedTextWithWalletJsonStaysText();
    void accountChangeRebuildsTheNotifier();
    void keepAliveAfterLastWatcher();

    // Catch-up and backfill.
    void catchUpPages_data();
    void catchUpPages();
    void catchUpReadsBareSyncList();
    void secondTriggerStartsNoSecondCatchUp();
    void syncedDuplicatesAreNotAdded();
    void activeCatchUpReportsReading();
    void onlyUnsentItemsDoAFullLoad();
    void backfillOfAShortWindow();
    void backfillAnswers_data();
    void backfillAnswers();

    // Burn-after-reading and deletion.
    void ownReadBurnRowCountsDownAndGoes();
    void countdownResumesAfterReopening();
    void incomingBurnRowIsLockedWhenRead();
    void unreadableBurnStateLoadsEmpty();
    void deletedMessageStaysGone();
    void deletedMessageStaysOutOfCatchUp();
    void deletionKeepsEarlierIds();
    void failedReadThenDeletionKeepsStoredIds();

    // The burn countdowns and states on their own.
    void burnCountdownTicksThenExpires_data();
    void burnCountdownTicksThenExpires();
    void burnCountdownRestartsAndCancels();
    void burnStatesOutliveTheTimers();

    // Paging and lifecycle.
    void pagingAsksBeforeTheOldestSeq();
    void pageOfDeletedMessagesMovesTheCursor();
    void emptyPageEndsPagingAndKeepsCursor();
    void ensureMessageLoadedPagesBack();
    void setActiveSchedulesOneSync();
    void secondInitializeReturnsAtOnce();
    void latePageAfterDisposeIsDropped();

private:
    // Opens the main chat (watching it) and runs its first load.
    zuvaro::app::MessageListNotifier& openAndLoad();

    std::unique_ptr<MessageListWorld> m_world;
    zuvaro::Subscription<zuvaro::app::MessageListNotifier> m_list;
};
