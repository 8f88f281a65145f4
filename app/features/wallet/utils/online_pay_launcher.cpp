/*
 * Picks one way to pay from the payload of an online payment order, carries it out, then asks the
 * user to confirm. launchOnlinePayPayload reads the keys in a fixed order, and the first usable
 * one decides between the browser, a code dialog and the app payment note. Each step is a
 * coroutine that is awaited to its end, so the dialogs come one after another. The context widget
 * may be destroyed during any of these waits, so it is held in a QPointer and tested again before
 * later use.
 */
#include "app/features/wallet/utils/online_pay_launcher.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/shared/utils/platform_actions.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/qr_code_view.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/shared_flag.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// A text key of the payload: absent (or null) reads as empty; another kind is unreadable.
struct PayloadText {
    // The defaults stand for an absent key, so an empty initializer means readable and empty.
    bool readable = true;
    QString value;
};

// Other kinds are not converted: an order number sent as the number 123 gives readable = false,
// not the text "123".
PayloadText payloadText(const QJsonObject& payload, const QString& key) {
    const QJsonValue value = payload.value(key);
    if (value.isUndefined() || value.isNull()) {
        return {};
    }
    if (!value.isString()) {
        return {false, QString()};
    }
    return {true, value.toString()};
}

// Returns false so that a caller can log and end with one co_return. The log names the key and the
// reason, but not the value, which may be a payment parameter.
bool refusePayload(const QString& key, const QString& why) {
    warningPrint(u"[Wallet] Online payment payload not usable: \""_s + key + u"\" "_s + why);
    return false;
}

