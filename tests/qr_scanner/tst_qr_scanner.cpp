// The QR scanner screen: what each kind of code does over the service double (own code,
// contacts, the user card, invitations, desktop sign-in), the repeat window, values that must
// stay one path segment, a screen closed while it waits, the gallery with real zxing-cpp, the
// camera layer on the fake camera and on this machine (no camera on CI), and the lifecycle.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/services/realtime/app_lifecycle_provider.h"
#include "app/features/qr/pages/qr_scanner_page.h"
#include "app/features/qr/services/qr_scanner.h"
#include "app/features/settings/pages/device_login_confirm_page.h"
#include "app/shared/views/camera_recorder.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/app_lifecycle.h"
#include "framework/router/router.h"
#include "framework/router/router_view.h"
#include "framework/state/provider_container.h"
#include "tests/support/api_fixture.h"
#include "tests/support/channel_double.h"
#include "tests/support/fake_camera.h"
#include "tests/support/fake_contact_routes.h"
#include "tests/support/fake_qr_scan_routes.h"
#include "tests/support/fake_sign_in_screen_routes.h"
#include "tests/support/screenshots.h"
#include "tests/support/signed_in_client.h"
#include "tests/support/test_class_runner.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using app::QRScannerPage;

namespace {

// Runs the scanner screen over a service double, with a scripted scanner in place of the camera.
// QrScannerCase builds the signed-in client, the router and the window anew for each test, and
// openScanner pushes the page, which gets its scanner from the overridden factory. A test then
// reports a text with see() and moves the clock in small steps until the page signals attemptEnded
// or the route changes. After that it compares the snack bar, the route stack, the recorded
// requests and the scanner's counts of starts and stops. Tests of the camera layer set m_cameras
// and m_realScanner before they open the screen.
constexpr qint64 kAlice = 31001;
constexpr qint64 kBob = 31002;    // a contact of Alice's
constexpr qint64 kCarol = 31003;  // not a contact

// The camera reports of a test: it says what it is told to and counts starts and stops.
class ScriptedQrScanner final : public app::QrScanner {
public:
    // Never suspends, so the state has changed by the time the call returns and a test can check
    // it on the next line. The flags are set before the signal, so a listener that asks isRunning
    // gets the new value.
    QCoro::Task<void> start() override {
        ++starts;
        m_running = true;
        m_initialized = true;
        Q_EMIT runningChanged(true);
        co_return;
    }
    // Leaves m_initialized as it is: a stopped scanner still counts as initialized.
    QCoro::Task<void> stop() override {
        ++stops;
        m_running = false;
        Q_EMIT runningChanged(false);
        co_return;
    }
    QCoro::Task<void> toggleTorch() override {
        torch = !torch;
        co_return;
    }
    // Only notes the path and finds no code; reading real pictures is tested with CameraQrScanner.
    QCoro::Task<QStringList> analyzeImage(QString path) override {
        analysed.append(path);
        co_return QStringList{};
    }
    bool isInitialized() const override { return m_initialized; }
    bool isRunning() const override { return m_running; }
    // Only marks the call; the object itself goes with its owner.
    void dispose() override { disposed = true; }
    QImage frame() const override { return {}; }

    // Each report starts with an empty entry and pads the value, so see("hello") reports "" and "
    // hello ". The page has to pass over the empty one and trim the other before it can recognize
    // anything.
    void see(const QString& value) { Q_EMIT detected(QStringList{QString(), u"  "_s + value + u" "_s}); }

    // Opening the screen makes one start. An attempt that ends on the scanner adds one stop and
    // one more start, hence the checks for 2.
    int starts = 0;
    int stops = 0;
    bool torch = false;
    bool disposed = false;
    QStringList analysed;

private:
    bool m_running = false;
    bool m_initialized = false;
};

// A picture of `text` as a QR code, written by zxing-cpp.
QImage qrPicture(const QString& text, int side = 360) {
    ZXing::MultiFormatWriter writer(ZXing::BarcodeFormat::QRCode);
    // A QR code needs a light border of four modules around it to be found reliably.
    writer.setMargin(4);
    const ZXing::BitMatrix matrix = writer.encode(text.toStdWString(), side, side);
    QImage picture(matrix.width(), matrix.height(), QImage::Format_Grayscale8);
    // The loops use the matrix's own size, not `side`, and a set bit is a dark module.
    for (int y = 0; y < matrix.height(); ++y)
        for (int x = 0; x < matrix.width(); ++x)
            picture.setPixel(x, y, matrix.get(x, y) ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    return picture;
}

class TestPage : public QLabel {
public:
    explicit TestPage(const QString& text) : QLabel(text) {}
};

}  // namespace

// What both classes share: the double with Alice signed in, Bob her contact and Carol not, the
// scanner of each screen (scripted, or the camera layer over `m_cameras`), a picked file and the
// router with plain pages for the places the scanner leaves for.
class QrScannerCase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds these slots in the derived classes too. Test functions belong in the derived
    // classes, because one declared here would run again in each of them.
    void initTestCase();
    void init();
    void cleanup();

protected:
    QRScannerPage* openScanner();
    // Empty when no snack bar is up.
    QString shownMessage() const;
    // Runs until the page's attempt ended (the clock moving for the resume pause).
    bool attemptEnds(QSignalSpy& ended, int count = 1);
    router::Router& router() { return m_container->read(app::appRouterProvider); }
    // Real I/O with the clock standing.
    static bool settle(const std::function<bool()>& done) { return QTest::qWaitFor(done, 10000); }

