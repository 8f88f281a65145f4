/*
 * Declares four QtTest classes that split the conversation page's tests by area: header and menus,
 * calls and meetings, realtime state, and search with translation and favourites. Each private
 * slot without the _data suffix, apart from init, is a test that QtTest finds through the
 * meta-object. A slot with the suffix fills the table of the test it is named after, and that test
 * then runs once per row. The metatype declarations let enum values travel through the tables as
 * QVariant columns, so they must be visible wherever such a column is added or fetched.
 */
#pragma once

#include "app/core/i18n/app_language.h"
#include "app/core/models/chat.h"
#include "app/core/theme/brightness.h"

#include <QObject>

// Columns of the tables and the pictures.
Q_DECLARE_METATYPE(zuvaro::app::Brightness)
Q_DECLARE_METATYPE(zuvaro::app::AppLanguage)
Q_DECLARE_METATYPE(zuvaro::app::ChatType)

// The conversation's header and menus: the value and subtitle tables, the back badge, the
// profile routes and panels, the more menu and leaving.
class ConversationHeaderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before each test function and again before each row of a table, so what it
    // sets does not carry over from the row before.
    void init();
    // The name must stay that of the test plus _data. QtTest does not run such a slot by itself,
    // so after renaming only one of the two the test would look for columns that nobody added.
    void headerValuesPrecedence_data();
    void headerValuesPrecedence();
    void subtitleTable_data();
    void subtitleTable();
    void subtitleFollowsTypingFrames();
    void subtitleLoadsOnceAndKeepsDetailsOnRefetch();
    void failedDetailsShowNoSubtitle();
    void backBadgeCountsOtherChats_data();
    void backBadgeCountsOtherChats();
    void embeddedPageHasNoBackControl();
    void backButtonAsksThePageToLeave();
    void headerTapRoutes_data();
    void headerTapRoutes();
    void headerTapSetsTheDesktopPanelWhenEmbedded();
    void privateChatWithoutPeerOpensNothing();
    void moreMenuEntriesByRole_data();
    void moreMenuEntriesByRole();
    void searchIconOpensTheSearchPage();
    void leaveGoesHomeAndClearsTheSelection();
    void leaveRefusalShowsItsMessage();
    void headerPictures_data();
    void headerPictures();
};

// Calls and meetings from a chat, the meeting banner and the meeting frames.
class ConversationCallsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void startCallPassesTheDetailsPeer();
    void callActionWaitsForDelayedDetails();
    void callWithoutPeerRefuses();
    void refusedCallShowsTheControllersText();
    void placedCallPutsTheCallPageOnTop_data();
    void placedCallPutsTheCallPageOnTop();
    void callRecordTapRedialsByItsText();
    void invitePickerFilter_data();
    void invitePickerFilter();
    void invitePickerTicksSurviveAQuery();
    void invitePickerAnswers_data();
    void invitePickerAnswers();
    void groupWithoutOtherMembersStartsAtOnce();
    void meetingCreationShowsTheBannerAndOpensTheMeeting();
    void activeMeetingLoadsInGroupsOnly();
    // Calls a static function, so its rows need neither a harness nor a window.
    void compactMeetingTitle_data();
    void compactMeetingTitle();
    // Builds the banner widget alone, without a page or a service double around it.
    void meetingBannerShowsTheMeeting_data();
    void meetingBannerShowsTheMeeting();
    void meetingFramesReloadTheBanner_data();
    void meetingFramesReloadTheBanner();
    void meetingEndedDuringAHeldLoadStillClears();
    // Unlike the held-load case before it, the page's own user ends the meeting here, with no load
    // in flight.
    void hostsOwnEndClearsTheBanner();
    void invitePromptsOncePerMeetingAndInviter();
    void invitePromptDefaults();
    // Each row carries a brightness and a language, and saves its own set of pictures.
    void meetingPictures_data();
    void meetingPictures();
};

// The realtime state: handlers, typing expiry, the pinned message and announcements.
class ConversationRealtimeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void elevenHandlersInOrderNoneAfterDispose();
    void typingExpiresAndRestarts();
    void ownTypingIsIgnored_data();
    void ownTypingIsIgnored();
    void pinnedMessageLoadsAndFollowsFrames();
    void unpinKeepsAClosedBarClosedAnnouncementReopens();
    void announcementsLoadDeduplicateAndSkipPrivateChats();
    void heldOlderPinnedAnswerChangesNothing();
    void framesRightAfterALoadAreServedOnceTheHoldPasses();
    void pinnedSheetsAndClampedIndex();
    void pinningFromTheMenuShowsTheBar();
    void pinnedPictures_data();
    void pinnedPictures();
};

// The in-chat search page, translation and favourites.
class ConversationSearchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void keystrokesWithinThePauseGiveOneRequest();
    void supersededReplyIsDropped();
    void refusalShowsRetryAndRetryFills();
    void clearingDuringARequestRemovesTheSpinner();
    void formatDate_data();
    void formatDate();
    void chosenHitJumpsBackArrowDoesNot();
    void longHitIsTwoLinesWithAnEllipsis();
    void fieldDrawsItsTextWhole_data();
    void fieldDrawsItsTextWhole();
    void translateAndFavouriteOffers_data();
    void translateAndFavouriteOffers();
    void translationTargetLanguage_data();
    void translationTargetLanguage();
    void translationRequestsAndFailures();
    void translationDialogCopies();
    void favouriteAddedThenRemoved();
    void favouriteRefusals_data();
    void favouriteRefusals();
    void favouritesNeedAnAccount();
    void awaitablePushGivesTheClosingValue();
    void escapeClosesASidePage_data();
    void escapeClosesASidePage();
    void recorderLauncherPushesTheRecorder();
    void recorderLauncherDoubleAnswers();
    void searchAndTranslationPictures_data();
    void searchAndTranslationPictures();
};
