/*
 * Turns two-step verification on or off in answer to the settings switch. handleTwoStepChange()
 * opens one of two dialogs, and only its confirming button starts enable() or disable(). Each of
 * these sends one request, updates the local settings if the server accepts, shows a snack bar and
 * emits finished(). The dialogs delete themselves on closing, so whatever the request needs is
 * copied out of the fields beforehand.
 */
#include "app/features/settings/pages/privacy_two_step.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/features/settings/providers/privacy_settings_provider.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Adds a label and the field below it, so the order of the calls is the order on screen. The hint
// also serves as the accessible name, because the label is not tied to the field as its buddy.
QLineEdit* twoStepField(const QString& name, const QString& label, const QString& hint, bool hidden,
                        QWidget* parent, QVBoxLayout* layout) {
    layout->addWidget(new QLabel(label, parent));
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setAccessibleName(field->placeholderText());
    if (hidden)
        field->setEchoMode(QLineEdit::Password);
    layout->addWidget(field);
    return field;
}

// An empty message is passed on as no message at all, along with the general text in three
// languages. This is the case when the request threw before any answer could be read.
QString twoStepFailureText(const QString& message) {
    return localizeServerMessage(
        message.isEmpty() ? std::nullopt : std::optional<QString>(message),
        {u"Operation failed. Please try again."_s, u"操作失败，请重试"_s, u"操作失敗，請重試"_s});
}

}  // namespace

PrivacyTwoStep::PrivacyTwoStep(ProviderContainer& container, QWidget* screen)
    : QObject(screen), m_container(container), m_screen(screen) {}

// Gives the SHA-256 of the UTF-8 bytes as 64 lowercase hex digits. Changing the encoding or the
// letter case would change the value sent for the same password.
QString PrivacyTwoStep::passwordHash(const QString& password) {
    return QString::fromLatin1(
        QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex());
}

void PrivacyTwoStep::snack(const QString& text) {
    if (!m_screen)
        return;
    PlainSnackBar::Options options;
    options.behavior = PlainSnackBar::Behavior::fixed;
    PlainSnackBar::show(m_screen, text, options);
}

// A second switch movement is ignored while a dialog is still visible. The screen is checked here
// because both dialog functions use m_screen->window() without a test of their own.
void PrivacyTwoStep::handleTwoStepChange(bool value) {
    if ((m_dialog && m_dialog->isVisible()) || !m_screen)
        return;
    if (value)
        showSetPasswordDialog();
    else
        showTurnOffConfirmation();
}

void PrivacyTwoStep::showSetPasswordDialog() {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // The button's callback is stored in the dialog while the fields belong to its content, so
    // guarded pointers are used in place of plain ones.
    QPointer<QLineEdit> password =
        twoStepField(u"twoStepPassword"_s, pickText(u"Password"_s, u"密码"_s, u"密碼"_s),
                     pickText(u"Enter a password for two-step verification"_s, u"输入两步验证密码"_s,
                              u"輸入兩步驗證密碼"_s),
                     true, content, layout);
    QPointer<QLineEdit> confirmation = twoStepField(
        u"twoStepConfirmation"_s, pickText(u"Confirm Password"_s, u"确认密码"_s, u"確認密碼"_s),
        pickText(u"Enter the password again"_s, u"再次输入密码"_s, u"再次輸入密碼"_s), true, content, layout);
    QPointer<QLineEdit> hint = twoStepField(
        u"twoStepHint"_s,
        pickText(u"Password Hint (Optional)"_s, u"密码提示（可选）"_s, u"密碼提示（選填）"_s),
        pickText(u"Add a hint to help you remember it"_s, u"帮助你记住密码"_s, u"幫助你記住密碼"_s), false,
        content, layout);
    QList<RootDialog::Button> buttons{
        {u"cancel"_s, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), {}},
        {u"confirm"_s, pickText(u"Confirm"_s, u"确定"_s, u"確定"_s),
         [this, password, confirmation, hint] {
             const QString typed = password ? password->text() : QString();
             // QString counts UTF-16 units: "abcde" has 5 and is refused, "abcdef" passes. Both
             // checks return before closeWith(), so the user can correct the entry.
             if (typed.size() < 6) {
                 snack(pickText(u"Password must be at least 6 characters"_s, u"密码至少6位"_s,
                                u"密碼至少 6 位"_s));
                 return;
             }
             if (!confirmation || confirmation->text() != typed) {
                 snack(pickText(u"Passwords do not match"_s, u"两次密码不一致"_s, u"兩次密碼不一致"_s));
                 return;
             }
             // Read before closeWith(), because closing the dialog leads to the deletion of its
             // fields.
             const QString hintText = hint ? hint->text() : QString();
             if (m_dialog)
                 m_dialog->closeWith(u"confirm"_s);
             fireAndForget(enable(typed, hintText));
         },
         false},
    };
    auto* dialog = new RootDialog(
        pickText(u"Set Two-Step Verification Password"_s, u"设置两步验证密码"_s, u"設定兩步驗證密碼"_s),
        QString(), std::move(buttons), false, m_screen->window());
    dialog->setObjectName(u"twoStepPasswordDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setContent(content);
    m_dialog = dialog;
    dialog->show();
    Q_EMIT dialogShown(dialog);
}

