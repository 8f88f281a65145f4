// Pictures of the wallet screen, top-up, the payment dialogs and the payment result for review,
// in English and simplified Chinese, light and dark: the wallet with the balance shown and
// hidden, the notice and three orders, one of them mid-swipe; top-up with a bank method, with a
// code method and with the online section; the binding dialog; the code, app-payment and
// confirmation dialogs; the result in each status and unable to confirm.
#include "app/core/i18n/app_localizations.h"
#include "app/features/wallet/pages/payment_result_page.h"
#include "app/features/wallet/pages/recharge_page.h"
#include "app/features/wallet/pages/wallet_order_card.h"
#include "app/features/wallet/pages/wallet_page.h"
#include "app/features/wallet/providers/wallet_providers.h"
#include "app/features/wallet/services/wallet_service.h"
#include "app/features/wallet/utils/online_pay_launcher.h"
#include "app/shared/widgets/cached_image/cached_network_image.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "tests/support/channel_double.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_wallet_routes.h"
#include "tests/support/screenshots.h"
#include "tests/support/test_class_runner.h"
#include "tests/wallet/wallet_screens_support.h"
#include "tests/wallet/wallet_world.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using wallet_screens::shownDialog;

namespace {

// Runs one online payment launch as a task that the test can start and leave waiting while its
// dialog is open. The payload is taken by value, so the coroutine holds its own copy until the
// launch ends; page is only a pointer and has to outlive the task. The paid callback finishes at
// once and does nothing.
QCoro::Task<bool> pictureLaunch(QWidget* page, QJsonObject payload) {
    OnlinePaidCallback paid = []() -> QCoro::Task<void> { co_return; };
    co_return co_await launchOnlinePayPayload(page, std::move(payload), paid);
}

// Leaves a card half swiped: it presses 10 pixels inside the right edge at mid height and moves
// left by the given share of the width. No release is sent, so the drag is still open when the
// picture is taken. With a width of 400 and a share of 0.25 the press is at x 390 and the move
// ends at 390 - 100 = 290.
void dragCardPart(WalletOrderCard* card, qreal share) {
    const int y = card->height() / 2;
    const int from = card->width() - 10;
    const auto send = [card](QEvent::Type type, int x, int y, Qt::MouseButtons buttons) {
        const QPoint at(x, y);
        // In Qt a move is caused by no button, so its button is NoButton while the held buttons
        // still contain the left one. sendEvent() delivers at once and takes no ownership, which
        // is why the event may live on the stack.
        QMouseEvent event(type, QPointF(at), QPointF(card->mapToGlobal(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(card, &event);
    };
    send(QEvent::MouseButtonPress, from, y, Qt::LeftButton);
    send(QEvent::MouseMove, from - int(card->width() * share), y, Qt::LeftButton);
}

}  // namespace

class TstWalletScreenPictures : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before screens(), which then runs once for each row. The rows have to
    // supply the columns language and dark that screens() fetches, and their tags end up in the
    // picture names.
    void screens_data() { testing::addScreenshotRows(); }
    void screens();
};

void TstWalletScreenPictures::screens() {
    QFETCH(AppLanguage, language);
    QFETCH(bool, dark);
    AppLocalizations::setCurrentLanguage(language);
    const testing::ClientAppearance appearance(dark);
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    const QString folder = testing::screenshotFolder(u"wallet_screens"_s);
    WalletWorld world;
    QVERIFY(world.start());
    // The settings are read, given one more key and written back whole, so the rest of the
    // document keeps its values.
    QJsonObject document = testing::settingsDocument(world.service());
    document.insert(u"sms_bind_ready"_s, true);
    testing::setSettingsDocument(world.service(), document);
    testing::setFakeWalletSettings(
        world.service(),
        QJsonObject{{u"wallet_notice"_s, u"Top-ups are reviewed within one working day."_s},
                    {u"recharge_notice"_s, u"Transfer the exact amount, then upload proof."_s}});
    QVERIFY(world.signIn(WalletWorld::kAnn));
    const QString ann = WalletWorld::idText(WalletWorld::kAnn);
    testing::setFakeWalletBalance(world.service(), ann, 1288.5);
    testing::setFakeWalletPayPassword(world.service(), ann, u"123456"_s);
    // One order for each status the cards can be told apart by here. The wait for the wallet
    // screen below counts exactly three cards, so an order added here needs that count changed
    // too.
    testing::addFakeRechargeOrder(world.service(), ann,
                                  QJsonObject{{u"id"_s, 1},
                                              {u"status"_s, u"rejected"_s},
                                              {u"amount"_s, 20},
                                              {u"method_name"_s, u"Bank card"_s},
                                              {u"remark"_s, u"Proof unreadable"_s}});
    testing::addFakeRechargeOrder(
        world.service(), ann, QJsonObject{{u"id"_s, 2}, {u"status"_s, u"approved"_s}, {u"amount"_s, 100}});
    testing::addFakeRechargeOrder(
        world.service(), ann,
        QJsonObject{
            {u"id"_s, 3}, {u"status"_s, u"pending"_s}, {u"amount"_s, 50}, {u"method_name"_s, u"Alipay"_s}});
    // The bank method carries its account details as JSON text inside a string, not as a nested
    // object. The code method carries the address of an image instead.
    testing::setFakeRechargeMethods(
        world.service(),
        QJsonArray{
            QJsonObject{
                {u"id"_s, 1},
                {u"name"_s, u"Bank card"_s},
                {u"type"_s, u"bank"_s},
                {u"account_info"_s,
                 uR"({"bank":"North Bank","account":"6222 0210 8888","name":"Zuvaro Ltd","branch":"Harbour Road"})"_s},
                {u"min_amount"_s, 10},
                {u"max_amount"_s, 5000},
                {u"remark"_s, u"Arrives within one hour"_s}},
            QJsonObject{{u"id"_s, 2},
                        {u"name"_s, u"扫码支付"_s},
                        {u"type"_s, u"qrcode"_s},
                        {u"qrcode_url"_s, u"/media/missing-code.png"_s},
                        {u"min_amount"_s, 1},
                        {u"max_amount"_s, 2000}}});
    testing::setFakeOnlinePayOptions(world.service(), QJsonObject{{u"enabled"_s, true},
                                                                  {u"wechat_enabled"_s, true},
                                                                  {u"alipay_enabled"_s, true},
                                                                  {u"require_phone_bind"_s, true}});
    // Answers every call on the url_launcher channel with true, whatever the method, so a launch
    // counts as successful without opening another program.
    testing::ChannelDouble launcher(
        u"url_launcher"_s, [](const engine::MethodCall&) { return engine::MethodResult::success(true); });
    wallet_screens::RoutedWindow window(world.container());
    const auto save = [&](QWidget& widget, const QString& name) {
        // Handling an event can post further ones, such as a layout followed by a repaint, so
        // several rounds run before the picture is taken.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
        // The macro returns from this lambda only: a picture that could not be saved marks the row
        // as failed, while screens() itself goes on.
        QVERIFY2(!testing::saveScreenshot(widget, folder, name + u'_' + row).isEmpty(), qPrintable(name));
    };

    // The wallet screen.
    auto* wallet = qobject_cast<WalletPage*>(window.open(u"/wallet"_s));
    QVERIFY(wallet);
    // The cards, the notice and the balance are three separate conditions, and the picture needs
    // all of them; waiting for one alone could show a half-filled screen.
    QVERIFY(world.settle([&] {
        return wallet->orderCards().size() == 3 && wallet->isNoticeShown() &&
               world.wallet().state().wallet.has_value();
    }));
    world.env.clock.advance(1s);
    save(*window.window(), u"wallet"_s);
    // The drag comes before the balance is hidden, so one picture shows both states.
    dragCardPart(wallet->orderCards().at(1), 0.22);
    wallet->eyeButton()->click();
    save(*window.window(), u"wallet_hidden_swiping"_s);

    // Top-up: the bank method, the code method, the online section.
    world.passThrottle();
    auto* recharge = qobject_cast<RechargePage*>(window.open(u"/wallet/recharge"_s));
    QVERIFY(recharge);
    QVERIFY(world.settle([&] { return !recharge->isLoading(); }));
    recharge->presetTile(1)->click();
    save(*window.window(), u"recharge_bank"_s);
    recharge->methodSelector()->click();
    QTRY_VERIFY(recharge->methodPicker());
    world.env.clock.advance(500ms);
    save(*window.window(), u"recharge_picker"_s);
    // The number in the object name leads to the code method, which has id 2 above; the wait that
    // follows needs its image widget.
    recharge->methodPicker()->findChild<QPushButton*>(u"rechargePickerRow_2"_s)->click();
    // The image widget may not exist yet, so it is tested before its status is read. Any status
    // but loading ends the wait, a failed image as well as a loaded one. The result of settle() is
    // not checked, so the picture is taken after the time limit in any case.
    world.settle(
        [&] {
            return recharge->codeImage() &&
                   recharge->codeImage()->status() != CachedNetworkImage::Status::loading;
        },
        5s);
    world.env.clock.advance(1s);
    save(*window.window(), u"recharge_code"_s);
    // The online section is brought into view by scrolling to the end; the maximum is read at this
    // moment, after the chosen method has changed the height of the content.
    if (auto* scroll = recharge->findChild<QScrollArea*>()) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    }
    save(*window.window(), u"recharge_online"_s);

    // The binding dialog.
    recharge->wechatButton()->click();
    RootDialog* binding = nullptr;
    // The assignment inside the macro is deliberate: QTRY_VERIFY evaluates it again and again
    // until the dialog is found, and the pointer from the last try is kept for the lines below.
    QTRY_VERIFY((binding = shownDialog(u"rechargeBindDialog"_s)));
    save(*binding, u"binding_dialog"_s);
    binding->button(u"bindCancel"_s)->click();

    // The payment dialogs and the confirmation.
    const QList<std::pair<QString, QJsonObject>> payloads{
        {u"pay_code_dialog"_s, QJsonObject{{u"wechat_code_url"_s, u"weixin://wxpay/bizpayurl?pr=Zu8Kx2"_s}}},
        {u"pay_app_dialog"_s, QJsonObject{{u"alipay_order_string"_s, u"app_id=2021&biz_content=x"_s},
                                          {u"wechat_app"_s, QJsonObject{{u"appid"_s, u"wx1"_s}}}}},
        {u"pay_confirm_dialog"_s,
         QJsonObject{{u"alipay_pay_url"_s, u"https://pay.example.com/c"_s}, {u"out_trade_no"_s, u"OP1"_s}}},
    };
    // The keys of a payload decide which dialog opens: a code address gives the code dialog, order
    // data for the apps gives the app dialog, and a payment address with an order number gives the
    // confirmation.
    for (const auto& [name, payload] : payloads) {
        // The launch ends only when its dialog is closed, so it is started as a task and not
        // awaited here. Waiting for done() at the end of the turn keeps one dialog from still
        // being open when the next payload starts.
        auto pending = startTask(pictureLaunch(recharge, payload));
        // The last branch takes every other name, so a further payload needs a branch of its own.
        const QString dialogName = name == u"pay_code_dialog"  ? u"payCodeDialog"_s
                                   : name == u"pay_app_dialog" ? u"appPayDialog"_s
                                                               : u"payConfirmDialog"_s;
        RootDialog* dialog = nullptr;
        QTRY_VERIFY((dialog = shownDialog(dialogName)));
        save(*dialog, name);
        dialog->close();
        QTRY_VERIFY(pending->done());
    }

    // The result in each status, then unable to confirm.
    WalletService& service = world.container().read(walletServiceProvider);
    for (const QString& status : {u"pending"_s, u"paid"_s, u"failed"_s, u"closed"_s}) {
        world.passThrottle();
        const api::ApiResponse<QJsonObject> created = world.finish(service.createOnlinePay(u"alipay"_s, 88));
        QVERIFY(created.data());
        const QString no = created.data()->value(u"out_trade_no"_s).toString();
        // The status is set before the page opens, so that the page's first query already returns
        // it.
        testing::setFakeOnlinePayOrderStatus(world.service(), no, status);
        // Called a second time in the turn because the page sends its own request right after the
        // one that created the order.
        world.passThrottle();
        auto* result =
            qobject_cast<PaymentResultPage*>(window.open(u"/wallet/payment-result?out_trade_no="_s + no));
        QVERIFY(result);
        QVERIFY(world.settle([&] { return result->order().has_value(); }));
        save(*window.window(), u"result_"_s + status);
        if (status == u"pending") {
            // Only the pending order is taken further. Its next query is scripted to fail, and
            // once the test clock has moved by three seconds the page must have asked again by
            // itself and hold an error.
            world.service().scriptCode(u"/api/v1/wallet/online-pay/order/"_s + no, 500,
                                       u"Order service busy"_s);
            world.env.clock.advance(3s);
            QVERIFY(world.settle([&] { return result->error().has_value(); }, 500ms));
            save(*window.window(), u"result_unable_to_confirm"_s);
        }
    }
}

// The class declares Q_OBJECT in a .cpp file, so the moc output has to be included below it;
// without that its meta-object would be undefined at link time.
ZUVARO_TEST_MAIN(TstWalletScreenPictures)

#include "tst_wallet_screen_pictures.moc"
