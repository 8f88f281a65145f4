/*
 * Runs the two-step registration form, from the first keystroke to the jump into the signed-in
 * app. Edits of the user name go through a debounce timer to an availability request, whose
 * verdict drives an icon and can hold back the first step. Passing the first step fades in the
 * second, whose button validates the rest, registers the account, uploads a picked avatar and then
 * navigates. One error text and one busy flag serve both steps. The network work runs in
 * coroutines that may outlive the screen, so each checks a QPointer after an await before it
 * touches the screen again.
 */
#include "app/features/auth/pages/register_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/device_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/services/upload/upload_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/auth/auth_navigation.h"
#include "app/features/auth/avatar_image_picker.h"
#include "app/features/auth/pages/agreement_page.h"
#include "app/features/auth/pages/register_steps.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/auth/widgets/auth_desktop_layout.h"
#include "app/features/auth/widgets/settings_watch.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/haptics.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// Uploads the picked avatar and makes it the new user's: runs to its end even when the screen
// has gone meanwhile, so it only holds what the container owns.
QCoro::Task<void> uploadPickedAvatar(UploadService& uploads, api::ApiClient& client, AuthService& auth,
                                     QString file) {
    // An avatar that fails to upload must not undo the registration: the account exists by now, so
    // every exception ends here and the caller goes on to its navigation.
    try {
        // The profile change below needs the uploaded file's address, so no address or an empty
        // one ends the task with the profile untouched.
        const std::optional<QString> url = co_await uploads.uploadAvatar(PickedFile::fromPath(file));
        if (!url || url->isEmpty()) {
            co_return;
        }
        // Built outside the await: g++ 12 cannot take a string literal's array inside one here.
        const QString path = QStringLiteral("/user/me");
        const QJsonValue body(QJsonObject{{QStringLiteral("avatar"), *url}});
        co_await client.put(path, body);
        // Runs after the put has completed, so the user it asks for can already carry the new
        // avatar.
        co_await auth.getCurrentUser();
    } catch (...) {
        // The redaction covers the whole line, because the exception's text comes from lower
        // layers and ends up in the log.
        debugPrint(redactSecrets(QStringLiteral("[Register] Avatar upload failed: ") +
                                 exceptionText(std::current_exception())));
    }
}

}  // namespace

// The two steps, one shown at a time, as tall as the shown one: a stacked widget's layout takes
// the height of its tallest page for any width, which stretched the first step's rows and
// pushed the bottom link out of the window.
class RegisterStepPages : public QWidget {
public:
    // Building the layout with this widget as parent installs it here, which is what lets
    // addWidget reparent the pages.
    RegisterStepPages() : m_column(new QVBoxLayout(this)) {
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(0);
    }

    // The order of the calls sets the indexes: the first page gets 1 - 1 = 0, equals m_current and
    // is shown, the second gets 1 and is hidden. The page joins the layout before setVisible,
    // since showing a widget that still has no parent would open it as a window of its own.
    void addWidget(QWidget* page) {
        m_column->addWidget(page);
        m_pages.append(page);
        page->setVisible(m_pages.size() - 1 == m_current);
    }
    // Hidden widgets take no room in a box layout, so the height follows the one page left
    // visible. An index without a page hides them all.
    void setCurrentIndex(int index) {
        m_current = index;
        for (int i = 0; i < m_pages.size(); ++i)
            m_pages.at(i)->setVisible(i == index);
    }

private:
    QVBoxLayout* m_column;
    // Does not own the pages; they belong to this widget as its children. The position in the list
    // is the step number.
    QList<QWidget*> m_pages;
    int m_current = 0;
};

