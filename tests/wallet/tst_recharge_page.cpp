// The recharge screen over the service double, signed in, off screen: the amount filter and the
// tiles, the method names and account rows, the submit checks and body, the proof upload, the
// phone-binding gate, the online payment and a method list that did not arrive.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/auth/auth_service.h"
#include "app/features/settings/pages/bind_phone_page.h"
#include "app/features/wallet/pages/recharge_page.h"
#include "app/features/wallet/pages/wallet_page.h"
#include "app/features/wallet/providers/wallet_providers.h"
#include "app/features/wallet/utils/recharge_form.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/state/provider_container.h"
#include "tests/support/channel_double.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_wallet_routes.h"
#include "tests/support/test_class_runner.h"
#include "tests/wallet/wallet_screens_support.h"
#include "tests/wallet/wallet_world.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using wallet_screens::shownDialog;
using wallet_screens::snackText;

namespace {

// Builds one entry in the form the method list is answered. account_info is a string even when it
// holds JSON, and the fixed limits of 10 and 5000 are the source of the text "Limit ¥10 - ¥5000"
// checked below.
QJsonObject rechargeMethodJson(qint64 id, const QString& name, const QString& type,
                               const QString& accountInfo, const QString& code = QString()) {
    return QJsonObject{{u"id"_s, id},
                       {u"name"_s, name},
                       {u"type"_s, type},
                       {u"qrcode_url"_s, code},
                       {u"account_info"_s, accountInfo},
                       {u"min_amount"_s, 10},
                       {u"max_amount"_s, 5000},
                       {u"remark"_s, u"Arrives within 1 hour"_s}};
}

// QJsonObject keeps its keys sorted, so bank, account, name comes out as account, bank, name.
// Cases that check the order of the rows therefore pass raw text and do not use this helper.
QString rechargeAccountText(const QJsonObject& details) {
    return QString::fromUtf8(QJsonDocument(details).toJson(QJsonDocument::Compact));
}

RechargeMethod methodNamed(const QString& name, const QString& type) {
    RechargeMethod method;
    method.name = name;
    method.type = type;
    return method;
}

}  // namespace

// The helper cases call plain functions and need no world. The screen cases follow a fixed order:
// startWorld() signs the user in, the double is given its methods and payment options, and only
// then open() shows the page, which loads them on opening. After that the cases drive the page's
// own widgets and compare its getters, its messages and the recorded requests.
class TstRechargePage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    // Pure helpers.
    void amountFilter_data();
    void amountFilter();
    void englishNames_data();
    void englishNames();
    void accountRows_data();
    void accountRows();

    // The screen.
    void fieldFilterAndTiles();
    void accountRowsOnScreenAndCopy();
    void codeMethodWithoutAddress();
    void submitChecksSendNothing();
    void submitBodyRefusalAndSuccess();
    void proofUploadFailsOrOutlivesThePage();
    void phoneGate_data();
    void phoneGate();
    void onlinePay();
    void failedMethodsOfferRetry();

private:
    bool startWorld(const QJsonObject& settingsChanges = {}, const QString& phone = QString());
    RechargePage* open();
    QString ann() const { return WalletWorld::idText(WalletWorld::kAnn); }
    void useDefaultMethods();
    // Counts POST requests since the last clearRequests(). A zero proves something only after
    // settleIo() has let pending traffic go out.
    int posts(const QString& path) const { return int(m_world->requests(path, "POST").size()); }

    std::unique_ptr<WalletWorld> m_world;
    std::unique_ptr<wallet_screens::RoutedWindow> m_window;
    std::unique_ptr<testing::ChannelDouble> m_files;
    std::unique_ptr<testing::ChannelDouble> m_launcher;
    // The path that the file dialog's double answers with. It is read at the time of the call, so
    // it must stay valid as long as m_files exists.
    QString m_picked;
};

void TstRechargePage::init() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    // The clipboard is shared by the whole process; text copied by an earlier case could otherwise
    // satisfy a later check.
    QGuiApplication::clipboard()->clear();
}

