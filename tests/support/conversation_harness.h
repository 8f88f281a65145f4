#pragma once

// One signed-in installation over the service double with the conversation page open: three
// users, a private chat, a group and a channel with roles and two days of messages, the page
// opened by location (the app's router in a window) or embedded in a 1280 x 800 window, the
// virtual clock, the lifecycle adapter, the pasteboard, the clipboard, haptics and the double
// acting as another member.

#include "app/core/models/chat.h"
#include "framework/app_lifecycle.h"
#include "tests/support/api_fixture.h"
#include "tests/support/haptics_recorder.h"

#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

class QWidget;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::storage {
class IsarDatabase;
}

namespace zuvaro::router {
class Router;
class RouterView;
}  // namespace zuvaro::router

namespace zuvaro::app {
class ChatDetailPage;
class ChatDetailPageState;
class ChatListNotifier;
class MessageListNotifier;
enum class AppLanguage;
enum class Brightness;
}  // namespace zuvaro::app

namespace zuvaro::testing {
class CameraCaptureDouble;
class ClientAppearance;
class VoiceRecorderDouble;
}  // namespace zuvaro::testing

class ConversationHarness {
public:
    // Seeded users: "alice" (signed in), "bob" and "carol"; uuid = the id's text.
    static constexpr qint64 kAlice = 30001;
    static constexpr qint64 kBob = 30002;
    static constexpr qint64 kCarol = 30003;
    static constexpr int kWindowWidth = 1280;
    static constexpr int kWindowHeight = 800;

    ConversationHarness();
    ~ConversationHarness();
    ConversationHarness(const ConversationHarness&) = delete;
    ConversationHarness& operator=(const ConversationHarness&) = delete;

    // Starts the double with `settingsChanges` laid over its settings document, seeds the
    // users, the chats and their messages, signs Alice in and waits for her realtime
    // connection. False (with a warning) when any step failed.
    bool start(const QJsonObject& settingsChanges = {});

    // ---- the seeded world ----
    // Chat ids as text.
    const QString& privateChatId() const { return m_privateChat; }  // Alice and Bob
    const QString& groupChatId() const { return m_groupChat; }      // Alice owner, Bob admin, Carol member
    const QString& channelChatId() const { return m_channelChat; }  // Bob owner, Alice and Carol members
    static QString uuidOf(qint64 userId) { return QString::number(userId); }
    // The id the client knows a seeded message by (its "msg_id") by label, "" for an unknown one. Private
    // chat: "p_day1_bob", "p_day1_alice", "p_day2_system", "p_album_1".."p_album_3" (one album of three
    // images from Bob, "p_album_1" oldest), "p_revoked", "p_burn", "p_reply" (Alice's reply to "p_day1_bob"),
    // "p_last" (the newest). Group: "g_1".."g_3"; channel: "c_1", "c_2".
    QString messageId(const QString& label) const { return m_labels.value(label); }
    // Adds `count` plain texts from Bob to the private chat, older than every seeded message
    // (seq below them), so that paging has something to fetch; labels "older_1" (the oldest) to
    // "older_<count>". Call before opening the page.
    void seedOlderHistory(int count);

    // Lays `details` (any of "my_role", "can_send_message", "can_send_media",
    // "allow_anonymous", "allow_forward", "member_protection", "can_pin_messages",
    // "pending_request", "target_user_id", "online_count", "member_count") over GET /chat/{id}
    // as `viewer` reads it; later calls add to the earlier ones.
    void setChatDetails(const QString& chatId, const QJsonObject& details, qint64 viewer = kAlice);
    // Changes the settings document the double serves from now on (the client sees it on its
    // next settings read).
    void serveSettings(const QJsonObject& changes);
    // A group owned by Alice with one member for each (nickname, username), in that order
    // (user ids 30101 on, uuid = the id's text); its chat id as text.
    QString seedGroupWithMembers(const QList<std::pair<QString, QString>>& members,
                                 const QString& name = QStringLiteral("Ten of us"));
    // A user of the double: id, nickname and username.
    static qint64 seededMemberId(int index) { return 30101 + index; }

