// The withdrawal screen off screen over the service double, signed in: methods and the picker,
// the form's filters and checks, the bounded field pattern, the request and its answers, and
// the method list that did not arrive. The form's pure helpers are checked by tables.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/features/wallet/pages/withdraw_page.h"
#include "app/features/wallet/providers/wallet_providers.h"
#include "app/features/wallet/utils/bounded_pattern.h"
#include "app/features/wallet/utils/withdraw_form.h"
#include "app/features/wallet/widgets/password_keypad.h"
#include "app/features/wallet/widgets/pay_password_input.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_wallet_routes.h"
#include "tests/support/test_class_runner.h"
#include "tests/wallet/wallet_world.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// A method carries its field definitions as JSON text inside a string, not as a nested array, so a
// test can also hand over a definition that does not read as a form.
QString fieldsText(const QJsonArray& fields) {
    return QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
}

// One entry of the method list. Status 1 makes a method selectable and 0 switches it off; the fee
// is a percentage, so 0.5 on a withdrawal of 100 costs 0.5. Without other arguments the limits are
// 10 to 5000, with no fee and no fields.
QJsonObject withdrawMethod(qint64 id, const QString& name, int status, const QJsonArray& fields = {},
                           double min = 10, double max = 5000, double fee = 0) {
    return QJsonObject{{u"id"_s, id},
                       {u"name"_s, name},
                       {u"icon"_s, name.toLower()},
                       {u"fields"_s, fieldsText(fields)},
                       {u"min_amount"_s, min},
                       {u"max_amount"_s, max},
                       {u"fee"_s, fee},
                       {u"status"_s, status}};
}

// Fields are required unless the caller says otherwise. Options, a regex or a deliberately wrong
// "required" are inserted into the returned object afterwards.
QJsonObject textField(const QString& key, const QString& label, const QString& type = u"text"_s,
                      bool required = true) {
    return QJsonObject{{u"key"_s, key}, {u"label"_s, label}, {u"type"_s, type}, {u"required"_s, required}};
}

// setText replaces the whole text in one step and emits textChanged but not textEdited, so the
// page's filter meets the text as a paste rather than key by key.
void typeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->setText(text);
}

// Call it after submit() has opened the sheet. A failed QVERIFY in here marks the test as failed
// but returns from this helper only; the calling test goes on with its next line.
void typeSheetDigits(QWidget* window, const QString& digits) {
    // The sheet that is open now: a closed one may wait for its deletion.
    PayPasswordInput* input = nullptr;
    for (PayPasswordInput* candidate : window->findChildren<PayPasswordInput*>()) {
        // Visible and still without digits: both together tell the fresh sheet from one that was
        // already used or closed. If several match, the last one found wins.
        if (candidate->isVisible() && candidate->filledCount() == 0) {
            input = candidate;
        }
    }
    QVERIFY(input);
    // The digits go through the keypad's own buttons, as a user's would. No confirming click
    // follows: the callers wait for the request right after the sixth digit.
    for (const QChar digit : digits) {
        input->keypad()->key(QString(digit))->click();
    }
}

}  // namespace

// The pure helpers: no world, no sign-in.
class TstWithdrawRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The language is state shared by the whole process, and the expected texts below are English
    // unless a test switches. Qt Test runs init before every test function and every data row.
    void init() { AppLocalizations::setCurrentLanguage(AppLanguage::en); }
    // Runs after a failed test too, so a test that stopped while in another language does not pass
    // it on to the next one.
    void cleanup() { AppLocalizations::setCurrentLanguage(AppLanguage::zhCN); }

    // Qt Test pairs the slots by name: X_data fills the table, then X runs once per row. Renaming
    // one of the two breaks the pair.
    void fieldFilter_data();
    void fieldFilter();
    void feeText_data();
    void feeText();
    void englishNames();
    void parsingIsStrict_data();
    void parsingIsStrict();
    void boundedPatternGivesUp();
};

// The screen over the double, each case with a world of its own and Ann signed in.
class TstWithdrawPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void opensWithTheFirstEnabledMethod();
    void amountFilterAndLimits();
    void requiredSelectAndBrokenForm();
    void validationOnSubmit();
    void requestBodyAndClosingTheSheet();
    void switchingMethodClearsTheForm();
    void refusalKeepsEverythingAndSuccessCloses();
    void failedMethodListOffersRetry();
    void nextAccountNeverSeesThePreviousBalance();

private:
    WithdrawPage* open();
    QString ann() const { return WalletWorld::idText(WalletWorld::kAnn); }

    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the page in the window is built on this world's container.
    std::unique_ptr<WalletWorld> m_world;
    std::unique_ptr<QWidget> m_window;
};