// Asks for confirmation only, with no password; the request starts from the "turnOff" button.
void PrivacyTwoStep::showTurnOffConfirmation() {
    QList<RootDialog::Button> buttons{
        {u"cancel"_s, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), {}},
        {u"turnOff"_s, pickText(u"Turn Off"_s, u"关闭"_s, u"關閉"_s), [this] { fireAndForget(disable()); },
         true, true},
    };
    auto* dialog =
        new RootDialog(pickText(u"Turn Off Two-Step Verification"_s, u"关闭两步验证"_s, u"關閉兩步驗證"_s),
                       pickText(u"Turn off two-step verification? This will reduce your account security."_s,
                                u"确定要关闭两步验证吗？这将降低账号的安全性。"_s,
                                u"確定要關閉兩步驗證嗎？這會降低帳號安全性。"_s),
                       std::move(buttons), false, m_screen->window());
    dialog->setObjectName(u"twoStepTurnOffDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    dialog->show();
    Q_EMIT dialogShown(dialog);
}

// Takes both strings by value, so the coroutine has its own copies once the dialog is gone.
QCoro::Task<void> PrivacyTwoStep::enable(QString password, QString hint) {
    // Only the hash leaves the client; the password is kept nowhere.
    QJsonObject body;
    body.insert(u"password_hash"_s, passwordHash(password));
    body.insert(u"hint"_s, hint);
    password.fill(u'\0');
    bool ok = false;
    QString message;
    try {
        const api::ApiResponse<QJsonValue> response = co_await whileAlive(
            this, m_container.read(apiClientProvider).post<QJsonValue>(u"/user/two-step"_s, body));
        ok = response.code() == 0;
        message = response.message();
    } catch (...) {
        // An exception counts as a refusal. The message is still empty then, so the general
        // failure text is used.
        ok = false;
    }
    // The local setting changes only after the server has answered with code 0, so a refused
    // request leaves it as it was.
    if (ok) {
        co_await whileAlive(this, m_container.read(privacySettingsProvider).updateTwoStep(true));
        snack(pickText(u"Two-step verification enabled"_s, u"已开启两步验证"_s, u"已開啟兩步驗證"_s));
    } else {
        snack(twoStepFailureText(message));
    }
    Q_EMIT finished();
}

// Mirrors enable() but uses another request: a PUT to the general privacy settings with the flag
// set to false, where enabling posts to the two-step address. finished() is emitted after a
// refusal as well.
QCoro::Task<void> PrivacyTwoStep::disable() {
    bool ok = false;
    QString message;
    QJsonObject body;
    body.insert(u"two_step_enabled"_s, false);
    try {
        const api::ApiResponse<QJsonValue> response = co_await whileAlive(
            this, m_container.read(apiClientProvider).put<QJsonValue>(u"/user/privacy"_s, body));
        ok = response.code() == 0;
        message = response.message();
    } catch (...) {
        ok = false;
    }
    if (ok) {
        co_await whileAlive(this, m_container.read(privacySettingsProvider).updateTwoStep(false));
        snack(pickText(u"Two-step verification turned off"_s, u"已关闭两步验证"_s, u"已關閉兩步驗證"_s));
    } else {
        snack(twoStepFailureText(message));
    }
    Q_EMIT finished();
}

}  // namespace zuvaro::app

#include "moc_privacy_two_step.cpp"
