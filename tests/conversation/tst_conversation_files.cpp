// A media message as a file over the double's uploads: open, show in folder and save as, with
// the platform's launcher, file manager and save dialog played on their channels.
#include "app/core/i18n/app_localizations.h"
#include "app/features/chat/pages/chat_detail_feedback_widgets.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_page_state.h"
#include "app/shared/utils/platform_actions.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "app/shared/widgets/snack_bar_view.h"
#include "framework/async.h"
#include "tests/conversation/conversation_tests.h"
#include "tests/support/conversation_harness.h"
#include "tests/support/fake_http.h"
#include "tests/support/fake_media_files.h"
#include "tests/support/fake_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Plain ASCII, so the Latin-1 text that readAll() returns compares byte for byte. It is 23 bytes
// long, which lets the truncated row below cut it after 5 and leave only "%PDF-".
const QByteArray kReportBytes = QByteArrayLiteral("%PDF-1.4 a small report");

// waitOpened() runs only once openEmbedded() has succeeded, and either failure returns false so
// that the caller's QVERIFY ends the test. The snack bar host is installed on the harness window
// here because filesInfoText() reads its bar from that window.
bool openFilesChat(ConversationHarness& harness) {
    if (!harness.openEmbedded(harness.privateChatId(), u"Bob"_s, ChatType::private_) || !harness.waitOpened())
        return false;
    SnackBarHost::install(&harness.window());
    harness.processEvents();
    return true;
}

// Builds the message in memory, and the tests hand it straight to the page state. The id decides
// the cache folder, the upload is the name on the server, and the name is what the sender called
// the file; std::nullopt leaves it unset. The address is absolute: the double's media base, then
// /uploads/files/, then the upload.
MessageItem fileMessage(ConversationHarness& harness, const QString& id, const QString& upload,
                        std::optional<QString> name, MessageItemType type = MessageItemType::file) {
    MessageItem message;
    message.id = id;
    message.type = type;
    message.mediaUrl = harness.service().mediaBaseUrl().toString() + u"/uploads/files/"_s + upload;
    message.fileName = std::move(name);
    return message;
}

// Takes the last floating bar found under the window, as more than one may exist at a time. No bar
// gives an empty string, so a comparison with a real text then fails instead of reading a missing
// widget.
QString filesFloatingText(QWidget& window) {
    const QList<FloatingSnackBar*> bars = window.findChildren<FloatingSnackBar*>();
    return bars.isEmpty() ? QString() : bars.constLast()->text();
}

// Reads the bar held by the host, which is not the floating kind that filesFloatingText() looks
// for. A missing host and a host without a current bar both give an empty string.
QString filesInfoText(QWidget& window) {
    SnackBarHost* host = SnackBarHost::of(&window);
    return host && host->currentBar() ? host->currentBar()->message() : QString();
}

// Counts the GET requests the double has recorded for one upload since the harness started. The
// recorded path begins with /media, while fileMessage() adds only /uploads/files/ to the media
// base.
qsizetype downloadsOf(ConversationHarness& harness, const QString& upload) {
    return harness.service().requestsTo(u"/media/uploads/files/"_s + upload, "GET").size();
}

// Must give the same folder as cachedCopyPath(), which cachedCopyNames() checks. init() deletes
// this folder with all its content.
QString mediaCache() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + u"/media_cache"_s;
}

// Every regular file under the media cache (downloads in progress included).
QStringList cachedFiles() {
    QStringList files;
    const QDir root(mediaCache());
    // Copies lie one folder deep, one folder per message id, so only that level is walked and the
    // entries read like "f1/report.pdf". Hidden folders and files are asked for because a partial
    // download could have a name starting with a dot.
    for (const QString& folder : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        for (const QString& file : QDir(root.filePath(folder)).entryList(QDir::Files | QDir::Hidden))
            files.append(folder + u'/' + file);
    }
    return files;
}

// A file that cannot be opened reads as an empty string, so comparing with the expected content
// fails. Latin-1 maps each byte to one character, so no byte is lost or merged.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QString();
}

}  // namespace