// Ann starts with a balance of 1000 and the pay password 123456; tests that want a refusal type
// other digits. If a QVERIFY fails here, Qt Test skips the test function itself.
void TstWithdrawPage::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_world = std::make_unique<WalletWorld>();
    QVERIFY(m_world->start());
    QVERIFY(m_world->signIn(WalletWorld::kAnn));
    testing::setFakeWalletBalance(m_world->service(), ann(), 1000);
    testing::setFakeWalletPayPassword(m_world->service(), ann(), u"123456"_s);
}

// The window goes first, since its page was constructed with the world's container and must not
// outlive it.
void TstWithdrawPage::cleanup() {
    m_window.reset();
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// Tests that need a certain method list set it on the service before this call, then settle until
// a method is selected. The window owns the page, so the returned pointer is good until cleanup or
// another open().
WithdrawPage* TstWithdrawPage::open() {
    m_window = std::make_unique<QWidget>();
    m_window->resize(420, 900);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new WithdrawPage(m_world->container(), m_window.get());
    layout->addWidget(page);
    // The window has to be shown: a child of a hidden window is not visible, and typeSheetDigits
    // takes visible sheets only.
    m_window->show();
    return page;
}

void TstWithdrawRules::fieldFilter_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("maxLength");  // 0: none
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("phone, digits only") << u"phone"_s << 0 << u"1a2b3"_s << u"123"_s;
    // A phone field is cut at 11 digits even without a maxLength: 14 typed digits keep the first
    // 11.
    QTest::newRow("phone, 11 at most") << u"phone"_s << 0 << u"12345678901234"_s << u"12345678901"_s;
    QTest::newRow("number") << u"number"_s << 0 << u"12-34 56"_s << u"123456"_s;
    QTest::newRow("bankCard") << u"bankCard"_s << 0 << u"12-34 56"_s << u"123456"_s;
    // Digits and the letter x in either case stay, other signs such as "!" go; the case is kept as
    // typed.
    QTest::newRow("idCard") << u"idCard"_s << 0 << u"11010x19X9!"_s << u"11010x19X9"_s;
    QTest::newRow("text, maxLength 4") << u"text"_s << 4 << u"abcdef"_s << u"abcd"_s;
    QTest::newRow("phone, maxLength 5") << u"phone"_s << 5 << u"1234567"_s << u"12345"_s;
    // The type name is compared with its case, so "Phone" falls back to text and the letter in
    // "1a2" survives.
    QTest::newRow("Type is exact: Phone is text") << u"Phone"_s << 0 << u"1a2"_s << u"1a2"_s;
}

void TstWithdrawRules::fieldFilter() {
    QFETCH(QString, type);
    QFETCH(int, maxLength);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    FormFieldConfig field;
    field.key = u"k"_s;
    field.type = parseWithdrawFieldType(type);
    // Zero in the table means that the field's maxLength is left untouched, which is not the same
    // as a limit of 0.
    if (maxLength > 0) {
        field.maxLength = maxLength;
    }
    QCOMPARE(filterWithdrawFieldText(field, typed), kept);
}

void TstWithdrawRules::feeText_data() {
    QTest::addColumn<double>("fee");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");
    QTest::newRow("0.5") << 0.5 << u"Fee 0.5%"_s << u"手续费 0.5%"_s;
    // A whole percentage still shows one decimal, "1.0%" and not "1%".
    QTest::newRow("1 as 1.0") << 1.0 << u"Fee 1.0%"_s << u"手续费 1.0%"_s;
    QTest::newRow("none") << 0.0 << u"No fee"_s << u"免手续费"_s;
}