    // ---- doubles of the client's own parts, set before start() ----
    // A call controller that places every call at once (no media), recording each request.
    struct PlacedCall {
        std::optional<QString> peerAvatar;
        QString peerName;
        QString peerUserId;
        int callType = 0;  // CallType as a number
    };
    void placeCallsWithoutMedia() { m_placeCalls = true; }
    const QList<PlacedCall>& placedCalls() const { return *m_placedCalls; }
    // The camera recorder's launcher answers with this recording (path, name, bytes) or, for
    // none, as if the user left the recorder.
    void answerRecordingsWith(const std::optional<std::tuple<QString, QString, QByteArray>>& recording) {
        m_recording = recording;
        m_recordingDouble = true;
    }
    int recordingRequests() const { return *m_recordingRequests; }
    // The voice recorder and the camera's photo capture are doubles (set before start()); the
    // doubles themselves once started.
    void useMediaDoubles() { m_mediaDoubles = true; }
    zuvaro::testing::VoiceRecorderDouble& voiceRecorder();
    zuvaro::testing::CameraCaptureDouble& cameraCapture();

    // ---- the file dialog ----
    // The "file_selector" plug-in answers "openFiles" with these paths from now on (an empty
    // list: the user gave up).
    void answerFilePicksWith(const QStringList& paths);
    // The "openFiles" calls so far, each with the extensions it offered (empty: any file).
    const QList<QStringList>& filePickRequests() const { return m_filePickRequests; }
    // The folder each "openFiles" call asked the dialog to start in (empty: none).
    const QStringList& filePickFolders() const { return m_filePickFolders; }
    // "openFile" (one file) answers with `path` from now on (none: the user gave up).
    void answerSingleFilePicksWith(const std::optional<QString>& path);
    // The "openFile" calls so far, each with the extensions it offered.
    const QList<QStringList>& singleFilePickRequests() const { return m_singleFilePickRequests; }
    // "getSavePath" answers with `path` from now on (none: the user gave up).
    void answerSavePathsWith(const std::optional<QString>& path);
    // The "getSavePath" calls so far: the dialog's title and the name it suggested.
    struct SaveRequest {
        QString title;
        QString suggestedName;
    };
    const QList<SaveRequest>& saveRequests() const { return m_saveRequests; }

    // ---- the desktop's launcher and file manager ----
    // The "url_launcher" plug-in answers "launch" with `opened` from now on (false: the desktop
    // opened nothing), recording each address it is asked to open.
    void answerLaunchesWith(bool opened);
    const QStringList& launchedUrls() const { return m_launchedUrls; }
    // The "share" plug-in answers "shareFile" (show the file in the file manager) with `shown`
    // from now on, recording each path it is asked to reveal.
    void answerRevealsWith(bool shown);
    const QStringList& revealedPaths() const { return m_revealedPaths; }

    // ---- drag and drop onto the page ----
    // Drag-enter, drag-leave and drop events carrying `paths` as local file addresses, sent to
    // the page's drop target.
    void dragEnterFiles(const QStringList& paths);
    void dragLeave();
    void dropFiles(const QStringList& paths);

    // ---- media fixtures, in a folder of the test's own ----
    // The folder; each fixture below writes a new file there and gives its path.
    QString mediaFolder();
    // A 12-megapixel (4000 x 3000) JPEG.
    QString twelveMegapixelJpeg(const QString& name = QStringLiteral("photo_12mp.jpg"));
    // A small JPEG of `size`, padded to `totalBytes` when given.
    QString jpegFixture(const QString& name, QSize size = QSize(64, 48), qint64 totalBytes = 0);
    QString undecodableJpeg(const QString& name = QStringLiteral("broken.jpg"));
    QString pdfFixture(const QString& name = QStringLiteral("report.pdf"));
    // Zeros of exactly `bytes` bytes (a limit, or one byte over it).
    QString sizedFile(const QString& name, qint64 bytes);
    // The two-second test video, made once per harness; empty when GStreamer cannot make it.
    QString videoFixture();