// Qt Test calls this before every test function and again before each data row. The language is
// shared by the whole process and withoutAnAddressNothingIsFound() leaves it on Chinese, so the
// English texts depend on this reset. The emptied cache makes the first open or show in each test
// download again.
void ConversationFilesTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    QDir(mediaCache()).removeRecursively();
}

// Each row is one run of cachedCopyNames(). The id gives the folder and the last part gives the
// file, taken from the file name or from the address depending on forOpening.
void ConversationFilesTest::cachedCopyNames_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("mediaPath");
    QTest::addColumn<bool>("forOpening");
    QTest::addColumn<QString>("expected");  // under the media cache
    QTest::newRow("open: the file name")
        << u"m1"_s << u"report.pdf"_s << u"/uploads/files/x.bin"_s << true << u"m1/report.pdf"_s;
    QTest::newRow("open: the address without a name")
        << u"m1"_s << QString() << u"/uploads/files/x.bin"_s << true << u"m1/x.bin"_s;
    // Same message as the first row with only forOpening changed, so the different result, x.bin
    // in place of report.pdf, comes from that flag alone.
    QTest::newRow("folder: the address, never the name")
        << u"m1"_s << u"report.pdf"_s << u"/uploads/files/x.bin"_s << false << u"m1/x.bin"_s;
    // Both kinds of slash separate parts here, and only the last part may remain:
    // "../../a\b/../evil.pdf" becomes "evil.pdf", still inside the folder m1.
    QTest::newRow("dot dot and slashes")
        << u"m1"_s << u"../../a\\b/../evil.pdf"_s << u"/u/x"_s << true << u"m1/evil.pdf"_s;
    // Neither source gives a usable name: ".." is only dots and the address ends in a slash. The
    // fixed name "file" is then expected.
    QTest::newRow("a name of dots") << u"m1"_s << u".."_s << u"/uploads/"_s << true << u"m1/file"_s;
    // The id is percent-encoded into a single folder name, dots included: "." becomes %2E and "/"
    // becomes %2F, so "../a/b" turns into "%2E%2E%2Fa%2Fb" and cannot climb out of the cache.
    QTest::newRow("an id with folder parts")
        << u"../a/b"_s << u"r.pdf"_s << u"/x"_s << true << u"%2E%2E%2Fa%2Fb/r.pdf"_s;
}

void ConversationFilesTest::cachedCopyNames() {
    QFETCH(QString, id);
    QFETCH(QString, fileName);
    QFETCH(QString, mediaPath);
    QFETCH(bool, forOpening);
    QFETCH(QString, expected);
    MessageItem message;
    message.id = id;
    message.type = MessageItemType::file;
    message.mediaUrl = u"http://media.example"_s + mediaPath;
    // An empty column leaves the optional unset, which is how a message without a name looks,
    // instead of setting it to an empty string.
    if (!fileName.isEmpty())
        message.fileName = fileName;
    QCOMPARE(ChatDetailPageState::cachedCopyPath(message, forOpening), mediaCache() + u'/' + expected);
    // init() has removed the folder, so its presence here shows that asking for the path also
    // creates the media cache.
    QVERIFY(QFileInfo(mediaCache()).isDir());
}

// The type travels as an int and is cast back in suggestedSaveNames(). The 1234 in the expected
// names is the number that test passes in.
void ConversationFilesTest::suggestedSaveNames_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected");
    QTest::newRow("image") << int(MessageItemType::image) << QString() << u"image_1234.jpg"_s;
    QTest::newRow("video") << int(MessageItemType::video) << QString() << u"video_1234.mp4"_s;
    QTest::newRow("voice") << int(MessageItemType::voice) << QString() << u"voice_1234.m4a"_s;
    QTest::newRow("file with a name") << int(MessageItemType::file) << u"report.pdf"_s << u"report.pdf"_s;
    QTest::newRow("file without one") << int(MessageItemType::file) << QString() << u"file_1234"_s;
    // The message has a name, yet the generic file_1234 is expected: a type outside the four above
    // does not use its file name.
    QTest::newRow("any other") << int(MessageItemType::audio) << u"song.mp3"_s << u"file_1234"_s;
}