void TstRechargePage::cleanup() {
    // The window goes before the world whose container it uses. After a helper case these pointers
    // are empty, and resetting them does nothing.
    m_window.reset();
    m_files.reset();
    m_launcher.reset();
    m_world.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// Prepares the double's settings and user first and signs in afterwards, so the app sees them from
// its first load. Returns false when starting or signing in fails, because a QVERIFY in here would
// not stop the calling case.
bool TstRechargePage::startWorld(const QJsonObject& settingsChanges, const QString& phone) {
    m_window.reset();
    m_world.reset();
    m_world = std::make_unique<WalletWorld>();
    if (!m_world->start()) {
        return false;
    }
    QJsonObject document = testing::settingsDocument(m_world->service());
    // The changes are laid over the existing document key by key, so settings that a case does not
    // name keep the double's values.
    for (auto it = settingsChanges.begin(); it != settingsChanges.end(); ++it) {
        document.insert(it.key(), it.value());
    }
    testing::setSettingsDocument(m_world->service(), document);
    // A null phone leaves the stored user as it is, while a phone of blanks is not null and is
    // written. The phone gate needs both cases.
    if (!phone.isNull()) {
        QJsonObject user = m_world->service().store().user(WalletWorld::kAnn);
        user.insert(u"phone"_s, phone);
        m_world->service().store().updateUser(WalletWorld::kAnn, user);
    }
    if (!m_world->signIn(WalletWorld::kAnn)) {
        return false;
    }
    testing::setFakeWalletBalance(m_world->service(), ann(), 25);
    m_window = std::make_unique<wallet_screens::RoutedWindow>(m_world->container());
    // A picture the file dialog gives.
    m_picked = m_world->env.dir.filePath(u"proof.png"_s);
    // The upload reads a real file, so a small picture is written into the world's own directory
    // and its path is what the dialog returns.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    picture.save(m_picked);
    // The double answers the file dialog at once with the picture's path, so a tap on the proof
    // button goes straight to the upload.
    m_files = std::make_unique<testing::ChannelDouble>(u"file_selector"_s, [this](const engine::MethodCall&) {
        return engine::MethodResult::success(m_picked);
    });
    // Reports success for a link to be opened without starting anything on the machine.
    m_launcher = std::make_unique<testing::ChannelDouble>(
        u"url_launcher"_s, [](const engine::MethodCall&) { return engine::MethodResult::success(true); });
    return true;
}

// Offers a bank method with account details and a code method with a picture. The bank card comes
// first, and the page preselects the first entry, so a submit without touching the picker carries
// method_id 1.
void TstRechargePage::useDefaultMethods() {
    testing::setFakeRechargeMethods(
        m_world->service(),
        QJsonArray{rechargeMethodJson(1, u"Bank card"_s, u"bank"_s,
                                      rechargeAccountText(QJsonObject{{u"bank"_s, u"North Bank"_s},
                                                                      {u"account"_s, u"6222 0000"_s},
                                                                      {u"name"_s, u"Zuvaro Ltd"_s}})),
                   rechargeMethodJson(2, u"扫码支付"_s, u"qrcode"_s, QString(), u"/media/code.png"_s)});
}

// Returns null when the route shows a page of another type. Loading also ends when the method list
// is refused, so a case that expects a failure can use this too. The wallet balance is a separate
// request and may still be missing on return.
RechargePage* TstRechargePage::open() {
    auto* page = qobject_cast<RechargePage*>(m_window->open(u"/wallet/recharge"_s));
    if (page) {
        m_world->settle([page] { return !page->isLoading(); });
        m_world->passThrottle();
    }
    return page;
}

void TstRechargePage::amountFilter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<double>("amount");
    // The third decimal is cut off, not rounded: 12.345 keeps 12.34.
    QTest::newRow("two decimals at most") << u"12.345"_s << u"12.34"_s << 12.34;
    QTest::newRow("a letter after the digits") << u"12a"_s << u"12"_s << 12.0;
    // The filter stops at the first character it cannot accept and does not merely skip it, so 1a2
    // gives 1 and not 12.
    QTest::newRow("a letter between digits") << u"1a2"_s << u"1"_s << 1.0;
    QTest::newRow("a second point") << u"1.2.3"_s << u"1.2"_s << 1.2;
    // The point stays in the field so that decimals can still be typed after it, and the amount
    // reads as 12 meanwhile.
    QTest::newRow("a trailing point") << u"12."_s << u"12."_s << 12.0;
    QTest::newRow("a lone point") << u"."_s << u"."_s << 0.0;
    QTest::newRow("empty") << u""_s << u""_s << 0.0;
    // The sign is refused as the first character, and the 5 behind it goes with it, so a negative
    // amount cannot be entered.
    QTest::newRow("a sign is no digit") << u"-5"_s << u""_s << 0.0;
}

void TstRechargePage::amountFilter() {
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(double, amount);
    QCOMPARE(filterRechargeAmount(typed), kept);
    // The amount is taken from the filtered text, as in the field, so the parser has to cope with
    // leftovers such as a trailing or a lone point.
    QCOMPARE(rechargeAmountOf(kept), amount);
}