    // cleanup resets these in an order of its own; a new member that others point into needs its
    // place there as well.
    std::unique_ptr<ApiEnvironment> m_env;
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<QWidget> m_window;
    router::RouterView* m_view = nullptr;
    // The page owns the scanner, so this pointer turns null when the scanner is destroyed, which
    // lifecycle uses to see it go. With m_realScanner set it is not filled at all.
    QPointer<ScriptedQrScanner> m_scanner;
    // Read when the page asks the factory for its scanner, so it has to be set before openScanner.
    bool m_realScanner = false;
    // CameraQrScanner gets only a raw pointer to this, so it must be set before the screen opens
    // and outlive it.
    std::unique_ptr<app::CameraRecorder> m_cameras;
    std::unique_ptr<testing::ChannelDouble> m_files;
    // The path the file picker returns, read at each call. While it is empty the picker answers
    // without a value, as when the user picks nothing.
    QString m_picked;
};

// What each kind of code does, the repeat window and the desktop sign-in.
class TstQrScanner : public QrScannerCase {
    Q_OBJECT

private Q_SLOTS:
    void ownCodeNeverReachesTheServer();
    void contactOpensThePrivateChat_data();
    void contactOpensThePrivateChat();
    void userCard_data();
    void userCard();
    void invitations_data();
    void invitations();
    void repeatWindow();
    void desktopSignIn_data();
    void desktopSignIn();
};

// A screen closed while it waits, the names of a scanned user, values that must stay one path
// segment, the gallery with real zxing-cpp, the camera layer on the fake camera, the lifecycle
// and the pictures.
class TstQrScannerCamera : public QrScannerCase {
    Q_OBJECT

private Q_SLOTS:
    void closedScreenStaysQuiet();
    void scannedNames_data();
    void scannedNames();
    void unsafeValues_data();
    void unsafeValues();
    void galleryWithZxing();
    void cameraLayerOnTheFakeCamera();
    void lifecycle();
    void pictures_data() { testing::addScreenshotRows(); }
    void pictures();
};

// The camera layer on this machine's own cameras through the media module (none on CI), a test
// of its own: the media module's first load in a fresh home takes seconds.
class TstQrScannerMachineCamera : public QrScannerCase {
    Q_OBJECT

private Q_SLOTS:
    void noCameraOnThisMachine();
};

void QrScannerCase::initTestCase() {
    // The tests compare English texts. This runs once per class, so a test that changes the
    // language has to set it back itself.
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
}

void QrScannerCase::init() {
    m_env = std::make_unique<ApiEnvironment>();
    QVERIFY(m_env->start());
    testing::FakeService& service = m_env->service;
    // Builds a user record from fixed fields and then inserts the given ones, which replace a
    // fixed field of the same name.
    const auto user = [&](qint64 id, const QString& uuid, const QJsonObject& names) {
        QJsonObject record{
            {u"id"_s, id}, {u"uuid"_s, uuid}, {u"status"_s, 1}, {u"created_at"_s, u"2023-05-06T07:08:09Z"_s}};
        for (auto it = names.begin(); it != names.end(); ++it)
            record.insert(it.key(), it.value());
        service.addUser(record, u"pw"_s);
    };
    user(kAlice, u"u-alice"_s, {{u"username"_s, u"alice"_s}, {u"nickname"_s, u"Alice"_s}});
    user(kBob, u"u-bob"_s, {{u"username"_s, u"bob"_s}, {u"nickname"_s, u"Bob"_s}});
    user(kCarol, u"u-carol"_s,
         {{u"username"_s, u"carol"_s}, {u"nickname"_s, u"Carol"_s}, {u"bio"_s, u"Hi there"_s}});
    // Only Bob is added to Alice's contacts. That is what sends his code to a chat and Carol's to
    // the user card.
    testing::addFakeContact(
        service, kAlice,
        QJsonObject{
            {u"id"_s, kBob}, {u"uuid"_s, u"u-bob"_s}, {u"nickname"_s, u"Bob"_s}, {u"username"_s, u"bob"_s}});
    m_container = testing::clientContainer(service, m_env->dir.filePath(u"qr.ini"_s));
    // Both overrides are in place before signInClient uses the container, so no provider is built
    // from the real factory or the app's own routes.
    m_container->overrideProvider(app::qrScannerFactoryProvider, [this](ProviderContainer&) {
        auto factory = std::make_unique<app::QrScannerFactory>();
        // Decides at each call which scanner to make, so a test can still switch to the camera
        // layer after init.
        factory->create = [this]() -> std::unique_ptr<app::QrScanner> {
            if (m_realScanner)
                return std::make_unique<app::CameraQrScanner>(m_cameras.get());
            auto scanner = std::make_unique<ScriptedQrScanner>();
            m_scanner = scanner.get();
            return scanner;
        };
        return factory;
    });
    // The app's own routes that the scanner leaves for, as plain pages.
    m_container->overrideProvider(app::appRouterProvider, [](ProviderContainer&) {
        router::RouterConfig config;
        const auto page = [](const QString& name) {
            return [name](const router::RouterState&) {
                router::Page page;
                // The view's text holds the route's name and location, which makes a wrong page
                // easy to recognize in a picture of the window.
                page.view = [name](const router::RouterState& state) {
                    return new TestPage(name + state.location());
                };
                return page;
            };
        };
        // The scanner is not among these routes: openScanner pushes it as a page on top of the
        // root. topName returns the names given here, such as chatDetail.
        config.routes = {router::Route{u"/"_s, u"root"_s, page(u"root"_s), {}},
                         router::Route{u"/chat/:chatId"_s, u"chatDetail"_s, page(u"chat"_s), {}},
                         router::Route{u"/user/:userId"_s, u"userProfile"_s, page(u"user"_s), {}}};
        return std::make_unique<router::Router>(config);
    });
    QVERIFY(testing::signInClient(*m_env, *m_container, kAlice, u"alice"_s));
    // Stands in for the system's file dialog, so a click on the gallery button returns m_picked at
    // once and opens no dialog.
    m_files = std::make_unique<testing::ChannelDouble>(u"file_selector"_s, [this](const engine::MethodCall&) {
        return m_picked.isEmpty() ? engine::MethodResult::success() : engine::MethodResult::success(m_picked);
    });
    m_window = std::make_unique<QWidget>();
    m_window->resize(420, 780);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new router::RouterView(router(), m_window.get());
    // Without animations a pushed page is the current one straight away, which openScanner relies
    // on for its return value.
    m_view->setAnimationsEnabled(false);
    layout->addWidget(m_view);
    m_window->show();
    // Drops the requests made by signing in. Several tests check that a scan sent nothing, or
    // exactly one request, and would count them otherwise.
    m_env->service.clearRequests();
}