    // ---- the client ----
    zuvaro::ProviderContainer& container() { return *m_container; }
    zuvaro::testing::FakeService& service() { return env.service; }
    zuvaro::app::ChatListNotifier& chatList();
    zuvaro::app::MessageListNotifier& messageList(const QString& chatId);

    // ---- opening the page ----
    // Goes to `location` ("/chat/<id>?name=..&type=group") on the app router, shown in the
    // 1280 x 800 window; the page the router shows, or null.
    zuvaro::app::ChatDetailPage* openByLocation(const QString& location);
    // The page embedded in the window as the desktop home shell does it (key "chat_" + id +
    // "_" + uuid), filling the window.
    zuvaro::app::ChatDetailPage* openEmbedded(const QString& chatId, const QString& name,
                                              zuvaro::app::ChatType type,
                                              const std::optional<QString>& avatar = std::nullopt);
    // The same page built and shown, before the event loop has run: what comes next (its first
    // frame, its loads) is the caller's to run.
    zuvaro::app::ChatDetailPage* showEmbedded(const QString& chatId, const QString& name,
                                              zuvaro::app::ChatType type,
                                              const std::optional<QString>& avatar = std::nullopt);
    // Closes the page: the router pops it (by location), or it is deleted (embedded).
    void closePage();
    // Replaces the embedded page by another chat's, as the shell does on a new selection.
    zuvaro::app::ChatDetailPage* replaceEmbedded(const QString& chatId, const QString& name,
                                                 zuvaro::app::ChatType type);
    zuvaro::app::ChatDetailPage* page() const;
    zuvaro::app::ChatDetailPageState& state() const;
    QWidget& window() { return *m_window; }
    zuvaro::router::Router& router();
    // The name of the app router's top page ("chatDetail", "/call", "meeting", ...).
    QString topPageName();
    // Pops the app router's top page (a page left with its back arrow).
    void popTopPage();

    // Runs the event loop until the page's first-frame steps ran and its first load ended.
    bool waitOpened(int timeoutMs = 20000);
    // The look of the window (and every page in it), installed as the client installs its theme,
    // and the interface language.
    void setBrightness(zuvaro::app::Brightness brightness);
    void setLanguage(zuvaro::app::AppLanguage language);

    // ---- time and the application lifecycle ----
    // Moves the virtual clock by `span`, letting real I/O settle before and after.
    void advance(std::chrono::milliseconds span);
    // Moves the clock in steps until `done` holds; false when it never did.
    bool advanceUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(30),
                      std::chrono::milliseconds step = std::chrono::milliseconds(50));
    // Lets real I/O and events run with the clock standing, until `done` holds.
    bool settle(const std::function<bool()>& done, int timeoutMs = 10000);
    // Lets queued events run (rebuilds, first-frame steps) without moving the clock.
    void processEvents();
    // Moves the lifecycle adapter of the container to `state`.
    void setLifecycle(zuvaro::AppLifecycleState state);

    // ---- platform doubles ----
    // The "pasteboard" plug-in: the copied image (PNG bytes), or null for none, and files.
    void setPasteboardImage(const QImage& image);
    void setPasteboardFiles(const QStringList& files);
    void clearPasteboard();
    int pasteboardCalls() const { return m_pasteboardCalls; }
    // The system clipboard's text.
    static QString clipboardText();
    static void setClipboardText(const QString& text);
    // Haptic ticks since the harness started (selection, light, medium).
    int selectionTicks() const;
    int lightTicks() const;
    int mediumTicks() const;

    // ---- the double acting as another member ----
    // A REST call as `userId` (a fresh token), answered by the double: the envelope's "data",
    // or none when the code was not 0 (the envelope then lands in `envelope`).
    std::optional<QJsonValue> callAs(qint64 userId, const QByteArray& method, const QString& path,
                                     const QJsonObject& body = {}, QJsonObject* envelope = nullptr);
    // Sends a text to `chatId` as `userId` through "/message/send"; the double stores it and
    // pushes "new_message" to the other members. The message's "msg_id", or "" on a refusal.
    QString sendAs(qint64 userId, const QString& chatId, const QString& text, const QJsonObject& extra = {});
    // Frames the client sent on Alice's connections, of `type` ("subscribe", "typing"), oldest
    // first.
    QList<QJsonObject> clientFrames(const QString& type) const;

    // The ids of `chatId` this account deleted locally, as the message list stores them
    // ("deleted_messages_" + uuid + "_" + chat id), oldest first.
    QStringList deletedMessageIds(const QString& chatId);

    // ---- pictures ----
    // Saves the window as "<name>.png" in the test output folder (ZUVARO_SCREENSHOT_DIR, else
    // screenshots/conversation beside the tests); the path written.
    QString saveScreenshot(const QString& name);

    ApiEnvironment env;