// Members are initialised in the order the header declares them, so m_steps must stay declared
// before m_fade, which takes it as parent. The location is copied here, so the redirect used later
// is the one the screen was opened with. The labels, the link and the frame get their values only
// in the body.
RegisterPage::RegisterPage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_location(currentLocation(container))
    , m_debounce(new ClockTimer(this))
    , m_indicator(new StepIndicator)
    , m_steps(new RegisterStepPages)
    , m_account(new RegisterAccountStep)
    , m_profile(new RegisterProfileStep)
    , m_fade(new QGraphicsOpacityEffect(m_steps))
    , m_crossFade(new ClockAnimation(300ms, QEasingCurve::InOutQuad, this)) {
    setObjectName(QStringLiteral("RegisterPage"));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("register_content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    column->addWidget(m_indicator, 0, Qt::AlignHCenter);
    // The order makes the account step page 0 and the profile step page 1, the numbers setStep and
    // _goBack work with.
    m_steps->addWidget(m_account);
    m_steps->addWidget(m_profile);
    // A new QGraphicsOpacityEffect starts at 0.7, so without this the first step would look faded
    // until the first change of step.
    m_fade->setOpacity(1);
    m_steps->setGraphicsEffect(m_fade);
    column->addWidget(m_steps);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    m_haveAccount = makeLabel(content, 14);
    m_haveAccount->setObjectName(QStringLiteral("register_have_account"));
    m_haveAccount->setWordWrap(false);
    // On the line of its button, which centres its text.
    m_haveAccount->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    bottom->addWidget(m_haveAccount);
    m_loginLink = makeLinkButton(content, QStringLiteral("register_login_link"));
    bottom->addWidget(m_loginLink);
    bottom->addStretch(1);
    column->addLayout(bottom);

    m_frame = new AuthDesktopLayout(container, content, {.showBackButton = true, .title = QString()}, this);
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m_frame);

    // Single shot with a restart on each edit gives one check per pause in typing: edits at 0, 200
    // and 400 ms lead to one check at 900 ms.
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(kDebounceMs);
    // The name is read when the timer fires, not when it was started, so the check gets the text
    // as it stands then.
    connect(m_debounce, &ClockTimer::timeout, this,
            [this] { fireAndForget(_checkUsernameAvailability(m_account->username->text().trimmed())); });
    // The animation only produces numbers; this connection turns them into the opacity of the step
    // area.
    connect(m_crossFade, &ClockAnimation::valueChanged, this,
            [this](qreal value) { m_fade->setOpacity(value); });
    // Any edit removes the error, as it may no longer fit what the fields hold. The other fields
    // below do the same.
    connect(m_account->username, &QLineEdit::textChanged, this, [this] {
        _clearError();
        _onUsernameChanged();
    });
    connect(m_account->password, &QLineEdit::textChanged, this, [this] { _clearError(); });
    connect(m_account->confirmation, &QLineEdit::textChanged, this, [this] { _clearError(); });
    // The avatar picker follows the nickname while it is typed, trimmed in the same way as
    // _register trims it.
    connect(m_profile->nickname, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_profile->avatar->setNickname(text.trimmed());
        _clearError();
    });
    connect(m_profile->gender, &GenderSelector::genderChanged, this, [this] { _clearError(); });
    connect(m_account->next, &QPushButton::clicked, this, &RegisterPage::_nextStep);
    connect(m_profile->finish, &QPushButton::clicked, this, [this] { fireAndForget(_register()); });
    connect(m_profile->avatar, &AvatarPicker::clicked, this, [this] { fireAndForget(_pickAvatar()); });
    connect(m_profile->agreement, &AgreementRow::userAgreementRequested, this,
            [this] { _openAgreement(AgreementType::userAgreement); });
    connect(m_profile->agreement, &AgreementRow::privacyPolicyRequested, this,
            [this] { _openAgreement(AgreementType::privacyPolicy); });
    connect(m_loginLink, &QPushButton::clicked, this, &RegisterPage::_goToLogin);
    connect(m_frame, &AuthDesktopLayout::backRequested, this, &RegisterPage::_goBack);
    connectLanguageChanges(container, this, [this] { applyTexts(); });
    // Needs every widget above, the frame and both error lines included, so it must stay after
    // their creation.
    applyTexts();
    // Comes last because a QCoro task starts running at once: if the settings are ready without a
    // wait, applyTexts is called again from inside this constructor.
    fireAndForget(_loadRegisterSettings());
}

