/*
 * Declares the Qt Test classes for chat operations, chat searches and the result records these
 * return. Qt Test finds the private slots by name: a slot ending in _data fills the table for the
 * slot it is named after, which then runs once per row. Around each such run it calls init and
 * cleanup, so the slots of a class share a ChatWorld through m_world but must not rely on what an
 * earlier row or test left in it.
 */
#pragma once

#include "tests/chat_operations/chat_world.h"

#include <QObject>

#include <memory>

class TstChatOperations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void requests_data();
    void requests();
    void idsAreOneSegment();
    void createChatFlow();
    void typedDataWheneverPresent_data();
    void typedDataWheneverPresent();
    void toggles();
    void toggleReplies_data();
    void toggleReplies();
    void updateChatRights();
    void forwardRevokeAndReactions();
    void pinAndTranslate();
    void clearing();
    void rolesAndOwnership();
    void memberSearch();
    void memberSearchReplies_data();
    void memberSearchReplies();
    void joinRequestFlow();
    void joinRequestReplies_data();
    void joinRequestReplies();

private:
    std::unique_ptr<ChatWorld> m_world;
};

class TstChatSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void requests_data();
    void requests();
    void valuesFromOutsideKeepTheirCharacters();
    void messageSearch();
    void gallery();
    void announcements();
    void scheduledMessages();
    void globalSearch();
    void resultReplies_data();
    void resultReplies();

private:
    // Still null while a _data slot fills its table, because Qt Test calls that slot before init;
    // rows must not need the running world.
    std::unique_ptr<ChatWorld> m_world;
};

// The result records read straight from JSON; the media rule runs against the double's
// endpoints, the time of reading is the virtual clock's.
class TstChatResultModels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void joinRequest_data();
    void joinRequest();
    void translationResult();
    void chatSettingsBody();
    void searchResult_data();
    void searchResult();
    void mediaItemGetters_data();
    void mediaItemGetters();
    void strictCountsAndAnnouncements_data();
    void strictCountsAndAnnouncements();
    void autoMessage_data();
    void autoMessage();
    void autoMessagePayload();
    void globalSearchResult_data();
    void globalSearchResult();
    void globalSearchItem_data();
    void globalSearchItem();

private:
    std::unique_ptr<ChatWorld> m_world;
};