void QrScannerCase::cleanup() {
    // The window goes first, because its pages use the container and their scanner may use
    // m_cameras. The container follows before the cameras and the service that its providers work
    // with. The flag and the picked path are cleared because the same test object serves the next
    // test.
    m_window.reset();
    m_files.reset();
    m_container.reset();
    m_cameras.reset();
    m_realScanner = false;
    m_picked.clear();
    m_env.reset();
}

QRScannerPage* QrScannerCase::openScanner() {
    // Puts the page over the root, so the stack has two entries while the scanner is open. A test
    // that later finds two again after a scan knows that the scanner was replaced and not covered.
    router().pushPage(u"qrScanner"_s,
                      router::Page{router::PageKind::standard, [this](const router::RouterState&) {
                                       return new QRScannerPage(*m_container);
                                   }});
    // Null when the page on top is not a scanner.
    return qobject_cast<QRScannerPage*>(m_view->currentPage());
}

QString QrScannerCase::shownMessage() const {
    const app::PlainSnackBar* bar =
        app::PlainSnackBar::current(app::PlainSnackBar::defaultHost(m_window.get()));
    return bar ? bar->text() : QString();
}

bool QrScannerCase::attemptEnds(QSignalSpy& ended, int count) {
    // `count` is the total since the spy was made, not the number of further attempts:
    // repeatWindow passes 1, 2 and 3 in turn. The clock moves 25 ms at a time, for at most 10 s.
    return m_env->advanceUntil([&] { return ended.size() >= count; }, 10s, 25ms);
}

void TstQrScanner::ownCodeNeverReachesTheServer() {
    QRScannerPage* page = openScanner();
    QVERIFY(page);
    QSignalSpy ended(page, &QRScannerPage::attemptEnded);
    QCOMPARE(m_scanner->starts, 1);
    m_scanner->see(u"tandelo://user/u-alice"_s);
    // The page is busy as soon as the report is in, before any time has passed, which keeps a
    // second report from starting another attempt.
    QVERIFY(page->isBusy());
    QVERIFY(attemptEnds(ended));
    QCOMPARE(shownMessage(), u"This is your own QR code"_s);
    // The code is compared with the signed-in user on the device, so not even a user lookup goes
    // out.
    QVERIFY(m_env->service.requests().isEmpty());
    // Stopped while processing, started again after the pause.
    QCOMPARE(m_scanner->stops, 1);
    QCOMPARE(m_scanner->starts, 2);
}

void TstQrScanner::contactOpensThePrivateChat_data() {
    QTest::addColumn<QString>("scanned");
    // The code may name a user by uuid or by number; both rows must end in the same request and
    // the same route.
    QTest::newRow("by uuid") << u"u-bob"_s;
    QTest::newRow("by id") << QString::number(kBob);
}

void TstQrScanner::contactOpensThePrivateChat() {
    QFETCH(QString, scanned);
    QRScannerPage* page = openScanner();
    const QPointer<QRScannerPage> alive(page);
    QCOMPARE(router().stack().size(), 2);
    m_scanner->see(u"tandelo://user/"_s + scanned);
    // Waits for the route rather than for attemptEnded, because this scan ends by leaving the
    // scanner.
    QVERIFY(m_env->advanceUntil([&] { return router().location().startsWith(u"/chat/"_s); }, 10s, 25ms));
    const QList<testing::RecordedRequest> creates =
        m_env->service.requestsTo(u"/api/v1/chat/create"_s, "POST");
    QCOMPARE(creates.size(), 1);
    QCOMPARE(creates[0].jsonObject().value(u"type"_s).toInt(), 1);
    // The request carries Bob's number even when his uuid was scanned, so the page must have
    // resolved one to the other.
    QCOMPARE(creates[0].jsonObject().value(u"member_ids"_s).toArray(), QJsonArray{kBob});
    QVERIFY(!shownMessage().contains(u"card"_s));
    const QString location = router().location();
    QVERIFY2(location.endsWith(u"?name=Bob&type=private"_s), qPrintable(location));
    QVERIFY(!router().state().pathParameter(u"chatId"_s).isEmpty());
    // The scanner was replaced: Back leaves the chat for the page below, not the scanner.
    QCOMPARE(router().stack().size(), 2);
    // Qt may delete the replaced page later from the event loop, so the check lets events run.
    QTRY_VERIFY(!alive);
    router().pop();
    QCOMPARE(router().location(), u"/"_s);
}

void TstQrScanner::userCard_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("location");
    QTest::newRow("add") << u"qr_add_contact"_s << false << u"Added Carol to contacts"_s << u"/"_s;
    QTest::newRow("add refused") << u"qr_add_contact"_s << true
                                 << u"Failed to add contact. Please try again."_s << u"/"_s;
    // The only row that leaves the scanner. The others stay on it, and an empty message means that
    // no snack bar is expected.
    QTest::newRow("view profile") << u"qr_view_profile"_s << false << QString()
                                  << u"/user/31003?name=Carol"_s;
    QTest::newRow("cancel") << u"qr_cancel"_s << false << QString() << u"/"_s;
}