void ConversationFilesTest::suggestedSaveNames() {
    QFETCH(int, type);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    MessageItem message;
    message.type = MessageItemType(type);
    if (!fileName.isEmpty())
        message.fileName = fileName;
    QCOMPARE(ChatDetailPageState::suggestedSaveName(message, 1234), expected);
}

void ConversationFilesTest::openDownloadsOncePerMessage() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openFilesChat(harness));
    testing::seedFakeMediaFile(harness.service(), u"files"_s, u"report.pdf"_s, kReportBytes,
                               "application/pdf");
    harness.answerLaunchesWith(true);
    // A reference to the harness's own list, so the waits below see it grow with each launch.
    const QStringList& launched = harness.launchedUrls();
    const MessageItem first = fileMessage(harness, u"f1"_s, u"report.pdf"_s, u"report.pdf"_s);
    const QString firstCopy = ChatDetailPageState::cachedCopyPath(first, true);

    // The next line checks the bar without letting events run, so openFile() has to show it before
    // it first suspends.
    fireAndForget(harness.state().openFile(first));
    QCOMPARE(filesFloatingText(harness.window()), u"Downloading file..."_s);
    QVERIFY(harness.settle([&] { return launched.size() == 1; }));
    QCOMPARE(launched.first(), UrlLauncher::fileUrl(firstCopy));
    QCOMPARE(readAll(firstCopy), QString::fromLatin1(kReportBytes));
    // The downloaded copy must not carry the owner's execute permission.
    QVERIFY(!(QFileInfo(firstCopy).permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeUser)));
    QCOMPARE(downloadsOf(harness, u"report.pdf"_s), 1);

    // Again: the copy is used, without a download or its bar.
    harness.advance(3s);
    fireAndForget(harness.state().openFile(first));
    QVERIFY(harness.settle([&] { return launched.size() == 2; }));
    QVERIFY(filesFloatingText(harness.window()) != u"Downloading file..."_s);
    QCOMPARE(downloadsOf(harness, u"report.pdf"_s), 1);

    // Another message of the same name has its own copy; a copy planted for the first is not
    // opened for it.
    QFile planted(firstCopy);
    // Overwrites the first message's copy with other content. Had the second message shared that
    // file, reading its copy below would give "planted" and not the report.
    QVERIFY(planted.open(QIODevice::WriteOnly | QIODevice::Truncate));
    planted.write("planted");
    planted.close();
    const MessageItem second = fileMessage(harness, u"f2"_s, u"report.pdf"_s, u"report.pdf"_s);
    fireAndForget(harness.state().openFile(second));
    QVERIFY(harness.settle([&] { return launched.size() == 3; }));
    const QString secondCopy = ChatDetailPageState::cachedCopyPath(second, true);
    QVERIFY(secondCopy != firstCopy);
    QCOMPARE(launched.last(), UrlLauncher::fileUrl(secondCopy));
    QCOMPARE(readAll(secondCopy), QString::fromLatin1(kReportBytes));
    // Two in total for the same upload: one for f1, whose second open used its copy, and one for
    // f2.
    QCOMPARE(downloadsOf(harness, u"report.pdf"_s), 2);

    // A launcher that opens nothing is a failure.
    harness.answerLaunchesWith(false);
    // A refused launch is still recorded, hence the fourth entry. The copy of f2 already exists,
    // so the failure comes from the launcher and not from a download. The bar gets its own wait
    // because it can only follow the launcher's answer.
    fireAndForget(harness.state().openFile(second));
    QVERIFY(harness.settle([&] { return launched.size() == 4; }));
    QVERIFY(harness.settle(
        [&] { return filesFloatingText(harness.window()) == u"Open failed. Please try again."_s; }));
}

