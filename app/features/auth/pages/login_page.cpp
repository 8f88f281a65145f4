/*
 * Builds the login form and takes the user from a typed name and password to the target page.
 * Input is checked here first, then the device id is fetched and the login request sent; the reply
 * leads to the target, to the device lock dialog or to an error line. A QR section can take the
 * form's place and ends in the same navigation. The location recorded at construction decides the
 * target and supplies the redirect for registration, while a user name from password recovery
 * comes back through a shared results object.
 */
#include "app/features/auth/pages/login_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/device_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/auth/auth_navigation.h"
#include "app/features/auth/pages/agreement_page.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/auth/widgets/auth_desktop_layout.h"
#include "app/features/auth/widgets/desktop_qr_login_section.h"
#include "app/features/auth/widgets/device_lock_dialog.h"
#include "app/features/auth/widgets/settings_watch.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/haptics.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroSignal>

using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// Looks the text up in the language current at the call, so running applyTexts() again is enough
// to switch languages.
QString key(QStringView name) {
    return AppLocalizations::current().get(name);
}

// The recovery entry: the hint and the button side by side from 260 px, else the button
// right-aligned under the hint.
class RecoveryEntry : public QWidget {
public:
    // Starts side by side, in step with m_wide; the first resize corrects this if the room is too
    // small. The grid makes both widgets children of this one.
    RecoveryEntry(QWidget* hint, QPushButton* button, QWidget* parent)
        : QWidget(parent), m_hint(hint), m_button(button), m_grid(new QGridLayout(this)) {
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setHorizontalSpacing(8);
        m_grid->setVerticalSpacing(2);
        arrange(true);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const bool wide = width() >= 260;
        // Only a crossing of 260 px rearranges: from 300 to 250 px the button moves below the
        // hint, from 250 to 240 px nothing happens. Without the test each resize would lay the
        // grid out anew.
        if (wide != m_wide) {
            arrange(wide);
        }
    }

private:
    void arrange(bool wide) {
        m_wide = wide;
        // Both leave their old cells first, as the button changes between cells (0, 1) and (1, 0).
        // removeWidget() neither deletes nor hides a widget.
        m_grid->removeWidget(m_hint);
        m_grid->removeWidget(m_button);
        m_grid->addWidget(m_hint, 0, 0);
        if (wide) {
            m_grid->addWidget(m_button, 0, 1, Qt::AlignRight);
            m_grid->setColumnStretch(0, 1);
        } else {
            m_grid->addWidget(m_button, 1, 0, Qt::AlignRight);
        }
    }

    QWidget* m_hint;
    QPushButton* m_button;
    QGridLayout* m_grid;
    bool m_wide = true;
};

}  // namespace