void TstQrScanner::userCard() {
    QFETCH(QString, button);
    QFETCH(bool, refused);
    QFETCH(QString, message);
    QFETCH(QString, location);
    // The service refuses with a text of its own in Chinese; the expected message shows that the
    // page says its own text instead.
    if (refused)
        m_env->service.scriptCode(u"/api/v1/contact/add"_s, 1, u"操作失败"_s);
    QRScannerPage* page = openScanner();
    QSignalSpy ended(page, &QRScannerPage::attemptEnded);
    m_scanner->see(u"tandelo://user/u-carol"_s);
    app::ModalBottomSheet* sheet = nullptr;
    // The card comes up only after the service has answered about the scanned user, so the sheet
    // is looked for again at each clock step.
    QVERIFY(m_env->advanceUntil(
        [&] {
            sheet = m_window->findChild<app::ModalBottomSheet*>();
            return sheet != nullptr;
        },
        10s, 25ms));
    QCOMPARE(sheet->content()->findChild<QLabel*>(u"qr_user_name"_s)->text(), u"Carol"_s);
    QCOMPARE(sheet->content()->findChild<QLabel*>(u"qr_user_username"_s)->text(), u"@carol"_s);
    QCOMPARE(sheet->content()->findChild<QLabel*>(u"qr_user_bio"_s)->text(), u"Hi there"_s);
    QCOMPARE(sheet->content()->findChild<QLabel*>(u"qr_user_letter"_s)->text(), u"C"_s);
    QTest::mouseClick(sheet->content()->findChild<QAbstractButton*>(button), Qt::LeftButton);
    // Going to the profile replaces the scanner, so there is no end of the attempt to wait for and
    // the checks below do not apply.
    if (button == u"qr_view_profile"_s) {
        QVERIFY(m_env->advanceUntil([&] { return router().location() == location; }, 10s, 25ms));
        QCOMPARE(router().stack().size(), 2);
        return;
    }
    QVERIFY(attemptEnds(ended));
    QCOMPARE(shownMessage(), message);
    QCOMPARE(m_env->service.requestsTo(u"/api/v1/contact/add"_s, "POST").size(),
             button == u"qr_add_contact"_s ? 1 : 0);
    // Goes through a variant, so the id matches whether it was sent as a number or as text.
    if (button == u"qr_add_contact"_s)
        QCOMPARE(m_env->service.requestsTo(u"/api/v1/contact/add"_s, "POST")[0]
                     .jsonObject()
                     .value(u"user_id"_s)
                     .toVariant()
                     .toString(),
                 QString::number(kCarol));
    // The camera runs again after each of these outcomes, a refusal and a cancel included.
    QCOMPARE(m_scanner->starts, 2);
    QCOMPARE(router().topName(), u"qrScanner"_s);
}

void TstQrScanner::invitations_data() {
    // `answer` holds fields that replace those of the service's normal reply, and `dropped` names
    // fields left out of it, so one row can change a single field.
    QTest::addColumn<bool>("approval");
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<QString>("location");  // empty: no chat opens
    QTest::addColumn<QString>("message");
    // The reply holds a chat id, yet no chat may open while the request still waits for approval.
    QTest::newRow("needs approval, with a chat id")
        << true << QJsonObject{{u"chat_id"_s, u"g-1"_s}} << QStringList() << QString()
        << app::localizeServerMessage(
               u"ok"_s, {u"Join request submitted. Please wait for approval."_s,
                         u"已提交加入申请，请等待管理员审批"_s, u"已提交加入申請，請等待管理員審批"_s});
    // Type 3 opens a channel. In the rows after it a missing type, a type sent as text and one
    // that is no number all open a group.
    QTest::newRow("a channel") << false << QJsonObject{{u"chat_type"_s, 3}} << QStringList()
                               << u"/chat/g-1?name=Hikers&type=channel"_s << QString();
    QTest::newRow("type missing") << false << QJsonObject() << QStringList{u"chat_type"_s}
                                  << u"/chat/g-1?name=Hikers&type=group"_s << QString();
    QTest::newRow("type as text") << false << QJsonObject{{u"chat_type"_s, u"2"_s}} << QStringList()
                                  << u"/chat/g-1?name=Hikers&type=group"_s << QString();
    QTest::newRow("type not a number") << false << QJsonObject{{u"chat_type"_s, u"abc"_s}} << QStringList()
                                       << u"/chat/g-1?name=Hikers&type=group"_s << QString();
    // Without a name in the reply the route falls back to "Group".
    QTest::newRow("no name") << false << QJsonObject() << QStringList{u"chat_name"_s}
                             << u"/chat/g-1?name=Group&type=group"_s << QString();
    // The question mark and the equals sign in the id have to be escaped as %3F and %3D; otherwise
    // "action=call" would become part of the route's query.
    QTest::newRow("an id with a query in it")
        << false << QJsonObject{{u"chat_id"_s, u"c?action=call"_s}} << QStringList()
        << u"/chat/c%3Faction%3Dcall?name=Hikers&type=group"_s << QString();
    // An empty id counts as a failed join, although the service accepted it.
    QTest::newRow("an empty chat id") << false << QJsonObject{{u"chat_id"_s, QString()}} << QStringList()
                                      << QString() << u"Failed to join group. Please try again."_s;
}