RegisterPage::~RegisterPage() = default;

// ---- Texts ----------------------------------------------------------------------------------

void RegisterPage::applyTexts() {
    // Sets every text anew and leaves what the user typed alone, so it can run at any time: at
    // construction, on a language change, on a palette or style change and once the settings are
    // loaded.
    m_frame->setTitle(
        pickText(QStringLiteral("Create Account"), QStringLiteral("注册账号"), QStringLiteral("註冊帳號")));
    RegisterAccountStep& a = *m_account;
    a.title->setText(pickText(QStringLiteral("Create Your Account"), QStringLiteral("创建账号"),
                              QStringLiteral("建立帳號")));
    a.subtitle->setText(pickText(QStringLiteral("Set your login account and password"),
                                 QStringLiteral("设置您的登录账号和密码"),
                                 QStringLiteral("設定您的登入帳號和密碼")));
    a.username->setPlaceholderText(
        pickText(QStringLiteral("Username (3-20 chars, letters/numbers/underscores only)"),
                 QStringLiteral("用户名（3-20位，仅限英文、数字、下划线）"),
                 QStringLiteral("用戶名（3-20位，僅限英文、數字、下劃線）")));
    a.username->setAccessibleName(a.username->placeholderText());
    a.password->setPlaceholderText(pickText(QStringLiteral("Password (6-20 chars)"),
                                            QStringLiteral("密码（6-20位）"),
                                            QStringLiteral("密碼（6-20位）")));
    a.password->setAccessibleName(a.password->placeholderText());
    a.confirmation->setPlaceholderText(
        pickText(QStringLiteral("Confirm password"), QStringLiteral("确认密码"), QStringLiteral("確認密碼")));
    a.confirmation->setAccessibleName(a.confirmation->placeholderText());
    a.next->setLabel(pickText(QStringLiteral("Next"), QStringLiteral("下一步"), QStringLiteral("下一步")));

    RegisterProfileStep& p = *m_profile;
    p.title->setText(
        pickText(QStringLiteral("Complete Profile"), QStringLiteral("完善资料"), QStringLiteral("完善資料")));
    p.subtitle->setText(pickText(QStringLiteral("Set your nickname and avatar"),
                                 QStringLiteral("设置您的昵称和头像"), QStringLiteral("設定您的暱稱和頭像")));
    p.nickname->setPlaceholderText(
        pickText(QStringLiteral("Nickname"), QStringLiteral("昵称"), QStringLiteral("暱稱")));
    p.nickname->setAccessibleName(p.nickname->placeholderText());
    p.gender->setTexts(pickText(QStringLiteral("Gender"), QStringLiteral("性别"), QStringLiteral("性別")),
                       pickText(QStringLiteral("Male"), QStringLiteral("男生"), QStringLiteral("男生")),
                       pickText(QStringLiteral("Female"), QStringLiteral("女生"), QStringLiteral("女生")));
    // The wording depends on m_inviteRequired, which starts as false, so the field reads as
    // optional until _loadRegisterSettings says otherwise.
    p.inviteCode->setPlaceholderText(
        m_inviteRequired ? pickText(QStringLiteral("Invite code (required)"),
                                    QStringLiteral("邀请码（必填）"), QStringLiteral("邀請碼（必填）"))
                         : pickText(QStringLiteral("Invite code (optional)"),
                                    QStringLiteral("邀请码（选填）"), QStringLiteral("邀請碼（選填）")));
    p.inviteCode->setAccessibleName(p.inviteCode->placeholderText());
    p.agreement->setTexts({pickText(QStringLiteral("I have read and agree to "),
                                    QStringLiteral("我已阅读并同意"), QStringLiteral("我已閱讀並同意")),
                           pickText(QStringLiteral("《User Agreement》"), QStringLiteral("《用户协议》"),
                                    QStringLiteral("《用戶協議》")),
                           pickText(QStringLiteral(" and "), QStringLiteral("和"), QStringLiteral("和")),
                           pickText(QStringLiteral("《Privacy Policy》"), QStringLiteral("《隐私政策》"),
                                    QStringLiteral("《隱私政策》"))});
    p.finish->setLabel(pickText(QStringLiteral("Finish Registration"), QStringLiteral("完成注册"),
                                QStringLiteral("完成註冊")));

    m_haveAccount->setText(pickText(QStringLiteral("Already have an account?"), QStringLiteral("已有账号？"),
                                    QStringLiteral("已有帳號？")));
    m_loginLink->setText(
        pickText(QStringLiteral("Log in now"), QStringLiteral("立即登录"), QStringLiteral("立即登入")));
    // The colour is worked out for this widget and baked into style sheet text, so it does not
    // follow a palette change by itself; changeEvent runs this method again for that.
    const QString secondary = QStringLiteral("color: %1;").arg(cssColor(AppColors::textSecondaryFor(this)));
    setStyleSheetIfChanged(a.subtitle, secondary);
    setStyleSheetIfChanged(p.subtitle, secondary);
    setStyleSheetIfChanged(m_haveAccount, secondary);
    styleStepTitle(a.title);
    styleStepTitle(p.title);
    renderError();
}

void RegisterPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Language changes do not pass through here; they arrive by the connection made in the
    // constructor.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyTexts();
    }
}

// ---- Settings -------------------------------------------------------------------------------

QCoro::Task<void> RegisterPage::_loadRegisterSettings() {
    // The task can outlive the screen, and this pointer turns null when the screen is destroyed.
    // After an await it must be tested before any member is used, because the plain this would
    // dangle.
    QPointer<RegisterPage> self(this);
    SystemSettingsService& service = m_container.read(systemSettingsServiceProvider);
    try {
        const SystemSettings settings = co_await service.getSettings();
        if (!self) {
            co_return;
        }
        // Read in two places: the hint of the invite field, which applyTexts renews right away,
        // and the check in _register.
        m_inviteRequired = settings.requireInviteCode();
        applyTexts();
    } catch (...) {
        // The invite code stays optional; the service still decides.
    }
}

// ---- Errors ---------------------------------------------------------------------------------

void RegisterPage::_showError(const QString& text) {
    Haptics::heavyImpact();
    // A new error replaces the one before it; nothing is queued.
    m_error = text;
    renderError();
}

void RegisterPage::_clearError() {
    // Runs on each keystroke, so it leaves early when there is no error to remove.
    if (!m_error) {
        return;
    }
    m_error.reset();
    renderError();
}

void RegisterPage::renderError() {
    // One slot for the whole screen, shown on whichever step is current.
    for (MessageLine* line : {m_account->error, m_profile->error}) {
        if (m_error) {
            line->showMessage(*m_error, QColor::fromRgba(kAuthErrorRed));
        } else {
            line->clear();
        }
    }
}

QString RegisterPage::_serverMessage(const std::optional<QString>& message) {
    return localizeServerMessage(
        message, ServerMessageFallbacks{QStringLiteral("Registration failed. Please try again later."),
                                        QStringLiteral("注册失败，请稍后重试"),
                                        QStringLiteral("註冊失敗，請稍後重試")});
}

// ---- Availability ---------------------------------------------------------------------------

void RegisterPage::clearAvailability() {
    // Back to "unknown", for a name that is too short and for a check without a usable answer. The
    // three fields change together, so no old message is left beside a missing verdict.
    m_availability.reset();
    m_availabilityMessage.reset();
    m_checking = false;
    renderAvailability();
}

