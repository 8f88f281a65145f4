// Pictures of the wallet's screens for review, in English and simplified Chinese, light and
// dark: the history with every type, empty and failed; the payment password's steps, its
// error line, its compact form and the keypad sheet over a page; the withdrawal form with a
// field of every type, its validation errors and the method picker.
#include "app/core/i18n/app_localizations.h"
#include "app/features/wallet/pages/set_pay_password_page.h"
#include "app/features/wallet/pages/transaction_list_page.h"
#include "app/features/wallet/pages/withdraw_page.h"
#include "app/features/wallet/providers/wallet_providers.h"
#include "app/features/wallet/widgets/password_keypad.h"
#include "app/features/wallet/widgets/pay_password_input.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_wallet_routes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"
#include "tests/wallet/wallet_world.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// A window of the given height holding one screen.
template <typename Page, typename... Args>
std::pair<std::unique_ptr<QWidget>, Page*> screenshotWindow(int height, Args&&... args) {
    // The window owns the page through Qt's parent link, and the caller owns the window through
    // the unique_ptr. The returned page pointer is therefore valid only while the window lives,
    // which in the tests below is until the end of the enclosing block.
    auto window = std::make_unique<QWidget>();
    window->resize(420, height);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is passed as the last constructor argument, after the caller's own, so a page
    // type used here must take its parent last.
    auto* page = new Page(std::forward<Args>(args)..., window.get());
    layout->addWidget(page);
    window->show();
    return {std::move(window), page};
}

// Builds the part that all form fields share, with an empty hint. Callers insert regex, options or
// required afterwards where a field needs them.
QJsonObject screenshotField(const QString& key, const QString& label, const QString& type) {
    return QJsonObject{{u"key"_s, key}, {u"label"_s, label}, {u"type"_s, type}, {u"hint"_s, QString()}};
}

}  // namespace

class TstWalletScreenshots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The tag of each row becomes the end of every file name, which keeps the pictures of
    // different languages and appearances from overwriting each other.
    void screens_data() { testing::addScreenshotRows(); }
    void screens();
};