void TstWithdrawRules::feeText() {
    QFETCH(double, fee);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    QCOMPARE(withdrawFeeText(fee), english);
    // The helper takes no language argument and reads the current one on each call, so one row can
    // check both texts by switching in between.
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    QCOMPARE(withdrawFeeText(fee), chinese);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

// Each block changes only some members of the same object, so a check also depends on what earlier
// lines left in it; keep the order when adding cases.
void TstWithdrawRules::englishNames() {
    WithdrawMethodConfig method;
    method.id = u"3"_s;
    method.name = u"我的支付宝"_s;
    method.icon = u"wallet"_s;
    // The Chinese name holds a known payment service, so English shows that service's English
    // name, while Chinese shows the configured name unchanged.
    QCOMPARE(localizedWithdrawMethodName(method, AppLanguage::en), u"Alipay"_s);
    QCOMPARE(localizedWithdrawMethodName(method, AppLanguage::zhCN), u"我的支付宝"_s);
    method.name = u"快速提现"_s;
    method.icon = u"fast"_s;
    method.id = u"7"_s;
    // Neither the name nor the icon is known and the name is Chinese, so English falls back to the
    // method's id rather than show Chinese text.
    QCOMPARE(localizedWithdrawMethodName(method, AppLanguage::en), u"7"_s);
    method.name = u"Payoneer"_s;
    // An unknown name without Chinese characters is already fit for English and passes through.
    QCOMPARE(localizedWithdrawMethodName(method, AppLanguage::en), u"Payoneer"_s);
    method.name = u"微信"_s;
    QCOMPARE(localizedWithdrawMethodName(method, AppLanguage::en), u"WeChat Pay"_s);
    method.name = u"TRC20 wallet"_s;
    // A known word wins over passing through: "TRC20 wallet" is plain Latin text and still becomes
    // USDT.
    QCOMPARE(localizedWithdrawMethodName(method, AppLanguage::en), u"USDT"_s);

    QCOMPARE(withdrawTitleFromKey(u"payee_bank_code"_s), u"Payee Bank Code"_s);
    // Only separators are left of this key, so there is no word to build a title from and the
    // general "Field" stands in.
    QCOMPARE(withdrawTitleFromKey(u"  -__ "_s), u"Field"_s);
    // Hyphens and repeated spaces separate words just as underscores do, and the rest of each word
    // is lowered: "SWIFT" gives "Swift".
    QCOMPARE(withdrawTitleFromKey(u"SWIFT-code  no"_s), u"Swift Code No"_s);
    FormFieldConfig field;
    // The spaces and capitals are deliberate: the key still matches the known card number key, so
    // the lookup trims it and ignores its case.
    field.key = u" Card_No "_s;
    field.label = u"银行卡号"_s;
    QCOMPARE(localizedWithdrawFieldLabel(field, AppLanguage::en), u"Bank Card Number"_s);
    QCOMPARE(localizedWithdrawFieldLabel(field, AppLanguage::zhCN), u"银行卡号"_s);
    QCOMPARE(localizedWithdrawFieldHint(field, AppLanguage::en), u"Enter Bank Card Number"_s);
    field.key = u"payee_bank_code"_s;
    // This key is not a known one and the label is Chinese, so the English label is built from the
    // key.
    QCOMPARE(localizedWithdrawFieldLabel(field, AppLanguage::en), u"Payee Bank Code"_s);
    field.label = u"SWIFT"_s;
    field.type = FormFieldType::select;
    field.hint = u"请选择"_s;
    QCOMPARE(localizedWithdrawFieldLabel(field, AppLanguage::en), u"SWIFT"_s);
    // A Chinese hint is not shown in English; it is built anew from the label, with "Select" for a
    // select field where the text field above got "Enter".
    QCOMPARE(localizedWithdrawFieldHint(field, AppLanguage::en), u"Select SWIFT"_s);
}

void TstWithdrawRules::parsingIsStrict_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("fields");  // -1: the form is empty as unreadable
    QTest::newRow("empty array") << u"[]"_s << 0;
    // An object without members is a valid field: every member may be left out and takes its
    // default.
    QTest::newRow("defaults") << uR"([{}])"_s << 1;
    QTest::newRow("required as text") << uR"([{"key":"a","required":"yes"}])"_s << -1;
    // 4.0 is refused although its value is whole; the number has to be written as an integer.
    QTest::newRow("maxLength as real") << uR"([{"key":"a","maxLength":4.0}])"_s << -1;
    // One bad element makes the whole list unreadable, so {"key":"a"} before it is not kept
    // either.
    QTest::newRow("element no object") << uR"([{"key":"a"}, 3])"_s << -1;
    QTest::newRow("not an array") << uR"({"key":"a"})"_s << -1;
    QTest::newRow("bad JSON") << uR"([{"key":)"_s << -1;
    // The text begins with a valid array and goes on after it. Placed behind a key in a wrapping
    // object it would read as valid JSON with a second member, so the array has to be the entire
    // text.
    QTest::newRow("trailing members cannot slip in") << uR"([], "x": [1])"_s << -1;
}

void TstWithdrawRules::parsingIsStrict() {
    QFETCH(QString, text);
    QFETCH(int, fields);
    const std::optional<QList<FormFieldConfig>> parsed = parseWithdrawFormFields(text);
    // No value and an empty list are different answers: unreadable text gives -1 here, while "[]"
    // gives 0.
    QCOMPARE(parsed ? int(parsed->size()) : -1, fields);
    if (fields == 1) {
        QCOMPARE(parsed->first(), FormFieldConfig{});
    }
    // Options: numbers and booleans in their text form; others are no choice.
    const auto options =
        parseWithdrawFormFields(uR"([{"key":"s","type":"select","options":["a",2,1.5,true,null,{}]}])"_s);
    QVERIFY(options);
    // Six entries give four choices: null and the object are dropped, not turned into empty
    // choices, and the order of the others is kept.
    QCOMPARE(options->first().options, (QStringList{u"a"_s, u"2"_s, u"1.5"_s, u"true"_s}));
}