void TstQrScanner::invitations() {
    QFETCH(bool, approval);
    QFETCH(QJsonObject, answer);
    QFETCH(QStringList, dropped);
    QFETCH(QString, location);
    QFETCH(QString, message);
    // Bob is the only member, so Alice really joins by the code. The uuid is the chat id that the
    // reply gives unless a row replaces it.
    const qint64 chat = m_env->service.addChat(QJsonObject{
        {u"type"_s, 2},
        {u"uuid"_s, u"g-1"_s},
        {u"name"_s, u"Hikers"_s},
        {u"members"_s, QJsonArray{QJsonObject{{u"user_id"_s, QString::number(kBob)}, {u"role"_s, 3}}}}});
    testing::addFakeInvitation(m_env->service, u"INV42"_s, {chat, approval, answer, dropped});
    QRScannerPage* page = openScanner();
    QSignalSpy ended(page, &QRScannerPage::attemptEnded);
    m_scanner->see(u"tandelo://group/INV42"_s);
    if (location.isEmpty()) {
        QVERIFY(attemptEnds(ended));
        QCOMPARE(shownMessage(), message);
        QCOMPARE(router().topName(), u"qrScanner"_s);
        return;
    }
    QVERIFY(m_env->advanceUntil([&] { return router().topName() == u"chatDetail"_s; }, 10s, 25ms));
    // The row with an escaped id skips the comparison of the text; its id is checked in decoded
    // form through the path parameter below.
    if (!location.contains(u'%'))
        QCOMPARE(router().location(), location);
    // Takes what follows "type=" in the expected location, so "/chat/g-1?name=Hikers&type=channel"
    // gives "channel".
    QCOMPARE(router().state().queryParameter(u"type"_s).value_or(QString()), location.section(u"type="_s, 1));
    QVERIFY(!router().state().queryParameter(u"action"_s));
    // The router hands the conversation its id whole.
    QCOMPARE(router().state().pathParameter(u"chatId"_s), answer.value(u"chat_id"_s).toString(u"g-1"_s));
    QCOMPARE(router().stack().size(), 2);
    QCOMPARE(m_env->service.requestsTo(u"/api/v1/chat/invite/INV42/join"_s, "POST").size(), 1);
}

void TstQrScanner::repeatWindow() {
    QRScannerPage* page = openScanner();
    QSignalSpy ended(page, &QRScannerPage::attemptEnded);
    // Taken just before the report, with the clock standing, so it is also the time at which the
    // page accepts it.
    const Timestamp first = m_env->clock.now();
    m_scanner->see(u"hello"_s);
    QVERIFY(attemptEnds(ended, 1));
    QCOMPARE(shownMessage(), u"Unable to recognize QR code"_s);
    // Within 2 s of the first accepted report: ignored, and its time is not renewed.
    m_scanner->see(u"hello"_s);
    QVERIFY(!page->isBusy());
    QCOMPARE(ended.size(), 1);
    const qint64 sinceFirstMs =
        (m_env->clock.now().microsecondsSinceEpoch() - first.microsecondsSinceEpoch()) / 1000;
    // The attempt has used up part of the window by now. It must be less than 1999 ms, or there
    // would be no time left to step up to the edge.
    QVERIFY(sinceFirstMs < 1999);
    // Goes to exactly 1999 ms after the first report. If the attempt took 1500 ms, for example,
    // this adds 499 ms.
    QVERIFY(m_env->advance(std::chrono::milliseconds(1999 - sinceFirstMs)));
    m_scanner->see(u"hello"_s);
    QVERIFY(!page->isBusy());
    // At 2000 ms the same text counts again. Had the ignored reports renewed the time, the one at
    // 1999 ms would still block it here.
    QVERIFY(m_env->advance(1ms));
    m_scanner->see(u"hello"_s);
    QVERIFY(page->isBusy());
    QVERIFY(attemptEnds(ended, 2));
    // Another text at once.
    m_scanner->see(u"world"_s);
    QVERIFY(page->isBusy());
    QVERIFY(attemptEnds(ended, 3));
}

void TstQrScanner::desktopSignIn_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void TstQrScanner::desktopSignIn() {
    QFETCH(bool, confirm);
    testing::SignInScreenState& state = m_env->service.familyState<testing::SignInScreenState>();
    testing::SignInScreenState::QrTicket ticket;
    ticket.secret = u"s3cret"_s;
    ticket.deviceName = u"Desk"_s;
    // The map holds a copy of the ticket, so its status is read back from `state` later and not
    // from `ticket`. The blank in the key has to survive decoding the code and encoding the
    // request.
    state.qrTickets.insert(u"T 1"_s, ticket);
    QRScannerPage* page = openScanner();
    const QPointer<QRScannerPage> alive(page);
    m_scanner->see(u"tandelo://login/T%201"_s);
    app::DeviceLoginConfirmPage* confirmPage = nullptr;
    QVERIFY(m_env->advanceUntil(
        [&] {
            confirmPage = qobject_cast<app::DeviceLoginConfirmPage*>(m_view->currentPage());
            // The page on top is not enough: the confirm view shows only once the ticket's details
            // are there, and the checks below read them.
            return confirmPage && confirmPage->view() == app::DeviceLoginConfirmPage::View::confirm;
        },
        10s, 25ms));
    QCOMPARE(confirmPage->ticket(), u"T 1"_s);
    QVERIFY(confirmPage->details().has_value());
    QCOMPARE(confirmPage->details()->status, u"pending"_s);
    const QList<testing::RecordedRequest> statuses =
        m_env->service.requestsTo(u"/api/v1/auth/qr-login/status/T 1"_s);
    QCOMPARE(statuses.size(), 1);
    // The scanned T%201 was decoded for the page and is encoded once more here, not twice as
    // T%25201.
    QCOMPARE(statuses[0].encodedPath, u"/api/v1/auth/qr-login/status/T%201"_s);
    QVERIFY(statuses[0].query.isEmpty());
    QTest::mouseClick(confirmPage->findChild<QAbstractButton*>(confirm ? u"loginConfirmButton"_s
                                                                       : u"loginConfirmCancel"_s),
                      Qt::LeftButton);
    if (confirm) {
        QVERIFY(
            m_env->advanceUntil([&] { return shownMessage() == u"Desktop login approved"_s; }, 10s, 25ms));
        QCOMPARE(state.qrTickets.value(u"T 1"_s).status, u"confirmed"_s);
        // Both the confirm page and the scanner are gone, and only the root is left.
        QCOMPARE(router().stack().size(), 1);
        QTRY_VERIFY(!alive);
        return;
    }
    // Cancelling goes back to the same scanner, and the second start shows that it scans again.
    QVERIFY(m_env->advanceUntil([&] { return m_scanner && m_scanner->starts == 2; }, 10s, 25ms));
    QCOMPARE(router().topName(), u"qrScanner"_s);
    QVERIFY(!page->isBusy());
    QCOMPARE(state.qrTickets.value(u"T 1"_s).status, u"pending"_s);
}

