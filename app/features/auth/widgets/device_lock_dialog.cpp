/*
 * Takes an SMS code, sends it with the held ticket to the auth service and closes as accepted when
 * the reply's code is 0. A refusal shows its message and leaves the dialog open for another try
 * with the same ticket. m_verifying spans the request: it turns away a second start and goes
 * together with the state of both buttons.
 */
#include "app/features/auth/widgets/device_lock_dialog.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/auth/auth_service.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "framework/async.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuvaro::app {

DeviceLockDialog::DeviceLockDialog(AuthService& auth, QString ticket, QWidget* parent)
    : QDialog(parent)
    , m_auth(auth)
    , m_ticket(std::move(ticket))
    , m_title(makeLabel(this, 18, 600))
    , m_text(makeLabel(this, 14))
    , m_code(new QLineEdit(this))
    , m_error(makeLabel(this, 13))
    , m_cancel(new QPushButton(this))
    , m_verify(new BusyButton(40, this)) {
    setObjectName(QStringLiteral("device_lock_dialog"));
    setModal(true);
    const QString title = pickText(QStringLiteral("New Device Verification"),
                                   QStringLiteral("新设备登录验证"), QStringLiteral("新裝置登入驗證"));
    setWindowTitle(title);
    setMinimumWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    m_title->setText(title);
    column->addWidget(m_title);
    m_text->setText(pickText(
        QStringLiteral("Enter the SMS verification code to complete device verification"),
        QStringLiteral("请输入短信验证码完成设备验证"), QStringLiteral("請輸入簡訊驗證碼完成裝置驗證")));
    column->addWidget(m_text);
    m_code->setObjectName(QStringLiteral("device_lock_code_field"));
    m_code->setMaxLength(6);
    // Only a hint to input methods. Letters are not refused here; the field limits the length to 6
    // and leaves the rest to the service.
    m_code->setInputMethodHints(Qt::ImhPreferNumbers);
    m_code->setPlaceholderText(
        pickText(QStringLiteral("6-digit code"), QStringLiteral("6位验证码"), QStringLiteral("6 位驗證碼")));
    m_code->setAccessibleName(m_code->placeholderText());
    column->addWidget(m_code);
    m_error->setObjectName(QStringLiteral("device_lock_error"));
    setStyleSheetIfChanged(m_error,
                           QStringLiteral("color: %1;").arg(cssColor(QColor::fromRgba(kAuthErrorRed))));
    // Hidden means "no error" to errorText(), so the label starts out that way.
    m_error->hide();
    column->addWidget(m_error);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel->setObjectName(QStringLiteral("device_lock_cancel"));
    m_cancel->setProperty("buttonStyle", QStringLiteral("text"));
    // Push buttons in a dialog are auto-default, and Enter could otherwise press Cancel.
    m_cancel->setAutoDefault(false);
    m_cancel->setText(pickText(QStringLiteral("Cancel"), QStringLiteral("取消"), QStringLiteral("取消")));
    buttons->addWidget(m_cancel);
    m_verify->setObjectName(QStringLiteral("device_lock_verify"));
    m_verify->setMinimumWidth(96);
    m_verify->setLabel(pickText(QStringLiteral("Verify"), QStringLiteral("验证"), QStringLiteral("驗證")));
    buttons->addWidget(m_verify);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_verify, &QPushButton::clicked, this, [this] { fireAndForget(verify()); });
}

DeviceLockDialog::~DeviceLockDialog() = default;

QString DeviceLockDialog::errorText() const {
    // isHidden() reports only an explicit hide. isVisible() would also be false while the dialog
    // itself is not on screen, and would lose an error that is set.
    return m_error->isHidden() ? QString() : m_error->text();
}

// An empty text removes the line, so its space in the column is given back.
void DeviceLockDialog::setError(const QString& error) {
    m_error->setText(error);
    m_error->setVisible(!error.isEmpty());
}

void DeviceLockDialog::setVerifying(bool verifying) {
    m_verifying = verifying;
    m_cancel->setEnabled(!verifying);
    m_verify->setBusy(verifying);
}

QCoro::Task<void> DeviceLockDialog::verify() {
    if (m_verifying) {
        co_return;
    }
    const QString code = m_code->text().trimmed();
    // Checked after trimming: " 123 " leaves 3 characters and is refused without a request, while
    // "1234" is sent. With the field's limit, 4 to 6 characters get through.
    if (code.size() < 4) {
        setError(pickText(QStringLiteral("Enter a valid verification code"),
                          QStringLiteral("请输入正确的验证码"), QStringLiteral("請輸入正確的驗證碼")));
        co_return;
    }
    // Taken before the wait, since the dialog can be destroyed during it; nothing of the dialog
    // may be touched until the pointer has been tested.
    QPointer<DeviceLockDialog> self(this);
    setVerifying(true);
    setError({});
    AuthService& auth = m_auth;
    const api::ApiResponse<QJsonValue> reply = co_await auth.verifyDeviceLockLogin(code, m_ticket);
    if (!self) {
        co_return;  // the login screen went away with its dialog
    }
    // The busy state is left as it is, because the dialog closes.
    if (reply.code() == 0) {
        accept();
        co_return;
    }
    // Frees both buttons again. The typed code stays in the field for correction.
    setVerifying(false);
    setError(localizeServerMessage(
        reply.message(), ServerMessageFallbacks{QStringLiteral("Verification failed."),
                                                QStringLiteral("验证失败"), QStringLiteral("驗證失敗")}));
}

}  // namespace zuvaro::app

#include "moc_device_lock_dialog.cpp"