void TstWithdrawRules::boundedPatternGivesUp() {
    // Nested repeats make a backtracking matcher try every way of splitting the run of a's. With
    // 40 of them and a "b" that spoils the end, that is far too many to try them all, so only a
    // limit ends the search.
    const BoundedPattern catastrophic(u"^(a+)+$"_s);
    QVERIFY(catastrophic.compiled());
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(catastrophic.search(QString(40, u'a') + u'b'), BoundedPattern::Outcome::invalid);
    QVERIFY2(timer.elapsed() < 2000, "the search gives up within its limits");
    // The same input that had no verdict is accepted: a search that gives up never blocks the
    // user's text, only a definite mismatch does.
    QVERIFY(catastrophic.accepts(QString(40, u'a') + u'b'));

    const BoundedPattern card(u"^\\d{16,19}$"_s);
    // 19 digits, the upper end of the range; the next line has 8 and is a definite mismatch.
    QVERIFY(card.accepts(u"6222020200112233445"_s));
    QVERIFY(!card.accepts(u"62220202"_s));
    // These are 16 Arabic-Indic digits, a length the pattern allows, so the refusal can come only
    // from what \d matches.
    QVERIFY2(
        !card.accepts(
            u"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669\u0660\u0661\u0662\u0663\u0664\u0665\u0666"_s),
        "\\d is the ASCII digits");
    const BoundedPattern anywhere(u"\\d{3}"_s);
    // Without anchors a match anywhere in the text is enough; a pattern for the whole value must
    // bring its own ^ and $.
    QVERIFY(anywhere.accepts(u"ab123cd"_s));
    QVERIFY(!BoundedPattern(u"abc"_s).accepts(u"ABC"_s));
    QVERIFY(!BoundedPattern(u"([a-"_s).compiled());
    // A pattern that does not compile accepts any text, as a search that gives up does.
    QVERIFY(BoundedPattern(u"([a-"_s).accepts(u"anything"_s));
    // The longest pattern taken is 512 characters; 513 counts as not compiled even though it would
    // be valid.
    QVERIFY(!BoundedPattern(QString(513, u'a')).compiled());
    QVERIFY(BoundedPattern(QString(512, u'a')).compiled());
}

void TstWithdrawPage::opensWithTheFirstEnabledMethod() {
    testing::setFakeWithdrawMethods(
        m_world->service(), QJsonArray{withdrawMethod(1, u"Alpha"_s, 0), withdrawMethod(2, u"Bravo"_s, 1),
                                       withdrawMethod(3, u"Charlie"_s, 1, {}, 10, 5000, 1)});
    WithdrawPage* page = open();
    QVERIFY(m_world->settle([&] { return page->selectedMethod().has_value(); }));
    // The switched-off method stays in the page's list, so the count is 3; it is only passed over
    // as the first choice and left out of the picker.
    QCOMPARE(page->methods().size(), 3);
    QCOMPARE(page->selectedMethod()->id, u"2"_s);
    QCOMPARE(page->feeLineText(), u"No fee"_s);
    QCOMPARE(page->limitsText(), u"Per transaction limit: \u00a510 - \u00a55000"_s);

    page->openMethodPicker();
    QVERIFY(page->methodPicker());
    QWidget* picker = page->methodPicker()->content();
    QVERIFY(!picker->findChild<QPushButton*>(u"withdrawPickerRow_1"_s));
    QVERIFY(picker->findChild<QPushButton*>(u"withdrawPickerRow_2"_s));
    auto* charlie = picker->findChild<QPushButton*>(u"withdrawPickerRow_3"_s);
    QVERIFY(charlie);
    charlie->click();
    // The choice takes effect within the click, so it is checked at once; the picker goes away
    // later, hence the QTRY on the last line.
    QCOMPARE(page->selectedMethod()->id, u"3"_s);
    QCOMPARE(page->feeLineText(), u"Fee 1.0%"_s);
    QTRY_VERIFY(!page->methodPicker());
}