// The address without what may identify the order or carry a signature.
QString addressForLog(const QUrl& url) {
    return url.toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

// Gives no result: an address that is refused or cannot be launched ends this step only, and the
// caller goes on to the confirmation. The URL is taken by value so that the coroutine keeps its
// own copy across the waits.
QCoro::Task<void> _openExternal(QUrl url) {
    // Payment pages travel only over https.
    if (url.scheme().compare(u"https"_s, Qt::CaseInsensitive) != 0) {
        warningPrint(u"[Wallet] Cashier address not opened, not https: "_s + addressForLog(url));
        co_return;
    }
    // The fully encoded form keeps percent-escapes in the query as they are and turns non-ASCII
    // characters into escapes, so the address handed on is plain ASCII.
    const QString address = url.toString(QUrl::FullyEncoded);
    if (!co_await UrlLauncher::canLaunch(address)) {
        co_return;
    }
    co_await UrlLauncher::launch(address);
}

// Takes ownership of the inner widget through setWidget. Fill the widget before the call, because
// its size hint is read here once.
QWidget* scrollingContent(QWidget* inner) {
    auto* scroll = new QScrollArea();
    scroll->setObjectName(u"payDialogScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    scroll->setMinimumWidth(260);
    // The natural height plus 4 pixels, capped at 360: a hint of 200 gives a minimum of 204, a
    // hint of 500 gives 360 and the rest scrolls.
    scroll->setMinimumHeight(qMin(inner->sizeHint().height() + 4, 360));
    return scroll;
}

// Button handlers call this long after the dialog was built, when the page under it may be gone;
// the message is then dropped.
void showPaySnackBar(const QPointer<QWidget>& context, const QString& text) {
    if (context) {
        PlainSnackBar::show(context, text);
    }
}

// The context must not be null on entry, since its window is read without a test. The handlers
// capture the guard instead of the raw pointer because they run later.
QCoro::Task<void> showCodeDialog(QWidget* context, QString code) {
    const QPointer<QWidget> guard(context);
    QList<RootDialog::Button> buttons{
        {QString::fromLatin1(online_pay::kCopy), pickText(u"Copy"_s, u"复制"_s, u"複製"_s),
         [guard, code] {
             QGuiApplication::clipboard()->setText(code);
             showPaySnackBar(guard,
                             pickText(u"Code content copied"_s, u"已复制码内容"_s, u"已複製付款碼內容"_s));
         },
         false},
        {QString::fromLatin1(online_pay::kClose), pickText(u"Close"_s, u"关闭"_s, u"關閉"_s), {}},
    };
    auto* dialog = new RootDialog(pickText(u"Scan to Pay"_s, u"扫码支付"_s, u"掃碼支付"_s), QString(),
                                  buttons, true, context->window());
    dialog->setObjectName(QString::fromLatin1(online_pay::kCodeDialog));
    auto* inner = new QWidget();
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* qr = new QrCodeView(inner);
    qr->setFixedSize(200, 200);
    qr->setText(code);
    column->addWidget(qr, 0, Qt::AlignHCenter);
    auto* text = new QLabel(code, inner);
    text->setObjectName(u"payCodeText"_s);
    // The code comes from the server, so it is shown literally and not read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setStyleSheet(u"font-size: 11px;"_s);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    // Wrapped only now that the column is filled, so that the size hint covers both the QR code
    // and the text.
    dialog->setContent(scrollingContent(inner));
    dialog->show();
    co_await dialog->waitClosed();
}

QString alipayNotice() {
    return pickText(
        u"An Alipay order string has been generated. App payment is not built into this client: "
        u"an Alipay app-payment kit would have to be given the value of \"alipay_order_string\" to "
        u"open the Alipay app."_s,
        u"已生成支付宝订单串。本客户端未集成 App 支付，需要把 alipay_order_string 的值交给支付宝 App "
        u"支付 SDK 才能调起支付宝。"_s,
        u"已產生支付寶訂單字串。本用戶端未整合 App 支付，需要把 alipay_order_string 的值交給支付寶 App "
        u"支付 SDK 才能喚起支付寶。"_s);
}

QString wechatNotice() {
    return pickText(
        u"WeChat app-payment parameters (\"wechat_app\") have been generated. App payment is not "
        u"built into this client: a WeChat app-payment kit would have to be called with them."_s,
        u"已生成微信 App 支付参数（wechat_app）。本客户端未集成 App 支付，需要用这些参数调用微信 App "
        u"支付 SDK。"_s,
        u"已產生微信 App 支付參數（wechat_app）。本用戶端未整合 App 支付，需要用這些參數呼叫微信 App "
        u"支付 SDK。"_s);
}

// The notice and the buttons are chosen separately. With both an order string and WeChat
// parameters the notice is Alipay's, yet both copy buttons appear. An empty wechat_app object
// still selects the WeChat notice but gives no copy button, and with neither present the text
// points to the backend configuration. The context must not be null on entry.
QCoro::Task<void> showAppPaymentDialog(QWidget* context, QString orderString,
                                       std::optional<QJsonObject> wechatApp) {
    const QPointer<QWidget> guard(context);
    QString notice;
    if (!orderString.isEmpty()) {
        notice = alipayNotice();
    } else if (!wechatApp) {
        notice = pickText(u"Unable to recognize payment parameters. Check the backend configuration."_s,
                          u"无法识别支付参数，请检查后端配置。"_s, u"無法識別支付參數，請檢查後端設定。"_s);
    } else {
        notice = wechatNotice();
    }
    QList<RootDialog::Button> buttons;
    if (wechatApp && !wechatApp->isEmpty()) {
        // Written out once here, so the handler holds finished text and needs neither the payload
        // nor this coroutine's locals.
        const QString json =
            json::writeJson(json::OrderedJson::fromJsonValue(*wechatApp), json::JsonFormat::Indented);
        buttons.append({QString::fromLatin1(online_pay::kCopyWechatJson),
                        pickText(u"Copy WeChat JSON"_s, u"复制微信 JSON"_s, u"複製微信 JSON"_s),
                        [guard, json] {
                            QGuiApplication::clipboard()->setText(json);
                            showPaySnackBar(guard, pickText(u"WeChat App payment JSON copied"_s,
                                                            u"已复制微信 App 支付参数 JSON"_s,
                                                            u"已複製微信 App 支付參數 JSON"_s));
                        }});
    }
    if (!orderString.isEmpty()) {
        buttons.append({QString::fromLatin1(online_pay::kCopyAlipayString),
                        pickText(u"Copy Alipay String"_s, u"复制支付宝串"_s, u"複製支付寶字串"_s),
                        [guard, orderString] {
                            QGuiApplication::clipboard()->setText(orderString);
                            showPaySnackBar(
                                guard, pickText(u"Alipay orderString copied"_s, u"已复制支付宝 orderString"_s,
                                                u"已複製支付寶 orderString"_s));
                        }});
    }
    buttons.append({QString::fromLatin1(online_pay::kOk), pickText(u"OK"_s, u"知道了"_s, u"知道了"_s), {}});
    auto* dialog = new RootDialog(pickText(u"Launch App Payment"_s, u"调起 App 支付"_s, u"喚起 App 支付"_s),
                                  QString(), buttons, true, context->window());
    dialog->setObjectName(QString::fromLatin1(online_pay::kAppDialog));
    auto* text = new QLabel();
    text->setObjectName(u"appPayNotice"_s);
    text->setWordWrap(true);
    text->setTextFormat(Qt::RichText);
    // The label's own text is HTML, so the bare notice is kept in a property where it can be read
    // without the markup.
    text->setProperty("plainText", notice);
    // Markup is used because Qt style sheets have no line height. The notice contains quotes, so
    // it is escaped before it goes into the HTML.
    text->setText(u"<div style=\"font-size: 14px; line-height: 140%;\">"_s + notice.toHtmlEscaped() +
                  u"</div>"_s);
    dialog->setContent(scrollingContent(text));
    dialog->show();
    co_await dialog->waitClosed();
}

// Shows a single dialog and waits for it to close; nothing is queried repeatedly. Without a
// context or an order number it ends at once and onPaid does not run.
QCoro::Task<void> _pollPaidDialog(QWidget* context, QJsonObject payload, OnlinePaidCallback onPaid) {
    const QPointer<QWidget> guard(context);
    const PayloadText order = payloadText(payload, u"out_trade_no"_s);
    if (!guard || order.value.isEmpty()) {
        co_return;
    }
    // The buttons must exist before the dialog that receives them, so the handler captures this
    // shared holder, which is filled in after construction. The QPointer inside turns null when
    // the dialog is destroyed.
    const auto dialog = std::make_shared<QPointer<RootDialog>>();
    // Shared by the handler and the coroutine it starts, so the flag outlives whichever ends
    // first. While it is set, further clicks on the completed button do nothing.
    const auto running = std::make_shared<SharedFlag>(false);
    QList<RootDialog::Button> buttons{
        {QString::fromLatin1(online_pay::kLater), pickText(u"Later"_s, u"稍后"_s, u"稍後"_s), {}},
        {QString::fromLatin1(online_pay::kCompleted),
         pickText(u"I Have Completed Payment"_s, u"我已完成支付"_s, u"我已完成支付"_s),
         [dialog, running, onPaid] {
             if (running->value()) {
                 return;
             }
             *running = true;
             const QPointer<RootDialog> target = *dialog;
             // Captures nothing and takes all it needs as parameters. Parameters are copied into
             // the coroutine frame, whereas captures would die with this local lambda when the
             // handler returns, while onPaid may still be waiting.
             auto finish = [](QPointer<RootDialog> shown, OnlinePaidCallback paid,
                              std::shared_ptr<SharedFlag> flag) -> QCoro::Task<void> {
                 // The callback may be empty; the dialog then closes without further work.
                 if (paid) {
                     co_await paid();
                 }
                 *flag = false;
                 // The dialog may have gone while the callback ran, for example after "Later".
                 // Otherwise it closes only now, so it stays open until the callback has finished.
                 if (shown) {
                     shown->closeWith(QString::fromLatin1(online_pay::kCompleted));
                 }
             };
             // A click handler cannot wait, so the coroutine is started and left to finish by
             // itself.
             fireAndForget(finish(target, onPaid, running));
         },
         false},
    };
    // The guard needs no second test here, because nothing has been awaited since the check at the
    // top.
    auto* shown = new RootDialog(
        pickText(u"Payment Result"_s, u"支付结果"_s, u"支付結果"_s),
        pickText(u"After payment, tap \"I Have Completed Payment\" to refresh your balance. "
                 u"If it does not arrive in time, check wallet transactions later."_s,
                 u"支付完成后请点击「我已完成支付」刷新余额。若未及时到账请稍后在钱包流水查看。"_s,
                 u"支付完成後請點擊「我已完成支付」刷新餘額。若未及時到帳請稍後在錢包流水查看。"_s),
        buttons, false, guard->window());
    *dialog = shown;
    shown->setObjectName(QString::fromLatin1(online_pay::kConfirmDialog));
    if (QPushButton* emphasised = shown->button(QString::fromLatin1(online_pay::kCompleted))) {
        emphasised->setDefault(true);
        // The colours are read from the theme once, so a theme change while the dialog is open
        // does not restyle the button.
        emphasised->setStyleSheet(
            u"QPushButton { background: %1; color: %2; border: none; border-radius: 6px; padding: 6px 14px;"
            " font-weight: 600; }"_s.arg(AppColors::primaryFor(guard).name(),
                                         AppColors::onPrimaryFor(guard).name()));
    }
    shown->show();
    co_await shown->waitClosed();
}

}  // namespace

// A key is examined only when its step is reached. With a usable wechat_h5_url, a number under
// alipay_pay_url goes unnoticed and the result is still true; with an empty one, the same number
// ends the call with false before anything is shown.
QCoro::Task<bool> launchOnlinePayPayload(QWidget* context, QJsonObject payload, OnlinePaidCallback onPaid) {
    const QPointer<QWidget> guard(context);
    // 1. A cashier page, WeChat's first.
    std::optional<QString> cashier;
    const PayloadText wechatH5 = payloadText(payload, u"wechat_h5_url"_s);
    if (!wechatH5.readable) {
        co_return refusePayload(u"wechat_h5_url"_s, u"is not text"_s);
    }
    if (!wechatH5.value.isEmpty()) {
        cashier = wechatH5.value;
    } else {
        const PayloadText alipayPay = payloadText(payload, u"alipay_pay_url"_s);
        if (!alipayPay.readable) {
            co_return refusePayload(u"alipay_pay_url"_s, u"is not text"_s);
        }
        if (!alipayPay.value.isEmpty()) {
            cashier = alipayPay.value;
        }
    }
    if (cashier) {
        // Strict mode makes a malformed address invalid, for example one with a bare space,
        // instead of letting QUrl repair it into something the server did not send.
        const QUrl url(*cashier, QUrl::StrictMode);
        if (!url.isValid()) {
            // The WeChat text is empty exactly when the address came from the Alipay key, which
            // tells the log which key to name.
            co_return refusePayload(wechatH5.value.isEmpty() ? u"alipay_pay_url"_s : u"wechat_h5_url"_s,
                                    u"is no address"_s);
        }
        co_await _openExternal(url);
    } else {
        // 2. A code to scan, WeChat's first.
        const PayloadText wechatCode = payloadText(payload, u"wechat_code_url"_s);
        if (!wechatCode.readable) {
            co_return refusePayload(u"wechat_code_url"_s, u"is not text"_s);
        }
        QString code = wechatCode.value;
        if (code.isEmpty()) {
            const PayloadText alipayCode = payloadText(payload, u"alipay_qr_code"_s);
            if (!alipayCode.readable) {
                co_return refusePayload(u"alipay_qr_code"_s, u"is not text"_s);
            }
            code = alipayCode.value;
        }
        if (!code.isEmpty()) {
            // If the context has gone, the code is not shown and the call ends below with true.
            if (guard) {
                co_await showCodeDialog(guard, code);
            }
        } else {
            // 3. App payment, which this client only explains.
            const PayloadText orderString = payloadText(payload, u"alipay_order_string"_s);
            if (!orderString.readable) {
                co_return refusePayload(u"alipay_order_string"_s, u"is not text"_s);
            }
            // Kept optional so that a missing object and an empty one stay distinct; the dialog
            // words its notice differently for them.
            std::optional<QJsonObject> wechatApp;
            const QJsonValue app = payload.value(u"wechat_app"_s);
            if (app.isObject()) {
                wechatApp = app.toObject();
            } else if (!app.isUndefined() && !app.isNull()) {
                co_return refusePayload(u"wechat_app"_s, u"is not an object"_s);
            }
            if (guard) {
                co_await showAppPaymentDialog(guard, orderString.value, wechatApp);
            }
        }
    }
    // 4. The confirmation.
    if (!guard) {
        // The payload was readable as far as it was needed, so this counts as success, but no
        // confirmation is shown and onPaid does not run.
        co_return true;
    }
    // Checked here because the dialog step sees only an empty value and would take an unreadable
    // order number for a missing one.
    if (!payloadText(payload, u"out_trade_no"_s).readable) {
        co_return refusePayload(u"out_trade_no"_s, u"is not text"_s);
    }
    co_await _pollPaidDialog(guard, payload, std::move(onPaid));
    co_return true;
}

}  // namespace zuvaro::app
