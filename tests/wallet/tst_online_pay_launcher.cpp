// The online payment launch over a page, the URL launcher played on its channel and the
// clipboard read back: which address opens, which dialog shows with which actions, when the
// confirmation follows, and the payloads that cannot be read.
#include "app/core/i18n/app_localizations.h"
#include "app/features/wallet/utils/online_pay_launcher.h"
#include "app/shared/widgets/qr_code_view.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "tests/support/api_fixture.h"
#include "tests/support/channel_double.h"
#include "tests/support/qr_decode.h"
#include "tests/support/test_class_runner.h"
#include "tests/wallet/wallet_screens_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace zuvaro;
using namespace zuvaro::app;
using wallet_screens::dialogButtons;
using wallet_screens::shownDialog;
using wallet_screens::snackText;

namespace {

// The parameters are taken by value, so they live in the coroutine frame and outlast the caller's
// temporaries while the launch waits on a dialog. Only `page` is a bare pointer, which a test may
// delete in the meantime.
QCoro::Task<bool> launchEnded(QWidget* page, QJsonObject payload, OnlinePaidCallback paid) {
    co_return co_await launchOnlinePayPayload(page, std::move(payload), std::move(paid));
}

}  // namespace

// A test starts a launch, keeps its pending result and acts as the user by clicking the dialogs
// that appear. The window, clock and launcher channel are made anew for each test function and
// data row by init(), so no calls or counts carry over.
class TstOnlinePayLauncher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void payloads_data();
    void payloads();
    void codeDialogDrawsItsContentAndCopiesInPlace();
    void copyWechatJsonClosesTheDialog();
    void confirmation();
    void refusedCashierIsLoggedWithoutItsQuery();

private:
    // Runs the launch until it waits on a dialog or ends.
    std::shared_ptr<Pending<bool>> launch(const QJsonObject& payload);
    // Runs a fixed number of event loop passes, since handling one event may post another. It does
    // not wait for a condition, so checks that may need longer use the QTRY macros instead.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // Declared before m_scoped, which is built on it, so that destruction in reverse order drops
    // the scope first.
    std::unique_ptr<VirtualClock> m_clock;
    std::unique_ptr<ScopedClock> m_scoped;
    std::unique_ptr<QWidget> m_window;
    // Owned by m_window through the parent link. The confirmation test deletes it early and sets
    // it to null.
    QWidget* m_page = nullptr;
    std::unique_ptr<testing::ChannelDouble> m_launcher;
    // Read by the channel handler at the moment of the call, so a test can change it after init()
    // and before the launch.
    bool m_canLaunch = true;
    // Counts runs of the paid callback. It stays 0 when the user answers "later".
    int m_paidCalls = 0;
};

void TstOnlinePayLauncher::init() {
    // The checks compare English texts, so the language is set before any widget is built.
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    m_clock = std::make_unique<VirtualClock>();
    m_scoped = std::make_unique<ScopedClock>(*m_clock);
    m_window = std::make_unique<QWidget>();
    m_window->resize(420, 800);
    auto* layout = new QVBoxLayout(m_window.get());
    // The page is a child of the window, not the window itself, so a test can delete the page
    // while the window lives on.
    m_page = new QWidget(m_window.get());
    layout->addWidget(m_page);
    m_window->show();
    m_canLaunch = true;
    m_paidCalls = 0;
    // Plays the platform side: canLaunch follows the flag and any other method, launch included,
    // answers true. The double also keeps the calls for the checks.
    m_launcher =
        std::make_unique<testing::ChannelDouble>(u"url_launcher"_s, [this](const engine::MethodCall& call) {
            if (call.method == u"canLaunch") {
                return engine::MethodResult::success(m_canLaunch);
            }
            return engine::MethodResult::success(true);
        });
    // The clipboard is shared by the whole process. Emptying it keeps a copy check from passing on
    // text left by an earlier test.
    QGuiApplication::clipboard()->clear();
}