void TstWithdrawPage::amountFilterAndLimits() {
    testing::setFakeWithdrawMethods(m_world->service(),
                                    QJsonArray{withdrawMethod(1, u"Bank"_s, 1, {}, 10, 500)});
    testing::setFakeWalletBalance(m_world->service(), ann(), 888);
    // The wallet is loaded before the page exists, so the balance is in the shared state when the
    // page opens.
    m_world->finish(m_world->wallet().loadWallet());
    WithdrawPage* page = open();
    QVERIFY(m_world->settle([&] { return page->selectedMethod().has_value(); }));
    QCOMPARE(page->balanceText(), u"\u00a5888.00"_s);

    QLineEdit* amount = page->amountField();
    // Typed key by key: after "12.34" the third decimal is refused and the text stays as it was.
    QTest::keyClicks(amount, u"12.345"_s);
    QCOMPARE(amount->text(), u"12.34"_s);
    QCOMPARE(page->submitText(), u"Withdraw \u00a512.34"_s);
    QVERIFY(page->submitButton()->isEnabled());
    // Both limits belong to the range: 10 and 500 pass, 9.99 and 500.01 do not. Empty text and a
    // lone "." are no amount at all and disable the button too.
    const QList<std::pair<QString, bool>> cases{{u"10"_s, true},    {u"500"_s, true}, {u"500.01"_s, false},
                                                {u"9.99"_s, false}, {u"0"_s, false},  {u""_s, false},
                                                {u"."_s, false}};
    for (const auto& [text, enabled] : cases) {
        amount->setText(text);
        QVERIFY2(page->submitButton()->isEnabled() == enabled, qPrintable(text));
    }
    // The loop ended on ".", which is no amount, so the button's text drops the sum.
    QCOMPARE(page->submitText(), u"Withdraw"_s);
    page->withdrawAllButton()->click();
    // The whole balance is filled in without cutting it to the method's limit: 888.00 is above
    // 500, so the button is disabled until the user lowers it.
    QCOMPARE(amount->text(), u"888.00"_s);
    QVERIFY(!page->submitButton()->isEnabled());
}

void TstWithdrawPage::requiredSelectAndBrokenForm() {
    QJsonObject network = textField(u"network"_s, u"网络"_s, u"select"_s);
    network.insert(u"options"_s, QJsonArray{u"TRC20"_s, u"ERC20"_s});
    QJsonObject broken = textField(u"account"_s, u"账号"_s);
    // "true" as text instead of a boolean makes the whole definition unreadable, as in the
    // parser's table.
    broken.insert(u"required"_s, u"true"_s);
    testing::setFakeWithdrawMethods(
        m_world->service(),
        QJsonArray{withdrawMethod(1, u"USDT"_s, 1, {network}), withdrawMethod(2, u"Broken"_s, 1, {broken})});
    WithdrawPage* page = open();
    QVERIFY(m_world->settle([&] { return page->selectedMethod().has_value(); }));
    page->amountField()->setText(u"100"_s);
    QVERIFY2(!page->submitButton()->isEnabled(), "a required select without a choice");
    QComboBox* combo = page->fieldCombo(u"network"_s);
    QVERIFY(combo);
    // Only the two options are listed; there is no extra row for "nothing chosen yet".
    QCOMPARE(combo->count(), 2);
    combo->setCurrentIndex(1);
    // Qt emits activated for a user's choice only, not for setCurrentIndex, so the test sends it
    // by hand.
    Q_EMIT combo->activated(1);
    QCOMPARE(page->selectValue(u"network"_s), std::optional<QString>(u"ERC20"_s));
    QVERIFY(page->submitButton()->isEnabled());
    page->submit();
    typeSheetDigits(m_window.get(), u"123456"_s);
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/wallet/withdraw"_s, "POST").size() == 1; }));
    QCOMPARE(m_world->requests(u"/wallet/withdraw"_s).first().jsonObject().value(u"form_data"_s).toString(),
             uR"({"network":"ERC20"})"_s);
    QVERIFY(m_world->settle([&] { return !page->isSubmitting(); }));
    // The result dialog is not looked up through the window but among all widgets of the
    // application; it is closed so that it does not stay open over the second round.
    for (QWidget* top : QApplication::allWidgets()) {
        if (auto* dialog = qobject_cast<RootDialog*>(top)) {
            dialog->close();
        }
    }

    // A form whose definition reads wrong has no fields and still submits, with "{}".
    m_world->passThrottle();
    page->openMethodPicker();
    page->methodPicker()->content()->findChild<QPushButton*>(u"withdrawPickerRow_2"_s)->click();
    // The unreadable definition leaves the method selectable, just without fields, so nothing but
    // the amount can hold back the button.
    QVERIFY(page->selectedMethod()->fields.isEmpty());
    page->amountField()->setText(u"20"_s);
    QVERIFY(page->submitButton()->isEnabled());
    page->submit();
    typeSheetDigits(m_window.get(), u"123456"_s);
    // The requests add up over the test, so the second round waits for two and reads the last one.
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/wallet/withdraw"_s, "POST").size() == 2; }));
    QCOMPARE(m_world->requests(u"/wallet/withdraw"_s).last().jsonObject().value(u"form_data"_s).toString(),
             u"{}"_s);
    QVERIFY(m_world->settle([&] { return !page->isSubmitting(); }));
    for (QWidget* top : QApplication::allWidgets()) {
        if (auto* dialog = qobject_cast<RootDialog*>(top)) {
            dialog->close();
        }
    }
}

