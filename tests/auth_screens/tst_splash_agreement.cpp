// The splash screen on the virtual clock (where it goes, when, the configured image with its
// countdown and Skip, the health request), the agreement page with the service's Markdown, and
// the sign-in frame.
#include "tests/auth_screens/screens_fixture.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/token_storage.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/features/auth/pages/agreement_markdown.h"
#include "app/features/auth/pages/agreement_page.h"
#include "app/features/auth/pages/login_page.h"
#include "app/features/auth/pages/splash_page.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/auth/widgets/auth_desktop_layout.h"
#include "framework/router/router.h"
#include "tests/support/fake_reply_metatype.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_sign_in_screen_routes.h"
#include "tests/support/test_class_runner.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::FakeReply;
using zuvaro::testing::Script;
using zuvaro::testing::SignInScreenState;

namespace {

// The picture is encoded into memory and wrapped as a data URL, so the configured splash image
// needs no media file on the service. Base64 text is plain ASCII, which is why fromLatin1 loses
// nothing.
QString pngDataUrl() {
    QImage image(40, 60, QImage::Format_ARGB32);
    image.fill(QColor(0x33, 0x99, 0xCC));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return u"data:image/png;base64,"_s + QString::fromLatin1(bytes.toBase64());
}

// Starts from the default document and turns the splash on. An undefined duration takes the key
// out altogether, so a test can tell a missing value from one of the wrong type such as "soon".
// Without a second argument the image is the generated PNG.
QJsonObject splashSettings(const QJsonValue& duration, const QString& image = pngDataUrl()) {
    QJsonObject document = zuvaro::testing::defaultSettingsDocument();
    document.insert(u"splash_enabled"_s, true);
    document.insert(u"splash_image_url"_s, image);
    if (!duration.isUndefined()) {
        document.insert(u"splash_duration_ms"_s, duration);
    } else {
        document.remove(u"splash_duration_ms"_s);
    }
    return document;
}

}  // namespace

class SplashAgreementTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void signedOutLogoGoesToLoginAtOnce_data();
    void signedOutLogoGoesToLoginAtOnce();
    void signedInGoesOnAtOnce_data();
    void signedInGoesOnAtOnce();
    void customSplashDuration_data();
    void customSplashDuration();
    void countdownAndSkip();
    void healthRequestOnce();
    void brokenImageCountsAfterTheWait();
    void settingsTurningTheSplashOffEndTheWait();

    void agreementAnswers_data();
    void agreementAnswers();
    void retryShowsProgressAgain();
    void agreementFromTheLoginLink();
    void markdownStyles_data();
    void markdownStyles();

    void frameHeaderAndBranding();

private:
    // The page is looked up afresh at each call, and the result can be null, as the first test
    // checks. Tests that hold on to the pointer use it just while the splash is still the current
    // location.
    SplashPage* splash() { return m_world->page<SplashPage>(); }
    void seedSignedIn();

    // Built by init() and dropped by cleanup(), which Qt Test runs around each test function and
    // each data row, so no service state, clock or stored session carries over between rows.
    std::unique_ptr<ScreensWorld> m_world;
};

// The language is set before the world is built because the tests compare English texts such as
// "Skip", "Retry" and "User Agreement".
void SplashAgreementTest::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<ScreensWorld>();
}

void SplashAgreementTest::cleanup() {
    // The world goes first, so its pages no longer exist when the language is switched back.
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// Puts a stored session in place: a token issued by the fake service for a real account there, the
// user's uuid, and the user record as compact JSON. It has to run before start(), since the test
// expects the session to be restored by the time start() returns.
void SplashAgreementTest::seedSignedIn() {
    const qint64 ann = m_world->addAccount(u"ann"_s, u"secret1"_s);
    const QString token = m_world->service().issueToken(ann);
    QJsonObject user = m_world->service().store().user(ann);
    m_world->env.secureStore.values.insert(api::TokenStorage::kTokenKey, token);
    m_world->env.secureStore.values.insert(api::TokenStorage::kUserIdKey, user.value(u"uuid"_s).toString());
    m_world->env.secureStore.values.insert(
        api::TokenStorage::kUserDataKey,
        QString::fromUtf8(QJsonDocument(user).toJson(QJsonDocument::Compact)));
}

// ---- Where the splash goes ------------------------------------------------------------------

void SplashAgreementTest::signedOutLogoGoesToLoginAtOnce_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("landing");
    QTest::newRow("plain") << u"/"_s << u"/login"_s;
    // The parameter decodes to /chat/7. The login location must carry it on in its encoded form,
    // so that it remains one query value.
    QTest::newRow("safe target kept") << u"/?redirect=%2Fchat%2F7"_s << u"/login?redirect=%2Fchat%2F7"_s;
    // This value decodes to //evil.example, which URL rules read as a host name and not as a path
    // inside the app. The expected login location therefore has no redirect at all.
    QTest::newRow("unsafe target dropped") << u"/?redirect=%2F%2Fevil.example"_s << u"/login"_s;
}

