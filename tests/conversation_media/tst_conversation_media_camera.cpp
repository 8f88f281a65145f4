// The camera item with the camera's and the recorder's doubles: the capture-kind sheet, photos
// from a file or from memory, recordings within and over the video limit, and the return to
// the foreground while the flow runs.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_attachment_sheet.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/shared/utils/camera_capture.h"
#include "framework/app_lifecycle.h"
#include "tests/conversation_media/conversation_media_tests.h"
#include "tests/support/conversation_harness.h"
#include "tests/support/conversation_media_doubles.h"
#include "tests/support/fake_service.h"
#include "tests/support/screenshots.h"

#include <QBuffer>
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTest>

#include <tuple>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using namespace media_test;

namespace {



// Opens the panel and taps the camera item; the capture-kind sheet then shows.
bool openCameraSheet(ConversationHarness& harness) {
    ChatComposer& composer = composerOf(harness);
    Q_EMIT composer.inputBar()->attachRequested();
    harness.processEvents();
    // The tile is found by its icon asset and not by its label, so this also works in pictures(),
    // where the language changes from row to row.
    for (AttachmentOption* option : composer.attachmentSheet()->options()) {
        if (option->data().iconAsset.endsWith(u"/camera.png"))
            option->trigger();
    }
    // findChild answers null until the sheet exists. If no tile matched above, the wait runs out
    // and the helper returns false, which ends the calling test at its QVERIFY.
    return harness.settle(
        [&] { return harness.window().findChild<QWidget*>(u"camera_kind_sheet"_s) != nullptr; });
}

// Taps one tile of the capture-kind sheet; `value` completes the object name, so "photo" looks for
// camera_kind_photo. A tile that is not found is passed over without a word, and the failure then
// shows in the caller's next wait.
void choose(ConversationHarness& harness, const QString& value) {
    auto* tile = harness.window().findChild<AttachmentOption*>(u"camera_kind_"_s + value);
    if (tile)
        tile->trigger();
    harness.processEvents();
}

// Reads content.media from a sent message. A missing level yields an empty object in Qt's JSON
// classes, so a wrong body gives a width of 0 in the comparison and not a crash.
QJsonObject imageMedia(const QJsonObject& send) {
    return send.value(u"content"_s).toObject().value(u"media"_s).toObject();
}

}  // namespace

// Qt Test runs this before every test function and every data row, so the English texts compared
// below hold whatever language an earlier row has set.
void ConversationMediaCameraTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void ConversationMediaCameraTest::photoFromAFile() {
    ConversationHarness harness;
    harness.useMediaDoubles();
    QVERIFY(harness.start());
    const QString chat = harness.privateChatId();
    QVERIFY(openChat(harness, chat, ChatType::private_));
    const QString path = harness.jpegFixture(u"capture.jpg"_s, QSize(1920, 1080));
    // A path with empty bytes is the form of a photo that lies on disk; photoInMemory() uses the
    // opposite form. The answer has to be in place before the photo tile is tapped, because the
    // double hands it out when it is asked.
    harness.cameraCapture().answer = CapturedPhoto{path, u"capture.jpg"_s, {}};
    QVERIFY(openCameraSheet(harness));
    auto* sheet = harness.window().findChild<QWidget*>(u"camera_kind_sheet"_s);
    const QList<AttachmentOption*> tiles = sheet->findChildren<AttachmentOption*>();
    QCOMPARE(tiles.size(), 2);
    QCOMPARE(tiles[0]->label(), u"Take Photo"_s);
    QCOMPARE(tiles[1]->label(), u"Record Video"_s);
    choose(harness, u"photo"_s);
    // The send is the last step waited for, so the options, the upload count and the size in the
    // message can be compared at once afterwards.
    QVERIFY(harness.settle([&] { return sends(harness).size() == 1; }, 20000));
    QCOMPARE(harness.cameraCapture().lastOptions.quality, 80);
    // The camera is asked to keep photos within 1920 x 1920. The 1920 x 1080 fixture already fits,
    // so the message must carry exactly that size.
    QCOMPARE(harness.cameraCapture().lastOptions.maxSize, QSize(1920, 1920));
    QCOMPARE(uploads(harness, u"image"_s), 1);
    QCOMPARE(imageMedia(sends(harness).first()).value(u"width"_s).toInt(), 1920);
    QCOMPARE(imageMedia(sends(harness).first()).value(u"height"_s).toInt(), 1080);
    QVERIFY2(harness.settle([&] { return previewShown(harness, chat, u"[Photo]"_s); }),
             qPrintable(previewLog(harness, chat).join(u" | "_s)));
    // The preview's picture is looked for under the local path of the capture, not under an
    // address the upload returned.
    QVERIFY(previewMediaShown(harness, chat, path));
}

