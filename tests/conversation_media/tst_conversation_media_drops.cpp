// Files dropped onto the conversation page: routed by their extension, each on its own, within
// the size limits, with the drop hint while they are dragged over.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/pages/chat_composer.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "tests/conversation_media/conversation_media_tests.h"
#include "tests/support/conversation_harness.h"
#include "tests/support/fake_service.h"
#include "tests/support/screenshots.h"

#include <QDialog>
#include <QJsonDocument>
#include <QMap>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using namespace media_test;

namespace {


// Looks for the hint by object name under the page, then by class name in the whole window. The
// class is matched by its ending because className() includes the namespace. A hint that exists
// but is hidden counts as not shown.
bool hintShown(ConversationHarness& harness) {
    auto* hint = harness.state().page().findChild<QWidget*>(u"chat_drop_hint"_s);
    if (!hint) {
        for (QWidget* child : harness.window().findChildren<QWidget*>()) {
            if (QString::fromLatin1(child->metaObject()->className()).endsWith(u"ChatDropHint"))
                hint = child;
        }
    }
    return hint && hint->isVisible();
}

}  // namespace

// Called before every test function and data row, so the notices and dialog titles below can be
// compared in English.
void ConversationMediaDropTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

void ConversationMediaDropTest::dropsAreRoutedByExtension() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.privateChatId();
    QVERIFY(openChat(harness, chat, ChatType::private_));
    // The extension is in capitals on purpose of the check below: the file must still be taken for
    // an image, so routing has to ignore case.
    const QString image = harness.jpegFixture(u"Trail.JPG"_s, QSize(120, 90));
    // A file made to a size and no real recording; its extension alone has to route it to the
    // video upload.
    const QString video = harness.sizedFile(u"clip.mkv"_s, 4096);
    const QString pdf = harness.pdfFixture(u"report.pdf"_s);
    harness.service().clearRequests();
    harness.dropFiles({image, video, pdf});
    QVERIFY(harness.advanceUntil([&] { return sends(harness).size() == 3; }, 60s, 500ms));
    QCOMPARE(uploads(harness, u"image"_s), 1);
    QCOMPARE(uploads(harness, u"video"_s), 1);
    QCOMPARE(uploads(harness, u"file"_s), 1);
    // The last preview is the file's: its label, a blank and its name alone.
    QVERIFY2(harness.settle([&] { return previewShown(harness, chat, u"[File] report.pdf"_s); }),
             qPrintable(previewLog(harness, chat).join(u" | "_s)));
    // Keyed by type, since the three messages may go out in any order. Two messages of one type
    // would share a key, so three sends and the keys 2, 3 and 5 together prove one of each.
    QMap<int, QJsonObject> byType;
    for (const QJsonObject& body : sends(harness))
        byType.insert(body.value(u"type"_s).toInt(), body);
    QCOMPARE(byType.keys(), (QList<int>{2, 3, 5}));
    const QJsonObject image_ = byType.value(2).value(u"content"_s).toObject().value(u"media"_s).toObject();
    QCOMPARE(image_.value(u"width"_s).toInt(), 120);
    QCOMPARE(image_.value(u"height"_s).toInt(), 90);
    const QJsonObject file = byType.value(5).value(u"content"_s).toObject();
    // The name is searched for in the whole content as text, so the check does not depend on the
    // key that holds it.
    QVERIFY2(QJsonDocument(file).toJson().contains("report.pdf"), QJsonDocument(file).toJson().constData());
}

void ConversationMediaDropTest::anUnreadableImageIsSkippedAlone() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    const QString chat = harness.privateChatId();
    QVERIFY(openChat(harness, chat, ChatType::private_));
    const QString first = harness.jpegFixture(u"first.jpg"_s);
    // The broken file stands between two good ones, so the test fails if one unreadable image
    // stops those after it. Two uploads and a notice that counts 1 are the result.
    const QString broken = harness.undecodableJpeg(u"broken.jpg"_s);
    const QString last = harness.jpegFixture(u"last.png"_s, QSize(30, 30));
    harness.dropFiles({first, broken, last});
    QVERIFY(harness.settle([&] { return sends(harness).size() == 2; }, 20000));
    QCOMPARE(uploads(harness, u"image"_s), 2);
    QVERIFY(harness.settle([&] { return snack(harness) == u"1 file could not be read and was skipped."_s; }));
    QVERIFY2(harness.settle([&] { return previewShown(harness, chat, u"[Photo]"_s); }),
             qPrintable(previewLog(harness, chat).join(u" | "_s)));
    // The last file is good as well, and its local path must have reached the chat's preview.
    QVERIFY(previewMediaShown(harness, chat, last));
}

