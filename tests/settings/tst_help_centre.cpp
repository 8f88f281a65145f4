// The help centre over a signed-in client of the service double: the search, the support
// channels the server settings give, the link and clipboard actions and the feedback buttons.
#include "app/features/settings/pages/faq_page.h"
#include "app/shared/views/in_app_browser.h"
#include "app/shared/views/in_app_browser_route.h"
#include "app/shared/views/web_view_controller.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "tests/settings/settings_screen_fixture.h"
#include "tests/support/channel_double.h"
#include "tests/support/test_class_runner.h"

#include <QClipboard>
#include <QLineEdit>
#include <QToolButton>

using zuvaro::testing::ChannelDouble;

namespace {

// Reads the labels in the order findChildren returns them. isVisibleTo(page) asks whether a label
// would show if the page did, so hidden labels are left out and the result does not depend on the
// window being on screen.
QStringList counts(QWidget* page) {
    QStringList list;
    for (const QLabel* label : page->findChildren<QLabel*>(u"faqCategoryCount"_s)) {
        if (label->isVisibleTo(page))
            list.append(label->text());
    }
    return list;
}

// Gives an empty string when no bar is up, so a comparison with an expected text fails with a
// readable message instead of following a null pointer.
QString shownBar(QWidget* page) {
    const PlainSnackBar* bar = PlainSnackBar::current(PlainSnackBar::defaultHost(page));
    return bar ? bar->text() : QString();
}

// Looks at the direct children of the sheet's content, in child order. The "both, in order" row of
// supportOptions_data() depends on that order: the online option first, then QQ.
QStringList optionNames(ModalBottomSheet* sheet) {
    QStringList names;
    for (const QWidget* child : sheet->content()->findChildren<QWidget*>(
             QRegularExpression(u"^faq.*Option$"_s), Qt::FindDirectChildrenOnly))
        names.append(child->objectName());
    return names;
}

}  // namespace

// Each test signs in through the fixture first, passing server settings where it needs support
// channels, and then builds the page with show<FAQPage>(): false gives the full page, true the
// panel. After that it acts through the page's widgets or public methods and reads the result from
// labels, the open sheet, the snack bar, the clipboard or the recorded haptics.
class HelpCentreTest : public SettingsScreenFixture {
    Q_OBJECT

private Q_SLOTS:
    void init() {
        initFixture();
        m_haptics = std::make_unique<Haptics>();
        Haptics::install(m_haptics.get());
    }
    void cleanup() {
        // Uninstalled before the object is destroyed, because install() was handed a raw pointer
        // while m_haptics keeps the ownership.
        Haptics::install(nullptr);
        m_haptics.reset();
        cleanupFixture();
    }

    void search_data();
    void search();
    void languageSwitchKeepsTheQuery();
    void supportOptions_data();
    void supportOptions();
    void onlineLinks();
    void qqNumberIsCopied();
    void feedbackButtons();
    void pageAndPanelForms();

private:
    std::unique_ptr<Haptics> m_haptics;
};

// An empty "counts" list means that the empty state is expected. An empty "questions" list means
// only that the question texts are not compared, as in the rows where every item matches.
void HelpCentreTest::search_data() {
    QTest::addColumn<AppLanguage>("language");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<bool>("supportCard");
    QTest::newRow("empty: everything")
        << AppLanguage::en << QString() << QStringList{u"3 questions"_s, u"2 questions"_s} << QStringList{}
        << true;
    // The category whose items do not match disappears, so a single count is left. The text reads
    // "1 questions" because the English wording has no separate singular.
    QTest::newRow("sms: item 1.2 only")
        << AppLanguage::en << u"sms"_s << QStringList{u"1 questions"_s}
        << QStringList{u"What should I do if I cannot receive the SMS code?"_s} << true;
    QTest::newRow("category titles are not searched")
        << AppLanguage::en << u"Payments"_s << QStringList{} << QStringList{} << false;
    // The query is not trimmed. A single blank is a real search text, found in all five English
    // items (3 + 2), while the same blank in the Chinese row finds none and leads to the empty
    // state.
    QTest::newRow("a blank matches every English item")
        << AppLanguage::en << u" "_s << QStringList{u"3 questions"_s, u"2 questions"_s} << QStringList{}
        << true;
    QTest::newRow("a blank matches no Chinese item")
        << AppLanguage::zhCN << u" "_s << QStringList{} << QStringList{} << false;
    QTest::newRow("traditional set") << AppLanguage::zhTW << u"提現"_s << QStringList{u"1 個問題"_s}
                                     << QStringList{u"支付、錢包或提現異常怎麼辦？"_s} << true;
}