void TstRechargePage::englishNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("english");
    // The match looks anywhere inside the name; the type "manual" says nothing about the method,
    // so the name alone decides.
    QTest::newRow("支付宝 among other characters") << u"我的支付宝账户"_s << u"manual"_s << u"Alipay"_s;
    // The type is searched as well as the name, and without regard to case: here the name holds no
    // known word.
    QTest::newRow("alipay in the type") << u"转账"_s << u"Alipay"_s << u"Alipay"_s;
    QTest::newRow("weixin") << u"Weixin pay"_s << u"manual"_s << u"WeChat Pay"_s;
    QTest::newRow("微信") << u"微信收款"_s << u"manual"_s << u"WeChat Pay"_s;
    QTest::newRow("银行") << u"工商银行"_s << u"manual"_s << u"Bank Transfer"_s;
    QTest::newRow("bank type") << u"对公账户"_s << u"bank"_s << u"Bank Transfer"_s;
    QTest::newRow("qr in the name") << u"QR pay"_s << u"manual"_s << u"QR Code Payment"_s;
    QTest::newRow("qrcode type, Chinese name") << u"扫码"_s << u"qrcode"_s << u"QR Code Payment"_s;
    // A name without Chinese characters can be read by an English user and is kept. The Chinese
    // name in the last row, which matches no known word, is replaced by the general "Payment
    // Method".
    QTest::newRow("a Latin code keeps its name") << u"ABC"_s << u"manual"_s << u"ABC"_s;
    QTest::newRow("nameless manual") << u""_s << u"manual"_s << u"Payment Method"_s;
    QTest::newRow("Chinese name, manual") << u"人工充值"_s << u"manual"_s << u"Payment Method"_s;
}

void TstRechargePage::englishNames() {
    QFETCH(QString, name);
    QFETCH(QString, type);
    QFETCH(QString, english);
    const RechargeMethod method = methodNamed(name, type);
    QCOMPARE(localizedRechargeMethodName(method, AppLanguage::en), english);
    // Both Chinese languages show the name exactly as the server sent it; it is not converted to
    // traditional characters for zhTW either.
    QCOMPARE(localizedRechargeMethodName(method, AppLanguage::zhCN), name);
    QCOMPARE(localizedRechargeMethodName(method, AppLanguage::zhTW), name);
}

void TstRechargePage::accountRows_data() {
    QTest::addColumn<QString>("details");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("values");
    // The rows must follow the text. A plain QJsonObject would sort the members into account,
    // bank, name and put the payee last, so this row fails if the order is taken from there.
    QTest::newRow("object members in the text's order")
        << uR"({"name":"Zuvaro Ltd","bank":"North Bank","account":"6222"})"_s
        << QStringList{u"Payee"_s, u"Bank"_s, u"Account"_s}
        << QStringList{u"Zuvaro Ltd"_s, u"North Bank"_s, u"6222"_s};
    // An unknown key such as memo is not dropped: it becomes a row with the key itself as its
    // label, and its number 7 is turned into text.
    QTest::newRow("every known key and another")
        << uR"({"address":"T9x","network":"TRC20","chain":"tron","remark":"r","branch":"b","memo":7})"_s
        << QStringList{u"Wallet Address"_s, u"Transfer Network"_s, u"Chain"_s,
                       u"Remark"_s,         u"Branch"_s,           u"memo"_s}
        << QStringList{u"T9x"_s, u"TRC20"_s, u"tron"_s, u"r"_s, u"b"_s, u"7"_s};
    QTest::newRow("plain words") << u"Pay to desk 3"_s << QStringList{u"Info"_s}
                                 << QStringList{u"Pay to desk 3"_s};
    // The text is valid JSON but has no members to make rows from, so it is shown whole in one row
    // like plain words.
    QTest::newRow("a JSON list is no object")
        << u"[1,2]"_s << QStringList{u"Info"_s} << QStringList{u"[1,2]"_s};
    QTest::newRow("empty") << u""_s << QStringList{} << QStringList{};
}

void TstRechargePage::accountRows() {
    QFETCH(QString, details);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, values);
    const QList<RechargeAccountRow> rows = rechargeAccountRows(details, AppLanguage::en);
    QStringList gotLabels;
    QStringList gotValues;
    for (const RechargeAccountRow& row : rows) {
        gotLabels.append(row.label);
        gotValues.append(row.value);
    }
    QCOMPARE(gotLabels, labels);
    QCOMPARE(gotValues, values);
    // Only the first data row starts with the payee, so the two Chinese labels are checked once,
    // there. Index 1 is the bank, the second member of that text.
    if (!labels.isEmpty() && labels.first() == u"Payee") {
        QCOMPARE(rechargeAccountRows(details, AppLanguage::zhCN).first().label, u"收款人"_s);
        QCOMPARE(rechargeAccountRows(details, AppLanguage::zhTW).at(1).label, u"開戶銀行"_s);
    }
}