void ConversationMediaDropTest::oversizedDropsAreRefused() {
    ConversationHarness harness;
    QVERIFY(harness.start(QJsonObject{{u"max_image_size"_s, 1}, {u"max_video_size"_s, 1}}));
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    // One byte over the limit of 1 MB, while the video below is twice the limit; both settings
    // count in megabytes.
    const QString image = harness.jpegFixture(u"huge.jpg"_s, QSize(64, 48), kMb + 1);
    const QString video = harness.sizedFile(u"huge.mp4"_s, 2 * kMb);
    harness.service().clearRequests();
    harness.dropFiles({image, video});
    // Each refused file gets a dialog of its own, and both stay open together in the order of the
    // drop: the image's first, then the video's.
    QVERIFY(harness.settle([&] { return sizeDialogs(harness).size() == 2; }));
    QCOMPARE(dialogText(sizeDialogs(harness).at(0), u"file_size_title"_s), u"This Image is too large"_s);
    QCOMPARE(dialogText(sizeDialogs(harness).at(1), u"file_size_title"_s), u"This Video is too large"_s);
    // A late upload would show within this second, before the counts are compared with zero.
    harness.advance(1s);
    QCOMPARE(sends(harness).size(), 0);
    QCOMPARE(uploads(harness, u"image"_s) + uploads(harness, u"video"_s), 0);
    closeDialogs(harness);
}

void ConversationMediaDropTest::hintFollowsTheDrag() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    const QString pdf = harness.pdfFixture();
    QVERIFY(!hintShown(harness));
    harness.dragEnterFiles({pdf});
    QVERIFY(harness.settle([&] { return hintShown(harness); }));
    harness.dragLeave();
    QVERIFY(harness.settle([&] { return !hintShown(harness); }));
    // A second drag is needed because the first one left the page. This time the hint has to
    // vanish through the drop and not through the leaving.
    harness.dragEnterFiles({pdf});
    QVERIFY(harness.settle([&] { return hintShown(harness); }));
    harness.dropFiles({pdf});
    QVERIFY(harness.settle([&] { return !hintShown(harness); }));
    // The drop that hides the hint must also deliver its file, so one message follows.
    QVERIFY(harness.settle([&] { return sends(harness).size() == 1; }, 20000));
}

void ConversationMediaDropTest::withoutMediaRightsNothingGoes() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    // The details are set before the chat is opened, so that the page's first read of them already
    // carries the missing right.
    harness.setChatDetails(harness.groupChatId(),
                           QJsonObject{{u"my_role"_s, 1}, {u"can_send_media"_s, false}});
    QVERIFY(openChat(harness, harness.groupChatId(), ChatType::group));
    // The provider's state holds an optional inside an optional, so three things are checked: that
    // a value has arrived, that it is set and that it contains details. Files dropped earlier
    // would meet a page that does not know its rights yet.
    QVERIFY(harness.settle([&] {
        const auto& details = harness.container().read(chatDetailProvider(harness.groupChatId())).state();
        return details.hasValue() && details.value && details.value->has_value();
    }));
    // An image and a document are dropped together, so the refusal is shown to cover both kinds.
    harness.dropFiles({harness.jpegFixture(u"a.jpg"_s), harness.pdfFixture()});
    QVERIFY(harness.settle([&] {
        return snack(harness) == u"This chat does not allow photos, videos, voice messages, or files."_s;
    }));
    harness.advance(1s);
    QCOMPARE(sends(harness).size(), 0);
}

void ConversationMediaDropTest::pictures_data() {
    testing::addConversationPictureLooks();
}

void ConversationMediaDropTest::pictures() {
    QFETCH(Brightness, brightness);
    QFETCH(AppLanguage, language);
    const QString suffix = testing::conversationPictureLookSuffix(brightness, language);
    ConversationHarness harness;
    QVERIFY(harness.start());
    harness.setBrightness(brightness);
    harness.setLanguage(language);
    QVERIFY(openChat(harness, harness.privateChatId(), ChatType::private_));
    // The drag is left hanging while the picture is taken, since a drop or a leave would hide the
    // hint. It is ended after the picture.
    harness.dragEnterFiles({harness.pdfFixture()});
    harness.advance(300ms);
    QVERIFY(!harness.saveScreenshot(u"media_drop_hint_"_s + suffix).isEmpty());
    harness.dragLeave();
}