void TstWithdrawPage::validationOnSubmit() {
    QJsonObject card = textField(u"card_no"_s, u"银行卡号"_s, u"bankCard"_s);
    card.insert(u"regex"_s, u"^\\d{16,19}$"_s);
    QJsonObject odd = textField(u"code"_s, u"代码"_s);
    // This pattern does not compile, so it must not judge the value.
    odd.insert(u"regex"_s, u"([a-"_s);
    QJsonObject slow = textField(u"ref"_s, u"参考"_s);
    slow.insert(u"regex"_s, u"^(a+)+$"_s);
    QJsonObject optional = textField(u"note"_s, u"备注"_s, u"text"_s, false);
    // The field is optional and stays empty. An empty text does not match ^x, so the absence of an
    // error shows that the pattern is not applied to it.
    optional.insert(u"regex"_s, u"^x"_s);
    testing::setFakeWithdrawMethods(m_world->service(),
                                    QJsonArray{withdrawMethod(1, u"Bank"_s, 1, {card, odd, slow, optional})});
    WithdrawPage* page = open();
    QVERIFY(m_world->settle([&] { return page->selectedMethod().has_value(); }));
    page->amountField()->setText(u"100"_s);
    typeInto(page->fieldEdit(u"card_no"_s), u"1234"_s);
    typeInto(page->fieldEdit(u"code"_s), u"anything"_s);
    typeInto(page->fieldEdit(u"ref"_s), QString(40, u'a') + u'b');
    // The button looks at the amount and at whether required fields are filled; the patterns are
    // checked in submit(), so "1234" does not disable it.
    QVERIFY(page->submitButton()->isEnabled());
    QElapsedTimer timer;
    timer.start();
    page->submit();
    QVERIFY2(timer.elapsed() < 2000, "the screen does not stall on the pattern");
    QCOMPARE(page->fieldError(u"card_no"_s), u"Bank Card Number format is invalid"_s);
    QCOMPARE(page->fieldError(u"code"_s), QString());
    QCOMPARE(page->fieldError(u"ref"_s), QString());
    QCOMPARE(page->fieldError(u"note"_s), QString());
    QVERIFY2(!m_window->findChild<PayPasswordInput*>(), "no sheet for an invalid form");

    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    // The message is built by submit() in the language of that moment, with the Chinese label in
    // place of the English one.
    page->submit();
    QCOMPARE(page->fieldError(u"card_no"_s), u"银行卡号格式不正确"_s);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);

    typeInto(page->fieldEdit(u"card_no"_s), u"6222-0202-0011-2233"_s);
    // The filter strips the hyphens before the pattern sees the value: 16 digits remain, which is
    // within 16 to 19.
    QCOMPARE(page->fieldEdit(u"card_no"_s)->text(), u"6222020200112233"_s);
    page->submit();
    QCOMPARE(page->fieldError(u"card_no"_s), QString());
    // The sheet opens although "code" and "ref" hold values that their patterns cannot judge; only
    // the card number had kept it shut.
    QVERIFY(m_window->findChild<PayPasswordInput*>());
}

void TstWithdrawPage::requestBodyAndClosingTheSheet() {
    testing::setFakeWithdrawMethods(
        m_world->service(),
        QJsonArray{withdrawMethod(5, u"支付宝"_s, 1,
                                  {textField(u"name"_s, u"姓名"_s), textField(u"account"_s, u"账号"_s),
                                   textField(u"name"_s, u"姓名二"_s)})});
    WithdrawPage* page = open();
    QVERIFY(m_world->settle([&] { return page->selectedMethod().has_value(); }));
    page->amountField()->setText(u"100"_s);
    typeInto(page->fieldEdit(u"account"_s), u"ann@pay"_s);
    typeInto(page->fieldEdit(u"name"_s), u"Ann Later"_s);
    QVERIFY(page->submitButton()->isEnabled());

    // Closed without digits: nothing goes out and the button stays.
    page->submit();
    auto* input = m_window->findChild<PayPasswordInput*>();
    QVERIFY(input);
    QCOMPARE(input->title(), u"Confirm Withdrawal"_s);
    QCOMPARE(input->amount(), u"\u00a5100.00"_s);
    QCOMPARE(input->subtitle(), u"Withdraw to Alipay"_s);
    static_cast<QPushButton*>(input->closeButton())->click();
    // The closed sheet is deleted later, through the event loop. Waiting for it keeps the next
    // lookup from finding the old one.
    QTRY_VERIFY(!m_window->findChild<PayPasswordInput*>());
    QCOMPARE(m_world->requests(u"/wallet/withdraw"_s).size(), 0);
    QVERIFY(page->submitButton()->isEnabled());

    page->submit();
    typeSheetDigits(m_window.get(), u"123456"_s);
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/wallet/withdraw"_s, "POST").size() == 1; }));
    const QJsonObject body = m_world->requests(u"/wallet/withdraw"_s).first().jsonObject();
    // The page holds ids as text, but the request carries a number: toInteger would give 0 for a
    // JSON string. The same goes for the amount below.
    QCOMPARE(body.value(u"method_id"_s).toInteger(), 5);
    QCOMPARE(body.value(u"amount"_s).toDouble(), 100.0);
    QCOMPARE(body.value(u"pay_password"_s).toString(), u"123456"_s);
    // Two fields share the key "name", yet it is sent once. The members follow the key's first
    // place in the definition, not the order of typing and not the alphabetical order that
    // QJsonObject would give.
    QCOMPARE(body.value(u"form_data"_s).toString(), uR"({"name":"Ann Later","account":"ann@pay"})"_s);
    QVERIFY(m_world->settle([&] { return !page->isSubmitting(); }));
    QCOMPARE(testing::fakeWithdrawRequests(m_world->service(), ann()).size(), 1);
}

