/*
 * Declares two Qt Test suites around the chat list, each of which owns its own LoadWorld. Qt Test
 * finds the private slots through the meta-object and runs them in declaration order, with init
 * before and cleanup after each run. A slot whose name ends in _data fills the table for its
 * namesake, which then runs once per row.
 */
#pragma once

#include "tests/support/test_class_runner.h"

#include <QObject>

#include <memory>

class LoadWorld;

class TstChatListLoading : public QObject {
    Q_OBJECT

public:
    TstChatListLoading();
    /* LoadWorld is only forward declared here, so the destructor must be defined where the type is
       complete, or the unique_ptr could not delete it. */
    ~TstChatListLoading() override;

private Q_SLOTS:
    void init();
    void cleanup();

    void pagesByPageAndByCursor_data();
    void pagesByPageAndByCursor();
    void serverEntryKeys();
    void pinnedAndRegularSortedByTime();
    void subscribesOnceInPriorityOrder();
    void storedRowsPrunedToTheLoadedSet();
    void jsonCacheHoldsNewestHundred();
    void avatarsPrefetchedLater();
    void secondStartShowsStoredRowsFirst_data();
    void secondStartShowsStoredRowsFirst();
    void failureTexts_data();
    void failureTexts();
    void failureWithRowsShownShowsNoError();
    void partialAnswerKeepsUnlistedChats();
    void loadGuard_data();
    void loadGuard();
    void silentRefreshPublishesOnlyOnChange_data();
    void silentRefreshPublishesOnlyOnChange();
    void silentRefreshOfAnEmptyListLoadsFully();
    void olderAnswerAfterNewerIsDropped();
    void initializeSharesOneLoad();
    void subscriptionOrder_data();
    void subscriptionOrder();
    void storedBurnRowsMaskedWithOneRead();

private:
    std::unique_ptr<LoadWorld> m;
};

class TstChatListPrewarm : public QObject {
    Q_OBJECT

public:
    TstChatListPrewarm();
    ~TstChatListPrewarm() override;

private Q_SLOTS:
    void init();
    void cleanup();

    void runsAtMostEveryThirtySeconds();
    void candidatesFollowListOrderWithoutActiveChat();
    void skipsAndFetches_data();
    void skipsAndFetches();
    void deletedMessagesStayGone();

private:
    std::unique_ptr<LoadWorld> m;
};