// m_location keeps the location the page was opened at, and the redirect is later read from there,
// not from the router, whose location can change. applyTexts() comes last, because it writes to
// widgets created here.
LoginPage::LoginPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_location(currentLocation(container))
    , m_settings(new SettingsWatch(container, this)) {
    setObjectName(QStringLiteral("LoginPage"));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("login_content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Name and subtitle share a block so that showSection() can hide them as one; the 28 px below
    // them are the block's own margin and vanish with it.
    m_titleBlock = new QWidget(content);
    auto* titleColumn = new QVBoxLayout(m_titleBlock);
    titleColumn->setContentsMargins(0, 0, 0, 28);
    titleColumn->setSpacing(6);
    m_appName = makeLabel(m_titleBlock, 30, 700);
    m_appName->setObjectName(QStringLiteral("login_app_name"));
    m_subtitle = makeLabel(m_titleBlock, 15);
    titleColumn->addWidget(m_appName);
    titleColumn->addWidget(m_subtitle);
    column->addWidget(m_titleBlock);

    m_passwordForm = new QWidget(content);
    auto* form = new QVBoxLayout(m_passwordForm);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(14);
    m_username = new AuthLineEdit(AuthIcon::person, m_passwordForm);
    m_username->setObjectName(QStringLiteral("login_username_field"));
    m_username->setMaxLength(20);
    form->addWidget(m_username);
    m_password = new PasswordLineEdit(m_passwordForm);
    m_password->setObjectName(QStringLiteral("login_password_field"));
    form->addWidget(m_password);

    auto* hintRow = new QWidget(m_passwordForm);
    auto* hintLayout = new QHBoxLayout(hintRow);
    hintLayout->setContentsMargins(0, 0, 0, 0);
    hintLayout->setSpacing(6);
    auto* shield = new QLabel(hintRow);
    shield->setPixmap(authIconPixmap(AuthIcon::shield, AppColors::textTertiaryFor(this), 16));
    hintLayout->addWidget(shield);
    m_recoveryHint = new ElidedLabel(hintRow);
    setFontPixelSize(m_recoveryHint, 13);
    m_recoveryHint->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_recoveryHint->setMinimumWidth(40);
    hintLayout->addWidget(m_recoveryHint, 1);
    m_forgot = makeLinkButton(m_passwordForm, QStringLiteral("login_forgot_password_button"));
    m_forgot->setIconSize(QSize(16, 16));
    // A link beside a line of text: little side padding, so that the hint's whole line reads
    // beside it at the form's full width.
    m_forgot->setStyleSheet(QStringLiteral("QPushButton { padding-left: 2px; padding-right: 2px; }"));
    form->addWidget(new RecoveryEntry(hintRow, m_forgot, m_passwordForm));

    auto* qrRow = new QHBoxLayout;
    qrRow->addStretch(1);
    m_qrButton = new QToolButton(m_passwordForm);
    m_qrButton->setObjectName(QStringLiteral("login_qr_button"));
    m_qrButton->setFixedSize(40, 40);
    m_qrButton->setIconSize(QSize(22, 22));
    m_qrButton->setCursor(Qt::PointingHandCursor);
    qrRow->addWidget(m_qrButton);
    form->addLayout(qrRow);

    m_error = new MessageLine(200ms, 14, m_passwordForm);
    m_error->setObjectName(QStringLiteral("login_error_line"));
    form->addWidget(m_error);
    m_submit = new BusyButton(48, m_passwordForm);
    m_submit->setObjectName(QStringLiteral("login_submit_button"));
    form->addWidget(m_submit);
    column->addWidget(m_passwordForm);

    // Starts hidden, in the same column as the form; showSection() swaps the two.
    m_qr = new DesktopQrLoginSection(container, content);
    m_qr->hide();
    column->addWidget(m_qr);

    // The registration link and the agreement stand outside m_passwordForm, so they stay on show
    // while the QR section is open.
    column->addSpacing(24);
    auto* registerRow = new QHBoxLayout;
    registerRow->addStretch(1);
    // The question and the link share a baseline: both are one line of the link's size, centred
    // on the row (the link's padding is the same above and below).
    m_noAccount = makeLabel(content, 15, 400, Qt::AlignRight | Qt::AlignVCenter);
    m_noAccount->setObjectName(QStringLiteral("login_no_account_label"));
    m_noAccount->setWordWrap(false);
    registerRow->addWidget(m_noAccount);
    m_register = makeLinkButton(content, QStringLiteral("login_register_link"));
    registerRow->addWidget(m_register);
    registerRow->addStretch(1);
    column->addLayout(registerRow);
    column->addSpacing(8);
    m_agreement = new AgreementRow(12, 18, content);
    m_agreement->checkBox()->setObjectName(QStringLiteral("login_terms_checkbox"));
    column->addWidget(m_agreement);

    m_frame = new AuthDesktopLayout(container, content, {}, this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_frame);

    connect(m_username, &QLineEdit::textChanged, this, [this] { _clearError(); });
    connect(m_password, &QLineEdit::textChanged, this, [this] { _clearError(); });
    connect(m_submit, &QPushButton::clicked, this, [this] { fireAndForget(_login()); });
    connect(m_forgot, &QPushButton::clicked, this, &LoginPage::_openForgotPassword);
    connect(m_qrButton, &QToolButton::clicked, this, &LoginPage::_openDesktopQrLogin);
    connect(m_qr, &DesktopQrLoginSection::closeRequested, this, &LoginPage::_closeDesktopQrLogin);
    connect(m_qr, &DesktopQrLoginSection::signedIn, this, &LoginPage::_goAfterLogin);
    connect(m_register, &QPushButton::clicked, this, &LoginPage::_goToRegister);
    connect(m_agreement, &AgreementRow::tickChanged, this, &LoginPage::_setAgreement);
    connect(m_agreement, &AgreementRow::userAgreementRequested, this,
            [this] { _openAgreement(AgreementType::userAgreement); });
    connect(m_agreement, &AgreementRow::privacyPolicyRequested, this,
            [this] { _openAgreement(AgreementType::privacyPolicy); });
    connect(m_settings, &SettingsWatch::changed, this, [this] { m_appName->setText(titleText()); });
    connect(&container.read(passwordRecoveryResultsProvider), &PasswordRecoveryResults::finished, this,
            [this](const QJsonObject& result) {
                // The results object is shared through the container, so a result counts only if
                // this page opened the recovery. The flag falls with the first result, so one
                // recovery fills the field at most once.
                if (!m_awaitingRecovery) {
                    return;
                }
                m_awaitingRecovery = false;
                const QJsonValue name = result.value(QStringLiteral("username"));
                // A missing name, or one of blanks only, leaves the typed user name as it is.
                if (name.isString() && !name.toString().trimmed().isEmpty()) {
                    m_username->setText(name.toString().trimmed());
                    // Needed besides the textChanged connection: setText() emits nothing when the
                    // text is already the same, and an old error would stay.
                    _clearError();
                }
            });
    connectLanguageChanges(container, this, [this] { applyTexts(); });
    applyTexts();
}

LoginPage::~LoginPage() = default;

QString LoginPage::titleText() const {
    return m_settings->displayName();
}

bool LoginPage::isTitleShown() const {
    // isHidden() tells whether the block itself was hidden; isVisible() would also be false while
    // the page is not on screen yet.
    return !m_titleBlock->isHidden();
}

// Sets texts and theme colours, at construction and on later changes. Input and the choice of
// section are kept, and an error on show stays in the language it was made in.
void LoginPage::applyTexts() {
    m_appName->setText(titleText());
    m_subtitle->setText(key(u"login_to_account"));
    setStyleSheetIfChanged(m_subtitle,
                           QStringLiteral("color: %1;").arg(cssColor(AppColors::textSecondaryFor(this))));
    m_username->setPlaceholderText(key(u"username_label"));
    m_username->setAccessibleName(m_username->placeholderText());
    m_password->setPlaceholderText(key(u"password_label"));
    m_password->setAccessibleName(m_password->placeholderText());
    m_recoveryHint->setText(pickText(QStringLiteral("Recover with a verified phone"),
                                     QStringLiteral("已绑定手机号可验证找回"),
                                     QStringLiteral("已綁定手機號可驗證找回")));
    setStyleSheetIfChanged(m_recoveryHint,
                           QStringLiteral("color: %1;").arg(cssColor(AppColors::textSecondaryFor(this))));
    m_forgot->setText(pickText(QStringLiteral("Recover Password"), QStringLiteral("找回账号密码"),
                               QStringLiteral("找回帳號密碼")));
    m_forgot->setIcon(authIconSet(AuthIcon::lockReset, AppColors::linkFor(this), 16));
    m_qrButton->setToolTip(
        pickText(QStringLiteral("Scan to sign in"), QStringLiteral("扫码登录"), QStringLiteral("掃碼登入")));
    m_qrButton->setIcon(authIconSet(AuthIcon::qrCode, AppColors::textPrimaryFor(this), 22));
    setStyleSheetIfChanged(m_qrButton,
                           QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 10px; }")
                               .arg(cssColor(AppColors::dividerFor(this))));
    m_submit->setLabel(key(u"login"));
    m_noAccount->setText(key(u"no_account_yet"));
    m_register->setText(key(u"register_now"));
    // In English one blank stands between the prefix and the first link.
    const bool english = AppLocalizations::currentLanguage() == AppLanguage::en;
    m_agreement->setTexts({key(u"agree_terms_prefix") + (english ? QStringLiteral(" ") : QString()),
                           pickText(QStringLiteral("User Agreement"), QStringLiteral("《用户协议》"),
                                    QStringLiteral("《使用者協議》")),
                           pickText(QStringLiteral(" and "), QStringLiteral("和"), QStringLiteral("和")),
                           pickText(QStringLiteral("Privacy Policy"), QStringLiteral("《隐私政策》"),
                                    QStringLiteral("《隱私政策》"))});
    m_qr->applyTexts();
}

void LoginPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Icons and style sheets carry fixed colours, so a new palette reaches them only when they are
    // made again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyTexts();
    }
}

// ---- Messages -------------------------------------------------------------------------------

void LoginPage::_showError(const QString& text) {
    Haptics::heavyImpact();
    m_error->showMessage(text, QColor::fromRgba(kAuthErrorRed));
}

void LoginPage::_clearError() {
    m_error->clear();
}

// ---- Navigation -----------------------------------------------------------------------------

QString LoginPage::_postLoginLocation() const {
    return postLoginLocation(m_location);
}

// The one way onward after a sign-in, whether by password, by QR code or through the device lock
// dialog.
void LoginPage::_goAfterLogin() {
    const QString target = _postLoginLocation();
    debugPrintRedacted(QStringLiteral("[Login] Navigating to ") + target);
    GlobalHaptics::selection();
    authRouter(m_container).go(target);
}

void LoginPage::_goToRegister() {
    GlobalHaptics::selection();
    // Passes the redirect on, so that it is not lost when the user registers instead of logging
    // in.
    authRouter(m_container).go(withRedirect(QStringLiteral("/register"), safeRedirectOf(m_location)));
}

void LoginPage::_openForgotPassword() {
    GlobalHaptics::selection();
    // Set before the push, so the handler in the constructor accepts what the recovery page
    // publishes. Pushing leaves a page to pop back to, which that page checks before it publishes.
    m_awaitingRecovery = true;
    authRouter(m_container).push(QStringLiteral("/forgot-password"));
}

