/*
 * Runs the account actions of a settings screen: resetting the password with an SMS code, ending
 * other sessions and deleting the account. A show method builds a dialog, the dialog's button
 * checks the input, and a coroutine then sends the request and reports the reply in a snack bar.
 * Since the user can close the dialog or leave the screen while a request is pending, widgets used
 * after a wait are held through QPointer and tested again. Deletion runs in a free coroutine that
 * doesn't depend on the screen, and a successful password change or deletion ends with logout
 * followed by the login route.
 */
#include "app/features/settings/pages/privacy_account_actions.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/theme/app_colors.h"
#include "app/core/utils/preferences_provider.h"
#include "app/features/app_lock/services/app_lock_passcode_store.h"
#include "app/features/settings/providers/device_count_provider.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/avatar/progress_ring.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/preferences.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Picks the text to show for a server reply. An empty message is handed to the localizer as no
// message at all, along with a fallback in three languages.
QString accountServerText(const api::ApiResponse<QJsonValue>& response, const QString& en,
                          const QString& zhCN, const QString& zhTW) {
    const QString& message = response.message();
    return localizeServerMessage(message.isEmpty() ? std::nullopt : std::optional<QString>(message),
                                 {en, zhCN, zhTW});
}

// Builds one input field for the dialogs. The layout is a plain QLayout so that a caller can pass
// the dialog's column or a row shared with the send button; the parent is given separately because
// such a row has no widget of its own yet.
QLineEdit* accountField(const QString& name, const QString& label, const QString& hint, bool hidden,
                        QWidget* parent, QLayout* layout) {
    // The fields that share a row pass an empty label, since a caption added here would land
    // beside the field instead of above it.
    if (!label.isEmpty())
        layout->addWidget(new QLabel(label, parent));
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    // The caption is an ordinary QLabel that isn't tied to the field, so the hint doubles as the
    // name for screen readers.
    field->setAccessibleName(field->placeholderText());
    if (hidden)
        field->setEchoMode(QLineEdit::Password);
    layout->addWidget(field);
    return field;
}

// The object name set here is how sendPasswordCode and sendDeletionCode find the button inside
// their dialog. If it changes in one place only, they return without sending anything.
QPushButton* sendCodeButton(QWidget* parent, QLayout* layout) {
    auto* button = new QPushButton(pickText(u"Send Code"_s, u"发送验证码"_s, u"發送驗證碼"_s), parent);
    button->setObjectName(u"sendCode"_s);
    layout->addWidget(button);
    return button;
}

// The deletion after its dialogs: the request, then every local trace of the account. Runs
// apart from the screen, which may go meanwhile; the progress dialog closes in every case.
QCoro::Task<void> runAccountDeletion(ProviderContainer* container, QPointer<QWidget> window,
                                     QPointer<PrivacyAccountActions> actions, QString code) {
    auto* progress = new RootDialog(QString(), QString(), {}, false, window);
    progress->setObjectName(u"deletionProgress"_s);
    // Closing also deletes the dialog, so after the wait it is reached through progressGuard and
    // not through the raw pointer.
    progress->setAttribute(Qt::WA_DeleteOnClose);
    auto* holder = new QWidget;
    auto* centred = new QHBoxLayout(holder);
    centred->addWidget(new ProgressRing(32, AppColors::primaryFor(window.data()), holder), 0,
                       Qt::AlignCenter);
    progress->setContent(holder);
    progress->show();
    const QPointer<RootDialog> progressGuard(progress);
    const QPointer<ProviderContainer> alive(container);
    // Stays empty when the request throws, which keeps "no reply" apart from a reply with a
    // non-zero code further down.
    std::optional<api::ApiResponse<QJsonValue>> response;
    try {
        // The code is free text, because the digits-only hint on its field doesn't block other
        // characters. Encoding keeps it within the query value: "12&4" becomes "12%264" and
        // doesn't start a second parameter. The encoded form is plain ASCII, so fromLatin1 loses
        // nothing.
        const QString path = u"/user/account?code="_s + QString::fromLatin1(QUrl::toPercentEncoding(code));
        response = co_await container->read(apiClientProvider).del<QJsonValue>(path);
    } catch (...) {
        response.reset();
    }
    // Comes before the container check, so that the progress dialog is closed even when the
    // container has gone and the coroutine stops here.
    if (progressGuard)
        progressGuard->close();
    if (!alive)
        co_return;
    // Stands in for PrivacyAccountActions::snack, which can't be used here because that object may
    // have been destroyed with its screen. Without a window the text is dropped.
    const auto show = [&](const QString& text) {
        if (window) {
            PlainSnackBar::Options options;
            options.behavior = PlainSnackBar::Behavior::fixed;
            PlainSnackBar::show(window, text, options);
        }
    };
    // Both failure branches leave preferences, passcode and login untouched, so the user can carry
    // on with the account or try again.
    if (!response) {
        show(pickText(u"Deletion failed, please try again"_s, u"删除失败，请重试"_s, u"刪除失敗，請重試"_s));
    } else if (response->code() != 0) {
        show(accountServerText(*response, u"Deletion failed. Please try again."_s, u"删除失败，请重试"_s,
                               u"刪除失敗，請重試"_s));
    } else {
        // Reached only with code 0. Local data goes first, then the login, and the route changes
        // last.
        container->read(preferencesProvider).clear();
        try {
            // A failure to clear the passcode is swallowed on purpose: the account no longer
            // exists on the server, so the logout below has to run regardless.
            co_await container->read(appLockPasscodeStoreProvider).clear();
        } catch (...) {
        }
        // The container is tested again after each wait, since it may have been destroyed in the
        // meantime.
        if (alive)
            co_await container->read(authServiceProvider).logout();
        if (alive) {
            show(pickText(u"Account deleted"_s, u"账号已删除"_s, u"帳號已刪除"_s));
            // Navigation depends on the container alone, so the user ends up at the login page
            // even after leaving the settings screen.
            container->read(appRouterProvider).go(u"/login"_s);
        }
    }
    // Sent after the local cleanup. Code 0 gives true; a non-zero code or an exception gives
    // false.
    if (actions)
        Q_EMIT actions->deletionFinished(response && response->code() == 0);
}

}  // namespace