void HelpCentreTest::search() {
    QFETCH(AppLanguage, language);
    QFETCH(QString, query);
    QFETCH(QStringList, counts);
    QFETCH(QStringList, questions);
    QFETCH(bool, supportCard);
    QVERIFY(startSignedIn());
    // The language is set before the page is built, so the query is matched against the texts of
    // that language from the start.
    m_world->container().read(languageProvider).setLanguage(language);
    auto* page = show<FAQPage>(false);
    page->searchField()->setText(query);
    QCOMPARE(page->query(), query);
    QCOMPARE(page->findChild<QToolButton*>(u"faqSearchClear"_s)->isVisibleTo(page), !query.isEmpty());
    // QFETCH declares a local variable named counts that hides the helper, hence the leading "::".
    QCOMPARE(::counts(page), counts);
    QCOMPARE(page->findChild<QWidget*>(u"faqSupportCard"_s) != nullptr, supportCard);
    QWidget* empty = page->findChild<QWidget*>(u"faqEmptyState"_s);
    QCOMPARE(empty != nullptr, counts.isEmpty());
    if (empty) {
        QVERIFY(empty->findChild<QPushButton*>(u"faqEmptyContactButton"_s));
        // The empty state does not open the sheet by itself: there is none until its contact
        // button is clicked.
        QVERIFY(!page->openSheet());
        empty->findChild<QPushButton*>(u"faqEmptyContactButton"_s)->click();
        QCOMPARE(page->openSheet()->content()->objectName(), u"faqSupportSheet"_s);
        // The page beneath takes no click while the sheet is up.
        QVERIFY(!page->searchField()->isEnabled());
        page->openSheet()->dismiss();
    }
    if (!questions.isEmpty()) {
        QStringList shown;
        for (const QLabel* label : page->findChildren<QLabel*>(u"faqQuestion"_s))
            shown.append(label->text());
        QCOMPARE(shown, questions);
    }
    // The clear button empties the field and the query.
    if (!query.isEmpty()) {
        // With the query gone both categories come back, so two counts are expected whatever the
        // row's language or query was.
        page->findChild<QToolButton*>(u"faqSearchClear"_s)->click();
        QCOMPARE(page->query(), QString());
        QCOMPARE(::counts(page).size(), 2);
    }
}

// The Simplified Chinese query finds nothing among the English texts, so the empty state shows
// first. Switching to zhCN must filter again with the same query, which then finds one question
// without the field being touched.
void HelpCentreTest::languageSwitchKeepsTheQuery() {
    QVERIFY(startSignedIn());
    auto* page = show<FAQPage>(false);
    page->searchField()->setText(u"短信"_s);
    QVERIFY(page->findChild<QWidget*>(u"faqEmptyState"_s));
    m_world->container().read(languageProvider).setLanguage(AppLanguage::zhCN);
    QTRY_COMPARE(::counts(page), QStringList{u"1 个问题"_s});
    QCOMPARE(page->query(), u"短信"_s);
    QCOMPARE(page->findChild<QLabel*>(u"faqQuestion"_s)->text(), u"收不到短信验证码怎么办？"_s);
    // The categories are made anew for the language, in the order and colours given.
    const QList<FAQCategory> zh = FAQPage::buildCategories(AppLanguage::zhCN);
    QCOMPARE(zh.at(0).title, u"账号与登录"_s);
    // QRgb keeps alpha in its top byte, so 0xFFFF9500 is a fully opaque colour.
    QCOMPARE(zh.at(1).accent, QRgb(0xFFFF9500));
    QCOMPARE(FAQPage::buildCategories(AppLanguage::en).at(0).items.at(2).question,
             u"How do I delete my account?"_s);
}

void HelpCentreTest::supportOptions_data() {
    QTest::addColumn<QString>("online");
    QTest::addColumn<QString>("qq");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("online only") << u"https://help.example.com"_s << QString()
                                 << QStringList{u"faqOnlineSupportOption"_s};
    QTest::newRow("QQ only") << QString() << u"12345"_s << QStringList{u"faqQqSupportOption"_s};
    QTest::newRow("both, in order") << u"https://help.example.com"_s << u"12345"_s
                                    << QStringList{u"faqOnlineSupportOption"_s, u"faqQqSupportOption"_s};
    QTest::newRow("none") << QString() << QString() << QStringList{};
    // Values made up of blanks count as not set, so this row expects the same result as "none".
    QTest::newRow("blanks are not offered") << u"   "_s << u" "_s << QStringList{};
}