void RegisterPage::renderAvailability() {
    AvailabilityIcon::Shown shown = AvailabilityIcon::Shown::nothing;
    // Below three characters nothing is shown, whatever the fields still hold.
    if (m_account->username->text().trimmed().size() >= 3) {
        // A running check hides the earlier verdict. An empty optional equals neither true nor
        // false, so an unknown state falls through both comparisons and shows nothing.
        if (m_checking) {
            shown = AvailabilityIcon::Shown::checking;
        } else if (m_availability == true) {
            shown = AvailabilityIcon::Shown::available;
        } else if (m_availability == false) {
            shown = AvailabilityIcon::Shown::taken;
        }
    }
    m_account->availability->setShown(shown);
}

void RegisterPage::_onUsernameChanged() {
    const QString name = m_account->username->text().trimmed();
    // Stopping comes before the length test because the short branch does not restart the timer.
    // Going from "abc" to "ab" within 500 ms thus sends no request.
    m_debounce->stop();
    if (name.size() >= 3) {
        // The status shown so far stays until the check starts.
        m_debounce->start();
        renderAvailability();
    } else {
        clearAvailability();
    }
}

QCoro::Task<void> RegisterPage::_checkUsernameAvailability(QString name) {
    // The name is taken by value so that it lives in the coroutine's frame; the caller passes a
    // temporary that is gone once this task first suspends.
    if (name.size() < 3) {
        co_return;
    }
    QPointer<RegisterPage> self(this);
    // Set before the request goes out, so that the icon shows the check and _nextStep holds the
    // user back while it runs.
    m_checking = true;
    renderAvailability();
    api::ApiClient& client = m_container.read(apiClientProvider);
    const QString path = QStringLiteral("/auth/check-username");
    const QJsonValue body(QJsonObject{{QStringLiteral("username"), name}});
    const api::ApiResponse<QJsonValue> reply = co_await client.post(path, body);
    if (!self) {
        co_return;
    }
    const bool hasData = reply.data() && reply.data()->isObject();
    // A reply without a verdict counts as unknown, not as taken. _nextStep lets an unknown name
    // pass, and the reply to the registration itself then decides.
    if (reply.code() != 0 || !hasData) {
        clearAvailability();
        co_return;
    }
    const QJsonObject data = reply.data()->toObject();
    // Only a JSON true counts as available. A missing key, null, the number 1 or the string "true"
    // all give false, which means taken.
    m_availability = data.value(QStringLiteral("available")) == QJsonValue(true);
    const QJsonValue message = data.value(QStringLiteral("message"));
    // A blank message is dropped, so that _nextStep falls back to its own text for a taken name.
    if (!message.isString() || message.toString().trimmed().isEmpty()) {
        m_availabilityMessage.reset();
    } else {
        m_availabilityMessage = localizeServerMessage(
            message.toString(), ServerMessageFallbacks{QStringLiteral("Failed to check username status."),
                                                       QStringLiteral("用户名状态获取失败"),
                                                       QStringLiteral("取得使用者名稱狀態失敗")});
    }
    m_checking = false;
    renderAvailability();
}

// ---- Steps ----------------------------------------------------------------------------------

void RegisterPage::setStep(int step) {
    m_step = step;
    m_indicator->setStep(step);
    m_steps->setCurrentIndex(step);
    // The new page is made fully transparent in the same pass as the swap, so it fades in from 0
    // to 1 over 300 ms instead of appearing at full strength first. The old page is hidden at once
    // and does not fade out.
    m_fade->setOpacity(0);
    m_crossFade->setValue(0);
    m_crossFade->animateTo(1);
    // Step 1 is the profile step, the one that holds the avatar.
    if (step == 1) {
        m_profile->avatar->playEntrance();
    }
}

