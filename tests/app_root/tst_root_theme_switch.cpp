// A theme or language chosen in a settings sheet while the screen beneath it has changed: the
// assembled client over the demo account of the service double. The sheet opens from the
// settings tab, the shell then builds a conversation beneath it (the rail moved to the chats and
// a chat selected, as the shell's own selection does), and the choice is pressed in the sheet:
// the client takes the new look or language and keeps running, the conversation with it.
#include "app/bootstrap/zuvaro_app.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/theme_mode_notifier.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/home/pages/home_desktop_page.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/home/widgets/keyed_view.h"
#include "app/features/settings/pages/settings_page.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/router/router.h"
#include "tests/app_root/app_root_world.h"
#include "tests/app_root/widget_deletions.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/demo_seed.h"
#include "tests/support/test_class_runner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;

Q_DECLARE_METATYPE(zuvaro::app::ThemeMode)

namespace {

enum class SwitchSheet { theme, language };

}  // namespace

Q_DECLARE_METATYPE(SwitchSheet)

class RootThemeSwitchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void choiceOverAConversationBuiltBeneathTheSheet_data();
    void choiceOverAConversationBuiltBeneathTheSheet();

private:
    app::HomeDesktopPage* home() const;
    void settle();

    std::unique_ptr<AppRootWorld> m_world;
    testing::DemoAccount m_demo;
};

void RootThemeSwitchTest::init() {
    m_world = std::make_unique<AppRootWorld>();
    QVERIFY(m_world->start());
    m_demo = testing::seedDemoAccount(m_world->service());
    m_world->boot();
    m_world->root().resize(1280, 820);
    m_world->root().show();
    m_world->root().onFirstFrame();
    QVERIFY(m_world->signIn(u"demo"_s, u"demo1234"_s));
    router::Router& router = m_world->root().router();
    QVERIFY(m_world->advanceUntil([&] { return router.location() == u"/home"_s && home(); }, 20s));
}

void RootThemeSwitchTest::cleanup() {
    m_world.reset();
}

app::HomeDesktopPage* RootThemeSwitchTest::home() const {
    for (app::HomeDesktopPage* page : m_world->root().findChildren<app::HomeDesktopPage*>()) {
        if (page->isVisible())
            return page;
    }
    return nullptr;
}

void RootThemeSwitchTest::settle() {
    m_world->advanceUntil([] { return false; }, 800ms);
}

void RootThemeSwitchTest::choiceOverAConversationBuiltBeneathTheSheet_data() {
    QTest::addColumn<SwitchSheet>("sheet");
    QTest::addColumn<app::ThemeMode>("mode");
    QTest::addColumn<app::AppLanguage>("language");
    // The row pressed: the theme sheet lists system, light, dark; the language sheet simplified
    // Chinese, traditional Chinese, English.
    QTest::addColumn<int>("choice");
    using M = app::ThemeMode;
    using L = app::AppLanguage;
    QTest::addRow("light to dark") << SwitchSheet::theme << M::light << L::zhCN << 2;
    QTest::addRow("dark to light") << SwitchSheet::theme << M::dark << L::zhCN << 1;
    QTest::addRow("light to dark, in English") << SwitchSheet::theme << M::light << L::en << 2;
    QTest::addRow("Chinese to English, light") << SwitchSheet::language << M::light << L::zhCN << 2;
    QTest::addRow("English to Chinese, dark") << SwitchSheet::language << M::dark << L::en << 0;
}

void RootThemeSwitchTest::choiceOverAConversationBuiltBeneathTheSheet() {
    QFETCH(SwitchSheet, sheet);
    QFETCH(app::ThemeMode, mode);
    QFETCH(app::AppLanguage, language);
    QFETCH(int, choice);
    ProviderContainer& container = m_world->container();
    container.read(app::themeModeProvider).setThemeMode(mode);
    container.read(app::languageProvider).setLanguage(language);
    container.read(app::desktopNavIndexProvider).set(app::kNavSettings);
    settle();
    auto* settings = home()->sidebar()->findChild<app::SettingsPage*>();
    QVERIFY(settings);
    const QPointer<app::ModalBottomSheet> modal =
        sheet == SwitchSheet::theme ? settings->showThemeSheet() : settings->showLanguageSheet();
    QVERIFY(modal);
    QTRY_VERIFY(modal->isVisible());

    // Beneath the open sheet the shell goes to the chats and opens Lina's conversation.
    container.read(app::desktopNavIndexProvider).set(app::kNavChats);
    container.read(app::selectedChatIdProvider).set(QString::number(m_demo.linaChat));
    settle();
    QVERIFY(modal && modal->isVisible());
    QPointer<app::ChatDetailPage> conversation = home()->findChild<app::ChatDetailPage*>();
    QVERIFY(conversation);
    QTRY_VERIFY(conversation->isVisible());

    const QList<QWidget*> rows = modal->findChildren<QWidget*>(u"selectionOption"_s);
    QCOMPARE(rows.size(), 3);
    // Nothing is deleted while the change is handed to every widget: the conversation's rows
    // among them are built again afterwards.
    const QStringList deleted =
        testing::widgetsDeletedDuring([&] { QTest::mouseClick(rows.at(choice), Qt::LeftButton); });
    if (sheet == SwitchSheet::theme)
        QVERIFY2(deleted.isEmpty(), qPrintable(deleted.join(u"; "_s)));
    // A new language reaches the widgets as Qt's own walk of its change event, each window's
    // children in turn: nothing is deleted there either.
    const QStringList deletedByTheWalk = testing::widgetsDeletedDuring(
        [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange); });
    QVERIFY2(deletedByTheWalk.isEmpty(), qPrintable(deletedByTheWalk.join(u"; "_s)));
    settle();

    QTRY_VERIFY(!modal);
    if (sheet == SwitchSheet::theme) {
        const app::ThemeMode wanted = choice == 2 ? app::ThemeMode::dark : app::ThemeMode::light;
        QCOMPARE(container.read(app::themeModeProvider).state(), wanted);
        QVERIFY(conversation);
        QCOMPARE(app::AppColors::brightnessOf(conversation),
                 wanted == app::ThemeMode::dark ? app::Brightness::dark : app::Brightness::light);
    } else {
        QCOMPARE(container.read(app::languageProvider).state(),
                 choice == 2 ? app::AppLanguage::en : app::AppLanguage::zhCN);
        QVERIFY(conversation);
    }
    QVERIFY(conversation->isVisible());

    // And back again with the conversation open: the client still follows.
    container.read(app::themeModeProvider)
        .setThemeMode(container.read(app::themeModeProvider).state() == app::ThemeMode::dark
                          ? app::ThemeMode::light
                          : app::ThemeMode::dark);
    settle();
    QVERIFY(home());
}

ZUVARO_TEST_MAIN(RootThemeSwitchTest)
#include "tst_root_theme_switch.moc"