void LoginPage::_openAgreement(AgreementType type) {
    GlobalHaptics::selection();
    AgreementPage::open(m_container, type);
}

// ---- The agreement and the QR section -------------------------------------------------------

void LoginPage::_setAgreement(bool agreed) {
    // Keeps the check box and the QR section in step. For false to true, the first call ticks the
    // box, and the second, with equal values, passes true to the section. A click on the box
    // arrives with the values already equal.
    if (m_agreement->isTicked() != agreed) {
        m_agreement->setTicked(agreed);  // comes back here through tickChanged
        return;
    }
    m_qr->setAgreement(agreed);
}

// Exactly one of form and QR section is chosen; the title goes with the form.
void LoginPage::showSection(bool qr) {
    m_titleBlock->setVisible(!qr);
    m_passwordForm->setVisible(!qr);
    m_qr->setVisible(qr);
}

void LoginPage::_openDesktopQrLogin() {
    GlobalHaptics::selection();
    showSection(true);
    m_qr->openSection(m_agreement->isTicked());
}

void LoginPage::_closeDesktopQrLogin() {
    m_qr->closeSection();
    showSection(false);
}

// ---- Password sign-in -----------------------------------------------------------------------

QCoro::Task<void> LoginPage::_login() {
    // One login at a time: a second click during the requests ends here. Each check below reports
    // its own error and stops, the agreement first, so no request is made until all have passed.
    if (m_busy) {
        co_return;
    }
    // Letters a to z in both cases, digits and underscore: "user_1" passes, "user 1" does not. An
    // empty name would fail here too, so it is tested earlier, to give its own message.
    static const QRegularExpression usernamePattern(QStringLiteral("^[a-zA-Z0-9_]+$"));
    const QString username = m_username->text().trimmed();
    // The password goes out exactly as typed, and its length is checked on that same value.
    const QString password = m_password->text();
    if (!m_agreement->isTicked()) {
        _showError(key(u"please_agree_terms"));
        co_return;
    }
    if (username.isEmpty()) {
        _showError(key(u"please_enter_username"));
        co_return;
    }
    if (!usernamePattern.match(username).hasMatch()) {
        _showError(key(u"username_format_error"));
        co_return;
    }
    // With the field's limit of 20 this leaves names of 3 to 20 characters.
    if (username.size() < 3) {
        _showError(key(u"username_min_length"));
        co_return;
    }
    if (password.isEmpty()) {
        _showError(key(u"please_enter_password"));
        co_return;
    }
    if (password.size() < 6) {
        _showError(key(u"password_min_length"));
        co_return;
    }
    // The page can be destroyed during either request below; after each one `self` is tested
    // before a member is touched.
    QPointer<LoginPage> self(this);
    Haptics::mediumImpact();
    m_busy = true;
    m_submit->setBusy(true);
    DeviceService& device = m_container.read(deviceServiceProvider);
    AuthService& auth = m_container.read(authServiceProvider);
    QString deviceId;
    // The device id is no condition for logging in: if fetching it throws, the id stays empty and
    // the login goes on with it.
    try {
        deviceId = co_await device.getDeviceId();
    } catch (...) {
        debugPrintRedacted(QStringLiteral("[Login] Device id unavailable"));
    }
    if (!self) {
        co_return;
    }
    const QString deviceName = device.getDeviceName();
    const api::ApiResponse<QJsonValue> reply = co_await auth.login(username, password, deviceId, deviceName);
    if (!self) {
        co_return;
    }
    // Taken back before the reply is judged, so each branch below leaves the form usable, also
    // after a cancelled device lock dialog.
    m_busy = false;
    m_submit->setBusy(false);
    debugPrintRedacted(QStringLiteral("[Login] response.code: ") + QString::number(reply.code()));
    debugPrintRedacted(QStringLiteral("[Login] response.isSuccess: ") +
                       (reply.isSuccess() ? QStringLiteral("true") : QStringLiteral("false")));
    debugPrintRedacted(QStringLiteral("[Login] response.message: ") + reply.message());
    if (reply.code() == 0) {
        _goAfterLogin();
        co_return;
    }
    // Code 1001 is handled as a device lock challenge, not as a failed login. A reply without data
    // becomes a null value, which the handler turns down for want of a ticket.
    if (reply.code() == 1001) {
        const QJsonValue data = reply.data().value_or(QJsonValue());
        // Nothing of the page is touched after this await, because the page may have been
        // destroyed while the dialog was open.
        co_await _handleDeviceLockChallenge(data);
        co_return;
    }
    const QString message = localizeServerMessage(
        reply.message(), ServerMessageFallbacks{QStringLiteral("Login failed. Please try again later."),
                                                QStringLiteral("登录失败，请稍后重试"),
                                                QStringLiteral("登入失敗，請稍後重試")});
    debugPrintRedacted(QStringLiteral("[Login] Login failed: ") + message);
    _showError(message);
}