void HelpCentreTest::supportOptions() {
    QFETCH(QString, online);
    QFETCH(QString, qq);
    QFETCH(QStringList, options);
    // The channels come from the server settings handed over at sign-in, not from the page. The
    // description below is therefore compared with a retry, as the settings may reach the page
    // after it is built.
    QVERIFY(startSignedIn(QJsonObject{{u"support_online_url"_s, online}, {u"support_qq"_s, qq}}));
    auto* page = show<FAQPage>(false);
    const AppLocalizations texts(AppLanguage::en);
    const QString notConfigured = u"Support information is not configured yet."_s;
    QTRY_COMPARE(page->findChild<QLabel*>(u"faqSupportDescription"_s)->text(),
                 options.isEmpty() ? notConfigured : texts.get(u"support_description"));
    // Empties the record so that the single selection click counted below can come only from the
    // card button.
    m_haptics->clearRecord();
    page->findChild<QPushButton*>(u"faqSupportCardButton"_s)->click();
    QCOMPARE(m_haptics->count(Haptics::Kind::selectionClick), 1);
    ModalBottomSheet* sheet = page->openSheet();
    QVERIFY(sheet);
    QCOMPARE(optionNames(sheet), options);
    QLabel* none = sheet->findChild<QLabel*>(u"faqSupportNotConfigured"_s);
    // The not-configured label and the options exclude each other: the sheet has the label exactly
    // when no option is offered.
    QCOMPARE(none != nullptr, options.isEmpty());
    if (none)
        QCOMPARE(none->text(), notConfigured);
    if (!qq.trimmed().isEmpty()) {
        QCOMPARE(sheet->findChild<QWidget*>(u"faqQqSupportOption"_s)
                     ->findChild<QLabel*>(u"faqContactSubtitle"_s)
                     ->text(),
                 u"QQ：12345"_s);
    }
}

void HelpCentreTest::onlineLinks() {
    // Both channels are doubled before a link is opened: one takes the calls of the in-app web
    // view, the other those of the system launcher. Which of them is called shows the route a link
    // took.
    ChannelDouble web(WebViewController::channelName(),
                      [](const engine::MethodCall&) { return engine::MethodResult::success(true); });
    ChannelDouble launcher(u"url_launcher"_s,
                           [](const engine::MethodCall&) { return engine::MethodResult::success(true); });
    // The blanks around the address must be gone by the time the browser opens it, as the
    // comparison of currentAddress() shows.
    QVERIFY(startSignedIn(QJsonObject{{u"support_online_url"_s, u" https://help.example.com/chat "_s}}));
    auto* page = show<FAQPage>(false);
    page->contactSupport();
    ModalBottomSheet* sheet = page->openSheet();
    clickWidget(sheet->findChild<QWidget*>(u"faqOnlineSupportOption"_s));
    QVERIFY(sheet->isDismissed());
    QTRY_VERIFY(window().findChild<InAppBrowserRoute*>());
    QCOMPARE(window().findChild<InAppBrowserRoute*>()->page()->currentAddress(),
             u"https://help.example.com/chat"_s);
    // An https address stays inside the app, so up to here the launcher has received nothing. That
    // also makes the count of 1 for the "tel" link exact.
    QVERIFY(launcher.calls.isEmpty());

    // "tel", "mailto" and "sms" go to the launcher.
    fireAndForget(page->openOnlineService(u"tel:10086"_s));
    QTRY_COMPARE(launcher.calls.size(), 1);
    QCOMPARE(launcher.calls.first().arguments.toMap().value(u"url"_s).toString(), u"tel:10086"_s);
    // A link of blanks: the not-configured bar.
    fireAndForget(page->openOnlineService(u"  "_s));
    QCOMPARE(shownBar(page), u"Support information is not configured yet."_s);
}

