// Photos, videos and files chosen through the file dialog's double, the double's size limits,
// and the pending images sent as an album.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_attachment_sheet.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/chat/widgets/pending_image_strip.h"
#include "tests/conversation_media/conversation_media_tests.h"
#include "tests/support/conversation_harness.h"
#include "tests/support/fake_service.h"
#include "tests/support/screenshots.h"

#include <QAbstractButton>
#include <QJsonDocument>

#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using namespace media_test;

namespace {



// Runs the sheet's action labelled `label`.
void runSheetAction(ConversationHarness& harness, const QString& label) {
    ChatComposer& composer = composerOf(harness);
    // The attach request is emitted only while the panel is closed, so a test can call this
    // several times whether or not the previous action left the panel open. Events are processed
    // before the options are read.
    if (!composer.isAttachmentPanelOpen()) {
        Q_EMIT composer.inputBar()->attachRequested();
        harness.processEvents();
    }
    // Options are matched by their visible label, so the caller must pass the text of the current
    // language. At most one option is triggered. A label that matches nothing is not reported
    // here; it shows up later, when the caller's wait for a pick runs out.
    for (AttachmentOption* option : composer.attachmentSheet()->options()) {
        if (option->label() == label) {
            option->trigger();
            break;
        }
    }
    harness.processEvents();
}

// A send may carry its content as a nested object or as a string holding JSON, and both come back
// as an object. Missing content or text that does not parse gives an empty object, so lookups on
// the result yield empty strings instead of failing.
QJsonObject contentOf(const QJsonObject& send) {
    const QJsonValue content = send.value(u"content"_s);
    return content.isObject() ? content.toObject()
                              : QJsonDocument::fromJson(content.toString().toUtf8()).object();
}

// The album id of an image send, wherever the body keeps it.
QString groupIdOf(const QJsonObject& send) {
    // The places are tried in order: the content itself, its media object, then the top level of
    // the body. When none has the id the result is an empty string, which is what the single image
    // test relies on.
    const QJsonObject content = contentOf(send);
    if (content.contains(u"media_group_id"_s))
        return content.value(u"media_group_id"_s).toString();
    if (content.value(u"media"_s).toObject().contains(u"media_group_id"_s))
        return content.value(u"media"_s).toObject().value(u"media_group_id"_s).toString();
    return send.value(u"media_group_id"_s).toString();
}

// A send without a caption gives an empty string, so it compares equal to QString().
QString captionOf(const QJsonObject& send) {
    return contentOf(send).value(u"text"_s).toString();
}

}  // namespace

// Qt Test runs this before each test function and each data row. The language is shared by the
// whole process and some tests change it, while others look up options by their English labels.
// Resetting here also covers a test that failed before reaching its own reset.
void ConversationMediaPickedTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

// The limit is inclusive: a file of exactly 10 * kMb bytes becomes a pending image, and a single
// byte more is refused.
void ConversationMediaPickedTest::imageLimit_data() {
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("pending");
    QTest::newRow("exactly the limit") << 10 * kMb << true;
    QTest::newRow("one byte over") << 10 * kMb + 1 << false;
    QTest::newRow("eleven megabytes") << 11 * kMb << false;
}