void ConversationFilesTest::failedDownloadsLeaveNoFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("404") << u"404"_s;
    QTest::newRow("truncated") << u"truncated"_s;
    QTest::newRow("data address") << u"data"_s;
}

// Runs open, show in folder and save as in turn on one message whose download cannot succeed. Each
// must show its own failure text and leave no file, partial ones included. The 404 row needs no
// branch: nothing is seeded for it.
void ConversationFilesTest::failedDownloadsLeaveNoFile() {
    QFETCH(QString, kind);
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openFilesChat(harness));
    // The launcher, the file manager and the dialog are all set to succeed, so a failure bar below
    // can only come from the download.
    harness.answerLaunchesWith(true);
    harness.answerRevealsWith(true);
    QTemporaryDir target;
    QVERIFY(target.isValid());
    const QString chosen = target.filePath(u"saved.pdf"_s);
    harness.answerSavePathsWith(chosen);
    MessageItem message = fileMessage(harness, u"f1"_s, u"report.pdf"_s, u"report.pdf"_s);
    if (kind == u"truncated") {
        testing::seedFakeMediaFile(harness.service(), u"files"_s, u"report.pdf"_s, kReportBytes,
                                   "application/pdf");
        testing::FakeReply cut;
        cut.rawBody = kReportBytes;
        cut.contentType = "application/pdf";
        // Sends 5 of the 23 bytes and then breaks off, so a part of the file has already arrived
        // when the download fails.
        cut.cutAfterBytes = 5;
        testing::Script script;
        script.method = "GET";
        script.path = u"/media/uploads/files/report.pdf"_s;
        script.reply = cut;
        // The script has to outlast the first request, since all three actions try the download
        // again.
        script.times = testing::Script::kPersistent;
        harness.service().addScript(script);
    } else if (kind == u"data") {
        message.mediaUrl = u"data:application/pdf;base64,JVBERi0="_s;
    }

    fireAndForget(harness.state().openFile(message));
    QVERIFY(harness.settle(
        [&] { return filesFloatingText(harness.window()) == u"Open failed. Please try again."_s; }));
    QVERIFY(harness.launchedUrls().isEmpty());
    QCOMPARE(cachedFiles(), QStringList());

    // Runs on the same message after the failed open. A leftover from that attempt could be taken
    // for a finished copy and revealed, so this also checks the cleanup.
    fireAndForget(harness.state().showInFolder(message));
    QVERIFY(harness.settle(
        [&] { return filesFloatingText(harness.window()) == u"Operation failed. Please try again."_s; }));
    QVERIFY(harness.revealedPaths().isEmpty());
    QCOMPARE(cachedFiles(), QStringList());

    fireAndForget(harness.state().saveAs(message));
    QVERIFY(harness.settle(
        [&] { return filesFloatingText(harness.window()) == u"Save failed. Please try again."_s; }));
    // Hidden files are listed too, so a partial file left beside the chosen path would fail the
    // comparison.
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void ConversationFilesTest::relativeAddressesUseTheMediaBase_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("from the root") << u"/uploads/files/report.pdf"_s;
    QTest::newRow("without a leading slash") << u"uploads/files/report.pdf"_s;
}

void ConversationFilesTest::relativeAddressesUseTheMediaBase() {
    QFETCH(QString, address);
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openFilesChat(harness));
    testing::seedFakeMediaFile(harness.service(), u"files"_s, u"report.pdf"_s, kReportBytes,
                               "application/pdf");
    harness.answerLaunchesWith(true);
    MessageItem message = fileMessage(harness, u"f1"_s, u"report.pdf"_s, u"report.pdf"_s);
    // Replaces the absolute address from fileMessage(). Both rows must end at the same recorded
    // path, /media/uploads/files/report.pdf, which the count at the end confirms.
    message.mediaUrl = address;
    fireAndForget(harness.state().openFile(message));
    QVERIFY(harness.settle([&] { return harness.launchedUrls().size() == 1; }));
    const QString copy = ChatDetailPageState::cachedCopyPath(message, true);
    QCOMPARE(harness.launchedUrls().first(), UrlLauncher::fileUrl(copy));
    QCOMPARE(readAll(copy), QString::fromLatin1(kReportBytes));
    QCOMPARE(downloadsOf(harness, u"report.pdf"_s), 1);
}