// The screen is also the QObject parent, so this object is destroyed with it. The container is
// held by reference and must outlive this object.
PrivacyAccountActions::PrivacyAccountActions(ProviderContainer& container, QWidget* screen)
    : QObject(screen), m_container(container), m_screen(screen) {}

// Can be called after any wait: with the screen gone, the message is dropped.
void PrivacyAccountActions::snack(const QString& text) {
    if (!m_screen)
        return;
    PlainSnackBar::Options options;
    options.behavior = PlainSnackBar::Behavior::fixed;
    PlainSnackBar::show(m_screen, text, options);
}

// The last step for the dialogs opened by this class. Name and content must be set beforehand,
// because listeners of dialogShown receive the dialog at once. m_dialog refers to the latest
// dialog and turns null when closing deletes it.
void PrivacyAccountActions::showDialog(RootDialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    dialog->show();
    Q_EMIT dialogShown(dialog);
}

// Builds the password reset dialog. Its send button requests the SMS code, and its confirm button
// checks the input locally before handing it to changePassword.
void PrivacyAccountActions::showChangePasswordByCodeDialog() {
    if (!m_screen)
        return;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    // The caption goes into the column by itself, because the code field below it shares a row
    // with the send button.
    layout->addWidget(new QLabel(pickText(u"Verification Code"_s, u"验证码"_s, u"驗證碼"_s), content));
    auto* codeRow = new QHBoxLayout;
    QLineEdit* code =
        accountField(u"resetCode"_s, {},
                     pickText(u"Enter the SMS verification code"_s, u"输入短信验证码"_s, u"輸入簡訊驗證碼"_s),
                     false, content, codeRow);
    // The limit of 6 is enforced by the field, but the input hint merely suggests a digit
    // keyboard. Letters can still be typed and would reach the server.
    code->setMaxLength(6);
    code->setInputMethodHints(Qt::ImhDigitsOnly);
    QPushButton* send = sendCodeButton(content, codeRow);
    layout->addLayout(codeRow);
    QLineEdit* password = accountField(
        u"resetPassword"_s, pickText(u"New Password"_s, u"新密码"_s, u"新密碼"_s),
        pickText(u"At least 6 characters"_s, u"至少6位"_s, u"至少 6 位"_s), true, content, layout);
    QLineEdit* confirmation = accountField(
        u"resetConfirmation"_s, pickText(u"Confirm New Password"_s, u"确认新密码"_s, u"確認新密碼"_s),
        pickText(u"Enter the new password again"_s, u"再次输入新密码"_s, u"再次輸入新密碼"_s), true, content,
        layout);
    // Guarded copies for the button callback, which treats a vanished field as empty text and so
    // ends in the "please complete" message.
    const QPointer<QLineEdit> codeField(code), passwordField(password), confirmationField(confirmation);
    // The buttons are needed to construct the dialog, yet their callbacks need the dialog. They
    // therefore capture this heap slot, which is filled once the dialog exists.
    auto* slot = new QPointer<RootDialog>;
    QList<RootDialog::Button> buttons{
        {u"cancel"_s, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), {}},
        {u"confirm"_s, pickText(u"Confirm Change"_s, u"确认修改"_s, u"確認修改"_s),
         [this, slot, codeField, passwordField, confirmationField] {
             // Only the code is trimmed: the new password is what the user typed.
             const QString trimmedCode = codeField ? codeField->text().trimmed() : QString();
             const QString typed = passwordField ? passwordField->text() : QString();
             const QString again = confirmationField ? confirmationField->text() : QString();
             // Completeness is tested before equality. "abc12" has 5 characters and stops here;
             // "abc123" and "abc124" pass and are then refused as different.
             if (trimmedCode.isEmpty() || typed.size() < 6 || again.size() < 6) {
                 snack(pickText(u"Please complete the verification code and new password"_s,
                                u"请完整填写验证码和新密码"_s, u"請完整填寫驗證碼和新密碼"_s));
                 return;
             }
             if (typed != again) {
                 snack(pickText(u"The two new passwords do not match"_s, u"两次输入的新密码不一致"_s,
                                u"兩次輸入的新密碼不一致"_s));
                 return;
             }
             // The slot's content is copied into the coroutine's parameter, so the coroutine
             // doesn't touch the slot after it has been freed.
             fireAndForget(changePassword(*slot, trimmedCode, typed));
         },
         false},
    };
    auto* dialog = new RootDialog(
        pickText(u"Reset Login Password by SMS"_s, u"短信修改登录密码"_s, u"簡訊修改登入密碼"_s), QString(),
        std::move(buttons), false, m_screen->window());
    *slot = dialog;
    // Frees the slot together with the dialog, whose buttons are the users of it.
    connect(dialog, &QObject::destroyed, this, [slot] { delete slot; });
    dialog->setObjectName(u"passwordResetDialog"_s);
    dialog->setContent(content);
    connect(send, &QPushButton::clicked, this, [this, slot] { fireAndForget(sendPasswordCode(*slot)); });
    showDialog(dialog);
}