void ConversationMediaPickedTest::imageLimit() {
    QFETCH(qint64, bytes);
    QFETCH(bool, pending);
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    // The byte count is chosen apart from the picture size, so each row uses a 640 by 480 picture
    // and only the file size decides the outcome.
    const QString photo = harness.jpegFixture(u"big.jpg"_s, QSize(640, 480), bytes);
    QVERIFY(!photo.isEmpty());
    // The answer has to be in place before the action runs, because triggering the option is what
    // makes the pick.
    harness.answerFilePicksWith({photo});
    runSheetAction(harness, u"Album"_s);
    QVERIFY(harness.settle([&] { return harness.filePickRequests().size() == 1; }));
    // Album offers photos and videos in one dialog, so the filter holds both kinds of extension.
    // List comparison is ordered, so rearranging the extensions fails this check too.
    QCOMPARE(harness.filePickRequests().first(),
             (QStringList{u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"webp"_s, u"heic"_s, u"heif"_s, u"mp4"_s,
                          u"m4v"_s, u"mov"_s, u"avi"_s, u"webm"_s}));
    ChatComposer& composer = composerOf(harness);
    if (pending) {
        QVERIFY(harness.settle([&] { return composer.pendingImages().size() == 1; }));
        QCOMPARE(composer.pendingImages().first().width, std::optional<int>(640));
        QCOMPARE(composer.pendingImages().first().height, std::optional<int>(480));
        // An accepted image must leave no trace of a refusal, neither a dialog nor a message. The
        // return keeps this row out of the checks for refused files below.
        QVERIFY(sizeDialogs(harness).isEmpty());
        QCOMPARE(snack(harness), QString());
        return;
    }
    QVERIFY(harness.settle([&] { return sizeDialogs(harness).size() == 1; }));
    QDialog* dialog = sizeDialogs(harness).first();
    QCOMPARE(dialogText(dialog, u"file_size_title"_s), u"This Image is too large"_s);
    // The dialog shows one decimal, so the row one byte over the limit reads 10.0MB against a 10MB
    // limit, and the eleven megabyte row reads 11.0MB.
    const QString size = QString::number(double(bytes) / kMb, 'f', 1);
    QCOMPARE(dialogText(dialog, u"file_size_detail"_s),
             u"Current Image size is "_s + size + u"MB, exceeding the 10MB limit"_s);
    QVERIFY(composer.pendingImages().isEmpty());
    // A refused image is reported twice: by its own dialog and in the count of skipped files.
    QVERIFY(harness.settle([&] { return snack(harness) == u"1 file could not be read and was skipped."_s; }));
}

void ConversationMediaPickedTest::missingAndEmptyFilesAreSkipped() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    const QString photo = harness.jpegFixture(u"ok.jpg"_s);
    // Only the path is built; no file is created there.
    const QString missing = harness.mediaFolder() + u"/gone.jpg"_s;
    // A missing file and a valid photo: one pending image, one skipped.
    harness.answerFilePicksWith({missing, photo});
    runSheetAction(harness, u"Album"_s);
    ChatComposer& composer = composerOf(harness);
    QVERIFY(harness.settle([&] { return composer.pendingImages().size() == 1; }));
    // The missing file comes first in the pick, so finding the photo here shows that one
    // unreadable entry does not end the batch.
    QCOMPARE(composer.pendingImages().first().path, photo);
    QVERIFY(harness.settle([&] { return snack(harness) == u"1 file could not be read and was skipped."_s; }));
    // A missing file and an empty path both count; the images chosen before stay.
    harness.answerFilePicksWith({missing, QString()});
    runSheetAction(harness, u"Album"_s);
    // The message from the first pick says 1 file, so the old text cannot satisfy this wait.
    QVERIFY(
        harness.settle([&] { return snack(harness) == u"2 files could not be read and were skipped."_s; }));
    QCOMPARE(composer.pendingImages().size(), 1);
    // Nothing chosen: nothing happens.
    harness.answerFilePicksWith({});
    runSheetAction(harness, u"Album"_s);
    // An empty pick leaves nothing new to wait for except the request itself, the third in this
    // test. The image count is compared after that.
    QVERIFY(harness.settle([&] { return harness.filePickRequests().size() == 3; }));
    QCOMPARE(composer.pendingImages().size(), 1);
}