void ConversationMediaCameraTest::photoInMemory_data() {
    QTest::addColumn<QString>("name");
    // The extension expected at the end of the uploaded file's name: it is taken from the given
    // name in lower case, and "jpg" stands in when the name has none or ends in a bare dot.
    QTest::addColumn<QString>("extension");
    QTest::newRow("named png") << u"shot.PNG"_s << u"png"_s;
    QTest::newRow("no extension") << u"shot"_s << u"jpg"_s;
    QTest::newRow("empty extension") << u"shot."_s << u"jpg"_s;
}

void ConversationMediaCameraTest::photoInMemory() {
    QFETCH(QString, name);
    QFETCH(QString, extension);
    ConversationHarness harness;
    harness.useMediaDoubles();
    QVERIFY(harness.start());
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The bytes are PNG in all three rows, even where "jpg" is expected, so the test shows that
    // the extension follows the name and not the content.
    image.save(&buffer, "PNG");
    // The empty path leaves the bytes as the one source of the photo.
    harness.cameraCapture().answer = CapturedPhoto{QString(), name, bytes};
    QVERIFY(openCameraSheet(harness));
    choose(harness, u"photo"_s);
    QVERIFY(harness.settle([&] { return sends(harness).size() == 1; }, 20000));
    const auto upload = harness.service().requestsTo(u"/api/v1/upload/image"_s, "POST");
    QCOMPARE(upload.size(), 1);
    // The closing quote ties the match to the end of a quoted name in the multipart body. For
    // "shot.PNG" the search is for .png" and it is case-sensitive, so an extension left in
    // capitals would fail here.
    QVERIFY2(upload.first().body.contains(QByteArray("." + extension.toLatin1() + "\"")),
             upload.first().body.left(300).constData());
    QVERIFY2(harness.settle([&] { return previewShown(harness, harness.privateChatId(), u"[Photo]"_s); }),
             qPrintable(previewLog(harness, harness.privateChatId()).join(u" | "_s)));
}

void ConversationMediaCameraTest::videoRecordings_data() {
    QTest::addColumn<int>("kind");  // 0 a file, 1 bytes only, 2 empty, 3 nothing, 4 over the limit
    // Used both as a yes or no and as the number of messages expected, hence 0 or 1.
    QTest::addColumn<int>("sent");
    // An empty text means that no snack bar is waited for. The row over the limit leaves it empty
    // because a dialog reports that case.
    QTest::addColumn<QString>("bar");
    QTest::newRow("a file of exactly the limit") << 0 << 1 << QString();
    QTest::newRow("bytes only, named") << 1 << 1 << QString();
    QTest::newRow("an empty recording") << 2 << 0 << u"Failed to read video. Please try again."_s;
    QTest::newRow("the recorder closed with nothing") << 3 << 0 << QString();
    QTest::newRow("one byte over the limit") << 4 << 0 << QString();
}

