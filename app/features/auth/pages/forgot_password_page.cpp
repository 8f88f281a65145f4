/*
 * Builds the password recovery form and runs its two requests: one has a verification code sent to
 * the phone, the other sets a new password with that code. Both are coroutines started by button
 * clicks; each checks its input, raises a flag while its request runs and reports into the shared
 * message line. A sent code starts a one-minute countdown that keeps the send button disabled.
 * After a successful reset the account's user name is published before the router pops, so that
 * the login screen can take it over.
 */
#include "app/features/auth/pages/forgot_password_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/auth/auth_navigation.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/auth/widgets/auth_desktop_layout.h"
#include "app/features/auth/widgets/settings_watch.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/json.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QEvent>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

QString invalidPhoneText() {
    return pickText(QStringLiteral("Please enter a valid phone number"), QStringLiteral("请输入正确的手机号"),
                    QStringLiteral("請輸入正確的手機號"));
}

// Allows 0 to `maximum` digits: 6 gives \d{0,6}. The lower bound is 0 so that the field can be
// emptied while editing; a value that is too short is caught on sending. `parent` owns the
// validator.
QRegularExpressionValidator* digitsOnly(int maximum, QObject* parent) {
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,%1}").arg(maximum)),
                                           parent);
}

}  // namespace

// Builds the widgets from top to bottom, then the frame, then the connections. applyTexts() has to
// come last, as it writes through the pointers set here, m_frame among them.
ForgotPasswordPage::ForgotPasswordPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_countdownTimer(new ClockTimer(this)) {
    setObjectName(QStringLiteral("ForgotPasswordPage"));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("forgot_password_content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    m_icon = new QLabel(content);
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon);
    m_heading = makeLabel(content, 22, 700, Qt::AlignCenter);
    column->addWidget(m_heading);
    m_subtitle = makeLabel(content, 14, 400, Qt::AlignCenter);
    column->addWidget(m_subtitle);
    column->addSpacing(8);

    m_phone = new AuthLineEdit(AuthIcon::phone, content);
    m_phone->setObjectName(QStringLiteral("forgot_phone_field"));
    m_phone->setMaxLength(11);
    m_phone->setValidator(digitsOnly(11, m_phone));
    m_phone->setInputMethodHints(m_phone->inputMethodHints() | Qt::ImhDigitsOnly);
    column->addWidget(m_phone);

    m_code = new AuthLineEdit(AuthIcon::sms, content);
    m_code->setObjectName(QStringLiteral("forgot_code_field"));
    m_code->setMaxLength(6);
    m_code->setValidator(digitsOnly(6, m_code));
    m_code->setInputMethodHints(m_code->inputMethodHints() | Qt::ImhDigitsOnly);
    // A holder of fixed size, so the room beside the code stays 112 x 36 px whether the button
    // shows its label, the seconds left or the ring.
    auto* codeEnd = new QWidget;
    auto* codeEndLayout = new QVBoxLayout(codeEnd);
    codeEndLayout->setContentsMargins(0, 0, 0, 0);
    m_codeButton = makeLinkButton(codeEnd, QStringLiteral("forgot_send_code_button"));
    m_codeButton->setMinimumWidth(96);
    // The ring is a child of the button but in no layout; renderCodeButton() shows, hides and
    // centres it.
    m_codeRing = new SpinnerRing(18, 2, m_codeButton);
    m_codeRing->hide();
    codeEndLayout->addWidget(m_codeButton);
    codeEnd->setFixedSize(112, 36);
    m_code->setTrailingWidget(codeEnd);
    column->addWidget(m_code);

    m_newPassword = new PasswordLineEdit(content);
    m_newPassword->setObjectName(QStringLiteral("forgot_new_password_field"));
    m_newPassword->setMaxLength(20);
    column->addWidget(m_newPassword);
    m_confirmation = new PasswordLineEdit(content);
    m_confirmation->setObjectName(QStringLiteral("forgot_confirm_password_field"));
    m_confirmation->setMaxLength(20);
    column->addWidget(m_confirmation);

    m_message = new MessageLine(180ms, 14, content);
    m_message->setObjectName(QStringLiteral("forgot_message_line"));
    column->addWidget(m_message);
    m_reset = new BusyButton(48, content);
    m_reset->setObjectName(QStringLiteral("forgot_reset_button"));
    column->addWidget(m_reset);
    m_backLink = makeLinkButton(content, QStringLiteral("forgot_back_to_login"));
    column->addWidget(m_backLink, 0, Qt::AlignHCenter);

    m_frame = new AuthDesktopLayout(container, content, {.showBackButton = true, .title = QString()}, this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_frame);

    // The casts give the list one element type, which the two field classes would not. An edit
    // removes the last message, as it may no longer fit the input.
    for (QLineEdit* field :
         {static_cast<QLineEdit*>(m_phone), static_cast<QLineEdit*>(m_code),
          static_cast<QLineEdit*>(m_newPassword), static_cast<QLineEdit*>(m_confirmation)}) {
        connect(field, &QLineEdit::textChanged, this, [this] { _clearMessage(); });
    }
    m_countdownTimer->setInterval(1000);
    // One tick a second: 60 becomes 59 and so on down to 1; the next tick stops the timer and sets
    // 0, which enables the button again. The label goes from "1s" straight back to its text.
    connect(m_countdownTimer, &ClockTimer::timeout, this, [this] {
        if (m_countdown > 1) {
            --m_countdown;
        } else {
            m_countdownTimer->stop();
            m_countdown = 0;
        }
        renderCodeButton();
    });
    connect(m_codeButton, &QPushButton::clicked, this, [this] { fireAndForget(_sendCode()); });
    connect(m_reset, &QPushButton::clicked, this, [this] { fireAndForget(_submit()); });
    connect(m_backLink, &QPushButton::clicked, this, &ForgotPasswordPage::_goBack);
    connect(m_frame, &AuthDesktopLayout::backRequested, this, &ForgotPasswordPage::_goBack);
    connectLanguageChanges(container, this, [this] { applyTexts(); });
    applyTexts();
}