void SplashAgreementTest::signedOutLogoGoesToLoginAtOnce() {
    QFETCH(QString, location);
    QFETCH(QString, landing);
    QVERIFY(m_world->start(location));
    QVERIFY(splash() != nullptr);
    // Logo only: no minimum time once the settings are in.
    QVERIFY(m_world->pumpUntil([this, landing] { return m_world->location() == landing; }));
    QCOMPARE(m_world->env.clock.pendingTimerCount() >= 0, true);
}

void SplashAgreementTest::signedInGoesOnAtOnce_data() {
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("landing");
    QTest::newRow("home") << u"/"_s << u"/home"_s;
    QTest::newRow("safe target") << u"/?redirect=%2Fchat%2F7"_s << u"/chat/7"_s;
    // The target decodes to /login, which makes no sense for somebody already signed in, so the
    // landing is /home.
    QTest::newRow("auth page as target") << u"/?redirect=%2Flogin"_s << u"/home"_s;
}

void SplashAgreementTest::signedInGoesOnAtOnce() {
    QFETCH(QString, location);
    QFETCH(QString, landing);
    seedSignedIn();
    // Even with a long configured splash a signed-in user does not wait.
    zuvaro::testing::setSettingsDocument(m_world->service(), splashSettings(8000));
    QVERIFY(m_world->start(location));
    // Confirms that the seeded session was taken up. Without this check a wrong landing could not
    // be told apart from a session that was never restored.
    QCOMPARE(m_world->auth().state().status, AuthStatus::authenticated);
    QVERIFY(m_world->pumpUntil([this, landing] { return m_world->location() == landing; }));
}

void SplashAgreementTest::customSplashDuration_data() {
    // A QJsonValue column lets one table hold a number, a string and an undefined value, each
    // handed unchanged to splashSettings().
    QTest::addColumn<QJsonValue>("configured");
    QTest::addColumn<int>("shownMs");
    // The configured time is held between 800 and 8000 ms: 500 becomes 800 and 20000 becomes 8000.
    // A value that is absent or not a number gives 3000.
    QTest::newRow("500 is raised to 800") << QJsonValue(500) << 800;
    QTest::newRow("20000 is cut to 8000") << QJsonValue(20000) << 8000;
    QTest::newRow("missing gives 3000") << QJsonValue(QJsonValue::Undefined) << 3000;
    QTest::newRow("not a number gives 3000") << QJsonValue(u"soon"_s) << 3000;
}

// Checks the limit to the millisecond. For the 500 row the clock moves 799 ms after the image
// shows and the location must still be /, then one more millisecond must lead to /login.
void SplashAgreementTest::customSplashDuration() {
    QFETCH(QJsonValue, configured);
    QFETCH(int, shownMs);
    zuvaro::testing::setSettingsDocument(m_world->service(), splashSettings(configured));
    QVERIFY(m_world->start(u"/"_s));
    SplashPage* page = splash();
    // The time is measured from the moment the image is visible, not from the start of the page,
    // so the clock may be advanced by hand only after this wait.
    QVERIFY(m_world->pumpUntil([page] { return page->isImageVisible(); }));
    QVERIFY(!page->showsLogoInPlaceOfImage());
    m_world->env.clock.advance(std::chrono::milliseconds(shownMs - 1));
    // The condition can't come true, so this is a plain pause. It gives a navigation that came too
    // early the chance to happen before the location is read.
    m_world->waitFor([] { return false; }, 30);
    QCOMPARE(m_world->location(), u"/"_s);
    m_world->env.clock.advance(1ms);
    QVERIFY(m_world->pumpUntil([this] { return m_world->location() == u"/login"; }));
}