void TstWalletScreenshots::screens() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    AppLocalizations::setCurrentLanguage(language);
    const testing::ClientAppearance appearance(dark);
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    const QString folder = testing::screenshotFolder(u"wallet_pages"_s);
    WalletWorld world;
    QVERIFY(world.start());
    QVERIFY(world.signIn(WalletWorld::kAnn));
    const QString ann = WalletWorld::idText(WalletWorld::kAnn);
    const auto save = [&](QWidget& widget, const QString& name) {
        // Pending layout and paint events are handled first, so the picture shows the state the
        // preceding lines have set.
        QCoreApplication::processEvents();
        QVERIFY2(!testing::saveScreenshot(widget, folder, name + u'_' + row).isEmpty(), qPrintable(name));
    };

    // The history: empty, failed, then every type.
    {
        // This has to be the first block: the empty body can appear only while the user has no
        // transactions, and the rows are added further down.
        auto [window, page] = screenshotWindow<TransactionListPage>(760, world.container());
        QVERIFY(world.settle([&] { return page->body() == TransactionListPage::Body::empty; }));
        save(*window, u"transactions_empty"_s);
    }
    world.passThrottle();
    // The refusal has no text of its own. The block with every type reads the same path later and
    // expects rows, so this failure must serve the next page only.
    world.service().scriptCode(u"/api/v1/wallet/transactions"_s, 500, u""_s);
    {
        auto [window, page] = screenshotWindow<TransactionListPage>(760, world.container());
        QVERIFY(world.settle([&] { return page->body() == TransactionListPage::Body::failed; }));
        save(*window, u"transactions_failed"_s);
    }
    world.passThrottle();
    const QStringList words{
        u"recharge"_s,        u"withdraw"_s,           u"transfer_out"_s, u"transfer_in"_s,
        u"red_packet_send"_s, u"red_packet_receive"_s, u"refund"_s,       u"admin_recharge"_s,
        u"admin_deduct"_s,    u"recharge_rejected"_s,  u"vip_purchase"_s, u"bonus"_s};
    const Timestamp now = world.env.clock.now();
    // Runs from the last word to the first so that the oldest transaction is added first. For i =
    // 11 the bonus gets 12.5 * 12 = 150 and a time 143 hours back; for i = 0 the recharge gets
    // 12.5 and the current time. The index is signed, as the loop ends when it drops below zero.
    for (qsizetype i = words.size() - 1; i >= 0; --i) {
        testing::addFakeWalletTransaction(
            world.service(), ann,
            QJsonObject{{u"type"_s, words[i]},
                        {u"amount"_s, 12.5 * double(i + 1)},
                        {u"remark"_s, i % 3 == 0 ? u"Order 20240101-0001"_s : QString()},
                        {u"created_at"_s, (now - std::chrono::hours(13 * i)).toIso8601Utc()}});
    }
    {
        auto [window, page] = screenshotWindow<TransactionListPage>(1000, world.container());
        // Waits until a row has been built for each of the twelve words; the window is taller than
        // the ones above to make room for them.
        QVERIFY(world.settle([&] { return page->builtRows().size() == words.size(); }));
        save(*window, u"transactions_every_type"_s);
    }

    // The payment password.
    {
        // The flag selects where the page starts: true asks for the present password, false begins
        // with choosing a new one.
        auto [window, page] = screenshotWindow<SetPayPasswordPage>(820, world.container(), true);
        save(*window, u"password_verify_empty"_s);
    }
    {
        auto [window, page] = screenshotWindow<SetPayPasswordPage>(820, world.container(), false);
        // Three of six digits leave the entry open, so the page stays on its first step for this
        // picture.
        for (const QString& key : {u"1"_s, u"2"_s, u"3"_s}) {
            page->keypad()->key(key)->click();
        }
        world.env.clock.advance(200ms);
        save(*window, u"password_set_partly_filled"_s);
        // The first three keys complete the entry as 123456. The other six enter 654320 as the
        // confirmation, which differs, so the page shows its error line.
        for (const QString& key : {u"4"_s, u"5"_s, u"6"_s, u"6"_s, u"5"_s, u"4"_s, u"3"_s, u"2"_s, u"0"_s}) {
            page->keypad()->key(key)->click();
        }
        world.env.clock.advance(500ms);
        save(*window, u"password_confirm_error"_s);
    }
    {
        auto [window, page] = screenshotWindow<SetPayPasswordPage>(700, world.container(), false);
        // The smaller height is what makes the page compact. The check is repeated because the
        // size may reach the page only with later events.
        QTRY_VERIFY(page->isCompact());
        save(*window, u"password_compact"_s);
    }

    // The withdrawal form with a field of every type.
    world.finish(world.wallet().loadWallet());
    testing::setFakeWalletBalance(world.service(), ann, 1288.5);
    world.passThrottle();
    world.finish(world.wallet().loadWallet());
    QJsonObject network = screenshotField(u"network"_s, u"网络"_s, u"select"_s);
    // A select field needs its choices as an array; this one is also the only field marked as not
    // required, so it can stay unset when the form is submitted.
    network.insert(u"options"_s, QJsonArray{u"TRC20"_s, u"ERC20"_s});
    network.insert(u"required"_s, false);
    QJsonObject phone = screenshotField(u"phone"_s, u"手机号"_s, u"phone"_s);
    // Accepts a 1 followed by ten digits, eleven in all.
    phone.insert(u"regex"_s, u"^1\\d{10}$"_s);
    QJsonObject card = screenshotField(u"card_no"_s, u"银行卡号"_s, u"bankCard"_s);
    // Accepts 16 to 19 digits and nothing else.
    card.insert(u"regex"_s, u"^\\d{16,19}$"_s);
    const QJsonArray fields{screenshotField(u"account_name"_s, u"收款人"_s, u"text"_s),
                            phone,
                            screenshotField(u"amount_code"_s, u"编号"_s, u"number"_s),
                            screenshotField(u"id_card"_s, u"身份证号"_s, u"idCard"_s),
                            card,
                            network};
    // The field list is stored as compact JSON text in a string, the form in which the service
    // reads it. All methods share the same fields and limits and differ in id, name, icon and fee.
    const auto method = [&](qint64 id, const QString& name, const QString& icon, double fee) {
        return QJsonObject{
            {u"id"_s, id},
            {u"name"_s, name},
            {u"icon"_s, icon},
            {u"fields"_s, QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact))},
            {u"min_amount"_s, 10},
            {u"max_amount"_s, 5000},
            {u"fee"_s, fee},
            {u"status"_s, 1}};
    };
    testing::setFakeWithdrawMethods(world.service(), QJsonArray{method(1, u"银行卡"_s, u"bank"_s, 0.5),
                                                                method(2, u"支付宝"_s, u"alipay"_s, 0),
                                                                method(3, u"微信"_s, u"wechat"_s, 1)});
    {
        auto [window, page] = screenshotWindow<WithdrawPage>(1100, world.container());
        // The fields belong to a method, so nothing can be typed before the loaded list has given
        // the page a selected one.
        QVERIFY(world.settle([&] { return page->selectedMethod().has_value(); }));
        page->amountField()->setText(u"100"_s);
        save(*window, u"withdraw_form"_s);
        page->fieldEdit(u"account_name"_s)->clear();
        // Three digits where the pattern wants eleven.
        page->fieldEdit(u"phone"_s)->setText(u"138"_s);
        page->fieldEdit(u"amount_code"_s)->setText(u"7"_s);
        page->fieldEdit(u"id_card"_s)->setText(u"1101"_s);
        // Four digits where the pattern wants at least sixteen. The name is filled in again below,
        // so it does not add an error for an empty field.
        page->fieldEdit(u"card_no"_s)->setText(u"6222"_s);
        page->fieldEdit(u"account_name"_s)->setText(u"Ann"_s);
        // The phone and the card do not match their patterns.
        page->submit();
        // Read right after submit() with no wait in between, so the field errors have to be set
        // before submit() returns.
        QVERIFY(!page->fieldError(u"card_no"_s).isEmpty());
        save(*window, u"withdraw_validation"_s);
        page->openMethodPicker();
        QVERIFY(page->methodPicker());
        world.env.clock.advance(300ms);
        save(*window, u"withdraw_method_picker"_s);
        // The picker is closed before the block ends and the window with its page is destroyed.
        page->methodPicker()->dismiss();
    }
    {
        auto [window, page] = screenshotWindow<WithdrawPage>(820, world.container());
        QVERIFY(world.settle([&] { return page->selectedMethod().has_value(); }));
        // The dialog's task ends only with an answer, so it is started and kept while the test
        // works the keypad. The page is its parent and must stay alive until the task is done.
        auto answer = startTask(showPayPasswordDialog(page, u"Confirm Withdrawal"_s,
                                                      u"Withdraw to Bank Card"_s, u"\u00a5100.00"_s));
        // Searched once without waiting: starting the task must already have placed the sheet
        // inside the window.
        auto* input = window->findChild<PayPasswordInput*>();
        QVERIFY(input);
        // Two digits keep the sheet open, as only a full entry of six could complete it.
        input->keypad()->key(u"1"_s)->click();
        input->keypad()->key(u"2"_s)->click();
        world.env.clock.advance(300ms);
        save(*window, u"password_sheet_over_withdraw"_s);
        // The cast is not checked at run time, so closeButton() must really return a QPushButton.
        // Closing gives the waiting task its answer, and the check below makes sure it has ended
        // before the window goes.
        static_cast<QPushButton*>(input->closeButton())->click();
        QTRY_VERIFY(answer->done());
    }
    // The language is shared by the whole process and not tied to this row, so it is set back to
    // English once the pictures are done.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
}

ZUVARO_TEST_MAIN(TstWalletScreenshots)

#include "tst_wallet_screenshots.moc"