void ConversationMediaPickedTest::videosGoOutInOrderAndPhotosWait() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    const QString first = harness.sizedFile(u"first.mp4"_s, 4096);
    const QString second = harness.sizedFile(u"second.webm"_s, 2048);
    // The photo sits between the two videos in the pick, so the test covers a mixed selection as
    // well as the order of the videos.
    const QString photo = harness.jpegFixture(u"photo.jpg"_s);
    harness.answerFilePicksWith({first, photo, second});
    runSheetAction(harness, u"Album"_s);
    QVERIFY(harness.settle([&] { return previewShown(harness, harness.privateChatId(), u"[2 videos]"_s); },
                           20000));
    QCOMPARE(uploads(harness, u"video"_s), 2);
    const QList<QJsonObject> bodies = sends(harness);
    QCOMPARE(bodies.size(), 2);
    // The first video's send went out before the second's upload began.
    const QList<testing::RecordedRequest> all = harness.service().requests();
    // Minus one means not found, so the final check fails if either request is missing.
    int firstSend = -1;
    int secondUpload = -1;
    int videoUploads = 0;
    // Positions in the request log stand for time. With upload, send, upload, send the first send
    // is at 1 and the second upload at 2, which passes. With both uploads first, the second upload
    // is at 1 and the send at 2, which fails. Unrelated requests in between shift the numbers but
    // not their order.
    for (int i = 0; i < all.size(); ++i) {
        if (all[i].path == u"/api/v1/message/send" && firstSend < 0)
            firstSend = i;
        // The counter goes up only when the path matches, because && skips its right side
        // otherwise. The index is stored at the moment the count reaches 2.
        if (all[i].path == u"/api/v1/upload/video" && ++videoUploads == 2)
            secondUpload = i;
    }
    QVERIFY(firstSend >= 0 && secondUpload > firstSend);
    // The videos are sent without a further key press, while the photo stays in the strip until
    // the user sends it.
    QCOMPARE(composerOf(harness).pendingImages().size(), 1);
    QCOMPARE(composerOf(harness).pendingImages().first().path, photo);
}

void ConversationMediaPickedTest::albumSharesOneGroupId() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openChat(harness, harness.groupChatId(), ChatType::group));
    ChatComposer& composer = composerOf(harness);
    const QString one = harness.jpegFixture(u"one.jpg"_s, QSize(80, 60));
    const QString two = harness.jpegFixture(u"two.png"_s, QSize(60, 80));
    // The images are put into the composer directly, so this test does not depend on the file
    // dialog or the attachment sheet.
    composer.setPendingImages({PendingImage{one, 80, 60}, PendingImage{two, 60, 80}});
    // A caption naming Bob.
    composer.inputBar()->editor()->setPlainText(u"Trail photos @Bob "_s);
    // The editor holds only text, so the mentioned user is given to the composer separately by id.
    composer.addMention(ConversationHarness::uuidOf(ConversationHarness::kBob));
    // This is read before the key press so that it is a lower bound for the number inside the
    // album id. It comes from the harness clock, in microseconds.
    const qint64 before = harness.env.clock.now().microsecondsSinceEpoch();
    QTest::keyClick(composer.inputBar()->editor(), Qt::Key_Return);
    QVERIFY(harness.settle([&] { return sends(harness).size() == 2; }, 20000));
    const QList<QJsonObject> bodies = sends(harness);
    const QString id = groupIdOf(bodies[0]);
    QCOMPARE(groupIdOf(bodies[1]), id);
    // The pattern is anchored at both ends, so nothing may precede or follow the parts listed. The
    // digits in the brackets are captured for the time check below, and the closing 2 agrees with
    // the two images sent.
    const QRegularExpression shape(u"^album_"_s + harness.groupChatId() + u"_30001_(\\d+)_2$"_s);
    const QRegularExpressionMatch match = shape.match(id);
    QVERIFY2(match.hasMatch(), qPrintable(id));
    QVERIFY(match.captured(1).toLongLong() >= before);
    // The space typed after the name is trimmed from the caption. Only the first image carries the
    // caption and the mention; otherwise both would appear once per photo.
    QCOMPARE(captionOf(bodies[0]), u"Trail photos @Bob"_s);
    QCOMPARE(captionOf(bodies[1]), QString());
    QCOMPARE(bodies[0].value(u"mentions"_s).toArray().size(), 1);
    // The second send may leave the field out or send an empty list; both count as no mention.
    QVERIFY(!bodies[1].contains(u"mentions"_s) || bodies[1].value(u"mentions"_s).toArray().isEmpty());
    // The strip and the composer are empty, and the preview counts the photos.
    QVERIFY(composer.pendingImages().isEmpty());
    QCOMPARE(composer.text(), QString());
    QVERIFY2(harness.settle([&] { return previewShown(harness, harness.groupChatId(), u"[2 photos]"_s); }),
             qPrintable(previewLog(harness, harness.groupChatId()).join(u" | "_s)));
    // The picture in the preview is the first image of the album.
    QVERIFY(previewMediaShown(harness, harness.groupChatId(), one));
}