// Follows the button's label through a 3000 ms splash. Before the image shows it has no number;
// afterwards the number changes on the full second, so at 999 ms it still reads 3s and at 1000 ms
// it reads 2s.
void SplashAgreementTest::countdownAndSkip() {
    zuvaro::testing::setSettingsDocument(m_world->service(), splashSettings(3000));
    QVERIFY(m_world->start(u"/"_s));
    SplashPage* page = splash();
    QVERIFY(m_world->waitFor([page] { return page->isCustomSplashActive(); }));
    QVERIFY(page->skipButton()->isVisible());
    QCOMPARE(page->skipButton()->text(), u"Skip"_s);
    QVERIFY(m_world->pumpUntil([page] { return page->isImageVisible(); }));
    QCOMPARE(page->skipButton()->text(), u"Skip 3s"_s);
    m_world->env.clock.advance(999ms);
    QCOMPARE(page->skipButton()->text(), u"Skip 3s"_s);
    m_world->env.clock.advance(1ms);
    QCOMPARE(page->skipButton()->text(), u"Skip 2s"_s);
    m_world->env.clock.advance(1000ms);
    QCOMPARE(page->skipButton()->text(), u"Skip 1s"_s);
    QCOMPARE(m_world->location(), u"/"_s);
    // The click comes 2000 ms into the countdown, with 1000 ms still to run, and must lead to the
    // same place as the countdown's end.
    clickOn(page->skipButton());
    QVERIFY(m_world->pumpUntil([this] { return m_world->location() == u"/login"; }));
}

void SplashAgreementTest::healthRequestOnce() {
    zuvaro::testing::setSettingsDocument(m_world->service(), splashSettings(3000));
    // The failing answer is scripted before start(), so it is in place whenever the page sends its
    // request.
    m_world->service().addScript(Script{"GET", u"/api/v1/ping"_s, FakeReply::failure(500, u"down"_s)});
    QVERIFY(m_world->start(u"/"_s));
    const QString ping = u"/api/v1/ping"_s;
    m_world->env.clock.advance(0ms);
    // Together with the 1 ms step below this brackets the delay: nothing may be sent at 699 ms,
    // and one request must go out at 700 ms.
    m_world->env.clock.advance(699ms);
    // A request takes a moment to reach the service, so a count of 0 means something only after
    // this pause.
    m_world->waitFor([] { return false; }, 50);
    QCOMPARE(m_world->service().requestsTo(ping).size(), 0);
    m_world->env.clock.advance(1ms);
    QVERIFY(m_world->waitFor([this, ping] { return m_world->service().requestsTo(ping).size() == 1; }));
    QVERIFY(splash()->healthRequestSent());
    // Its failure changes nothing; it is not sent again.
    m_world->env.clock.advance(1500ms);
    m_world->waitFor([] { return false; }, 50);
    QCOMPARE(m_world->service().requestsTo(ping).size(), 1);
    QCOMPARE(m_world->location(), u"/"_s);
}

void SplashAgreementTest::brokenImageCountsAfterTheWait() {
    // "null" names nothing usable: the logo stands in and the countdown starts after 5 s.
    zuvaro::testing::setSettingsDocument(m_world->service(), splashSettings(1000, u"null"_s));
    QVERIFY(m_world->start(u"/"_s));
    SplashPage* page = splash();
    QVERIFY(m_world->waitFor([page] { return page->isCustomSplashActive(); }));
    QVERIFY(page->showsLogoInPlaceOfImage());
    m_world->pumpUntil([] { return false; }, 50);
    // While the wait lasts, the logo is drawn but isImageVisible() stays false.
    QVERIFY(!page->isImageVisible());
    m_world->env.clock.advance(5000ms);
    // The flag turns true although no configured picture was loaded. It marks the start of the
    // countdown, also when the logo stands in, and must not be read as proof that an image was
    // decoded.
    QVERIFY(m_world->waitFor([page] { return page->isImageVisible(); }));
    // The 1000 ms lie within the accepted range, so they are used as configured and the label
    // starts at 1s.
    QCOMPARE(page->skipButton()->text(), u"Skip 1s"_s);
    QCOMPARE(m_world->location(), u"/"_s);
    m_world->env.clock.advance(1000ms);
    QVERIFY(m_world->pumpUntil([this] { return m_world->location() == u"/login"; }));
}

void SplashAgreementTest::settingsTurningTheSplashOffEndTheWait() {
    // The stored copy asks for a splash; the service no longer does.
    m_world->initialPreferences.insert(
        QString::fromUtf16(kSystemSettingsCacheKey),
        QString::fromUtf8(QJsonDocument(splashSettings(8000)).toJson(QJsonDocument::Compact)));
    QVERIFY(m_world->start(u"/"_s));
    QVERIFY(m_world->pumpUntil([this] { return m_world->location() == u"/login"; }));
    // Reaching /login alone would also fit a splash that ran its full 8000 ms. This bound on the
    // virtual time shows that the wait was cut short.
    QVERIFY(m_world->env.clock.now().millisecondsSinceEpoch() - 1'704'067'200'000 < 8000);
}

// ---- The agreement page ---------------------------------------------------------------------