void TstWithdrawPage::switchingMethodClearsTheForm() {
    QJsonObject bank = textField(u"bank"_s, u"银行"_s, u"select"_s);
    bank.insert(u"options"_s, QJsonArray{u"ICBC"_s});
    testing::setFakeWithdrawMethods(
        m_world->service(),
        QJsonArray{withdrawMethod(1, u"Bank"_s, 1, {textField(u"card_no"_s, u"卡号"_s), bank}),
                   withdrawMethod(2, u"Other"_s, 1, {textField(u"card_no"_s, u"卡号"_s)})});
    WithdrawPage* page = open();
    QVERIFY(m_world->settle([&] { return page->selectedMethod().has_value(); }));
    page->amountField()->setText(u"66"_s);
    typeInto(page->fieldEdit(u"card_no"_s), u"123"_s);
    Q_EMIT page->fieldCombo(u"bank"_s)->activated(0);
    QCOMPARE(page->fieldValue(u"bank"_s), u"ICBC"_s);

    page->openMethodPicker();
    // Row 1 is the method already selected: picking it again clears the form just as a change
    // does.
    page->methodPicker()->content()->findChild<QPushButton*>(u"withdrawPickerRow_1"_s)->click();
    QCOMPARE(page->selectedMethod()->id, u"1"_s);
    QCOMPARE(page->fieldValue(u"card_no"_s), QString());
    QCOMPARE(page->fieldEdit(u"card_no"_s)->text(), QString());
    // A select is reset to no value at all, not to its first option, so a required one has to be
    // chosen again.
    QCOMPARE(page->selectValue(u"bank"_s), std::nullopt);
    // The amount belongs to the page and not to the method's form, so it outlives the choice.
    QCOMPARE(page->amountField()->text(), u"66"_s);

    typeInto(page->fieldEdit(u"card_no"_s), u"456"_s);
    // The first picker has to be gone before the second opens, or methodPicker() could still give
    // the old one.
    QTRY_VERIFY(!page->methodPicker());
    page->openMethodPicker();
    page->methodPicker()->content()->findChild<QPushButton*>(u"withdrawPickerRow_2"_s)->click();
    // Both methods have a field with the key card_no; the typed "456" must not carry over just
    // because the keys are equal.
    QCOMPARE(page->fieldValue(u"card_no"_s), QString());
    QCOMPARE(page->fieldCombo(u"bank"_s), nullptr);
    QCOMPARE(page->amountField()->text(), u"66"_s);
}