void ConversationMediaPickedTest::singleImageHasNoGroupId() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    ChatComposer& composer = composerOf(harness);
    const QString one = harness.jpegFixture(u"one.jpg"_s);
    composer.setPendingImages({PendingImage{one, 64, 48}});
    QTest::keyClick(composer.inputBar()->editor(), Qt::Key_Return);
    QVERIFY(harness.settle([&] { return sends(harness).size() == 1; }, 20000));
    // groupIdOf looks in all three places, so an empty result means that none of them holds an id.
    QCOMPARE(groupIdOf(sends(harness).first()), QString());
    // A single image uses the plain label, without the count that an album of two shows.
    QVERIFY2(harness.settle([&] { return previewShown(harness, harness.privateChatId(), u"[Photo]"_s); }),
             qPrintable(previewLog(harness, harness.privateChatId()).join(u" | "_s)));
}

void ConversationMediaPickedTest::filesAndTheirLimit() {
    ConversationHarness harness;
    // A 1 MB limit keeps the uploads small.
    QVERIFY(harness.start(QJsonObject{{u"max_file_size"_s, 1}}));
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    // One file sits exactly at the limit, one is a byte over and one is double. Only the first may
    // be uploaded.
    const QString exact = harness.sizedFile(u"exact.bin"_s, kMb);
    const QString over = harness.sizedFile(u"over.bin"_s, kMb + 1);
    const QString alsoOver = harness.sizedFile(u"also_over.zip"_s, 2 * kMb);
    harness.answerFilePicksWith({exact, over, alsoOver});
    runSheetAction(harness, u"File"_s);
    QVERIFY(harness.settle([&] { return harness.filePickRequests().size() == 1; }));
    QVERIFY(harness.filePickRequests().first().isEmpty());  // any type
    // Several refused files open several dialogs.
    QVERIFY(harness.settle([&] { return sizeDialogs(harness).size() == 2; }));
    QCOMPARE(dialogText(sizeDialogs(harness).first(), u"file_size_title"_s), u"This File is too large"_s);
    // One byte over 1 MB still rounds to 1.0MB. The text also shows that the first dialog belongs
    // to over.bin, since the 2 MB file would read 2.0MB.
    QCOMPARE(dialogText(sizeDialogs(harness).first(), u"file_size_detail"_s),
             u"Current File size is 1.0MB, exceeding the 1MB limit"_s);
    // Refused files do not hold back the accepted one. Its upload and send complete while both
    // dialogs are still open, as they are closed only at the end.
    QVERIFY(harness.settle([&] { return sends(harness).size() == 1; }, 20000));
    QCOMPARE(uploads(harness, u"file"_s), 1);
    QCOMPARE(sends(harness).first().value(u"type"_s).toInt(), 5);
    QVERIFY2(harness.settle([&] { return previewShown(harness, harness.privateChatId(), u"[File]"_s); }),
             qPrintable(previewLog(harness, harness.privateChatId()).join(u" | "_s)));
    closeDialogs(harness);
}

// The folder kind travels through the table as an int and is cast back to the enum in the test.
void ConversationMediaPickedTest::pickersStartInTheUsersFolders_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("location");
    QTest::newRow("album: Pictures") << u"Album"_s << int(QStandardPaths::PicturesLocation);
    QTest::newRow("file: Documents") << u"File"_s << int(QStandardPaths::DocumentsLocation);
}