void TstRechargePage::fieldFilterAndTiles() {
    QVERIFY(startWorld());
    useDefaultMethods();
    RechargePage* page = open();
    QVERIFY(page);
    QLineEdit* field = page->amountField();
    // Empty, no tile: nothing to pay.
    QCOMPARE(page->amount(), 0.0);
    QVERIFY(!page->submitButton()->isEnabled());
    QCOMPARE(page->submitText(), u"Recharge"_s);
    // The keys arrive one at a time, so the filter runs after each: 12.34 is already complete when
    // the 5 comes and is dropped.
    for (const auto& [typed, kept] : {std::pair{u"12.345"_s, u"12.34"_s}, std::pair{u"12a"_s, u"12"_s}}) {
        field->clear();
        QTest::keyClicks(field, typed);
        QCOMPARE(field->text(), kept);
    }
    // A letter typed between digits drops itself and everything after it.
    field->setText(u"12"_s);
    // With the cursor behind the 1, the letter makes the text 1a2, and the filter keeps only the
    // 1. The 2 that was already there is lost too.
    field->setCursorPosition(1);
    QTest::keyClicks(field, u"a"_s);
    QCOMPARE(field->text(), u"1"_s);
    field->clear();
    // A tile, then typing: the typed amount counts.
    page->presetTile(1)->click();
    // The tile does not write into the field: the field stays empty, and the 50 comes from the
    // selected index alone.
    QCOMPARE(page->selectedPresetIndex(), 1);
    QCOMPARE(field->text(), QString());
    QCOMPARE(page->amount(), 50.0);
    QCOMPARE(page->submitText(), u"Recharge ¥50.00"_s);
    QTest::keyClicks(field, u"80"_s);
    // Field and tile exclude each other. The first key typed sets the index to -1, otherwise the
    // tile's 50 would compete with the typed 80.
    QCOMPARE(page->selectedPresetIndex(), -1);
    QCOMPARE(page->amount(), 80.0);
    QVERIFY(page->submitButton()->isEnabled());
    QCOMPARE(page->submitText(), u"Recharge ¥80.00"_s);
    // A tile clears the typed text.
    page->presetTile(0)->click();
    QCOMPARE(field->text(), QString());
    QCOMPARE(page->amount(), 10.0);
    // Tiles show whole amounts without decimals, whereas the submit button formats with two.
    QCOMPARE(page->presetTile(5)->text(), u"¥1000"_s);
    // The balance is its own request, answered in its own time.
    QTRY_COMPARE(page->balanceText(), u"Current Balance ¥25.00"_s);
}

void TstRechargePage::accountRowsOnScreenAndCopy() {
    QVERIFY(startWorld());
    // The bank details are given as raw text so that their order is bank, account, name; the chip
    // indexes used below depend on it.
    testing::setFakeRechargeMethods(
        m_world->service(),
        QJsonArray{
            rechargeMethodJson(4, u"Bank"_s, u"bank"_s,
                               uR"({"bank":"North Bank","account":"6222 0000","name":"Zuvaro Ltd"})"_s),
            rechargeMethodJson(5, u"Desk"_s, u"manual"_s, u"Pay at desk 3"_s)});
    RechargePage* page = open();
    QVERIFY(page);
    QCOMPARE(page->selectedMethod()->id, 4);
    // The title uses the translated method name: the entry is called "Bank" and becomes "Bank
    // Transfer".
    QCOMPARE(page->paymentInfoTitle(), u"Bank Transfer Payment Info"_s);
    QCOMPARE(page->limitText(), u"Limit ¥10 - ¥5000"_s);
    QList<RechargeAccountRow> rows = page->accountRows();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).label, u"Bank"_s);
    QCOMPARE(rows.at(1).label, u"Account"_s);
    QCOMPARE(rows.at(2).label, u"Payee"_s);
    QVERIFY(page->copyChip(2));
    // Chips share the index of their row, so 1 is the account. The copied value keeps the space
    // inside 6222 0000, and the message takes the row's label.
    page->copyChip(1)->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"6222 0000"_s);
    QCOMPARE(snackText(page), u"Account copied"_s);

    // The picker: the check on the chosen one; another one keeps the amount.
    page->presetTile(2)->click();
    page->methodSelector()->click();
    QTRY_VERIFY(page->methodPicker());
    // The row's object name carries the method's id, 5, and not its position in the list.
    QPushButton* other = page->methodPicker()->findChild<QPushButton*>(u"rechargePickerRow_5"_s);
    QVERIFY(other);
    other->click();
    // The sheet may still exist while it closes, so being dismissed counts as much as being gone.
    QTRY_VERIFY(!page->methodPicker() || page->methodPicker()->isDismissed());
    QCOMPARE(page->selectedMethod()->id, 5);
    // Tile 2 stands for 100, chosen before the picker was opened; a change of method must not
    // reset it.
    QCOMPARE(page->amount(), 100.0);
    rows = page->accountRows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().label, u"Info"_s);
    page->copyChip(0)->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), u"Pay at desk 3"_s);
    QCOMPARE(snackText(page), u"Info copied"_s);
}