ForgotPasswordPage::~ForgotPasswordPage() = default;

// Takes exactly 11 digits starting with 1. The field's validator lets shorter numbers and other
// first digits through, so this test precedes each request.
bool ForgotPasswordPage::_isValidPhone(const QString& phone) {
    static const QRegularExpression pattern(QStringLiteral("^1\\d{10}$"));
    return pattern.match(phone).hasMatch();
}

// Sets the texts that depend on the language and the colours that depend on the palette. Input and
// countdown are kept; a message already on show stays in the language it was made in.
void ForgotPasswordPage::applyTexts() {
    m_frame->setTitle(pickText(QStringLiteral("Recover Account Password"), QStringLiteral("找回账号密码"),
                               QStringLiteral("找回帳號密碼")));
    m_icon->setPixmap(authIconPixmap(AuthIcon::lockReset, AppColors::primaryFor(this), 64));
    m_heading->setText(pickText(QStringLiteral("Reset Login Password"), QStringLiteral("重置登录密码"),
                                QStringLiteral("重置登入密碼")));
    m_subtitle->setText(
        pickText(QStringLiteral("Use your bound phone number to receive the verification code"),
                 QStringLiteral("使用已绑定手机号接收验证码"), QStringLiteral("使用已綁定手機號接收驗證碼")));
    setStyleSheetIfChanged(m_subtitle,
                           QStringLiteral("color: %1;").arg(cssColor(AppColors::textSecondaryFor(this))));
    m_phone->setPlaceholderText(
        pickText(QStringLiteral("Phone Number"), QStringLiteral("手机号"), QStringLiteral("手機號")));
    m_phone->setAccessibleName(m_phone->placeholderText());
    m_code->setPlaceholderText(pickText(QStringLiteral("SMS Verification Code"), QStringLiteral("短信验证码"),
                                        QStringLiteral("短信驗證碼")));
    m_code->setAccessibleName(m_code->placeholderText());
    m_newPassword->setPlaceholderText(pickText(QStringLiteral("New password (6-20 chars)"),
                                               QStringLiteral("新密码（6-20位）"),
                                               QStringLiteral("新密碼（6-20位）")));
    m_newPassword->setAccessibleName(m_newPassword->placeholderText());
    m_confirmation->setPlaceholderText(pickText(QStringLiteral("Confirm new password"),
                                                QStringLiteral("确认新密码"), QStringLiteral("確認新密碼")));
    m_confirmation->setAccessibleName(m_confirmation->placeholderText());
    m_reset->setLabel(
        pickText(QStringLiteral("Reset Password"), QStringLiteral("重置密码"), QStringLiteral("重置密碼")));
    m_backLink->setText(
        pickText(QStringLiteral("Back to Login"), QStringLiteral("返回登录"), QStringLiteral("返回登入")));
    renderCodeButton();
}

void ForgotPasswordPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icon's pixmap and the subtitle's style sheet carry fixed colours and do not follow a new
    // palette by themselves.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyTexts();
    }
}

// Derives the send button's look from m_sending and m_countdown, so a change to either has to be
// followed by a call here. The ring wins over the countdown, the countdown over the label.
void ForgotPasswordPage::renderCodeButton() {
    m_codeButton->setEnabled(m_countdown == 0 && !m_sending);
    m_codeRing->setVisible(m_sending);
    // Centred by hand: a 96 px wide button and an 18 px ring give x = (96 - 18) / 2 = 39.
    m_codeRing->move((m_codeButton->width() - m_codeRing->width()) / 2,
                     (m_codeButton->height() - m_codeRing->height()) / 2);
    if (m_sending) {
        m_codeButton->setText(QString());
    } else if (m_countdown > 0) {
        m_codeButton->setText(QString::number(m_countdown) + QStringLiteral("s"));
    } else {
        m_codeButton->setText(pickText(QStringLiteral("Send Code"), QStringLiteral("获取验证码"),
                                       QStringLiteral("獲取驗證碼")));
    }
}

void ForgotPasswordPage::_showMessage(const QString& text, bool isError) {
    QString shown = text;
    if (shown.isEmpty()) {
        shown = isError ? pickText(QStringLiteral("Action failed"), QStringLiteral("操作失败"),
                                   QStringLiteral("操作失敗"))
                        : pickText(QStringLiteral("Action succeeded"), QStringLiteral("操作成功"),
                                   QStringLiteral("操作成功"));
    }
    m_messageIsError = isError;
    m_message->showMessage(shown, QColor::fromRgba(isError ? kAuthErrorRed : kAuthSuccessGreen));
}

void ForgotPasswordPage::_clearMessage() {
    m_message->clear();
}

void ForgotPasswordPage::_startCountdown() {
    m_countdownTimer->stop();
    m_countdown = 60;
    m_countdownTimer->start();
    renderCodeButton();
}

// Has a code sent to the phone number. A call while a request runs or the countdown lasts ends
// without a message; the button is disabled in both states anyway.
QCoro::Task<void> ForgotPasswordPage::_sendCode() {
    const QString phone = m_phone->text().trimmed();
    if (!_isValidPhone(phone)) {
        _showMessage(invalidPhoneText(), true);
        co_return;
    }
    if (m_sending || m_countdown > 0) {
        co_return;
    }
    // The page can be destroyed while the reply is awaited. The QPointer then reads null, and the
    // coroutine has to return before it touches a member; its locals live in its own frame.
    QPointer<ForgotPasswordPage> self(this);
    m_sending = true;
    _clearMessage();
    renderCodeButton();
    AuthService& auth = m_container.read(authServiceProvider);
    const api::ApiResponse<QJsonValue> reply = co_await auth.sendPasswordResetCode(phone);
    if (!self) {
        co_return;
    }
    // Cleared before _startCountdown(), whose redraw would otherwise still show the ring instead
    // of "60s".
    m_sending = false;
    if (reply.code() == 0) {
        _startCountdown();
        _showMessage(pickText(QStringLiteral("Verification code sent"), QStringLiteral("验证码已发送"),
                              QStringLiteral("驗證碼已發送")),
                     false);
    } else {
        // A failure starts no countdown, so this redraw makes the button usable again right away.
        renderCodeButton();
        _showMessage(
            localizeServerMessage(reply.message(), ServerMessageFallbacks{QStringLiteral("Send failed."),
                                                                          QStringLiteral("发送失败"),
                                                                          QStringLiteral("發送失敗")}),
            true);
    }
}