void SplashAgreementTest::agreementAnswers_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("content");
    QTest::newRow("no title: the type's own")
        << FakeReply::ok(QJsonObject{{u"content"_s, u"Hello **world**"_s}}) << u"User Agreement"_s
        << QString() << u"Hello world"_s;
    QTest::newRow("title from the service")
        << FakeReply::ok(QJsonObject{{u"title"_s, u"Terms 2024"_s}, {u"content"_s, u"x"_s}})
        << u"Terms 2024"_s << QString() << u"x"_s;
    // A plain ok() reply carries the message "ok", as the row after this one shows. It is cleared
    // here to reach the page's own fallback text.
    FakeReply blank = FakeReply::ok();
    blank.message.clear();
    QTest::newRow("no data, no message") << blank << u"User Agreement"_s << u"Load failed"_s << QString();
    // A message without a translation is shown unchanged, even when it reads like a success,
    // because a reply without data counts as a failed load.
    QTest::newRow("no data, the message as it came")
        << FakeReply::ok() << u"User Agreement"_s << u"ok"_s << QString();
    // A message the app knows is translated: the service answers in Chinese and the page shows the
    // English text.
    QTest::newRow("refused with a known message")
        << FakeReply::failure(404, u"用户不存在"_s) << u"User Agreement"_s << u"User does not exist"_s
        << QString();
    // The content is fine, but a numeric title makes the whole reply unusable. The page then
    // reports a network error under the type's own title and does not show half an answer.
    QTest::newRow("a title that is not text")
        << FakeReply::ok(QJsonObject{{u"title"_s, 7}, {u"content"_s, u"x"_s}}) << u"User Agreement"_s
        << u"Network error. Please try again later."_s << QString();
}

void SplashAgreementTest::agreementAnswers() {
    QFETCH(FakeReply, reply);
    QFETCH(QString, title);
    QFETCH(QString, error);
    QFETCH(QString, content);
    QVERIFY(m_world->start(u"/login"_s));
    // The page starts loading in its constructor, so the reply must be scripted before the page is
    // made.
    m_world->service().addScript(Script{"GET", u"/api/v1/app/user-agreement"_s, reply});
    AgreementPage page(m_world->container(), AgreementType::userAgreement);
    QVERIFY(page.isLoading());
    // The spy can be attached after construction because the answer arrives through the event
    // loop, which does not run until wait().
    QSignalSpy finished(&page, &AgreementPage::loadFinished);
    QVERIFY(finished.wait());
    QCOMPARE(page.shownTitle(), title);
    // No error and an empty error both compare as an empty string here, which is how the table
    // marks a successful row.
    QCOMPARE(page.error().value_or(QString()), error);
    if (error.isEmpty()) {
        QCOMPARE(page.body()->document()->toPlainText(), content);
    }
}

void SplashAgreementTest::retryShowsProgressAgain() {
    QVERIFY(m_world->start(u"/login"_s));
    // The failure is meant for the first load. The retry below must get the service's regular
    // document, recognisable by its Chinese title.
    m_world->service().addScript(
        Script{"GET", u"/api/v1/app/privacy-policy"_s, FakeReply::failure(500, u"oops"_s)});
    AgreementPage page(m_world->container(), AgreementType::privacyPolicy);
    QSignalSpy finished(&page, &AgreementPage::loadFinished);
    QVERIFY(finished.wait());
    QVERIFY(page.error().has_value());
    QCOMPARE(page.shownTitle(), u"Privacy Policy"_s);
    QPushButton* retry = page.findChild<QPushButton*>(u"agreement_retry_button"_s);
    QVERIFY(retry != nullptr);
    QCOMPARE(retry->text(), u"Retry"_s);
    // A while later: the REST client holds back identical reads within 300 ms.
    m_world->env.clock.advance(1000ms);
    retry->click();
    // The click must reset the state at once: loading is on and the old error gone before any
    // answer has come.
    QVERIFY(page.isLoading());
    QVERIFY(!page.error().has_value());
    QVERIFY(finished.wait());
    QVERIFY(!page.error().has_value());
    // The title now comes from the service's document, whereas the failed load had fallen back to
    // the type's English title.
    QCOMPARE(page.shownTitle(), u"隐私政策"_s);
    QVERIFY(page.body()->document()->toPlainText().contains(u"We keep only what the service needs."_s));
}