void ConversationFilesTest::filesThatRunCodeAreShownInTheirFolder_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("a shell script") << u"setup.sh"_s << QByteArray("echo hi\n");
    QTest::newRow("a desktop entry") << u"notes.desktop"_s << QByteArray("[Desktop Entry]\nExec=sh\n");
}

// Opening such a file still downloads it, but the copy is then revealed in its folder and a notice
// explains why. The launcher would answer with success, and it records refused launches as well,
// so an empty list means that no launch was tried.
void ConversationFilesTest::filesThatRunCodeAreShownInTheirFolder() {
    QFETCH(QString, name);
    QFETCH(QByteArray, body);
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openFilesChat(harness));
    testing::seedFakeMediaFile(harness.service(), u"files"_s, name, body, "application/octet-stream");
    harness.answerLaunchesWith(true);
    harness.answerRevealsWith(true);
    const MessageItem message = fileMessage(harness, u"f1"_s, name, name);
    fireAndForget(harness.state().openFile(message));
    QVERIFY(harness.settle([&] { return harness.revealedPaths().size() == 1; }));
    const QString copy = ChatDetailPageState::cachedCopyPath(message, true);
    QCOMPARE(harness.revealedPaths().first(), copy);
    // The notice is awaited separately from the reveal and read from the host's bar, not from a
    // floating one.
    QVERIFY(harness.settle([&] {
        return filesInfoText(harness.window()) ==
               u"This file type is shown in its folder instead of being opened."_s;
    }));
    QVERIFY(harness.launchedUrls().isEmpty());
    // Checks the execute permission for owner, user, group and others, since a script with one of
    // them could be started directly from the folder shown.
    QVERIFY(!(QFileInfo(copy).permissions() & (QFileDevice::ExeOwner | QFileDevice::ExeUser |
                                               QFileDevice::ExeGroup | QFileDevice::ExeOther)));
}

void ConversationFilesTest::showInFolderRevealsTheCachedCopy() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openFilesChat(harness));
    testing::seedFakeMediaFile(harness.service(), u"files"_s, u"photo.jpg"_s, "jpeg bytes", "image/jpeg");
    harness.answerRevealsWith(true);
    // An image without a file name, so the copy takes its name from the address: folder i1, file
    // photo.jpg.
    const MessageItem message =
        fileMessage(harness, u"i1"_s, u"photo.jpg"_s, std::nullopt, MessageItemType::image);
    fireAndForget(harness.state().showInFolder(message));
    QCOMPARE(filesFloatingText(harness.window()), u"Downloading file..."_s);
    QVERIFY(harness.settle([&] { return harness.revealedPaths().size() == 1; }));
    const QString copy = mediaCache() + u"/i1/photo.jpg"_s;
    QCOMPARE(harness.revealedPaths().first(), copy);
    QCOMPARE(readAll(copy), u"jpeg bytes"_s);
    // A file manager that shows nothing is a failure.
    harness.answerRevealsWith(false);
    fireAndForget(harness.state().showInFolder(message));
    QVERIFY(harness.settle(
        [&] { return filesFloatingText(harness.window()) == u"Operation failed. Please try again."_s; }));
    // Still one download after two calls: the second used the cached copy, and its failure came
    // from the file manager alone.
    QCOMPARE(harness.service().requestsTo(u"/media/uploads/files/photo.jpg"_s, "GET").size(), 1);
}