// Requests the SMS code for a password reset. The send button shows the progress and is blocked
// meanwhile.
QCoro::Task<void> PrivacyAccountActions::sendPasswordCode(QPointer<RootDialog> dialog) {
    QPushButton* send = dialog ? dialog->findChild<QPushButton*>(u"sendCode"_s) : nullptr;
    if (!send)
        co_return;
    // Taken before the wait, because closing the dialog deletes the button.
    const QPointer<QPushButton> button(send);
    // Disabled before the request starts, so a second click can't ask for another code while the
    // first is pending.
    send->setEnabled(false);
    send->setText(pickText(u"Sending..."_s, u"发送中..."_s, u"發送中..."_s));
    const api::ApiResponse<QJsonValue> response =
        co_await whileAlive(this, m_container.read(authServiceProvider).sendPasswordChangeCode());
    snack(accountServerText(response, u"Failed to send the verification code"_s, u"验证码发送失败"_s,
                            u"驗證碼發送失敗"_s));
    // Any reply brings the button back, so a new code can be requested right away.
    if (button) {
        button->setEnabled(true);
        button->setText(pickText(u"Send Code"_s, u"发送验证码"_s, u"發送驗證碼"_s));
    }
}

// Submits the new password. On code 0 it closes the dialog, logs out and opens the login page; on
// another code the dialog stays open with its input, ready for a correction.
QCoro::Task<void> PrivacyAccountActions::changePassword(QPointer<RootDialog> dialog, QString code,
                                                        QString password) {
    if (!dialog)
        co_return;
    QPushButton* confirm = dialog->button(u"confirm"_s);
    QPushButton* cancel = dialog->button(u"cancel"_s);
    // The confirm button's enabled state serves as the busy flag: a second call during the request
    // stops here.
    if (!confirm->isEnabled())
        co_return;
    confirm->setEnabled(false);
    cancel->setEnabled(false);
    confirm->setText(pickText(u"Submitting..."_s, u"提交中..."_s, u"提交中..."_s));
    const api::ApiResponse<QJsonValue> response =
        co_await whileAlive(this, m_container.read(authServiceProvider).changePasswordByCode(code, password));
    // The buttons are looked up afresh, as the pointers from before the wait are invalid if the
    // dialog was closed in the meantime.
    if (dialog) {
        dialog->button(u"confirm"_s)->setEnabled(true);
        dialog->button(u"cancel"_s)->setEnabled(true);
        dialog->button(u"confirm"_s)->setText(pickText(u"Confirm Change"_s, u"确认修改"_s, u"確認修改"_s));
    }
    snack(accountServerText(response, u"Failed to change the password"_s, u"密码修改失败"_s,
                            u"密碼修改失敗"_s));
    if (response.code() != 0 || !m_screen)
        co_return;
    if (dialog)
        dialog->closeWith(u"confirm"_s);
    // The changed password ends the current login too, so the user has to sign in again with the
    // new one.
    co_await whileAlive(this, m_container.read(authServiceProvider).logout());
    if (m_screen)
        m_container.read(appRouterProvider).go(u"/login"_s);
}