void TstOnlinePayLauncher::cleanup() {
    // A check that fails returns from the test at once and may leave its dialog open. Such
    // top-level dialogs are deleted here so the next test does not find them. The loop runs over a
    // returned list, so deleting a widget does not disturb the iteration.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<RootDialog*>(widget)) {
            delete widget;
        }
    }
    m_launcher.reset();
    m_window.reset();
    // The scope goes before the clock it was built on.
    m_scoped.reset();
    m_clock.reset();
    // The language is global state, so it is put back for whatever runs next.
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

// The callback given here only counts and ends at once. A test that needs a slow callback starts
// launchEnded itself.
std::shared_ptr<Pending<bool>> TstOnlinePayLauncher::launch(const QJsonObject& payload) {
    OnlinePaidCallback paid = [this]() -> QCoro::Task<void> {
        ++m_paidCalls;
        co_return;
    };
    auto pending = startTask(launchEnded(m_page, payload, paid));
    settle();
    return pending;
}

// `opened` lists the addresses expected in launch calls, and an empty `dialog` means that neither
// the code dialog nor the app dialog is expected. `buttons` is in display order, and its last
// entry is the one clicked to go on. `readable` is the value the launch must end with.
void TstOnlinePayLauncher::payloads_data() {
    QTest::addColumn<QJsonObject>("payload");
    QTest::addColumn<bool>("canLaunch");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<QString>("shownText");  // the code content or the notice's start
    QTest::addColumn<bool>("confirmation");
    QTest::addColumn<bool>("readable");

    const QString wechat = u"https://wx.example.com/pay?prepay=1&sign=s"_s;
    const QString alipay = u"https://ali.example.com/cashier?order=2"_s;
    const QStringList none;
    // WeChat's address comes first, so Alipay's is left alone. The order number is what brings the
    // confirmation.
    QTest::newRow("both cashiers: WeChat's only")
        << QJsonObject{{u"wechat_h5_url"_s, wechat},
                       {u"alipay_pay_url"_s, alipay},
                       {u"out_trade_no"_s, u"P1"_s}}
        << true << QStringList{wechat} << QString() << none << QString() << true << true;
    // Without out_trade_no the launch ends right after opening the address.
    QTest::newRow("Alipay cashier, no order number")
        << QJsonObject{{u"alipay_pay_url"_s, alipay}} << true << QStringList{alipay} << QString() << none
        << QString() << false << true;
    // Refusing the address does not end the launch: the order number still brings the confirmation
    // and the result is still true.
    QTest::newRow("http cashier opens nothing")
        << QJsonObject{{u"wechat_h5_url"_s, u"http://wx.example.com/pay?a=1"_s}, {u"out_trade_no"_s, u"P1"_s}}
        << true << none << QString() << none << QString() << true << true;
    QTest::newRow("javascript cashier opens nothing")
        << QJsonObject{{u"alipay_pay_url"_s, u"javascript:alert(1)"_s}} << true << none << QString() << none
        << QString() << false << true;
    // The address passes the scheme check, so the launcher is asked, answers no, and gets no
    // launch call.
    QTest::newRow("launcher cannot open it")
        << QJsonObject{{u"wechat_h5_url"_s, wechat}, {u"out_trade_no"_s, u"P1"_s}} << false << none
        << QString() << none << QString() << true << true;
    // An empty code counts as absent, so the next key supplies the content.
    QTest::newRow("empty WeChat code, Alipay code")
        << QJsonObject{{u"wechat_code_url"_s, u""_s}, {u"alipay_qr_code"_s, u"ALI-QR"_s}} << true << none
        << u"payCodeDialog"_s << QStringList{u"payCopy"_s, u"payClose"_s} << u"ALI-QR"_s << false << true;
    // Both values share one dialog, with a copy button for each, and the Alipay sentence opens the
    // notice.
    QTest::newRow("order string and WeChat parameters")
        << QJsonObject{{u"alipay_order_string"_s, u"app_id=1&sign=x"_s},
                       {u"wechat_app"_s, QJsonObject{{u"appid"_s, u"x"_s}}}}
        << true << none << u"appPayDialog"_s
        << QStringList{u"payCopyWechatJson"_s, u"payCopyAlipayString"_s, u"payOk"_s}
        << u"An Alipay order string has been generated."_s << false << true;
    // An empty object is still recognized as WeChat parameters for the notice, but it offers
    // nothing to copy, so payOk stands alone.
    QTest::newRow("empty WeChat parameters")
        << QJsonObject{{u"wechat_app"_s, QJsonObject{}}} << true << none << u"appPayDialog"_s
        << QStringList{u"payOk"_s} << u"WeChat app-payment parameters"_s << false << true;
    // Unknown keys are not a read failure: the user sees a notice and the launch still ends with
    // true.
    QTest::newRow("none of the keys")
        << QJsonObject{{u"other"_s, 1}} << true << none << u"appPayDialog"_s << QStringList{u"payOk"_s}
        << u"Unable to recognize payment parameters. Check the backend configuration."_s << false << true;
    // A value of the wrong type ends the launch with false before any dialog, and even the order
    // number brings no confirmation.
    QTest::newRow("a number for the WeChat cashier")
        << QJsonObject{{u"wechat_h5_url"_s, 7}, {u"out_trade_no"_s, u"P1"_s}} << true << none << QString()
        << none << QString() << false << false;
    QTest::newRow("a list for the WeChat parameters")
        << QJsonObject{{u"wechat_app"_s, QJsonArray{1}}} << true << none << QString() << none << QString()
        << false << false;
    // The list that fails the row above does no harm here, because the Alipay cashier is handled
    // before wechat_app is looked at.
    QTest::newRow("a key the steps never reach is not read")
        << QJsonObject{{u"alipay_pay_url"_s, alipay}, {u"wechat_app"_s, QJsonArray{1}}} << true
        << QStringList{alipay} << QString() << none << QString() << false << true;
}