void TstRechargePage::codeMethodWithoutAddress() {
    QVERIFY(startWorld());
    // The first method has neither a code nor account details, so neither picture, hint nor rows
    // may appear for it. The second one shows that the same page brings the picture up once a code
    // address is there.
    testing::setFakeRechargeMethods(
        m_world->service(),
        QJsonArray{rechargeMethodJson(6, u"Scan"_s, u"qrcode"_s, QString(), QString()),
                   rechargeMethodJson(7, u"Scan2"_s, u"qrcode"_s, QString(), u"/media/code.png"_s)});
    RechargePage* page = open();
    QVERIFY(page);
    QVERIFY(!page->codeImage());
    QVERIFY(!page->codeHintShown());
    QVERIFY(page->accountRows().isEmpty());
    page->methodSelector()->click();
    QTRY_VERIFY(page->methodPicker());
    page->methodPicker()->findChild<QPushButton*>(u"rechargePickerRow_7"_s)->click();
    QVERIFY(page->codeImage());
    QVERIFY(page->codeHintShown());
    // Only the end is compared, since the method holds a path and the page may put the server's
    // address before it.
    QVERIFY(page->codeImage()->url().endsWith(u"/media/code.png"_s));
    QCOMPARE(page->codeImage()->size(), QSize(180, 180));

    // A tap on the code opens the see-through preview over the screen; a tap closes it.
    QTest::mouseClick(page->codeImage(), Qt::LeftButton);
    QTRY_COMPARE(m_window->router().topName(), u"rechargePreview"_s);
    // A page that is not opaque leaves the recharge screen visible beneath it.
    QVERIFY(!m_window->router().stack().constLast().page.opaque);
    QWidget* preview = nullptr;
    // The search is repeated on every try, because the preview's widget may appear later than its
    // route. The inner parentheses mark the assignment as intended.
    QTRY_VERIFY((preview = m_window->window()->findChild<QWidget*>(u"rechargePreview"_s)));
    QTest::mouseClick(preview, Qt::LeftButton, {}, QPoint(5, 5));
    // The same page object must be on top again, not a new one, so its selected method and amount
    // have survived the preview.
    QTRY_VERIFY(m_window->top<RechargePage>() == page);
}

void TstRechargePage::submitChecksSendNothing() {
    QVERIFY(startWorld());
    // An empty list is a good answer and not a failure: the sections are hidden, but loadFailure()
    // stays unset and submitting gets its own message.
    testing::setFakeRechargeMethods(m_world->service(), QJsonArray{});
    testing::setFakeOnlinePayOptions(m_world->service(), QJsonObject{{u"enabled"_s, false}});
    RechargePage* page = open();
    QVERIFY(page);
    // isVisibleTo() asks whether the widget would show if the page did, so the result does not
    // depend on the window's own state.
    QVERIFY(!page->methodCard()->isVisibleTo(page));
    QVERIFY(!page->proofSection()->isVisibleTo(page));
    QVERIFY(!page->onlineSection()->isVisibleTo(page));
    QVERIFY(!page->loadFailure());
    // submit() is called directly because the button is disabled while there is no amount. Both
    // the amount and the method are missing here, and the message shows that the amount is checked
    // first.
    page->submit();
    QCOMPARE(snackText(page), u"Enter a recharge amount"_s);
    page->presetTile(0)->click();
    page->submit();
    QCOMPARE(snackText(page), u"No recharge methods are available. Contact the administrator."_s);
    QVERIFY(!page->isSubmitting());
    // A request started by the submits above would only be recorded once the traffic has settled,
    // so the count comes after this.
    QVERIFY(m_world->env.settleIo());
    QCOMPARE(posts(u"/wallet/recharge-order"_s), 0);
}

void TstRechargePage::submitBodyRefusalAndSuccess() {
    QVERIFY(startWorld());
    useDefaultMethods();
    RechargePage* page = open();
    QVERIFY(page);
    // Without a proof and with a blank note: the two keys only.
    page->presetTile(1)->click();
    page->remarkField()->setText(u"   "_s);
    // The refusal is used up by the first submit; the second one below must get the double's
    // normal answer.
    m_world->service().scriptCode(u"/api/v1/wallet/recharge-order"_s, 1, u"Amount below the limit"_s);
    page->submit();
    // The flag is set within the call, before any answer, so a second tap finds the page busy.
    QVERIFY(page->isSubmitting());
    QVERIFY(m_world->settle([&] { return !page->isSubmitting(); }));
    QList<testing::RecordedRequest> sent = m_world->requests(u"/wallet/recharge-order"_s, "POST");
    QCOMPARE(sent.size(), 1);
    // The whole body is compared: a note of blanks is trimmed to nothing and its key left out, as
    // is the key of the missing proof.
    QCOMPARE(QJsonDocument::fromJson(sent.first().body).object(),
             (QJsonObject{{u"method_id"_s, 1}, {u"amount"_s, 50}}));
    QCOMPARE(snackText(page), u"Amount below the limit"_s);
    // After a refusal the input stays as it was, the blanks in the note included, so the user can
    // correct it and send again.
    QCOMPARE(page->amount(), 50.0);
    QCOMPARE(page->remarkField()->text(), u"   "_s);

    // With a proof and a note.
    page->proofButton()->click();
    // The address of the uploaded picture arrives with the answer. Submitting earlier would send
    // the order without proof_image.
    QVERIFY(m_world->settle([&] { return page->proofImageUrl().has_value(); }));
    QVERIFY(!page->isUploadingProof());
    QVERIFY(page->proofImage()->isVisibleTo(page));
    page->remarkField()->setText(u"  paid from 6222  "_s);
    // The refused order is removed from the record, so the size of 1 and first() below refer to
    // the second submit.
    m_world->service().clearRequests();
    page->submit();
    QVERIFY(m_world->settle([&] { return shownDialog(u"rechargeSuccessDialog"_s) != nullptr; }));
    sent = m_world->requests(u"/wallet/recharge-order"_s, "POST");
    QCOMPARE(sent.size(), 1);
    const QJsonObject body = QJsonDocument::fromJson(sent.first().body).object();
    QCOMPARE(body.value(u"remark"_s).toString(), u"paid from 6222"_s);
    QCOMPARE(body.value(u"proof_image"_s).toString(), *page->proofImageUrl());
    // The four keys are method_id, amount, remark and proof_image, so nothing else is sent along.
    QCOMPARE(body.keys().size(), 4);
    RootDialog* dialog = shownDialog(u"rechargeSuccessDialog"_s);
    // A tap beside the dialog must not close it, since its button is what leads back from the
    // finished order.
    QVERIFY(!dialog->isBarrierDismissible());
    QVERIFY(dialog->findChild<QLabel*>(u"rechargeSubmittedText"_s));
    // "Done" returns to the screen that opened the recharge page.
    const QPointer<RechargePage> guard(page);
    dialog->button(u"rechargeDone"_s)->click();
    QTRY_VERIFY(!guard);
    // The recharge page was taken off the stack, not covered by another wallet page, so a single
    // entry is left.
    QCOMPARE(m_window->router().stack().size(), 1);
    QVERIFY(m_window->top<WalletPage>());
    // The balance is not reloaded by this.
    QVERIFY(m_world->env.settleIo());
}