// Checks the fields in the order they stand on the form and reports the first that fails; nothing
// is sent until all pass. Phone and code are trimmed, the password is taken as typed.
QCoro::Task<void> ForgotPasswordPage::_submit() {
    if (m_submitting) {
        co_return;
    }
    const QString phone = m_phone->text().trimmed();
    const QString code = m_code->text().trimmed();
    const QString newPassword = m_newPassword->text();
    if (!_isValidPhone(phone)) {
        _showMessage(invalidPhoneText(), true);
        co_return;
    }
    // The field holds at most 6 digits, so codes of 4, 5 or 6 digits go to the service, which
    // decides whether they are right.
    if (code.size() < 4) {
        _showMessage(pickText(QStringLiteral("Please enter the SMS verification code"),
                              QStringLiteral("请输入短信验证码"), QStringLiteral("請輸入短信驗證碼")),
                     true);
        co_return;
    }
    if (newPassword.size() < 6 || newPassword.size() > 20) {
        _showMessage(pickText(QStringLiteral("The new password must be 6-20 characters"),
                              QStringLiteral("新密码需要6-20位"), QStringLiteral("新密碼需要 6-20 位")),
                     true);
        co_return;
    }
    if (newPassword != m_confirmation->text()) {
        _showMessage(pickText(QStringLiteral("The two passwords do not match"),
                              QStringLiteral("两次输入的密码不一致"), QStringLiteral("兩次輸入的密碼不一致")),
                     true);
        co_return;
    }
    QPointer<ForgotPasswordPage> self(this);
    // Set before the await, so a second click during the request returns at the top. It is taken
    // back before the reply is judged, so a failed reset can be tried again with the input kept.
    m_submitting = true;
    m_reset->setBusy(true);
    _clearMessage();
    AuthService& auth = m_container.read(authServiceProvider);
    const api::ApiResponse<QJsonValue> reply = co_await auth.resetPasswordByCode(code, newPassword, phone);
    if (!self) {
        co_return;
    }
    m_submitting = false;
    m_reset->setBusy(false);
    if (reply.code() != 0) {
        _showMessage(
            localizeServerMessage(reply.message(), ServerMessageFallbacks{QStringLiteral("Reset failed."),
                                                                          QStringLiteral("重置失败"),
                                                                          QStringLiteral("重置失敗")}),
            true);
        co_return;
    }
    QString username;
    // The user name is optional: missing data, data that is no object, an absent key and a null
    // all leave it empty, and the reset still counts as done.
    if (reply.data() && reply.data()->isObject()) {
        const QJsonValue name = reply.data()->toObject().value(QStringLiteral("username"));
        username = name.isUndefined() || name.isNull() ? QString() : json::asText(name).trimmed();
    }
    _showMessage(
        username.isEmpty()
            ? pickText(QStringLiteral("Password reset. Please log in again"),
                       QStringLiteral("密码已重置，请重新登录"), QStringLiteral("密碼已重置，請重新登入"))
            : pickText(QStringLiteral("Password reset. Account: "), QStringLiteral("密码已重置，账号："),
                       QStringLiteral("密碼已重置，帳號：")) +
                  username,
        false);
    // The success message stays readable for 1.2 seconds before the page closes. The name is
    // captured by value, as the coroutine and its locals have ended by then.
    ClockTimer::singleShot(1200ms, this, [this, username] { finishReset(username); });
}

// With a page below, publishes the result and pops. With none, as when the screen was opened
// directly, it goes to the login screen by name and the user name is not passed on.
void ForgotPasswordPage::finishReset(const QString& username) {
    router::Router& router = authRouter(m_container);
    if (router.canPop()) {
        QJsonObject result;
        // An empty name leaves the key out, but the result is still published, so a waiting login
        // page learns that the recovery is over.
        if (!username.isEmpty()) {
            result.insert(QStringLiteral("username"), username);
        }
        m_container.read(passwordRecoveryResultsProvider).publish(result);
        router.pop();
    } else {
        router.goNamed(QStringLiteral("login"));
    }
}

// Publishes nothing, so the login page keeps the user name typed there.
void ForgotPasswordPage::_goBack() {
    router::Router& router = authRouter(m_container);
    if (router.canPop()) {
        router.pop();
    } else {
        router.goNamed(QStringLiteral("login"));
    }
}

}  // namespace zuvaro::app

#include "moc_forgot_password_page.cpp"