// Takes the data by value, so the coroutine holds its own copy while it is suspended.
QCoro::Task<void> LoginPage::_handleDeviceLockChallenge(QJsonValue data) {
    // toObject() gives an empty object for a value that is none, so the lookup yields undefined
    // instead of failing. {"verify_ticket": null} also ends as an empty ticket and in the error
    // below.
    const QJsonValue ticketValue = data.toObject().value(QStringLiteral("verify_ticket"));
    const QString ticket = data.isObject() && !ticketValue.isUndefined() && !ticketValue.isNull()
                               ? json::asText(ticketValue)
                               : QString();
    if (ticket.isEmpty()) {
        _showError(pickText(QStringLiteral("Device lock verification data is invalid. Please try again."),
                            QStringLiteral("设备锁验证信息异常，请重试"),
                            QStringLiteral("裝置鎖驗證資訊異常，請重試")));
        co_return;
    }
    QPointer<LoginPage> self(this);
    auto* dialog = new DeviceLockDialog(m_container.read(authServiceProvider), ticket, this);
    m_dialog = dialog;
    // open() returns at once and the coroutine waits on the finished signal, so there is no nested
    // event loop such as exec() would run.
    dialog->open();
    auto finished = qCoro(dialog, &QDialog::finished);
    const int result = co_await finished;
    // The dialog is a child of the page and is destroyed with it, so this test must come before
    // the dialog is used again.
    if (!self) {
        co_return;
    }
    // deleteLater() keeps the dialog alive until control is back in the event loop, so code still
    // running in its finished signal can return first.
    dialog->deleteLater();
    // A cancelled dialog is no error: the page stays as it was, ready for another try.
    if (result == QDialog::Accepted) {
        _goAfterLogin();
    }
}

}  // namespace zuvaro::app

#include "moc_login_page.cpp"