void ConversationMediaCameraTest::videoRecordings() {
    QFETCH(int, kind);
    QFETCH(int, sent);
    QFETCH(QString, bar);
    ConversationHarness harness;
    harness.useMediaDoubles();
    // A 1 MB video limit keeps the upload small.
    const QString folder = harness.mediaFolder();
    // The two files stand on either side of the limit: 1,048,576 bytes must still go out, and
    // 1,048,577 must be refused, so the limit itself is allowed.
    const QString exact = harness.sizedFile(u"exact.mp4"_s, kMb);
    const QString over = harness.sizedFile(u"over.mp4"_s, kMb + 1);
    const QString empty = harness.sizedFile(u"empty.mp4"_s, 0);
    switch (kind) {
        case 0:
            harness.answerRecordingsWith(std::make_tuple(exact, u"exact.mp4"_s, QByteArray()));
            break;
        case 1:
            // A recording without a path: its 3000 bytes have to be uploaded under the name given
            // here, which is looked for in the request further down.
            harness.answerRecordingsWith(std::make_tuple(QString(), u"clip.webm"_s, QByteArray(3000, 'x')));
            break;
        case 2:
            harness.answerRecordingsWith(std::make_tuple(empty, u"empty.mp4"_s, QByteArray()));
            break;
        case 3:
            harness.answerRecordingsWith(std::nullopt);
            break;
        case 4:
            harness.answerRecordingsWith(std::make_tuple(over, u"over.mp4"_s, QByteArray()));
            break;
    }
    Q_UNUSED(folder);
    // The setting counts in megabytes, so 1 here matches the kMb used for the file sizes above.
    QVERIFY(harness.start(QJsonObject{{u"max_video_size"_s, 1}}));
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    QVERIFY(openCameraSheet(harness));
    choose(harness, u"video"_s);
    // Waiting for the recorder to be asked matters most for the rows that send nothing: without
    // it, their zero counts could pass before the flow had begun.
    QVERIFY(harness.settle([&] { return harness.recordingRequests() == 1; }));
    if (sent) {
        QVERIFY(harness.advanceUntil([&] { return sends(harness).size() == 1; }, 60s, 500ms));
        // Type 3 is what a sent video carries; the drop tests expect the same number for a dropped
        // one.
        QCOMPARE(sends(harness).first().value(u"type"_s).toInt(), 3);
        QVERIFY2(harness.settle([&] { return previewShown(harness, harness.privateChatId(), u"[Video]"_s); }),
                 qPrintable(previewLog(harness, harness.privateChatId()).join(u" | "_s)));
        if (kind == 1) {
            const auto upload = harness.service().requestsTo(u"/api/v1/upload/video"_s, "POST");
            QVERIFY(upload.first().body.contains("clip.webm"));
        }
        // The rows that send are finished here. What follows is for the three that must send
        // nothing: empty, closed and over the limit.
        return;
    }
    if (kind == 4) {
        QVERIFY(harness.settle([&] { return sizeDialogs(harness).size() == 1; }));
        QCOMPARE(dialogText(sizeDialogs(harness).first(), u"file_size_title"_s),
                 u"This Video is too large"_s);
        closeDialogs(harness);
    }
    if (!bar.isEmpty())
        QVERIFY(harness.settle([&] { return snack(harness) == bar; }));
    // Time passes before the zeros are compared, so that a message or an upload that starts late
    // is still caught.
    harness.advance(1s);
    QCOMPARE(sends(harness).size(), 0);
    QCOMPARE(uploads(harness, u"video"_s), 0);
}

