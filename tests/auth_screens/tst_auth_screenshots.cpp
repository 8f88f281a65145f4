// Pictures of the splash, login, QR login, recovery and both registration steps in the light
// and dark themes, in English and simplified Chinese, saved under ZUVARO_SCREENSHOT_DIR. Each
// picture is also checked for the theme's background and its screen's own content.
#include "tests/auth_screens/screens_fixture.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/app_theme.h"
#include "app/features/auth/pages/forgot_password_page.h"
#include "app/features/auth/pages/login_page.h"
#include "app/features/auth/pages/register_page.h"
#include "app/features/auth/pages/register_steps.h"
#include "app/features/auth/pages/splash_page.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/auth/widgets/desktop_qr_login_section.h"
#include "app/shared/widgets/qr_code_view.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/fake_routes.h"
#include "tests/support/qr_decode.h"
#include "tests/support/test_class_runner.h"

#include <QBuffer>
#include <QPainter>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using zuvaro::testing::decodeQr;

// Drives the sign-in screens one at a time through a table of screen, theme and language, and
// saves a picture of each. A row first sets the application-wide language and theme, then builds a
// fresh world, opens it at the route of its screen and brings the page to a state worth showing,
// such as an error line or a decoded QR code. The picture is then read back from disk and sampled
// at fixed pixels. The metatype declared here lets Brightness travel as a column of the table.
Q_DECLARE_METATYPE(zuvaro::app::Brightness)

namespace {

// The gradient covers the whole image, which matters because a new QImage holds undefined pixels.
// Encoding the PNG into a data URL lets the settings carry the picture themselves.
QString splashImage() {
    QImage image(360, 540, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 360, 540);
    gradient.setColorAt(0, QColor(0x5E, 0xA1, 0xFF));
    gradient.setColorAt(1, QColor(0xFF, 0x8A, 0x65));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return u"data:image/png;base64,"_s + QString::fromLatin1(bytes.toBase64());
}

}  // namespace

class AuthScreenshotsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    // Qt Test pairs this with screens() by its _data suffix and runs that test once per row.
    void screens_data();
    void screens();
};

// Runs after each row, also one that failed early. Language and theme belong to the application,
// not to a world, so a dark row would otherwise leak into whatever runs next.
void AuthScreenshotsTest::cleanup() {
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    AppTheme::light().applyToApplication();
}

// Six screens in two themes and two languages give 24 rows. The row's name doubles as the
// picture's file name, so it has to stay unique: qr_login, dark, simplified Chinese becomes
// "qr_login_dark_zh_CN".
void AuthScreenshotsTest::screens_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<Brightness>("brightness");
    QTest::addColumn<AppLanguage>("language");
    for (const QString& screen : {u"splash"_s, u"login"_s, u"qr_login"_s, u"recovery"_s,
                                  u"register_account"_s, u"register_profile"_s}) {
        for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
            for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhCN}) {
                const QString name = screen + (brightness == Brightness::dark ? u"_dark"_s : u"_light"_s) +
                                     (language == AppLanguage::en ? u"_en"_s : u"_zh_CN"_s);
                QTest::newRow(qPrintable(name)) << screen << brightness << language;
            }
        }
    }
}