// The user's own folder of the kind; the home folder where it is missing; then where the last
// pick was, while that folder is there.
void ConversationMediaPickedTest::pickersStartInTheUsersFolders() {
    QFETCH(QString, action);
    QFETCH(int, location);
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    // Qt returns this path whether or not the folder exists, so it can be compared before and
    // after the folder is removed.
    const QString own = QStandardPaths::writableLocation(QStandardPaths::StandardLocation(location));
    QVERIFY(!own.isEmpty());
    // The test tells the user's own folder and the home fallback apart by path, so the two must
    // differ.
    QVERIFY(QDir(own).absolutePath() != QDir::homePath());
    // The count is the running total of picks in this test, which is why the calls below go from 1
    // to 5. QVERIFY cannot be used in a lambda that returns a value, so a timeout returns a marker
    // text that makes the caller's comparison fail readably.
    const auto folderOfPick = [&](int count) -> QString {
        runSheetAction(harness, action);
        if (!harness.settle([&] { return harness.filePickFolders().size() == count; }))
            return u"<no pick>"_s;
        return QDir(harness.filePickFolders().last()).absolutePath();
    };
    // This is recorded before the folder is created, because afterwards it would be true in every
    // case.
    const bool existed = QFileInfo(own).isDir();
    QVERIFY(QDir().mkpath(own));
    // An empty answer ends the pick without a file, so there is no last folder to remember and the
    // next pick falls back to home.
    harness.answerFilePicksWith({});
    QCOMPARE(folderOfPick(1), QDir(own).absolutePath());
    QVERIFY(QDir(own).removeRecursively());
    QCOMPARE(folderOfPick(2), QDir::homePath());
    // A pick elsewhere: the next dialog starts there, until that folder goes.
    QTemporaryDir elsewhere;
    const QString picked = elsewhere.filePath(u"picked.jpg"_s);
    QVERIFY(QImage(8, 8, QImage::Format_RGB32).save(picked, "JPEG"));
    harness.answerFilePicksWith({picked});
    // The third dialog still starts at home: the file picked in it can only affect where the
    // following one starts.
    QCOMPARE(folderOfPick(3), QDir::homePath());
    // The pick is taken in before the next dialog opens.
    QVERIFY(harness.settle(
        [&] {
            // The two actions finish differently. A photo from the album waits as a pending image,
            // while a file is sent straight away, so each needs its own sign that the pick was
            // handled.
            return action == u"Album" ? composerOf(harness).pendingImages().size() == 1
                                      : sends(harness).size() == 1;
        },
        20000));
    harness.answerFilePicksWith({});
    QCOMPARE(folderOfPick(4), QDir(elsewhere.path()).absolutePath());
    elsewhere.remove();
    // The user's own folder was removed earlier and the temporary one is gone now, so home is the
    // only place left.
    QCOMPARE(folderOfPick(5), QDir::homePath());
    if (existed)
        QDir().mkpath(own);
}

// All rows describe the same 11 MB image. The current size is written with one decimal and the
// limit as a whole number, in each language.
void ConversationMediaPickedTest::sizeDialogTexts_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("button");
    QTest::newRow("en") << AppLanguage::en << u"This Image is too large"_s
                        << u"Current Image size is 11.0MB, exceeding the 10MB limit"_s
                        << u"Please choose a smaller Image or compress it and try again"_s << u"Got it"_s;
    QTest::newRow("zh-CN") << AppLanguage::zhCN << u"图片过大"_s << u"当前图片大小 11.0MB，超出限制 10MB"_s
                           << u"请选择较小的图片或进行压缩后重试"_s << u"我知道了"_s;
    QTest::newRow("zh-TW") << AppLanguage::zhTW << u"圖片過大"_s << u"目前圖片大小 11.0MB，超出限制 10MB"_s
                           << u"請選擇較小的圖片或壓縮後重試"_s << u"我知道了"_s;
}