void TstQrScannerCamera::closedScreenStaysQuiet() {
    // Keeps back the answer about the scanned user, so the screen can be closed while its request
    // is still open.
    m_env->service.scriptHoldAnswer(u"/api/v1/user/{id}"_s);
    QRScannerPage* page = openScanner();
    const QPointer<QRScannerPage> alive(page);
    m_scanner->see(u"tandelo://user/u-carol"_s);
    // The request must have reached the service before the page goes, or the test would not cover
    // an answer that arrives late.
    QTRY_COMPARE(m_env->service.heldAnswerCount(), 1);
    router().pop();
    QTRY_VERIFY(!alive);
    QCOMPARE(m_env->service.releaseHeldAnswers(), 1);
    // Expects the wait to run out: for two seconds of clock time no message, no new route and no
    // sheet may appear after the answer.
    QVERIFY(!m_env->advanceUntil(
        [&] {
            return !shownMessage().isEmpty() || router().stack().size() != 1 ||
                   m_window->findChild<app::ModalBottomSheet*>();
        },
        2s, 50ms));
    // The work that follows the lookup must stop too, so the contact list is not asked for.
    QVERIFY(m_env->service.requestsTo(u"/api/v1/contact/list"_s).isEmpty());
}

void TstQrScannerCamera::scannedNames_data() {
    QTest::addColumn<QJsonObject>("data");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("letter");
    QTest::newRow("nickname") << QJsonObject{{u"id"_s, 7}, {u"nickname"_s, u"Zed"_s}, {u"username"_s, u"z"_s}}
                              << u"Zed"_s << u"Z"_s;
    // The letter is the first character as written: "zoe" gives "z", not "Z".
    QTest::newRow("username only") << QJsonObject{{u"id"_s, 7}, {u"username"_s, u"zoe"_s}} << u"zoe"_s
                                   << u"z"_s;
    QTest::newRow("neither") << QJsonObject{{u"id"_s, 7}} << u"User"_s << u"U"_s;
    // An empty nickname is still a nickname: the name stays empty and does not fall back to the
    // username, while the letter falls back to U.
    QTest::newRow("an empty nickname")
        << QJsonObject{{u"id"_s, 7}, {u"nickname"_s, QString()}, {u"username"_s, u"zoe"_s}} << QString()
        << u"U"_s;
}

void TstQrScannerCamera::scannedNames() {
    QFETCH(QJsonObject, data);
    QFETCH(QString, name);
    QFETCH(QString, letter);
    const app::qr_rules::ScannedUser user = app::qr_rules::ScannedUser::fromJson(data);
    // The service sends the id as a number; the user holds it as text.
    QCOMPARE(user.id, u"7"_s);
    QCOMPARE(user.name, name);
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::zhCN);
    const QString chinese = app::qr_rules::ScannedUser::fromJson(data).name;
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
    if (name == u"User"_s)
        QCOMPARE(chinese, u"用户"_s);
    // The card's letter, over a user of the double with these names.
    QJsonObject record = data;
    // Replaces the row's id 7 and adds a uuid, so the double can find this user by the code
    // scanned below.
    record.insert(u"id"_s, 31009);
    record.insert(u"uuid"_s, u"u-names"_s);
    m_env->service.addUser(record, u"pw"_s);
    openScanner();
    m_scanner->see(u"tandelo://user/u-names"_s);
    app::ModalBottomSheet* sheet = nullptr;
    QVERIFY(m_env->advanceUntil(
        [&] { return (sheet = m_window->findChild<app::ModalBottomSheet*>()) != nullptr; }, 10s, 25ms));
    QCOMPARE(sheet->content()->findChild<QLabel*>(u"qr_user_letter"_s)->text(), letter);
    QCOMPARE(sheet->content()->findChild<QLabel*>(u"qr_user_name"_s)->text(), name);
}

void TstQrScannerCamera::unsafeValues_data() {
    QTest::addColumn<QString>("scanned");
    QTest::addColumn<QString>("rawPath");  // empty: refused before any request
    // Two dots would step up one level in a request path, so the value is refused before it gets
    // into one.
    QTest::newRow("dot dot") << u"tandelo://user/.."_s << QString();
    // The escaped slashes must reach the service still escaped. Decoded, they would turn one
    // segment into several and name a different path.
    QTest::newRow("a path in one segment")
        << u"tandelo://group/a%2F..%2Fwallet"_s << u"/api/v1/chat/invite/a%2F..%2Fwallet/join"_s;
    // The %07 turns into a control character only when it is decoded, so the check has to look at
    // the decoded value.
    QTest::newRow("a control character") << u"tandelo://user/ab%07cd"_s << QString();
    QTest::newRow("300 characters") << u"tandelo://user/"_s + QString(300, u'x') << QString();
}

void TstQrScannerCamera::unsafeValues() {
    QFETCH(QString, scanned);
    QFETCH(QString, rawPath);
    QRScannerPage* page = openScanner();
    QSignalSpy ended(page, &QRScannerPage::attemptEnded);
    m_scanner->see(scanned);
    QVERIFY(attemptEnds(ended));
    if (rawPath.isEmpty()) {
        QCOMPARE(shownMessage(), u"Unable to recognize QR code"_s);
        QVERIFY(m_env->service.requests().isEmpty());
        return;
    }
    // The invitation is unknown to the double, but the path that was asked for is what counts
    // here.
    const QList<testing::RecordedRequest> requests = m_env->service.requests();
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].encodedPath, rawPath);
    QCOMPARE(requests[0].method, QByteArray("POST"));
}