// Follows one row in the order a user would meet it: the first dialog, the launcher calls, the
// confirmation and then the result.
void TstOnlinePayLauncher::payloads() {
    QFETCH(QJsonObject, payload);
    QFETCH(bool, canLaunch);
    QFETCH(QStringList, opened);
    QFETCH(QString, dialog);
    QFETCH(QStringList, buttons);
    QFETCH(QString, shownText);
    QFETCH(bool, confirmation);
    QFETCH(bool, readable);
    m_canLaunch = canLaunch;
    auto pending = launch(payload);

    if (!dialog.isEmpty()) {
        RootDialog* shown = nullptr;
        // The assignment sits inside the polled condition, so the lookup is repeated until the
        // dialog exists and `shown` then holds it.
        QTRY_VERIFY((shown = shownDialog(dialog)));
        QCOMPARE(dialogButtons(shown), buttons);
        QVERIFY(shown->isBarrierDismissible());
        if (dialog == u"payCodeDialog") {
            QCOMPARE(shown->titleText(), u"Scan to Pay"_s);
            QCOMPARE(shown->findChild<QLabel*>(u"payCodeText"_s)->text(), shownText);
        } else {
            QCOMPARE(shown->titleText(), u"Launch App Payment"_s);
            QVERIFY2(
                shown->findChild<QLabel*>(u"appPayNotice"_s)
                    ->property("plainText")
                    .toString()
                    .startsWith(shownText),
                qPrintable(shown->findChild<QLabel*>(u"appPayNotice"_s)->property("plainText").toString()));
        }
        // The launch must still be waiting while its dialog is open. The last button is payClose
        // or payOk in these rows, so the click copies nothing.
        QVERIFY(!pending->done());
        shown->button(buttons.last())->click();
        settle();
    }
    // The rows expect one address at most, so an equal count together with the membership check
    // below amounts to an exact match.
    QTRY_COMPARE(int(m_launcher->callsOf(u"launch"_s).size()), int(opened.size()));
    for (const engine::MethodCall& call : m_launcher->callsOf(u"launch"_s)) {
        QVERIFY(opened.contains(call.arguments.toMap().value(u"url"_s).toString()));
    }
    // A refused scheme never reaches the launcher at all.
    if (opened.isEmpty() && !canLaunch) {
        // The launcher was asked once, said no, and was not asked again.
        QCOMPARE(m_launcher->callsOf(u"canLaunch"_s).size(), 1);
    } else if (opened.isEmpty()) {
        // This also covers the dialog rows and the unreadable payloads, none of which may touch
        // the channel.
        QVERIFY(m_launcher->calls.isEmpty());
    }
    // Neither a refused address nor an unreadable payload shows a snack bar on the page.
    QCOMPARE(snackText(m_page), QString());

    if (confirmation) {
        RootDialog* confirm = nullptr;
        QTRY_VERIFY((confirm = shownDialog(u"payConfirmDialog"_s)));
        QCOMPARE(confirm->titleText(), u"Payment Result"_s);
        // A click beside this dialog must not close it, so the user has to choose one of the two
        // answers.
        QVERIFY(!confirm->isBarrierDismissible());
        QCOMPARE(
            confirm->bodyText(),
            u"After payment, tap \"I Have Completed Payment\" to refresh your balance. If it does not arrive "
            u"in time, check wallet transactions later."_s);
        QCOMPARE(dialogButtons(confirm), (QStringList{u"payLater"_s, u"payCompleted"_s}));
        QVERIFY(!pending->done());
        confirm->button(u"payLater"_s)->click();
        settle();
    }
    // The value is read only after the task is done, since it does not exist before that.
    QTRY_VERIFY(pending->done());
    QCOMPARE(*pending->value, readable);
    QVERIFY(!shownDialog(u"payConfirmDialog"_s));
    // Answering "later" must not run the paid callback, and rows without a confirmation have no
    // way to reach it.
    QCOMPARE(m_paidCalls, 0);
}