void HelpCentreTest::qqNumberIsCopied() {
    QVERIFY(startSignedIn(QJsonObject{{u"support_qq"_s, u"12345"_s}}));
    auto* page = show<FAQPage>(false);
    page->contactSupport();
    ModalBottomSheet* sheet = page->openSheet();
    clickWidget(sheet->findChild<QWidget*>(u"faqQqSupportOption"_s));
    QVERIFY(sheet->isDismissed());
    QCOMPARE(QGuiApplication::clipboard()->text(), u"12345"_s);
    QCOMPARE(shownBar(page), u"QQ 12345 copied to clipboard"_s);
    const PlainSnackBar* bar = PlainSnackBar::current(PlainSnackBar::defaultHost(page));
    QCOMPARE(bar->behavior(), PlainSnackBar::Behavior::floating);
    // copyQQAndHint() is called directly after the switch, without waiting for the page to
    // rebuild, so its hint must take the language current at the time of the call.
    m_world->container().read(languageProvider).setLanguage(AppLanguage::zhTW);
    page->copyQQAndHint(u" 678 "_s);
    QCOMPARE(QGuiApplication::clipboard()->text(), u"678"_s);
    QCOMPARE(shownBar(page), u"QQ 678 已複製到剪貼簿"_s);
    // A number of blanks is trimmed to nothing. The bar then shows the not-configured text in
    // place of the copied hint.
    page->copyQQAndHint(u" "_s);
    QCOMPARE(shownBar(page), u"客服資訊暫未配置"_s);
}

void HelpCentreTest::feedbackButtons() {
    QVERIFY(startSignedIn());
    auto* page = show<FAQPage>(false);
    const AppLocalizations texts(AppLanguage::en);
    m_haptics->clearRecord();
    // Row 1 counts from zero, so this is the second question of the first category, the one about
    // the SMS code.
    clickWidget(page->findChildren<QWidget*>(u"faqQuestionRow"_s).at(1));
    QCOMPARE(m_haptics->count(Haptics::Kind::selectionClick), 1);
    ModalBottomSheet* sheet = page->openSheet();
    QVERIFY(sheet);
    QCOMPARE(sheet->findChild<QLabel*>(u"faqAnswerQuestion"_s)->text(),
             u"What should I do if I cannot receive the SMS code?"_s);
    QVERIFY(qAbs(sheet->fraction() - 0.5) < 0.01);
    // The answer sheet opens at half height and does not shrink below 0.3: a request for 0.1 is
    // raised to that limit. The 0.01 margins allow for rounding to whole pixels.
    sheet->setFraction(0.1);
    QVERIFY(qAbs(sheet->fraction() - 0.3) < 0.01);
    // Set up before either button is clicked, so that the final count of zero covers both the
    // helpful and the not-helpful answer.
    QSignalSpy writes(&m_world->container().read(preferencesProvider), &Preferences::changed);
    sheet->findChild<QPushButton*>(u"faqHelpfulButton"_s)->click();
    QVERIFY(sheet->isDismissed());
    QCOMPARE(shownBar(page), texts.get(u"thank_you_feedback"));
    QVERIFY(!page->openSheet());

    page->showAnswer(FAQPage::buildCategories(AppLanguage::en).at(1).items.at(0));
    sheet = page->openSheet();
    sheet->findChild<QPushButton*>(u"faqNotHelpfulButton"_s)->click();
    QVERIFY(sheet->isDismissed());
    // The answer sheet is dismissed and the support sheet takes its place, so openSheet() now
    // returns a different sheet from the one held in "sheet".
    QVERIFY(page->openSheet());
    QCOMPARE(page->openSheet()->content()->objectName(), u"faqSupportSheet"_s);
    // Nothing stored.
    QCOMPARE(writes.count(), 0);
}

// The full page has an app bar and a floating contact button. The panel has neither, which leaves
// the button on the support card as its way to the support sheet.
void HelpCentreTest::pageAndPanelForms() {
    QVERIFY(startSignedIn());
    auto* page = show<FAQPage>(false);
    auto* frame = page->findChild<SettingsScreenFrame*>();
    QVERIFY(frame->appBar());
    QCOMPARE(frame->titleLabel()->text(), u"Help & Support"_s);
    QToolButton* fab = page->floatingButton();
    QVERIFY(fab && fab->isVisibleTo(page));
    QCOMPARE(fab->toolTip(), AppLocalizations(AppLanguage::en).get(u"contact_support"));
    fab->click();
    QCOMPARE(page->openSheet()->content()->objectName(), u"faqSupportSheet"_s);
    page->openSheet()->dismiss();
    auto* panel = show<FAQPage>(true);
    QVERIFY(!panel->findChild<SettingsScreenFrame*>()->appBar());
    QVERIFY(!panel->floatingButton());
    QVERIFY(!panel->findChild<QToolButton*>(u"faqSupportButton"_s));
    QVERIFY(panel->findChild<QPushButton*>(u"faqSupportCardButton"_s));
}

// The class carries Q_OBJECT in a source file, so its moc output has to be included here, after
// the class definition, or the program would not link.
ZUVARO_TEST_MAIN(HelpCentreTest)
#include "tst_help_centre.moc"