void TstWithdrawPage::refusalKeepsEverythingAndSuccessCloses() {
    testing::setFakeWithdrawMethods(
        m_world->service(),
        QJsonArray{withdrawMethod(1, u"Bank"_s, 1, {textField(u"card_no"_s, u"卡号"_s)}, 10, 5000, 0.5)});
    WithdrawPage* page = open();
    QSignalSpy closed(page, &WithdrawPage::closeRequested);
    QVERIFY(m_world->settle([&] { return page->selectedMethod().has_value(); }));
    page->amountField()->setText(u"100"_s);
    typeInto(page->fieldEdit(u"card_no"_s), u"6222"_s);
    page->submit();
    // Any six digits but Ann's own make the service refuse the request.
    typeSheetDigits(m_window.get(), u"654321"_s);
    QVERIFY(m_world->settle([&] { return m_window->findChild<PlainSnackBar*>() != nullptr; }));
    auto* bar = m_window->findChild<PlainSnackBar*>();
    // The expected text comes from the same localizer with the page's fallbacks, so the test does
    // not repeat its wording; the next check only demands that no Chinese reaches the English
    // screen.
    QCOMPARE(bar->text(),
             localizeServerMessage(u"支付密码错误"_s,
                                   ServerMessageFallbacks{u"Failed to submit withdrawal request"_s,
                                                          u"提现申请失败"_s, u"提現申請失敗"_s}));
    QVERIFY(!bar->text().contains(u"支付"_s));
    QCOMPARE(bar->background(), PlainSnackBar::failureBackground());
    QCOMPARE(page->amountField()->text(), u"100"_s);
    QCOMPARE(page->selectedMethod()->id, u"1"_s);
    QCOMPARE(page->fieldEdit(u"card_no"_s)->text(), u"6222"_s);
    QVERIFY(page->submitButton()->isEnabled());

    // Comes before a repeated request of the same kind, here and in the broken form and retry
    // cases.
    m_world->passThrottle();
    page->submit();
    typeSheetDigits(m_window.get(), u"123456"_s);
    RootDialog* dialog = nullptr;
    // The dialog is a widget outside the window's search, so all widgets are scanned, and only a
    // visible one counts.
    QVERIFY(m_world->settle([&] {
        for (QWidget* top : QApplication::allWidgets()) {
            if (auto* candidate = qobject_cast<RootDialog*>(top); candidate && candidate->isVisible()) {
                dialog = candidate;
            }
        }
        return dialog != nullptr;
    }));
    QVERIFY(!dialog->isBarrierDismissible());
    QCOMPARE(dialog->content()->findChild<QLabel*>(u"withdrawEstimateText"_s)->text(),
             u"Estimated Fee 0.5%"_s);
    // The fee is charged on top of the amount: 0.5% of 100 is 0.5, so 899.5 remain of 1000.
    QCOMPARE(testing::fakeWalletBalance(m_world->service(), ann()), 1000 - 100 - 0.5);
    QVERIFY(m_world->wallet().state().wallet);  // reloaded before the answer
    // Since a click beside the dialog does not dismiss it, this button is the way out; it asks
    // once for the page to be closed.
    dialog->button(u"withdrawDone"_s)->click();
    QCOMPARE(closed.size(), 1);
}

void TstWithdrawPage::failedMethodListOffersRetry() {
    testing::setFakeWithdrawMethods(
        m_world->service(), QJsonArray{withdrawMethod(1, u"Off"_s, 0), withdrawMethod(2, u"On"_s, 1)});
    // The method list itself is in place; only the request for it is answered with 500, so the
    // retry below can succeed.
    m_world->service().scriptCode(u"/api/v1/wallet/withdraw/methods"_s, 500, u""_s);
    WithdrawPage* page = open();
    QVERIFY(m_world->settle([&] { return !page->methodFailureText().isEmpty(); }));
    QCOMPARE(page->methodFailureText(), u"Failed to load withdrawal methods"_s);
    QVERIFY(page->retryButton()->isVisibleTo(page));
    QCOMPARE(page->retryButton()->text(), u"Retry"_s);
    QVERIFY(!page->selectedMethod());
    m_world->passThrottle();
    page->retryButton()->click();
    QVERIFY(m_world->settle([&] { return page->selectedMethod().has_value(); }));
    // The retry goes through the same selection as a first load: method 1 is off, so 2 is chosen.
    QCOMPARE(page->selectedMethod()->id, u"2"_s);
    QVERIFY(!page->retryButton()->isVisibleTo(page));
}

void TstWithdrawPage::nextAccountNeverSeesThePreviousBalance() {
    testing::setFakeWalletBalance(m_world->service(), ann(), 88);
    testing::setFakeWalletBalance(m_world->service(), WalletWorld::idText(WalletWorld::kBo), 5);
    m_world->finish(m_world->wallet().loadWallet());
    QCOMPARE(m_world->wallet().state().wallet->balance, 88.0);
    QVERIFY(m_world->signOut());
    QVERIFY(m_world->signIn(WalletWorld::kBo));
    WithdrawPage* page = open();
    // The text is taken right at opening and again on every state change, because a wrong balance
    // might show only for a moment and be gone by the final check.
    QStringList shown{page->balanceText()};
    connect(&m_world->wallet(), &NotifierBase::stateChanged, this,
            [&] { shown.append(page->balanceText()); });
    m_world->finish(m_world->wallet().loadWallet());
    QCOMPARE(page->balanceText(), u"\u00a55.00"_s);
    // Looks at everything that was shown, not just the end: Ann's 88.00 may not appear at any step
    // before Bo's 5.00.
    QVERIFY2(!shown.contains(u"\u00a588.00"_s), qPrintable(shown.join(u", "_s)));
}

// The .moc include below is needed because the Q_OBJECT classes are defined in this source file
// and not in a header.
ZUVARO_TEST_MAIN(TstWithdrawRules)
ZUVARO_TEST_MAIN(TstWithdrawPage)

#include "tst_withdraw_page.moc"
