#pragma once

#include "app/core/i18n/app_language.h"
#include "app/core/models/chat.h"
#include "app/core/theme/brightness.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class ConversationHarness;
class QDialog;

// A column of the pictures' tables.
Q_DECLARE_METATYPE(zuvaro::app::AppLanguage)
Q_DECLARE_METATYPE(zuvaro::app::Brightness)

namespace zuvaro::app {
class ChatComposer;
}

namespace media_test {

inline constexpr qint64 kMb = 1'048'576;

// The value of the form field `name` in a multipart body, empty when absent.
QByteArray multipartField(const QByteArray& body, const QByteArray& name);
// The page's composer.
zuvaro::app::ChatComposer& composerOf(ConversationHarness& harness);

// Opens `chat` embedded and waits for its composer.
bool openChat(ConversationHarness& harness, const QString& chat, zuvaro::app::ChatType type);
// Every preview and media address the chat list published for `chatId` since the harness
// started watching (the server's own echo of a sent message may replace the page's preview at
// once, so the page's text is looked for among them).
QStringList& previewLog(ConversationHarness& harness, const QString& chatId);
QStringList& previewMediaLog(ConversationHarness& harness, const QString& chatId);
// The preview as the page set it: the last one published that is not the server's echo.
bool previewShown(ConversationHarness& harness, const QString& chatId, const QString& text);
bool previewMediaShown(ConversationHarness& harness, const QString& chatId, const QString& url);
// Kept for the assertions' messages.
QString preview(ConversationHarness& harness, const QString& chatId);
QString previewMedia(ConversationHarness& harness, const QString& chatId);
// The bodies of the "/message/send" requests so far, oldest first.
QList<QJsonObject> sends(ConversationHarness& harness);
int uploads(ConversationHarness& harness, const QString& kind);
// The snack bar and the floating bar shown now ("" for none).
QString snack(ConversationHarness& harness);
QString floatingBar(ConversationHarness& harness);
// The size dialogs open now, oldest first.
QList<QDialog*> sizeDialogs(ConversationHarness& harness);
QString dialogText(QDialog* dialog, const QString& objectName);
void closeDialogs(ConversationHarness& harness);
// The window with `dialog` drawn over its centre, saved as a picture; the path written.
QString saveWithDialog(ConversationHarness& harness, QDialog* dialog, const QString& name);
// The attachment panel's sheet's labels, in order.
QStringList sheetLabels(ConversationHarness& harness);

}  // namespace media_test

// The toggles, the panel against the emoji picker, the sheet and the call type sheet.
class ConversationMediaPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void toggles_data();
    void toggles();
    void emojiPickerAndPanelExcludeEachOther();
    void sheetPerChatKind_data();
    void sheetPerChatKind();
    void burnTileFollowsTheModeAndSwitchesItOff();
    void missingIconShowsThePlus();
    void reopenedPanelStartsANewSheet();
    void callTypeSheet_data();
    void callTypeSheet();
    void stickerRefusedWhileAnonymous();
    void watchesSwitchTheTogglesOff();
    void pictures_data();
    void pictures();
};

// Photos, videos and files chosen from disk, their limits, and the pending images as an album.
class ConversationMediaPickedTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void imageLimit_data();
    void imageLimit();
    void missingAndEmptyFilesAreSkipped();
    void videosGoOutInOrderAndPhotosWait();
    void albumSharesOneGroupId();
    void singleImageHasNoGroupId();
    void filesAndTheirLimit();
    void pickersStartInTheUsersFolders_data();
    void pickersStartInTheUsersFolders();
    void sizeDialogTexts_data();
    void sizeDialogTexts();
    void pictures_data();
    void pictures();
};

// Files dropped onto the page.
class ConversationMediaDropTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void dropsAreRoutedByExtension();
    void anUnreadableImageIsSkippedAlone();
    void oversizedDropsAreRefused();
    void hintFollowsTheDrag();
    void withoutMediaRightsNothingGoes();
    void pictures_data();
    void pictures();
};

// Voice recording with the recorder's double.
class ConversationMediaVoiceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void stopSendsWhatTheRecorderGives_data();
    void stopSendsWhatTheRecorderGives();
    void slideToCancel_data();
    void slideToCancel();
    void timerAndPulse();
    void waveformHeights_data();
    void waveformHeights();
    void refusedStart_data();
    void refusedStart();
    void pageCloseAndAccountSwitchCancel();
    void recordingAtTheLimitIsSent();
    void recordingAtTheLimitIsSentOverTheRecorder();
    void pictures_data();
    void pictures();
};

// Camera capture with the camera's and the recorder's doubles.
class ConversationMediaCameraTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void photoFromAFile();
    void photoInMemory_data();
    void photoInMemory();
    void videoRecordings_data();
    void videoRecordings();
    void resumeDuringAndAfterTheFlow();
    void writtenPhotosAreBoundedJpegs();
    void pictures_data();
    void pictures();
};