void TstQrScannerCamera::galleryWithZxing() {
    // The real scanner layer runs over a fake camera, so the page works as in the app up to the
    // device itself.
    m_cameras = std::make_unique<testing::FakeCameraRecorder>();
    m_realScanner = true;
    QRScannerPage* page = openScanner();
    QSignalSpy ended(page, &QRScannerPage::attemptEnded);
    QVERIFY(settle([&] { return page->scanner()->isRunning(); }));
    const QString code = m_env->dir.filePath(u"code.png"_s);
    QVERIFY(qrPicture(u"tandelo://user/u-alice"_s).save(code));
    const QString blank = m_env->dir.filePath(u"blank.png"_s);
    QImage white(400, 300, QImage::Format_RGB32);
    white.fill(Qt::white);
    QVERIFY(white.save(blank));

    // A picture without a code ends the attempt with the same message as a code of an unknown
    // kind.
    m_picked = blank;
    QTest::mouseClick(page->findChild<QAbstractButton*>(u"qr_gallery"_s), Qt::LeftButton);
    QVERIFY(attemptEnds(ended, 1));
    QCOMPARE(shownMessage(), u"Unable to recognize QR code"_s);
    QVERIFY(!page->isBusy());
    // The scanner must run again before the second pick, so that each pick starts from the same
    // state.
    QVERIFY(m_env->advanceUntil([&] { return page->scanner()->isRunning(); }, 2s, 25ms));

    m_picked = code;
    QTest::mouseClick(page->findChild<QAbstractButton*>(u"qr_gallery"_s), Qt::LeftButton);
    QVERIFY(attemptEnds(ended, 2));
    QCOMPARE(shownMessage(), u"This is your own QR code"_s);
    // Nothing picked: the camera stays as it is.
    m_picked.clear();
    QTest::mouseClick(page->findChild<QAbstractButton*>(u"qr_gallery"_s), Qt::LeftButton);
    // Waits in real time with the clock standing, so the page must get free without any pause. The
    // count of ended attempts stays at 2, because a pick without a file is not an attempt.
    QVERIFY(settle([&] { return !page->isBusy(); }));
    QCOMPARE(ended.size(), 2);
}

void TstQrScannerCamera::cameraLayerOnTheFakeCamera() {
    auto* fake = new testing::FakeCameraRecorder;
    // m_cameras takes over the fake; the raw pointer stays for looking into it. The scanner below
    // is local, so it is gone before cleanup drops the cameras.
    m_cameras.reset(fake);
    app::CameraQrScanner scanner(m_cameras.get());
    QSignalSpy detected(&scanner, &app::QrScanner::detected);
    QVERIFY(startTask(scanner.start()));
    QVERIFY(scanner.isRunning());
    // Codes are read with the back camera and with sound off, since scanning needs no microphone.
    QCOMPARE(fake->opened.constLast().lens, app::CameraLensDirection::back);
    QVERIFY(!fake->current()->audio());
    // A start while running is the "already" error.
    QSignalSpy failures(&scanner, &app::QrScanner::failed);
    // The task still ends normally; the error comes through the failed signal and error().
    QVERIFY(startTask(scanner.start()));
    QCOMPARE(failures.size(), 1);
    QCOMPARE(scanner.error()->kind, app::QrScannerErrorKind::controllerAlreadyInitialized);
    // The torch goes through the camera.
    QVERIFY(startTask(scanner.toggleTorch()));
    QVERIFY(fake->current()->torch());
    QVERIFY(startTask(scanner.stop()));
    QVERIFY(!scanner.isRunning());
    // A camera that cannot open; then no camera at all.
    fake->openError = app::CameraError{u"CameraAccessDenied"_s, u"Permission denied"_s};
    QVERIFY(startTask(scanner.start()));
    QCOMPARE(scanner.error()->kind, app::QrScannerErrorKind::permissionDenied);
    QCOMPARE(scanner.error()->detail, u"Permission denied"_s);
    fake->openError = app::CameraError{u"CameraError"_s, u"busy"_s};
    QVERIFY(startTask(scanner.start()));
    QCOMPARE(scanner.error()->kind, app::QrScannerErrorKind::genericError);
    // The open error is taken away first, so the empty camera list is the only reason left for the
    // next failure.
    fake->openError.reset();
    fake->cameras.clear();
    QVERIFY(startTask(scanner.start()));
    QCOMPARE(scanner.error()->kind, app::QrScannerErrorKind::unsupported);
    // A disposed scanner cannot be started again, and says so even before the missing camera
    // counts.
    scanner.dispose();
    QVERIFY(startTask(scanner.start()));
    QCOMPARE(scanner.error()->kind, app::QrScannerErrorKind::controllerDisposed);
    // Pictures: a QR code read by zxing-cpp, restricted to QR codes.
    QCOMPARE(app::decodeQrCodes(qrPicture(u"tandelo://group/abc"_s)), QStringList{u"tandelo://group/abc"_s});
    QImage blank(640, 360, QImage::Format_RGB32);
    blank.fill(Qt::gray);
    QVERIFY(app::decodeQrCodes(blank).isEmpty());
}

