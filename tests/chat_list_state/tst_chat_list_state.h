/*
 * Declares two QtTest classes whose private slots run as tests, with init() before and cleanup()
 * after each test function or data row. A slot ending in _data fills the table that the slot of
 * the same name then reads row by row. Both classes keep their state behind a Fixture that is only
 * declared here, so the header stays free of the types it holds.
 */
#pragma once

#include "tests/support/test_class_runner.h"

#include <QObject>

#include <memory>

class ProbeNotifier;

class TstChatListNotifier : public QObject {
    Q_OBJECT

public:
    TstChatListNotifier();
    /* Must be defined where Fixture is complete, since destroying m needs the full type. */
    ~TstChatListNotifier() override;

private Q_SLOTS:
    void init();
    void cleanup();

    void updateChatReplacesInPlaceAndStores_data();
    void updateChatReplacesInPlaceAndStores();
    void updateChatAfterDisposalChangesNothing();
    void updateChatSignedOutStoresNothing();
    void itemToChatModel_data();
    void itemToChatModel();
    void accountChangeDisposesTheNotifier();
    void privateChatFoundInTheList_data();
    void privateChatFoundInTheList();
    void privateChatCreatedOnTheServer_data();
    void privateChatCreatedOnTheServer();
    void privateChatAlreadyListedByTheServer();
    void privateChatNotCreated_data();
    void privateChatNotCreated();
    void activeChatAndReset();

private:
    struct Fixture;
    ProbeNotifier& probe();

    std::unique_ptr<Fixture> m;
    bool m_overridden = false;
};

class TstChatDetailProviders : public QObject {
    Q_OBJECT

public:
    TstChatDetailProviders();
    ~TstChatDetailProviders() override;

private Q_SLOTS:
    void init();
    void cleanup();

    void signedOutGivesFallbacksWithoutRequests();
    void detailKeptSixtySecondsAfterItsLastWatcher();
    void membersAndMuteGoWithTheirLastWatcher();
    void refusedOrUnreachable_data();
    void refusedOrUnreachable();
    void twoUserIdsKeepTwoMuteProviders();
    void accountChangeFetchesWatchedProvidersAgain();
    void invalidationFetchesAWatchedProviderAgain();

private:
    struct Fixture;
    std::unique_ptr<Fixture> m;
};