void ConversationMediaPickedTest::sizeDialogTexts() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, title);
    QFETCH(QString, detail);
    QFETCH(QString, hint);
    QFETCH(QString, button);
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    // The language changes after the chat is open, so the sheet and the dialog must use the
    // language current when they are shown.
    harness.setLanguage(language);
    const QString photo = harness.jpegFixture(u"big.jpg"_s, QSize(64, 48), 11 * kMb);
    harness.answerFilePicksWith({photo});
    // The label is translated the same way as in the sheet, since runSheetAction finds the option
    // by its visible text.
    runSheetAction(harness, chat_texts::translate(u"album"_s, u"Album"_s));
    QVERIFY(harness.settle([&] { return sizeDialogs(harness).size() == 1; }));
    QDialog* dialog = sizeDialogs(harness).first();
    QCOMPARE(dialogText(dialog, u"file_size_title"_s), title);
    QCOMPARE(dialogText(dialog, u"file_size_detail"_s), detail);
    QCOMPARE(dialogText(dialog, u"file_size_hint"_s), hint);
    // The parts of the dialog are found by object name, which does not change with the language as
    // their texts do.
    auto* ok = dialog->findChild<QAbstractButton*>(u"file_size_ok"_s);
    QCOMPARE(ok->text(), button);
    ok->click();
    // The dialog may need some turns of the event loop to go away after the click, so its absence
    // is waited for.
    QVERIFY(harness.settle([&] { return sizeDialogs(harness).isEmpty(); }));
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void ConversationMediaPickedTest::pictures_data() {
    // The shared helper supplies the rows, which must provide the brightness and language columns
    // fetched below.
    testing::addConversationPictureLooks();
}

void ConversationMediaPickedTest::pictures() {
    QFETCH(Brightness, brightness);
    QFETCH(AppLanguage, language);
    // The suffix keeps the screenshots of different looks under different names.
    const QString suffix = testing::conversationPictureLookSuffix(brightness, language);
    ConversationHarness harness;
    QVERIFY(harness.start());
    harness.setBrightness(brightness);
    harness.setLanguage(language);
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    // The strip with three pending images.
    const QString a = harness.jpegFixture(u"a.jpg"_s, QSize(320, 240));
    // The three pictures are landscape, portrait and square, so the strip is captured with each
    // shape.
    const QString b = harness.jpegFixture(u"b.jpg"_s, QSize(240, 320));
    const QString c = harness.jpegFixture(u"c.jpg"_s, QSize(300, 300));
    harness.answerFilePicksWith({a, b, c});
    runSheetAction(harness, chat_texts::translate(u"album"_s, u"Album"_s));
    QVERIFY(harness.settle([&] { return composerOf(harness).pendingImages().size() == 3; }));
    // Images can be pending before the strip has their pictures. Each check first moves time on by
    // 50 ms, and the wait ends once all three are there, so the screenshot does not catch an
    // unfinished strip.
    QVERIFY(harness.settle([&] {
        harness.advance(50ms);
        return composerOf(harness).pendingImageStrip()->pictureCount() == 3;
    }));
    harness.advance(500ms);
    // An empty result from the save counts as a failure, so a screenshot that was not written
    // fails the test.
    QVERIFY(!harness.saveScreenshot(u"media_pending_strip_"_s + suffix).isEmpty());
    // The size dialog and, behind it, the skipped-files warning.
    const QString big = harness.jpegFixture(u"big.jpg"_s, QSize(64, 48), 11 * kMb);
    harness.answerFilePicksWith({big});
    runSheetAction(harness, chat_texts::translate(u"album"_s, u"Album"_s));
    QVERIFY(harness.settle([&] { return sizeDialogs(harness).size() == 1; }));
    harness.processEvents();
    QVERIFY(
        !saveWithDialog(harness, sizeDialogs(harness).first(), u"media_size_dialog_"_s + suffix).isEmpty());
    // The dialog has to go before the last screenshot, which is meant to show the warning behind
    // it.
    closeDialogs(harness);
    // The wording depends on the row's language, so this waits for any message instead of an exact
    // text.
    QVERIFY(harness.settle([&] { return !snack(harness).isEmpty(); }));
    harness.advance(300ms);
    QVERIFY(!harness.saveScreenshot(u"media_skipped_warning_"_s + suffix).isEmpty());
}