void RegisterPage::setBusy(bool busy) {
    m_busy = busy;
    m_profile->finish->setBusy(busy);
    // _goBack does not look at the busy flag, so the first step can be on screen while a
    // registration runs; its button is locked for that time as well.
    m_account->next->setEnabled(!busy);
}

void RegisterPage::_nextStep() {
    // The checks run from the top field down and the first failure ends the method, so one message
    // shows at a time: "ab" with an empty password reports only the short name. The name is
    // trimmed but the password is not, so spaces count towards its length.
    const QString username = m_account->username->text().trimmed();
    const QString password = m_account->password->text();
    if (username.isEmpty()) {
        _showError(pickText(QStringLiteral("Please enter a username"), QStringLiteral("请输入用户名"),
                            QStringLiteral("請輸入用戶名")));
        return;
    }
    if (username.size() < 3) {
        _showError(pickText(QStringLiteral("Username must be at least 3 characters"),
                            QStringLiteral("用户名至少 3 位"), QStringLiteral("用戶名至少 3 位")));
        return;
    }
    // Blocks only on a definite "taken"; an empty optional is not equal to false and passes.
    if (m_availability == false) {
        _showError(m_availabilityMessage.value_or(pickText(QStringLiteral("This username is already taken"),
                                                           QStringLiteral("该用户名已被使用"),
                                                           QStringLiteral("該用戶名已被使用"))));
        return;
    }
    if (m_checking) {
        _showError(pickText(QStringLiteral("Checking username availability..."),
                            QStringLiteral("正在检查用户名可用性..."),
                            QStringLiteral("正在檢查用戶名可用性...")));
        return;
    }
    if (password.isEmpty()) {
        _showError(pickText(QStringLiteral("Please enter a password"), QStringLiteral("请输入密码"),
                            QStringLiteral("請輸入密碼")));
        return;
    }
    if (password.size() < 6) {
        _showError(pickText(QStringLiteral("Password must be at least 6 characters"),
                            QStringLiteral("密码至少 6 位"), QStringLiteral("密碼至少 6 位")));
        return;
    }
    if (m_account->confirmation->text() != password) {
        _showError(pickText(QStringLiteral("The two passwords do not match"),
                            QStringLiteral("两次输入的密码不一致"), QStringLiteral("兩次輸入的密碼不一致")));
        return;
    }
    Haptics::mediumImpact();
    setStep(1);
}