void PrivacyAccountActions::showTerminateConfirm() {
    if (!m_screen)
        return;
    GlobalHaptics::medium();
    QList<RootDialog::Button> buttons{
        {u"cancel"_s, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), {}},
        {u"end"_s, pickText(u"End"_s, u"终止"_s, u"終止"_s), [this] { fireAndForget(terminateOthers()); },
         true, true},
    };
    auto* dialog = new RootDialog(
        pickText(u"End All Other Sessions"_s, u"终止所有其他会话"_s, u"終止所有其他工作階段"_s),
        pickText(u"Sign out all other devices? This will end every login session except the current one."_s,
                 u"确定要登出其他所有设备吗？这将终止除当前设备外的所有登录会话。"_s,
                 u"確定要登出其他所有裝置嗎？這將終止目前裝置以外的所有登入工作階段。"_s),
        std::move(buttons), true, m_screen->window());
    dialog->setObjectName(u"terminateDialog"_s);
    showDialog(dialog);
}

// Asks the server to end the other sessions and reports the result. A refusal shows the server's
// text where there is one, while an exception shows a fixed text.
QCoro::Task<void> PrivacyAccountActions::terminateOthers() {
    try {
        const api::ApiResponse<QJsonValue> response = co_await whileAlive(
            this, m_container.read(apiClientProvider).post<QJsonValue>(u"/user/sessions/terminate-others"_s));
        if (response.code() == 0) {
            snack(pickText(u"All other sessions ended"_s, u"已终止所有其他会话"_s,
                           u"已終止所有其他工作階段"_s));
            // Done only on success, when the device count read earlier no longer holds.
            m_container.read(deviceCountProvider).invalidate();
        } else {
            snack(accountServerText(response, u"Operation failed. Please try again."_s, u"操作失败，请重试"_s,
                                    u"操作失敗，請重試"_s));
        }
    } catch (...) {
        snack(
            pickText(u"Operation failed, please try again"_s, u"操作失败，请重试"_s, u"操作失敗，請重試"_s));
    }
    // Emitted after success, refusal and exception alike, so a listener must not take it as proof
    // that sessions were ended.
    Q_EMIT sessionsEnded();
}

// First of two confirmation steps. "Continue" sends nothing; it just opens the final dialog, which
// asks for the word and the code.
void PrivacyAccountActions::showDeleteAccountConfirm() {
    if (!m_screen)
        return;
    GlobalHaptics::medium();
    // The warning sign followed by the variation selector that asks for its emoji form, shared by
    // the three translations.
    const QString warning = u"\u26A0\uFE0F "_s;
    QList<RootDialog::Button> buttons{
        {u"cancel"_s, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), {}},
        {u"continue"_s, pickText(u"Continue"_s, u"继续"_s, u"繼續"_s), [this] { showFinalDeleteConfirm(); },
         true, true},
    };
    auto* dialog = new RootDialog(
        pickText(u"Delete Account"_s, u"删除账号"_s, u"刪除帳號"_s),
        pickText(
            warning +
                u"Warning: This action cannot be undone!\n\nAfter deletion, all chats, groups, channels, and "
                u"related data will be permanently removed and cannot be recovered."_s,
            warning +
                u"警告：此操作不可逆！\n\n删除账号后，你的所有聊天记录、群组、频道等数据将被永久删除，无法恢复。"_s,
            warning +
                u"警告：此操作不可逆！\n\n刪除帳號後，你的所有聊天記錄、群組、頻道等資料將被永久刪除，無法恢復。"_s),
        std::move(buttons), true, m_screen->window());
    dialog->setObjectName(u"deleteAccountDialog"_s);
    showDialog(dialog);
}