void TstOnlinePayLauncher::codeDialogDrawsItsContentAndCopiesInPlace() {
    const QString content = u"weixin://wxpay/bizpayurl?pr=abc123"_s;
    // Both codes are present, so the checks below also show that the WeChat code is preferred over
    // "ALI".
    auto pending = launch(QJsonObject{{u"wechat_code_url"_s, content}, {u"alipay_qr_code"_s, u"ALI"_s}});
    RootDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"payCodeDialog"_s)));
    auto* code = dialog->findChild<QrCodeView*>();
    QVERIFY(code);
    QCOMPARE(code->size(), QSize(200, 200));
    // Decoding the grabbed image proves that the drawn code itself carries the content, which the
    // text label beside it could not show.
    QCOMPARE(testing::decodeQr(code->grab().toImage()), content);
    QVERIFY(dialog->findChild<QLabel*>(u"payCodeText"_s)->textInteractionFlags() & Qt::TextSelectableByMouse);

    dialog->button(u"payCopy"_s)->click();
    settle();
    QCOMPARE(QGuiApplication::clipboard()->text(), content);
    QCOMPARE(snackText(m_page), u"Code content copied"_s);
    // Copying leaves this dialog open and the launch waiting, so the user can still scan the code.
    // payClose is what ends it.
    QVERIFY(dialog->isVisible());
    QVERIFY(!pending->done());
    dialog->button(u"payClose"_s)->click();
    QTRY_VERIFY(pending->done());
    QVERIFY(*pending->value);
}

// Unlike the copy button of the code dialog, this one closes its dialog, and the launch moves on
// to the confirmation.
void TstOnlinePayLauncher::copyWechatJsonClosesTheDialog() {
    auto pending = launch(
        QJsonObject{{u"wechat_app"_s,
                     QJsonObject{{u"appid"_s, u"x"_s}, {u"nonce"_s, 3}, {u"package"_s, u"Sign=WXPay"_s}}},
                    {u"out_trade_no"_s, u"P9"_s}});
    RootDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = shownDialog(u"appPayDialog"_s)));
    // The dialog may be deleted once it closes. The QPointer then turns null, where a plain
    // pointer would dangle.
    const QPointer<RootDialog> guard(dialog);
    dialog->button(u"payCopyWechatJson"_s)->click();
    settle();
    // The copy is indented JSON with its keys in sorted order, and the nonce stays the number 3
    // rather than becoming a string.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             u"{\n  \"appid\": \"x\",\n  \"nonce\": 3,\n  \"package\": \"Sign=WXPay\"\n}"_s);
    QCOMPARE(snackText(m_page), u"WeChat App payment JSON copied"_s);
    QTRY_VERIFY(!guard || !guard->isVisible());
    // The order number brings the confirmation after it.
    RootDialog* confirm = nullptr;
    QTRY_VERIFY((confirm = shownDialog(u"payConfirmDialog"_s)));
    confirm->button(u"payLater"_s)->click();
    QTRY_VERIFY(pending->done());
}