void TstRechargePage::proofUploadFailsOrOutlivesThePage() {
    QVERIFY(startWorld());
    useDefaultMethods();
    RechargePage* page = open();
    QVERIFY(page);
    m_world->service().scriptCode(u"/api/v1/upload/image"_s, 500, u"disk full"_s);
    page->proofButton()->click();
    // The page shows its own general message and not the server's "disk full".
    QVERIFY(m_world->settle([&] { return snackText(page) == u"Upload failed"; }));
    QVERIFY(!page->isUploadingProof());
    QVERIFY(!page->proofImageUrl());
    // The old message is taken away, so that the empty text expected at the end cannot be confused
    // with this one.
    wallet_screens::hideSnack(page);

    // Closed during the upload: no message, nothing breaks.
    m_world->passThrottle();
    m_world->service().scriptHoldAnswer(u"/api/v1/upload/image"_s);
    page->proofButton()->click();
    QVERIFY(m_world->settle([&] { return page->isUploadingProof(); }));
    QVERIFY(!page->proofButton()->isEnabled());
    // The upload must have reached the double before the page is closed. Closing earlier would
    // test a request that had not been sent yet.
    QVERIFY(m_world->settle([&] { return m_world->service().heldAnswerCount() == 1; }));
    // The page is gone by the time messages are looked for, so the window is kept as the place to
    // search.
    QWidget* window = m_window->window();
    m_window->router().pop();
    QTRY_VERIFY(!m_window->top<RechargePage>());
    // The answer comes in only now, when the page that asked for it no longer exists.
    m_world->service().releaseHeldAnswers();
    QVERIFY(m_world->env.settleIo());
    QCoreApplication::processEvents();
    QCOMPARE(snackText(window), QString());
}

void TstRechargePage::phoneGate_data() {
    QTest::addColumn<bool>("optionsRequire");
    QTest::addColumn<bool>("settingsRequire");
    QTest::addColumn<QString>("phone");  // null: none
    QTest::addColumn<bool>("smsReady");
    QTest::addColumn<QString>("text");  // empty: no dialog
    QTest::addColumn<QStringList>("buttons");

    const QString ready =
        u"Based on system settings, you must bind a phone number before using online payment."_s;
    const QString notReady =
        u"Online payment requires a bound phone number, but SMS service is not ready. "
        u"Contact the administrator."_s;
    // The demand comes from the payment options alone. With SMS ready, the dialog offers a way to
    // the binding page beside the cancel button.
    QTest::newRow("options require, no phone, SMS ready")
        << true << false << QString() << true << ready << QStringList{u"bindCancel"_s, u"bindNow"_s};
    // Here only the settings demand a phone. Blanks count as no phone, and without SMS there is no
    // use in going to the binding page, so its button is left out.
    QTest::newRow("settings require, blank phone, SMS not ready")
        << false << true << u"  "_s << false << notReady << QStringList{u"bindCancel"_s};
    // A bound phone is enough: SMS readiness matters only when a number is still to be bound.
    QTest::newRow("options require, a phone")
        << true << false << u"13800000000"_s << false << QString() << QStringList{};
    QTest::newRow("neither, no phone") << false << false << QString() << false << QString() << QStringList{};
}