// Second step, which leads to the actual deletion. It runs later, from the first dialog's button,
// so it has to test the screen again.
void PrivacyAccountActions::showFinalDeleteConfirm() {
    if (!m_screen)
        return;
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    QLineEdit* word =
        accountField(u"deleteWord"_s, {}, pickText(u"Type DELETE"_s, u"输入 DELETE"_s, u"輸入 DELETE"_s),
                     false, content, layout);
    auto* codeRow = new QHBoxLayout;
    QLineEdit* code = accountField(u"deleteCode"_s, {},
                                   pickText(u"SMS verification code"_s, u"短信验证码"_s, u"簡訊驗證碼"_s),
                                   false, content, codeRow);
    code->setMaxLength(6);
    code->setInputMethodHints(Qt::ImhDigitsOnly);
    QPushButton* send = sendCodeButton(content, codeRow);
    layout->addLayout(codeRow);
    const QPointer<QLineEdit> wordField(word), codeField(code);
    auto* slot = new QPointer<RootDialog>;
    QList<RootDialog::Button> buttons{
        {u"cancel"_s, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), {}},
        {u"delete"_s, pickText(u"Delete Account"_s, u"删除账号"_s, u"刪除帳號"_s),
         [this, slot, wordField, codeField] {
             // An exact comparison without trimming: "delete" and "DELETE " are both refused. The
             // word is the same in each language.
             if (!wordField || wordField->text() != u"DELETE") {
                 snack(pickText(u"Please enter DELETE exactly"_s, u"请正确输入 DELETE"_s,
                                u"請正確輸入 DELETE"_s));
                 return;
             }
             // Spaces around the code are removed, so " 482 " is sent as "482". Beyond that it
             // must merely not be empty; judging it is left to the server.
             const QString trimmed = codeField ? codeField->text().trimmed() : QString();
             if (trimmed.isEmpty()) {
                 snack(pickText(u"Please enter the SMS verification code"_s, u"请输入短信验证码"_s,
                                u"請輸入簡訊驗證碼"_s));
                 return;
             }
             // Closed before the request starts, because runAccountDeletion puts up its own
             // progress dialog.
             if (*slot)
                 (*slot)->closeWith(u"delete"_s);
             // The window and this object are passed on as guarded pointers, which lets the
             // deletion finish after the screen has gone.
             fireAndForget(
                 runAccountDeletion(&m_container, m_screen ? m_screen->window() : nullptr, this, trimmed));
         },
         false, true},
    };
    auto* dialog = new RootDialog(
        pickText(u"Confirm Deletion"_s, u"确认删除"_s, u"確認刪除"_s),
        pickText(u"Enter \"DELETE\" and the SMS verification code to confirm account deletion"_s,
                 u"请输入 \"DELETE\" 和短信验证码确认删除账号"_s,
                 u"請輸入 \"DELETE\" 和簡訊驗證碼確認刪除帳號"_s),
        std::move(buttons), false, m_screen->window());
    *slot = dialog;
    // The slot works as in the password dialog: filled after construction and freed with the
    // dialog.
    connect(dialog, &QObject::destroyed, this, [slot] { delete slot; });
    dialog->setObjectName(u"finalDeleteDialog"_s);
    dialog->setContent(content);
    connect(send, &QPushButton::clicked, this, [this, slot] { fireAndForget(sendDeletionCode(*slot)); });
    showDialog(dialog);
}

// Same course as sendPasswordCode, but it requests the code that confirms a deletion.
QCoro::Task<void> PrivacyAccountActions::sendDeletionCode(QPointer<RootDialog> dialog) {
    QPushButton* send = dialog ? dialog->findChild<QPushButton*>(u"sendCode"_s) : nullptr;
    if (!send)
        co_return;
    const QPointer<QPushButton> button(send);
    send->setEnabled(false);
    send->setText(pickText(u"Sending..."_s, u"发送中..."_s, u"發送中..."_s));
    const api::ApiResponse<QJsonValue> response =
        co_await whileAlive(this, m_container.read(authServiceProvider).sendDeleteAccountCode());
    snack(accountServerText(response, u"Failed to send the verification code"_s, u"验证码发送失败"_s,
                            u"驗證碼發送失敗"_s));
    // The dialog may have been closed during the wait, which would have deleted the button.
    if (button) {
        button->setEnabled(true);
        button->setText(pickText(u"Send Code"_s, u"发送验证码"_s, u"發送驗證碼"_s));
    }
}

}  // namespace zuvaro::app

#include "moc_privacy_account_actions.cpp"