void TstOnlinePayLauncher::confirmation() {
    // "I Have Completed Payment" waits for the callback before it closes.
    OnlinePaidCallback slow = [this]() -> QCoro::Task<void> {
        ++m_paidCalls;
        // The wait runs on the clock installed by init(), so the test decides when the five
        // seconds are over.
        co_await delay(5s);
    };
    auto pending = startTask(launchEnded(
        m_page,
        QJsonObject{{u"alipay_pay_url"_s, u"https://ali.example.com/c"_s}, {u"out_trade_no"_s, u"P2"_s}},
        slow));
    RootDialog* confirm = nullptr;
    QTRY_VERIFY((confirm = shownDialog(u"payConfirmDialog"_s)));
    const QPointer<RootDialog> guard(confirm);
    confirm->button(u"payCompleted"_s)->click();
    settle();
    QCOMPARE(m_paidCalls, 1);
    // 4900 ms is 100 ms short of the callback's 5 s, so the dialog must still be open. The later
    // 200 ms brings the total to 5100 ms, and the callback can finish.
    m_clock->advance(4900ms);
    settle();
    QVERIFY(guard && guard->isVisible());
    QVERIFY(!pending->done());
    // A second tap while the first runs calls nothing more.
    confirm->button(u"payCompleted"_s)->click();
    settle();
    QCOMPARE(m_paidCalls, 1);
    m_clock->advance(200ms);
    QTRY_VERIFY(pending->done());
    QVERIFY(!guard || !guard->isVisible());
    QVERIFY(*pending->value);

    // The page gone before the confirmation: nothing more shows.
    auto second = launch(QJsonObject{{u"alipay_qr_code"_s, u"Q"_s}, {u"out_trade_no"_s, u"P3"_s}});
    RootDialog* code = nullptr;
    QTRY_VERIFY((code = shownDialog(u"payCodeDialog"_s)));
    // The order number P3 would normally bring a confirmation after the code dialog. Deleting the
    // page while that dialog is open takes away what the confirmation would show over, yet the
    // launch must still end. The window stays, and the deleted child has removed itself from it,
    // so cleanup() does not delete it twice.
    delete m_page;
    m_page = nullptr;
    code->button(u"payClose"_s)->click();
    QTRY_VERIFY(second->done());
    QVERIFY(!shownDialog(u"payConfirmDialog"_s));
}

void TstOnlinePayLauncher::refusedCashierIsLoggedWithoutItsQuery() {
    // Must exist before the launch, since the refusal is logged while the launch runs.
    const DiagnosticCapture capture;
    auto pending =
        launch(QJsonObject{{u"wechat_h5_url"_s, u"http://wx.example.com/pay?prepay_id=wx77&sign=ab12"_s}});
    QTRY_VERIFY(pending->done());
    // A refused address still counts as a readable payload, and with no order number the launch
    // ends without a dialog.
    QVERIFY(*pending->value);
    QVERIFY(m_launcher->calls.isEmpty());
    // The logged address stops at the path, so "?prepay_id=wx77&sign=ab12" is cut off.
    QVERIFY2(capture.contains(u"[Wallet] Cashier address not opened, not https: http://wx.example.com/pay"),
             qPrintable(capture.lines().join(u'\n')));
    // The whole capture is searched, not just the refusal line, so the query cannot slip out
    // through another message.
    for (const QString& line : capture.lines()) {
        QVERIFY2(!line.contains(u"prepay_id"_s) && !line.contains(u"ab12"_s), qPrintable(line));
    }
}

ZUVARO_TEST_MAIN(TstOnlinePayLauncher)

#include "tst_online_pay_launcher.moc"