void TstRechargePage::phoneGate() {
    QFETCH(bool, optionsRequire);
    QFETCH(bool, settingsRequire);
    QFETCH(QString, phone);
    QFETCH(bool, smsReady);
    QFETCH(QString, text);
    QFETCH(QStringList, buttons);
    QVERIFY(startWorld(
        QJsonObject{{u"require_phone_bind"_s, settingsRequire}, {u"sms_bind_ready"_s, smsReady}}, phone));
    useDefaultMethods();
    testing::setFakeOnlinePayOptions(m_world->service(),
                                     QJsonObject{{u"enabled"_s, true},
                                                 {u"wechat_enabled"_s, true},
                                                 {u"alipay_enabled"_s, false},
                                                 {u"require_phone_bind"_s, optionsRequire}});
    // The app sends a user whom the settings require to bind elsewhere first: the screen then
    // stands on its own in a window.
    std::unique_ptr<QWidget> own;
    RechargePage* page = nullptr;
    if (settingsRequire) {
        // The page is a child of this widget and is deleted with it at the end of the case. There
        // is no route under it, so this branch can only test the cancel path.
        own = std::make_unique<QWidget>();
        own->resize(420, 900);
        auto* layout = new QVBoxLayout(own.get());
        page = new RechargePage(m_world->container(), own.get());
        layout->addWidget(page);
        own->show();
        QVERIFY(m_world->settle([page] { return !page->isLoading(); }));
    } else {
        page = open();
    }
    QVERIFY(page);
    // requirePhoneBind() reflects the payment options only. The demand of the settings is added at
    // the tap, as the second row shows with false here and a dialog all the same.
    QCOMPARE(page->requirePhoneBind(), optionsRequire);
    QVERIFY(page->onlineSection()->isVisibleTo(page));
    QVERIFY(page->wechatButton()->isVisibleTo(page));
    QVERIFY(!page->alipayButton()->isVisibleTo(page));
    // Without an amount the payment button is off; the tile of 10 below turns it on. The phone
    // plays no part in this, as the gate comes with the tap.
    QVERIFY(!page->wechatButton()->isEnabled());
    page->presetTile(0)->click();
    QVERIFY(page->wechatButton()->isEnabled());
    page->wechatButton()->click();
    if (text.isEmpty()) {
        QVERIFY(m_world->settle([&] { return posts(u"/wallet/online-pay/create"_s) == 1; }));
        QVERIFY(!shownDialog(u"rechargeBindDialog"_s));
        RootDialog* code = nullptr;
        QVERIFY(m_world->settle([&] { return (code = shownDialog(u"payCodeDialog"_s)) != nullptr; }));
        // Closing the code does not end the payment: a question follows whether it was completed.
        // Both are closed here so that no dialog outlives the case.
        code->button(u"payClose"_s)->click();
        RootDialog* confirm = nullptr;
        QVERIFY(m_world->settle([&] { return (confirm = shownDialog(u"payConfirmDialog"_s)) != nullptr; }));
        confirm->button(u"payLater"_s)->click();
        return;
    }
    RootDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"rechargeBindDialog"_s)));
    QCOMPARE(dialog->titleText(), u"Phone Binding Required"_s);
    QCOMPARE(dialog->bodyText(), text);
    QCOMPARE(wallet_screens::dialogButtons(dialog), buttons);
    QVERIFY(dialog->isBarrierDismissible());
    if (!buttons.contains(u"bindNow"_s)) {
        dialog->button(u"bindCancel"_s)->click();
        QVERIFY(m_world->env.settleIo());
        QCOMPARE(posts(u"/wallet/online-pay/create"_s), 0);
        return;
    }
    // "Bind Now": the binding page; closed with true, the user reloads.
    m_world->service().clearRequests();
    dialog->button(u"bindNow"_s)->click();
    BindPhonePage* binding = nullptr;
    QTRY_VERIFY((binding = m_window->top<BindPhonePage>()));
    // Closes the page with true, as after a real binding, but nothing is bound in the double. One
    // request for the user must follow.
    binding->closeBound();
    QVERIFY(m_world->settle([&] { return m_world->requests(u"/user/me"_s, "GET").size() == 1; }));
    QTRY_VERIFY(m_window->top<RechargePage>());
    // Closed without a result: no request.
    m_world->passThrottle();
    // The reloaded user still has no phone, so the same dialog appears a second time.
    page->wechatButton()->click();
    QTRY_VERIFY((dialog = shownDialog(u"rechargeBindDialog"_s)));
    dialog->button(u"bindNow"_s)->click();
    QTRY_VERIFY(m_window->top<BindPhonePage>());
    // The request from the first round is cleared just before leaving, so the zero below belongs
    // to this way out alone.
    m_world->service().clearRequests();
    m_window->router().pop();
    QTRY_VERIFY(m_window->top<RechargePage>());
    QVERIFY(m_world->env.settleIo());
    QCoreApplication::processEvents();
    QCOMPARE(m_world->requests(u"/user/me"_s, "GET").size(), 0);
    QCOMPARE(posts(u"/wallet/online-pay/create"_s), 0);
}