QCoro::Task<void> RegisterPage::_register() {
    // Stops a second click from registering twice. The task runs without a pause from here to
    // setBusy(true), so the next click already finds the flag set.
    if (m_busy) {
        co_return;
    }
    // These are read before the first await, so edits made while the request runs do not change
    // what is sent.
    const QString nickname = m_profile->nickname->text().trimmed();
    const QString gender = m_profile->gender->gender();
    const QString invite = m_profile->inviteCode->text().trimmed();
    if (!m_profile->agreement->isTicked()) {
        _showError(pickText(QStringLiteral("Please read and agree to the User Agreement and Privacy Policy"),
                            QStringLiteral("请先阅读并同意用户协议和隐私政策"),
                            QStringLiteral("請先閱讀並同意用戶協議和隱私政策")));
        co_return;
    }
    if (nickname.isEmpty()) {
        _showError(pickText(QStringLiteral("Please enter a nickname"), QStringLiteral("请输入昵称"),
                            QStringLiteral("請輸入暱稱")));
        co_return;
    }
    if (gender.isEmpty()) {
        _showError(pickText(QStringLiteral("Please select a gender"), QStringLiteral("请选择性别"),
                            QStringLiteral("請選擇性別")));
        co_return;
    }
    // Applies only once the loaded settings ask for a code; before that, or if loading failed, an
    // empty code goes through to the service.
    if (m_inviteRequired && invite.isEmpty()) {
        _showError(pickText(QStringLiteral("An invite code is required for registration"),
                            QStringLiteral("当前注册必须填写邀请码"),
                            QStringLiteral("目前註冊必須填寫邀請碼")));
        co_return;
    }
    // Must exist before the first await below, as it can only notice a destruction that happens
    // after it was made.
    QPointer<RegisterPage> self(this);
    Haptics::mediumImpact();
    setBusy(true);
    // What the rest needs, held outside the screen: it may go away meanwhile.
    DeviceService& device = m_container.read(deviceServiceProvider);
    AuthService& auth = m_container.read(authServiceProvider);
    UploadService& uploads = m_container.read(uploadServiceProvider);
    api::ApiClient& client = m_container.read(apiClientProvider);
    const QString username = m_account->username->text().trimmed();
    const QString password = m_account->password->text();  // exactly as typed
    // Copies, not references: the upload and the navigation come after awaits, and the screen that
    // owns the originals may be gone by then.
    const std::optional<QString> avatar = m_pickedAvatar;
    const router::Location location = m_location;
    QString deviceId;
    // A missing device id does not stop the registration; deviceId then simply stays unassigned.
    try {
        deviceId = co_await device.getDeviceId();
    } catch (...) {
        debugPrint(QStringLiteral("[Register] Device id unavailable"));
    }
    const QString deviceName = device.getDeviceName();
    // A blank invite code is passed as no value at all, so the callee can tell "none given" from a
    // code.
    const api::ApiResponse<QJsonValue> reply = co_await auth.registerAccount(
        username, password, nickname, gender,
        invite.isEmpty() ? std::nullopt : std::optional<QString>(invite), deviceId, deviceName);
    // After a refusal the fields keep their contents and the button is released, so the user can
    // correct and try again. If the screen is gone there is nowhere to show the message, and the
    // task just ends.
    if (reply.code() != 0) {
        if (self) {
            setBusy(false);
            _showError(_serverMessage(reply.message()));
        }
        co_return;
    }
    // Signed in now. The avatar step runs to its end even when the router has already
    // replaced this screen.
    if (avatar) {
        // Awaited before the navigation, so the app is entered with the upload finished or given
        // up. It throws nothing on failure, so the lines after it still run.
        co_await uploadPickedAvatar(uploads, client, auth, *avatar);
    }
    // Needed again after the last awaits, since the lines below use members, m_container among
    // them.
    if (!self) {
        co_return;
    }
    // Released before go, which may replace this screen.
    setBusy(false);
    authRouter(m_container).go(postLoginLocation(location));
}

// ---- Avatar, agreements and navigation ------------------------------------------------------

QCoro::Task<void> RegisterPage::_pickAvatar() {
    QPointer<RegisterPage> self(this);
    AvatarImagePicker& picker = m_container.read(avatarImagePickerProvider);
    const std::optional<QString> path = co_await picker.pickImage(this);
    // A picker closed without a choice gives no path and leaves an earlier pick in place.
    if (!self || !path) {
        co_return;
    }
    // Only the path is kept here. Nothing is uploaded until _register has created the account, as
    // the upload belongs to a signed-in user.
    m_pickedAvatar = path;
    m_profile->avatar->setPickedImage(path);
}

void RegisterPage::_openAgreement(AgreementType type) {
    AgreementPage::open(m_container, type);
}

void RegisterPage::_goBack() {
    GlobalHaptics::selection();
    // From the second step, back stays inside the screen and returns to the first with all fields
    // as they were; from the first step it leaves for the login screen.
    if (m_step == 1) {
        setStep(0);
        return;
    }
    _goToLogin();
}

QString RegisterPage::_loginLocation() const {
    // Hands the redirect on, so a user who switches to the login screen does not lose the place
    // they were heading for.
    return withRedirect(QStringLiteral("/login"), safeRedirectOf(m_location));
}

void RegisterPage::_goToLogin() {
    authRouter(m_container).go(_loginLocation());
}

}  // namespace zuvaro::app

#include "moc_register_page.cpp"
