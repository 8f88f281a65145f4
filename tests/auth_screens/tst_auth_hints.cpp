// The sign-in screens' texts at the window's default size in each language: the recovery line
// reads whole beside its button, the branding card's subtitles and the registration user-name
// hint wrap where they do not fit, never cut; the registration page fits the window.
#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_theme.h"
#include "app/features/auth/pages/login_page.h"
#include "app/features/auth/pages/register_page.h"
#include "app/features/auth/pages/register_steps.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/auth/widgets/auth_desktop_layout.h"
#include "framework/router/router_view.h"
#include "tests/auth_screens/screens_fixture.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// The window's size as the window service first opens it.
constexpr QSize kDefaultWindow(1200, 800);

// The lines hold the whole text, in order (a line may break at a blank or after a "/").
QString withoutBlanks(QString text) {
    return text.remove(u' ');
}

QString joinedLines(const QStringList& lines) {
    return withoutBlanks(lines.join(QString()));
}

}  // namespace

class AuthHintsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { AppLocalizations::setCurrentLanguage(AppLanguage::zhCN); }

    void textsReadWhole_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::newRow("en") << AppLanguage::en;
        QTest::newRow("zh-CN") << AppLanguage::zhCN;
        QTest::newRow("zh-TW") << AppLanguage::zhTW;
    }

    void textsReadWhole() {
        QFETCH(AppLanguage, language);
        AppLocalizations::setCurrentLanguage(language);
        // The client's own look: its fonts decide what fits.
        AppTheme::light().applyToApplication();
        {
            ScreensWorld world;
            QVERIFY(world.start(u"/login"_s));
            world.view().resize(kDefaultWindow);
            world.settle();
            LoginPage* login = world.page<LoginPage>();
            QVERIFY(login);

            // The recovery line: one line, whole, with its button in the same row.
            QLabel* hint = login->recoveryHint();
            QVERIFY(hint->isVisible());
            QVERIFY2(hint->contentsRect().width() >= hint->fontMetrics().horizontalAdvance(hint->text()),
                     qPrintable(u"%1 of %2 px"_s.arg(hint->contentsRect().width())
                                    .arg(hint->fontMetrics().horizontalAdvance(hint->text()))));
            QPushButton* forgot = login->forgotPasswordButton();
            QCOMPARE(forgot->mapTo(login, QPoint(0, forgot->height() / 2)).y() / 8,
                     hint->mapTo(login, QPoint(0, hint->height() / 2)).y() / 8);

            // The branding card: every subtitle whole, over as many lines as it needs.
            const AuthBrandingPanel* branding = login->frame()->branding();
            const QList<QPair<QString, QString>> features = branding->features();
            const QList<QStringList> lines = branding->subtitleLines();
            QCOMPARE(lines.size(), features.size());
            for (int i = 0; i < features.size(); ++i) {
                QCOMPARE(joinedLines(lines.at(i)), withoutBlanks(features.at(i).second));
                for (const QString& line : lines.at(i))
                    QVERIFY(!line.contains(u'…'));
            }
        }
        // The registration user name hint: wrapped where it does not fit, its field taller.
        ScreensWorld world;
        QVERIFY(world.start(u"/register"_s));
        world.view().resize(kDefaultWindow);
        world.settle();
        RegisterPage* registration = world.page<RegisterPage>();
        QVERIFY(registration);
        AuthLineEdit* username = registration->accountStep()->username;
        QVERIFY(username->text().isEmpty());
        const QStringList hintLines = username->hintLines();
        QVERIFY(!hintLines.isEmpty());
        QCOMPARE(joinedLines(hintLines), withoutBlanks(username->placeholderText()));
        QVERIFY(username->height() >= int(hintLines.size()) * username->fontMetrics().lineSpacing());
        // A field whose hint fits keeps one line and its height.
        AuthLineEdit* confirmation = registration->accountStep()->confirmation;
        QCOMPARE(confirmation->hintLines(), QStringList{confirmation->placeholderText()});
        QCOMPARE(confirmation->minimumHeight(), 48);
        testing::saveScreenshot(world.view(), testing::screenshotFolder(u"auth_screens"_s),
                                u"register_hint_"_s + appLanguageCode(language));
    }

    void registrationFitsTheWindow_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::newRow("en") << AppLanguage::en;
        QTest::newRow("zh-CN") << AppLanguage::zhCN;
    }

    // The registration page at the window's default size: its title and subtitle take a line
    // each, the bottom link shows inside the window, and "Already have an account?" stands on
    // the baseline of its "Log in now".
    void registrationFitsTheWindow() {
        QFETCH(AppLanguage, language);
        AppLocalizations::setCurrentLanguage(language);
        AppTheme::light().applyToApplication();
        ScreensWorld world;
        QVERIFY(world.start(u"/register"_s));
        world.view().resize(kDefaultWindow);
        world.settle();
        RegisterPage* registration = world.page<RegisterPage>();
        QVERIFY(registration);
        for (QLabel* label : {registration->accountStep()->title, registration->accountStep()->subtitle}) {
            QVERIFY2(label->height() < 2 * label->fontMetrics().lineSpacing(),
                     qPrintable(u"\"%1\" is %2 px tall"_s.arg(label->text()).arg(label->height())));
        }
        auto* link = registration->findChild<QPushButton*>(u"register_login_link"_s);
        auto* question = registration->findChild<QLabel*>(u"register_have_account"_s);
        QVERIFY(link && question);
        QVERIFY(link->isVisible() && question->isVisible());
        const QRect linkInWindow(link->mapTo(&world.view(), QPoint(0, 0)), link->size());
        QVERIFY2(QRect(QPoint(0, 0), kDefaultWindow).contains(linkInWindow),
                 qPrintable(u"the link's bottom at %1 px"_s.arg(linkInWindow.bottom())));
        // The label draws its line where its alignment puts it, the button centres its own.
        const QFontMetrics asked(question->font());
        const QRect room = question->contentsRect();
        const int spare = room.height() - asked.height();
        const Qt::Alignment vertical = question->alignment() & Qt::AlignVertical_Mask;
        const int offset = vertical & Qt::AlignVCenter ? spare / 2 : vertical & Qt::AlignBottom ? spare : 0;
        const int questionBaseline =
            question->mapTo(registration, room.topLeft()).y() + offset + asked.ascent();
        const QFontMetrics linked(link->font());
        const int linkBaseline = link->mapTo(registration, QPoint(0, 0)).y() +
                                 (link->height() - linked.height()) / 2 + linked.ascent();
        QVERIFY2(qAbs(questionBaseline - linkBaseline) <= 2,
                 qPrintable(u"baselines at %1 and %2 px"_s.arg(questionBaseline).arg(linkBaseline)));
    }

    // The wrapped hint follows the field's width: narrower, it takes more lines and the field
    // grows for them; wider again, one line and the field's own height.
    void theHintFollowsTheFieldsWidth() {
        AppLocalizations::setCurrentLanguage(AppLanguage::en);
        const QString hint = u"Username (3-20 chars, letters/numbers/underscores only)"_s;
        AuthLineEdit field(AuthIcon::person);
        field.setPlaceholderText(hint);
        QFont large = field.font();
        large.setPixelSize(16);
        field.setFont(large);
        field.resize(900, 48);
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        QCOMPARE(field.hintLines(), QStringList{hint});
        field.resize(200, 48);
        QTRY_VERIFY(field.hintLines().size() > 2);
        const int lines = int(field.hintLines().size());
        QTRY_VERIFY(field.minimumHeight() >= lines * field.fontMetrics().lineSpacing());
        QVERIFY(field.minimumHeight() > 48);
        QCOMPARE(joinedLines(field.hintLines()), withoutBlanks(hint));
        field.resize(900, field.height());
        QTRY_COMPARE(field.hintLines(), QStringList{hint});
        QTRY_COMPARE(field.minimumHeight(), 48);
    }
};

ZUVARO_TEST_MAIN(AuthHintsTest)
#include "tst_auth_hints.moc"