void TstRechargePage::onlinePay() {
    QVERIFY(startWorld());
    useDefaultMethods();
    testing::setFakeOnlinePayOptions(
        m_world->service(),
        QJsonObject{{u"enabled"_s, true}, {u"wechat_enabled"_s, true}, {u"alipay_enabled"_s, true}});
    RechargePage* page = open();
    QVERIFY(page);
    QCOMPARE(page->onlineSection()->findChild<QLabel*>(u"rechargeOnlineHint"_s)->text(),
             u"Go directly to the official cashier for Windows; a payment password must be set."_s);
    page->presetTile(0)->click();

    // A number where the cashier's address belongs.
    testing::Script script;
    script.method = "POST";
    script.path = u"/api/v1/wallet/online-pay/create"_s;
    // The address is a number instead of text. The page must report a failed start and become
    // usable again, and not try to open a 7.
    script.reply = testing::FakeReply::ok(QJsonObject{{u"wechat_h5_url"_s, 7}, {u"out_trade_no"_s, u"P1"_s}});
    m_world->service().addScript(script);
    page->wechatButton()->click();
    // The button goes off within the tap, before any answer, which keeps a second order from being
    // started meanwhile.
    QVERIFY(!page->wechatButton()->isEnabled());
    QVERIFY(m_world->settle([&] { return snackText(page) == u"Failed to start payment"; }));
    QVERIFY(!page->isSubmitting());
    QVERIFY(page->wechatButton()->isEnabled());
    const QJsonObject body =
        QJsonDocument::fromJson(m_world->requests(u"/wallet/online-pay/create"_s, "POST").first().body)
            .object();
    QCOMPARE(
        body,
        (QJsonObject{{u"amount"_s, 10}, {u"channel"_s, u"wechat"_s}, {u"client_platform"_s, u"windows"_s}}));

    // The double's WeChat code, then "I Have Completed Payment": one silent wallet load.
    m_world->passThrottle();
    // The script has served its one answer, so this second tap gets the double's own WeChat order
    // and its code.
    page->wechatButton()->click();
    RootDialog* code = nullptr;
    QVERIFY(m_world->settle([&] { return (code = shownDialog(u"payCodeDialog"_s)) != nullptr; }));
    code->button(u"payClose"_s)->click();
    RootDialog* confirm = nullptr;
    QVERIFY(m_world->settle([&] { return (confirm = shownDialog(u"payConfirmDialog"_s)) != nullptr; }));
    m_world->service().clearRequests();
    // The dialog may be deleted or only hidden after the tap, and the wait below accepts either
    // without touching a deleted object.
    const QPointer<RootDialog> guard(confirm);
    confirm->button(u"payCompleted"_s)->click();
    // Checked right after the tap, while the load is still under way: a load that is not silent
    // would show here.
    QVERIFY(!m_world->wallet().state().isLoading);
    QVERIFY(m_world->settle([&] { return !guard || !guard->isVisible(); }));
    QCOMPARE(m_world->requests(u"/wallet"_s, "GET").size(), 1);
    // The order was never set to paid in the double, so the reload brings the same 25 back.
    QCOMPARE(page->balanceText(), u"Current Balance ¥25.00"_s);
}

void TstRechargePage::failedMethodsOfferRetry() {
    QVERIFY(startWorld());
    useDefaultMethods();
    // The script stays until it is removed, so repeated loads keep failing. Its number is kept
    // because removeScript() needs it to let the retry succeed.
    const int refusal = m_world->service().scriptCode(u"/api/v1/wallet/recharge-methods"_s, 500,
                                                      u"Methods down"_s, testing::Script::kPersistent);
    RechargePage* page = open();
    QVERIFY(page);
    QCOMPARE(page->loadFailure().value_or(QString()), u"Methods down"_s);
    QVERIFY(page->retryButton()->isVisibleTo(page));
    QVERIFY(!page->methodCard()->isVisibleTo(page));
    page->presetTile(0)->click();
    page->submit();
    // Submitting without a method gives the reason why the list is missing. The text about no
    // methods being available belongs to a list that arrived empty.
    QCOMPARE(snackText(page), u"Methods down"_s);
    QCOMPARE(posts(u"/wallet/recharge-order"_s), 0);

    m_world->service().removeScript(refusal);
    page->retryButton()->click();
    // Loading may read false before the retry has begun, so the arrival of the methods is awaited
    // as well.
    QVERIFY(m_world->settle([&] { return !page->isLoading() && !page->methods().isEmpty(); }));
    QVERIFY(!page->loadFailure());
    QVERIFY(!page->retryButton()->isVisibleTo(page));
    QVERIFY(page->methodCard()->isVisibleTo(page));
    // A retry has to preselect the first method just as the first load does, or a submit would
    // still find none.
    QCOMPARE(page->selectedMethod()->id, 1);
}

// The generated .moc has to follow the class, because its Q_OBJECT stands in a .cpp and not in a
// header.
ZUVARO_TEST_MAIN(TstRechargePage)

#include "tst_recharge_page.moc"