// The real camera layer over the media module. A machine without a camera (CI) shows the error
// view with Retry and the gallery, and the gallery still reads a code. The media module and its
// device listing answer in real time, the resume pause on the clock: each wait lets real time
// pass and moves the clock a little, and checks what it waits for once the attempt has ended.
void TstQrScannerMachineCamera::noCameraOnThisMachine() {
    m_cameras = app::createMediaModuleCameraRecorder();
    m_realScanner = true;
    QRScannerPage* page = openScanner();
    QVERIFY(page);
    // Waits for either outcome, so a machine with a camera reaches the skip below and does not run
    // into the time limit.
    const auto scannerAnswered = [&] { return page->showsErrorView() || page->scanner()->isRunning(); };
    // The first load of the media module in a fresh home builds the media framework's registry.
    QVERIFY2(QTest::qWaitFor(scannerAnswered, 60000), "the scanner neither started nor failed");
    if (page->scanner()->isRunning())
        QSKIP("this machine has a camera");
    QCOMPARE(page->errorViewText(), u"This device does not support QR scanning."_s);
    QCOMPARE(page->scanner()->error()->kind, app::QrScannerErrorKind::unsupported);
    auto* retry = page->findChild<QAbstractButton*>(u"qr_retry"_s);
    auto* gallery = page->findChild<QAbstractButton*>(u"qr_error_gallery"_s);
    QVERIFY(retry && retry->isVisible());
    QVERIFY(gallery && gallery->isVisible());

    // Retry asks the cameras again and comes back to the same view.
    QSignalSpy failures(page->scanner(), &app::QrScanner::failed);
    QTest::mouseClick(retry, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 30000));
    QVERIFY(page->showsErrorView());
    QCOMPARE(page->errorViewText(), u"This device does not support QR scanning."_s);

    // The gallery reads the picture with zxing-cpp; the own code shows its text, and the scanner
    // tries the cameras again after the pause.
    QSignalSpy ended(page, &QRScannerPage::attemptEnded);
    const QString code = m_env->dir.filePath(u"code.png"_s);
    QVERIFY(qrPicture(u"tandelo://user/u-alice"_s).save(code));
    m_picked = code;
    // Forgets the failure from Retry, so the wait further down can only end on a new one.
    failures.clear();
    QTest::mouseClick(gallery, Qt::LeftButton);
    QVERIFY(m_env->advanceUntil([&] { return !ended.isEmpty(); }, 60s, 25ms));
    QCOMPARE(shownMessage(), u"This is your own QR code"_s);
    QVERIFY(m_env->service.requests().isEmpty());
    // The new failure shows that the page went back to the cameras by itself after the attempt, as
    // it does when a camera is there.
    QVERIFY(QTest::qWaitFor([&] { return !failures.isEmpty(); }, 30000));
    QVERIFY(page->showsErrorView());
    QVERIFY(!page->isBusy());
}

void TstQrScannerCamera::lifecycle() {
    QRScannerPage* page = openScanner();
    QVERIFY(page);
    AppLifecycle& lifecycle = m_container->read(app::appLifecycleProvider);
    QCOMPARE(m_scanner->starts, 1);
    // Losing focus alone leaves the camera running; it stops only once the window is hidden.
    lifecycle.setStateForTesting(AppLifecycleState::inactive);
    QVERIFY(m_scanner->isRunning());
    QCOMPARE(m_scanner->stops, 0);
    lifecycle.setStateForTesting(AppLifecycleState::hidden);
    QVERIFY(!m_scanner->isRunning());
    QCOMPARE(m_scanner->stops, 1);
    lifecycle.setStateForTesting(AppLifecycleState::resumed);
    QCOMPARE(m_scanner->starts, 2);
    // Focus coming back again starts nothing more.
    lifecycle.setStateForTesting(AppLifecycleState::inactive);
    lifecycle.setStateForTesting(AppLifecycleState::resumed);
    QCOMPARE(m_scanner->starts, 2);
    // The torch.
    QTest::mouseClick(page->findChild<QAbstractButton*>(u"qr_torch"_s), Qt::LeftButton);
    // The button runs a task and the page's state follows it, so the check lets events run.
    QTRY_VERIFY(page->torch());
    QCOMPARE(page->findChild<QAbstractButton*>(u"qr_torch"_s)->toolTip(), u"Turn off flashlight"_s);
    // Closing disposes the scanner.
    const QPointer<ScriptedQrScanner> scanner = m_scanner;
    router().pop();
    QTRY_VERIFY(!scanner);
}

void TstQrScannerCamera::pictures() {
    QFETCH(app::AppLanguage, language);
    QFETCH(bool, dark);
    app::AppLocalizations::setCurrentLanguage(language);
    testing::ClientAppearance appearance(dark);
    const QString folder = testing::screenshotFolder(u"qr_scanner"_s);
    const QString suffix = QString::fromLatin1(QTest::currentDataTag());
    QRScannerPage* page = openScanner();
    // Runs the pending events, so the page is laid out before the picture is taken.
    QTest::qWait(0);
    QVERIFY(!testing::saveScreenshot(*m_window, folder, u"scanner_overlay_"_s + suffix).isEmpty());
    // The test sends the scanner's own signal, which brings up the error view without a failing
    // camera.
    Q_EMIT m_scanner->failed(
        app::QrScannerError{app::QrScannerErrorKind::unsupported, u"No video input was found."_s});
    QVERIFY(page->showsErrorView());
    QCOMPARE(page->errorViewDetail(), u"No video input was found."_s);
    QVERIFY(!testing::saveScreenshot(*m_window, folder, u"scanner_error_"_s + suffix).isEmpty());
    // A report is still accepted while the error view is up, so the card can follow in the same
    // run.
    m_scanner->see(u"tandelo://user/u-carol"_s);
    QVERIFY(m_env->advanceUntil([&] { return m_window->findChild<app::ModalBottomSheet*>() != nullptr; }, 10s,
                                25ms));
    QTest::qWait(0);
    QVERIFY(!testing::saveScreenshot(*m_window, folder, u"scanner_user_sheet_"_s + suffix).isEmpty());
    // init does not set the language, so without this the next test would run in the last row's
    // language.
    app::AppLocalizations::setCurrentLanguage(app::AppLanguage::en);
}

int main(int argc, char** argv) {
    return testing::runTestClasses<TstQrScanner, TstQrScannerCamera, TstQrScannerMachineCamera>(argc, argv);
}
#include "tst_qr_scanner.moc"