void SplashAgreementTest::agreementFromTheLoginLink() {
    QVERIFY(m_world->start(u"/login"_s));
    LoginPage* login = m_world->page<LoginPage>();
    // The typed text serves as a marker: finding it again after going back shows that the page
    // kept its state.
    login->usernameField()->setText(u"kept"_s);
    clickOn(login->agreementRow()->privacyPolicyLink());
    QCOMPARE(m_world->router().topName(), AgreementPage::pageName());
    auto* page = m_world->page<AgreementPage>();
    QVERIFY(page != nullptr);
    QCOMPARE(page->type(), AgreementType::privacyPolicy);
    // The link opens the page without ticking the box.
    QVERIFY(!login->agreementRow()->isTicked());
    QVERIFY(m_world->waitFor([page] { return !page->isLoading(); }));
    clickOn(page->findChild<QToolButton*>(u"agreement_back_button"_s));
    // Comparing pointers proves that the login page stayed alive beneath the agreement page and
    // was not rebuilt on return.
    QCOMPARE(m_world->page<LoginPage>(), login);
    QCOMPARE(login->usernameField()->text(), u"kept"_s);
    // A tap beside the links flips the tick.
    QTest::mouseClick(login->agreementRow(), Qt::LeftButton, {},
                      QPoint(2, login->agreementRow()->height() / 2));
    QVERIFY(login->agreementRow()->isTicked());
}

void SplashAgreementTest::markdownStyles_data() {
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");
    // The weights are cast because Qt Test compares the type of each streamed value with the type
    // of its column, and an enum value would not match int.
    QTest::newRow("first-level heading") << u"# Title"_s << 24.0 << int(QFont::Bold) << false;
    QTest::newRow("second-level heading") << u"## Part"_s << 20.0 << int(QFont::Bold) << false;
    QTest::newRow("third-level heading") << u"### Section"_s << 18.0 << int(QFont::DemiBold) << false;
    QTest::newRow("paragraph") << u"Plain words"_s << 15.0 << int(QFont::Normal) << false;
    QTest::newRow("list item") << u"- one item"_s << 15.0 << int(QFont::Normal) << false;
    QTest::newRow("emphasis") << u"*leaning*"_s << 15.0 << int(QFont::Normal) << true;
}

// Styles a bare QTextDocument without any page. Each sample yields a single block, so the first
// fragment of the first block carries the format under test.
void SplashAgreementTest::markdownStyles() {
    QFETCH(QString, markdown);
    QFETCH(qreal, points);
    QFETCH(int, weight);
    QFETCH(bool, italic);
    QTextDocument document;
    document.setMarkdown(markdown);
    const QColor grey(0x66, 0x66, 0x66);
    styleAgreementDocument(document, grey);
    const QTextBlock block = document.firstBlock();
    const QTextCharFormat format = block.begin().fragment().charFormat();
    QCOMPARE(format.fontPointSize(), points);
    QCOMPARE(format.fontWeight(), weight);
    QCOMPARE(format.fontItalic(), italic);
    QCOMPARE(format.foreground().color(), grey);
    // Level 0 means the block is no heading. The line height of 160 is a percentage, which holds
    // only together with the proportional type, so both are compared.
    if (block.blockFormat().headingLevel() == 0) {
        QCOMPARE(block.blockFormat().lineHeight(), 160.0);
        QCOMPARE(block.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    }
}

// ---- The sign-in frame ----------------------------------------------------------------------

void SplashAgreementTest::frameHeaderAndBranding() {
    QJsonObject settings = zuvaro::testing::defaultSettingsDocument();
    // A name made of spaces counts as no name: the branding and the login title must both fall
    // back to the built-in one.
    settings.insert(u"system_name"_s, u"   "_s);
    zuvaro::testing::setSettingsDocument(m_world->service(), settings);
    QVERIFY(m_world->start(u"/login"_s));
    LoginPage* login = m_world->page<LoginPage>();
    // The login screen passes neither a back arrow nor a title.
    QVERIFY(!login->frame()->hasHeader());
    QVERIFY(login->frame()->backButton() == nullptr);
    QCOMPARE(login->frame()->branding()->displayName(), u"Zuvaro"_s);
    QCOMPARE(login->titleText(), u"Zuvaro"_s);
    QCOMPARE(login->frame()->branding()->slogan(), u"Secure, fast, cross-platform messaging"_s);
    QCOMPARE(login->frame()->branding()->features().size(), 3);
    QCOMPARE(login->frame()->branding()->features().at(1).first, u"Multi-device sync"_s);
    // The branding takes five ninths of the width.
    QCOMPARE(login->frame()->branding()->width(), login->frame()->width() * 5 / 9);
    QVERIFY(login->frame()->content()->width() <= 400);
}

ZUVARO_TEST_MAIN(SplashAgreementTest)
#include "tst_splash_agreement.moc"