void ConversationFilesTest::saveAsAsksAndDownloadsAfresh() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openFilesChat(harness));
    testing::seedFakeMediaFile(harness.service(), u"files"_s, u"v.m4a"_s, "voice bytes", "audio/mp4");
    QTemporaryDir target;
    QVERIFY(target.isValid());
    const QString chosen = target.filePath(u"kept.m4a"_s);
    {
        QFile existing(chosen);  // the dialog confirmed replacing it
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("old");
    }
    // No path stands for a cancelled dialog.
    harness.answerSavePathsWith(std::nullopt);
    const QList<ConversationHarness::SaveRequest>& asked = harness.saveRequests();
    const MessageItem voice = fileMessage(harness, u"v1"_s, u"v.m4a"_s, std::nullopt, MessageItemType::voice);

    // Cancelled: nothing is downloaded and nothing shown.
    const QString before = filesFloatingText(harness.window());
    fireAndForget(harness.state().saveAs(voice));
    QVERIFY(harness.settle([&] { return asked.size() == 1; }));
    // Gives whatever might follow the cancelled dialog a chance to run, so the checks that nothing
    // happened are not made too early.
    harness.processEvents();
    QCOMPARE(asked.first().title, u"Save File"_s);
    // The middle of the suggested name is not fixed here, unlike the 1234 in suggestedSaveNames(),
    // so only its start and end are compared.
    const QString suggested = asked.first().suggestedName;
    QVERIFY2(suggested.startsWith(u"voice_"_s) && suggested.endsWith(u".m4a"_s), qPrintable(suggested));
    QCOMPARE(filesFloatingText(harness.window()), before);
    QCOMPARE(harness.service().requestsTo(u"/media/uploads/files/v.m4a"_s, "GET").size(), 0);

    // Chosen: a fresh download each time, replacing the file there.
    harness.answerSavePathsWith(chosen);
    fireAndForget(harness.state().saveAs(voice));
    QVERIFY(harness.settle(
        [&] { return filesFloatingText(harness.window()) == AppLocalizations::current().fileSaved(); }));
    QCOMPARE(readAll(chosen), u"voice bytes"_s);
    QVERIFY(!(QFileInfo(chosen).permissions() & QFileDevice::ExeOwner));
    harness.advance(3s);
    fireAndForget(harness.state().saveAs(voice));
    // Three dialogs by now: the cancelled one and one for each save. Only the two saves download,
    // so two requests are expected next.
    QVERIFY(harness.settle([&] { return asked.size() == 3; }));
    QVERIFY(harness.settle(
        [&] { return harness.service().requestsTo(u"/media/uploads/files/v.m4a"_s, "GET").size() == 2; }));
    QCOMPARE(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"kept.m4a"_s});
    QCOMPARE(cachedFiles(), QStringList());  // save as keeps no copy
}

void ConversationFilesTest::withoutAnAddressNothingIsFound() {
    ConversationHarness harness;
    QVERIFY(harness.start());
    QVERIFY(openFilesChat(harness));
    harness.answerSavePathsWith(u"/tmp/x"_s);
    MessageItem message = fileMessage(harness, u"f1"_s, u"x"_s, u"x.pdf"_s);
    // The address is set but empty here, and the reset() further down removes it altogether. Both
    // must be reported as a missing file.
    message.mediaUrl = QString();
    fireAndForget(harness.state().openFile(message));
    QCOMPARE(filesFloatingText(harness.window()), u"File not found"_s);
    message.mediaUrl.reset();
    fireAndForget(harness.state().showInFolder(message));
    QCOMPARE(filesFloatingText(harness.window()), u"File not found"_s);
    // Saving has its own text for a missing address, and it is shown before any dialog: the path
    // prepared above is never asked for. As with the other two actions, the bar is there without
    // waiting.
    fireAndForget(harness.state().saveAs(message));
    QCOMPARE(filesFloatingText(harness.window()), u"Cannot save: file not found"_s);
    QVERIFY(harness.saveRequests().isEmpty());
    // Switches the language while the page is open: the text is looked up when the bar is shown,
    // so the next bar is already Chinese.
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    fireAndForget(harness.state().saveAs(message));
    QCOMPARE(filesFloatingText(harness.window()), u"无法保存：文件不存在"_s);
}