private:
    bool seed();
    bool signIn(std::unique_ptr<zuvaro::storage::IsarDatabase> database);
    qint64 addMessage(qint64 chatId, const QString& label, QJsonObject message);
    void ensureWindow();
    void dropPage();

    std::unique_ptr<zuvaro::ProviderContainer> m_container;
    std::unique_ptr<zuvaro::testing::ClientAppearance> m_appearance;
    std::unique_ptr<QWidget> m_window;
    QPointer<zuvaro::router::RouterView> m_routerView;
    QPointer<zuvaro::app::ChatDetailPage> m_embedded;
    QString m_privateChat;
    QString m_groupChat;
    QString m_channelChat;
    QHash<QString, QString> m_labels;
    QString m_preferencesFile;
    std::optional<QByteArray> m_pasteboardImage;
    QStringList m_pasteboardFiles;
    int m_pasteboardCalls = 0;
    zuvaro::testing::HapticsRecorder m_haptics;
    bool m_placeCalls = false;
    std::shared_ptr<QList<PlacedCall>> m_placedCalls = std::make_shared<QList<PlacedCall>>();
    bool m_recordingDouble = false;
    std::optional<std::tuple<QString, QString, QByteArray>> m_recording;
    std::shared_ptr<int> m_recordingRequests = std::make_shared<int>(0);
    bool m_mediaDoubles = false;
    void installFilePicker();
    bool m_filePickerInstalled = false;
    QStringList m_filePicks;
    QList<QStringList> m_filePickRequests;
    QStringList m_filePickFolders;
    std::optional<QString> m_singleFilePick;
    QList<QStringList> m_singleFilePickRequests;
    std::optional<QString> m_savePath;
    QList<SaveRequest> m_saveRequests;
    bool m_launcherInstalled = false;
    bool m_launchesOpen = true;
    QStringList m_launchedUrls;
    bool m_shareInstalled = false;
    bool m_revealsShown = true;
    QStringList m_revealedPaths;
    std::unique_ptr<QTemporaryDir> m_mediaDir;
    QString m_videoFixture;
    int m_selectionStart = 0;
    int m_lightStart = 0;
    int m_mediumStart = 0;
    qint64 m_dayOneMs = 0;
};

namespace zuvaro::testing {

// The four looks the conversation's pictures are taken in, as a test's data columns
// "brightness" and "language": light and dark, in English and in simplified Chinese.
void addConversationPictureLooks();
// The file-name suffix of a look: "light_en", "dark_zh-CN" and so on.
QString conversationPictureLookSuffix(zuvaro::app::Brightness brightness, zuvaro::app::AppLanguage language);

}  // namespace zuvaro::testing
