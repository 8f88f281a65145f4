/*
 * Declares two Qt Test classes, each of which owns an EventsWorld through a pointer. TstChatEvents
 * has hooks that run around each test, while TstChatPreviews also has hooks that run once around
 * the whole class. A slot ending in _data fills the table for the slot of the same name, which Qt
 * Test then runs once per row.
 */
#pragma once

#include "app/core/i18n/app_language.h"
#include "app/features/chat/models/chat_item.h"

#include <QObject>

#include <memory>

// Columns of both classes' tables.
Q_DECLARE_METATYPE(zuvaro::app::AppLanguage)
Q_DECLARE_METATYPE(zuvaro::app::MessageContentType)

class EventsWorld;

class TstChatEvents : public QObject {
    Q_OBJECT

public:
    TstChatEvents();
    // Must be defined where EventsWorld is a complete type, because the unique_ptr deletes it and
    // this header only forward-declares it.
    ~TstChatEvents() override;

private Q_SLOTS:
    void init();
    void cleanup();

    void handlersFollowTheMainOnesAndGoWithDispose();
    void detailProvidersFetchAgain_data();
    void detailProvidersFetchAgain();
    void presenceMarksPrivateRowsAndFetchesTheirDetail();
    void profileOfTheOpenChatsPeerFetchesItsDetail();
    void peerProfileRewritesPrivateRows_data();
    void peerProfileRewritesPrivateRows();
    void ownProfileReloadsUserAndList();
    void editedLastMessage_data();
    void editedLastMessage();
    void unreadableEditFallsBackToTheFlatKeys();
    void revokedLastMessage_data();
    void revokedLastMessage();
    void wrongKindEndsOnlyThatHandler();

private:
    std::unique_ptr<EventsWorld> m;
};

class TstChatPreviews : public QObject {
    Q_OBJECT

public:
    TstChatPreviews();
    ~TstChatPreviews() override;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void labels_data();
    void labels();
    void previewText_data();
    void previewText();
    void previewForMessage_data();
    void previewForMessage();
    void callPreviewKnowsTheCaller();

private:
    std::unique_ptr<EventsWorld> m;
};
