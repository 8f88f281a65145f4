#pragma once

#include "app/core/i18n/app_language.h"
#include "app/core/theme/brightness.h"

#include <QObject>
#include <QString>

#include <memory>

// A column of the helpers' and the pictures' tables.
Q_DECLARE_METATYPE(zuvaro::app::AppLanguage)
Q_DECLARE_METATYPE(zuvaro::app::Brightness)

class ConversationHarness;

// Requests of one kind the double received.
int chatReadMarks(ConversationHarness& harness, const QString& chatId);

// Opening and leaving: the first frame, the delayed steps, the watches, resume and dispose.
class ConversationOpeningTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstFrameTellsTheChatListAndSubscribes();
    void delayedStepsRunAtTheirTimes();
    void aPageClosedEarlyRunsNoDelayedStep();
    void openingJumpsOnlyForAGivenMessage_data();
    void openingJumpsOnlyForAGivenMessage();
    void resumeResynchronises();
    void resumeWhileCapturingOnlyRefreshesTheDetails();
    void otherLifecycleChangesDoNothing_data();
    void otherLifecycleChangesDoNothing();
    void accountSwitchReinitialisesAndSignOutDoesNothing();
    void burnSwitchFollowsTheServer();
    void anonymousSwitchFollowsTheDetails();
    void aPageBuiltHiddenShowsItsRowsOnceShown();
    void theFirstFrameBuildsOnlyWhatItShows();
    void partsBuiltOnFirstUseFollowLanguageAndTheme();
    void leavingByPopCleansUpOnce();
    void backButtonCleansUpOnceAndPops();
    void replacedEmbeddedPageLetsGoOfItsChat();
    void disposeLeavesNoKeyHandler();
    void viewKeysGiveFreshPages();
};

// The shared helpers of the page state, as tables.
class ConversationHelpersTest : public QObject {
    Q_OBJECT

public:
    ConversationHelpersTest();
    ~ConversationHelpersTest() override;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void displayServerMessage_data();
    void displayServerMessage();
    void translate_data();
    void translate();
    void localizedText();
    void canForwardFromCurrentChat_data();
    void canForwardFromCurrentChat();
    void resolveChatDisplayName_data();
    void resolveChatDisplayName();
    void findPrivateContact_data();
    void findPrivateContact();

private:
    std::unique_ptr<ConversationHarness> m_harness;
};

// The message list's movement: the scroll-down button, older pages, jumps and the highlight.
class ConversationScrollingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void scrollDownButtonShowsAboveTwoHundred();
    void olderPageLoadsOnceNearTheOldestEnd();
    void jumpReachesAMessageFarAbove();
    void jumpToAnAlbumMemberHighlightsItsRow();
    void jumpToAnUnknownMessageSaysSo();
    void pageColumnAndPictures_data();
    void pageColumnAndPictures();
};

// The bottom area of groups and channels: the rule, joining, the retry bar, pictures.
class ConversationAccessTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void decisionTable_data();
    void decisionTable();
    void mutedTextsInChinese();
    void joinOverTheDouble_data();
    void joinOverTheDouble();
    void failedDetailsOfferARetry();
    void barKeptThroughARefetchAndDraftKept();
    void muteWithAnEndOverTheDouble();
    void pictures_data();
    void pictures();
};

// The user's own typing frames, mention detection, the member picker and inserting mentions.
class ConversationComposeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void typingFramesFollowTheComposer();
    void privateChatTypesButOpensNoPicker();
    void mentionDetection_data();
    void mentionDetection();
    void pickerFiltersAndLimits();
    void choosingAMemberReplacesTheQuery();
    void clickingARowChoosesTheMember();
    void mentionIdsGoWithTheNextTextOnly();
    void avatarHoldMentionsTheSender();
    void pictures_data();
    void pictures();
};

// Editing, deleting and revoking one message, and selection mode with its multi-delete.
class ConversationEditSelectTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void editRules_data();
    void editRules();
    void editGoesOutAndARefusalKeepsIt();
    void imageEditGoesThroughThePicker();
    void imageDimensionsAndTheirDiagnostics_data();
    void imageDimensionsAndTheirDiagnostics();
    void imageEditStops();
    void editAndReplyReplaceEachOther();
    void singleDeleteIsLocal();
    void revokeAndItsRefusal();
    void selectionModeAndOrderedDelete();
    void aReaderSelectsAMessageAsATapDoes();
    void albumIsSelectedWhole();
    void deleteDialogBlursAndGrowsIn();
};

// Forwarding: the rule, the sheet's target checks, one message and a selection.
class ConversationForwardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void forwardRule_data();
    void forwardRule();
    void oneMessageAndTargetChecks();
    void mutedGroupTargetRefusesAMember();
    void selectionLeavesOutMessagesGoneFromTheList();
    void aSelectionOfOneReadsTheSingular();
    void sheetClosedWhileTheTargetLoads_data();
    void sheetClosedWhileTheTargetLoads();
    void selectionGoesOldestFirst_data();
    void selectionGoesOldestFirst();
};

// Pictures of selection mode with an album selected, the delete question, the forward sheet and
// the forward's top toast, in the four looks (a class of their own, so each test stays short).
class ConversationActionPicturesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void selection_data();
    void selection();
    void forwarding_data();
    void forwarding();
};

// A media message as a file: open, show in folder and save as.
class ConversationFilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cachedCopyNames_data();
    void cachedCopyNames();
    void suggestedSaveNames_data();
    void suggestedSaveNames();
    void openDownloadsOncePerMessage();
    void failedDownloadsLeaveNoFile_data();
    void failedDownloadsLeaveNoFile();
    void relativeAddressesUseTheMediaBase_data();
    void relativeAddressesUseTheMediaBase();
    void filesThatRunCodeAreShownInTheirFolder_data();
    void filesThatRunCodeAreShownInTheirFolder();
    void showInFolderRevealsTheCachedCopy();
    void saveAsAsksAndDownloadsAfresh();
    void withoutAnAddressNothingIsFound();
};
