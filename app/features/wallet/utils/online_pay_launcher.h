#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

#include <functional>

class QWidget;

namespace zuvaro::app {

// What the user reports through the confirmation dialog: a finished payment.
using OnlinePaidCallback = std::function<QCoro::Task<void>()>;

// Turns the answer of an online payment order into something the user can do on the desktop:
// the provider's cashier in the system browser, a payment code to scan, or the note that app
// payment is not built in with its parameters to copy; then, with an order number and the
// context still shown, the dialog through which the user reports the payment done. The dialogs
// open over `context`'s window and its snack bars go there. Ends after the last dialog closed:
// true, or false when the payload could not be read (a value of the wrong kind in a key the
// steps came to, or a cashier address that is no URL); the reason is logged under "[Wallet]".
QCoro::Task<bool> launchOnlinePayPayload(QWidget* context, QJsonObject payload, OnlinePaidCallback onPaid);

// The object names of the launcher's dialogs and buttons.
namespace online_pay {
inline constexpr char kCodeDialog[] = "payCodeDialog";
inline constexpr char kAppDialog[] = "appPayDialog";
inline constexpr char kConfirmDialog[] = "payConfirmDialog";
inline constexpr char kCopy[] = "payCopy";
inline constexpr char kClose[] = "payClose";
inline constexpr char kCopyWechatJson[] = "payCopyWechatJson";
inline constexpr char kCopyAlipayString[] = "payCopyAlipayString";
inline constexpr char kOk[] = "payOk";
inline constexpr char kLater[] = "payLater";
inline constexpr char kCompleted[] = "payCompleted";
}  // namespace online_pay

}  // namespace zuvaro::app