void AuthScreenshotsTest::screens() {
    QFETCH(QString, screen);
    QFETCH(Brightness, brightness);
    QFETCH(AppLanguage, language);
    AppLocalizations::setCurrentLanguage(language);
    AppTheme::forBrightness(brightness).applyToApplication();
    ScreensWorld world;
    // The splash settings go into the double before start(), which opens the first page at once.
    if (screen == u"splash") {
        QJsonObject settings = zuvaro::testing::defaultSettingsDocument();
        settings.insert(u"splash_enabled"_s, true);
        settings.insert(u"splash_image_url"_s, splashImage());
        settings.insert(u"splash_duration_ms"_s, 3000);
        zuvaro::testing::setSettingsDocument(world.service(), settings);
    }
    // Both registration rows match the "register" prefix and share one route; "login" and
    // "qr_login" fall through to /login and part ways only in the steps below.
    const QString location = screen == u"splash"              ? u"/"_s
                             : screen == u"recovery"          ? u"/forgot-password"_s
                             : screen.startsWith(u"register") ? u"/register"_s
                                                              : u"/login"_s;
    QVERIFY(world.start(location));
    const QColor background = AppColors::backgroundFor(brightness);

    if (screen == u"splash") {
        SplashPage* page = world.page<SplashPage>();
        QVERIFY(world.pumpUntil([page] { return page->isImageVisible(); }));
        // 900 ms stays well inside the 3000 ms the splash is set to last, so the page is still up,
        // with its countdown in seconds on the skip button.
        world.settle(900ms);
        QVERIFY(page->skipButton()->text().endsWith(u"s"_s));
    } else if (screen == u"login") {
        LoginPage* page = world.page<LoginPage>();
        page->usernameField()->setText(u"ann"_s);
        page->passwordField()->setText(u"secret1"_s);
        QTest::mouseClick(page->submitButton(), Qt::LeftButton);  // agreement not ticked: the error line
        world.settle();
        QVERIFY(page->errorLine()->hasMessage());
    } else if (screen == u"qr_login") {
        LoginPage* page = world.page<LoginPage>();
        page->agreementRow()->setTicked(true);
        QTest::mouseClick(page->qrButton(), Qt::LeftButton);
        QVERIFY(world.waitFor([page] { return page->qrSection()->codeView()->hasCode(); }));
        world.settle();
        // Decodes the pixels actually drawn, so a code that the theme's colours make unreadable
        // fails here even though its text is right.
        QCOMPARE(decodeQr(page->qrSection()->codeView()->grab().toImage()), page->qrSection()->qrText());
    } else if (screen == u"recovery") {
        ForgotPasswordPage* page = world.page<ForgotPasswordPage>();
        page->phoneField()->setText(u"23800000001"_s);
        QTest::mouseClick(page->codeButton(), Qt::LeftButton);
        world.settle();
        QVERIFY(page->messageLine()->hasMessage());
    } else {
        RegisterPage* page = world.page<RegisterPage>();
        RegisterAccountStep* account = page->accountStep();
        account->username->setText(u"newbie"_s);
        account->password->setText(u"secret1"_s);
        account->confirmation->setText(u"secret1"_s);
        // Waits, for up to 2 s of virtual time, until the user-name check has some answer;
        // has_value() does not tell whether the name is free.
        QVERIFY(world.advanceUntil([page] { return page->availability().has_value(); }, 2s));
        if (screen == u"register_profile") {
            QTest::mouseClick(account->next, Qt::LeftButton);
            // Compared straight after the click, with no wait: the step has to change within the
            // click itself. Index 1 is the profile step.
            QCOMPARE(page->step(), 1);
            page->profileStep()->nickname->setText(u"Newbie"_s);
            QTest::mouseClick(page->profileStep()->gender->femaleButton(), Qt::LeftButton);
        }
        world.settle();
    }
    const QString path = world.saveScreenshot(QString::fromLatin1(QTest::currentDataTag()));
    // Loading the saved file again proves it was written and is a readable picture; a failed load
    // gives a null image.
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    qInfo("wrote %s", qPrintable(path));
    if (screen == u"splash") {
        // Samples 4 px in from the bottom left corner, where the splash shows plain black or white
        // and not the theme's background colour.
        QCOMPARE(image.pixelColor(4, image.height() - 4),
                 brightness == Brightness::dark ? QColor(Qt::black) : QColor(Qt::white));
    } else {
        // The form half shows the theme's background; the branding half the primary gradient.
        QCOMPARE(image.pixelColor(image.width() - 4, image.height() - 4).rgb(), background.rgb());
        // The left edge at mid-height must differ from the background, which would catch a
        // branding half that was not painted.
        QVERIFY(image.pixelColor(4, image.height() / 2).rgb() != background.rgb());
    }
}

ZUVARO_TEST_MAIN(AuthScreenshotsTest)
#include "tst_auth_screenshots.moc"