void ConversationMediaCameraTest::resumeDuringAndAfterTheFlow() {
    ConversationHarness harness;
    harness.useMediaDoubles();
    QVERIFY(harness.start());
    const QString chat = harness.privateChatId();
    QVERIFY(openChat(harness, chat, ChatType::private_));
    harness.advance(3000ms);
    harness.cameraCapture().answer = std::nullopt;  // the user closed the camera
    QVERIFY(openCameraSheet(harness));
    // The app is paused before the tile is tapped, as when a camera takes the foreground, so the
    // whole capture runs while the page is in the background.
    harness.setLifecycle(AppLifecycleState::paused);
    choose(harness, u"photo"_s);
    QVERIFY(harness.settle([&] { return harness.cameraCapture().requests == 1; }));
    // The camera has already answered with nothing, yet the flag is still set: it outlives the
    // flow for a while, and the return to the foreground below depends on that.
    QVERIFY(harness.state().isCapturingMedia());
    // Emptying the log here means that the counts below see nothing of the page's opening, just
    // what the return to the foreground asks for.
    harness.service().clearRequests();
    // Back within 3 s of the flow's end: only the details.
    harness.setLifecycle(AppLifecycleState::resumed);
    harness.advance(2000ms);
    QCOMPARE(harness.service().requestsTo(u"/api/v1/message/sync"_s, "POST").size(), 0);
    QVERIFY(harness.service().requestsTo(u"/api/v1/chat/"_s + chat, "GET").size() >= 1);
    // 3 s after the end the flag is gone: the next return resynchronises the list.
    harness.advance(1100ms);
    QVERIFY(!harness.state().isCapturingMedia());
    harness.setLifecycle(AppLifecycleState::paused);
    harness.setLifecycle(AppLifecycleState::resumed);
    // Either request counts as a resynchronisation: a sync or a fresh read of the message list.
    QVERIFY(harness.advanceUntil(
        [&] {
            return harness.service().requestsTo(u"/api/v1/message/sync"_s, "POST").size() >= 1 ||
                   harness.service().requestsTo(u"/api/v1/message/list"_s, "GET").size() >= 1;
        },
        5s));
}

void ConversationMediaCameraTest::writtenPhotosAreBoundedJpegs() {
    QImage wide(4000, 3000, QImage::Format_RGB32);
    wide.fill(Qt::blue);
    // The longer side is brought down to 1920 and the shape is kept: 4000 x 3000 is scaled by 0.48
    // to 1920 x 1440.
    const std::optional<CapturedPhoto> photo = CameraCapture::writePhoto(wide, CameraCapture::Options{});
    QVERIFY(photo);
    QVERIFY(photo->path.startsWith(CameraCapture::outputFolder() + u'/'));
    QImageReader reader(photo->path);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), QSize(1920, 1440));
    // A small one is never enlarged, and every photo gets a file of its own.
    QImage small(200, 100, QImage::Format_RGB32);
    small.fill(Qt::red);
    const std::optional<CapturedPhoto> second = CameraCapture::writePhoto(small, CameraCapture::Options{});
    // Both files exist at this moment, so equal paths would mean that the second photo had
    // overwritten the first.
    QVERIFY(second && second->path != photo->path);
    QCOMPARE(QImageReader(second->path).size(), QSize(200, 100));
    // A null image has nothing to write, and the answer is an empty optional, not a path to an
    // empty file.
    QVERIFY(!CameraCapture::writePhoto(QImage(), CameraCapture::Options{}));
    // The photos are written to the capture's own output folder and not to a folder of the
    // harness, so the test removes them itself.
    QFile::remove(photo->path);
    QFile::remove(second->path);
}

void ConversationMediaCameraTest::pictures_data() {
    testing::addConversationPictureLooks();
}

void ConversationMediaCameraTest::pictures() {
    QFETCH(Brightness, brightness);
    QFETCH(AppLanguage, language);
    // The look becomes part of the picture's name, so that the rows do not overwrite one another's
    // files.
    const QString suffix = testing::conversationPictureLookSuffix(brightness, language);
    ConversationHarness harness;
    harness.useMediaDoubles();
    QVERIFY(harness.start());
    harness.setBrightness(brightness);
    harness.setLanguage(language);
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    QVERIFY(openCameraSheet(harness));
    harness.advance(400ms);
    QVERIFY(!harness.saveScreenshot(u"media_camera_kind_sheet_"_s + suffix).isEmpty());
}
