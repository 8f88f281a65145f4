/*
 * Runs a form of two digit fields and two buttons from a small set of state held in Ui. Handlers
 * and coroutines change `sending`, `binding` or `countdown` and then call refresh(), which works
 * out texts, visibility and enabled states from them. A click starts a coroutine that validates
 * the input, raises its flag, awaits the auth service and goes on only if the page still exists.
 * The system settings feed the same refresh(), because they decide whether SMS can be used at all.
 * The widgets must be built before the first refresh().
 */
#include "app/features/settings/pages/bind_phone_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/home/widgets/notifier_watch.h"
#include "app/features/settings/widgets/device_glyphs.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

}  // namespace

// The widget pointers here are borrowed: the widgets belong to the page's Qt tree. Only the
// settings watch is owned by this struct.
struct BindPhonePage::Ui {
    std::unique_ptr<NotifierWatch<SystemSettingsNotifier>> settings;
    SettingsScreenFrame* frame = nullptr;
    QWidget* notice = nullptr;
    QLineEdit* phone = nullptr;
    QLineEdit* code = nullptr;
    QPushButton* send = nullptr;
    SpinnerRing* sendRing = nullptr;
    QPushButton* confirm = nullptr;
    SpinnerRing* confirmRing = nullptr;
    // Null until the first code has been sent; later cooldowns reuse the same timer.
    ClockTimer* timer = nullptr;
    // Seconds left before another code may be requested, from kCooldownSeconds down to 0. Zero
    // means no cooldown is running.
    int countdown = 0;
    // True from just before the request until its answer is handled, as is `binding` for the other
    // request. A change to either needs a refresh() to show on screen.
    bool sending = false;
    bool binding = false;
};

// Passes an empty closer, which makes closeBound() fall back to popping the router.
BindPhonePage::BindPhonePage(ProviderContainer& container, QWidget* parent)
    : BindPhonePage(container, PageCloser(), parent) {}

BindPhonePage::BindPhonePage(ProviderContainer& container, PageCloser close, QWidget* parent)
    : QWidget(parent), m_container(container), m_close(std::move(close)), ui_(std::make_unique<Ui>()) {
    setObjectName(u"BindPhonePage"_s);
    // The order matters: refresh() dereferences the widgets that build() makes, and it reads the
    // settings through the watch created next.
    build();
    ui_->settings = std::make_unique<NotifierWatch<SystemSettingsNotifier>>(container, systemSettingsProvider,
                                                                            this, [this] { refresh(); });
    refresh();
}

// Defaulted here and not in the header, because the unique_ptr can delete Ui only where that type
// is complete.
BindPhonePage::~BindPhonePage() = default;

// Expects trimmed text. The rule is a 1, then a digit from 3 to 9, then nine more digits, 11 in
// all. Eleven digits starting with 12 are refused, while 13 followed by nine digits passes. Empty
// input is tested first so that it gets its own message.
std::optional<QString> BindPhonePage::validatePhone(const QString& phone) {
    static const QRegularExpression rule(u"^1[3-9]\\d{9}$"_s);
    if (phone.isEmpty())
        return pickText(u"Please enter your phone number"_s, u"请输入手机号"_s, u"請輸入手機號"_s);
    if (!rule.match(phone).hasMatch())
        return pickText(u"Enter a valid 11-digit phone number"_s, u"请输入正确的 11 位手机号"_s,
                        u"請輸入正確的 11 位手機號"_s);
    return std::nullopt;
}

// Accepts 4 to 8 digits, so "123" is refused and "0123" passes. The code stays text throughout,
// which keeps leading zeros.
std::optional<QString> BindPhonePage::validateCode(const QString& code) {
    static const QRegularExpression rule(u"^\\d{4,8}$"_s);
    if (code.isEmpty())
        return pickText(u"Please enter the SMS code"_s, u"请输入短信验证码"_s, u"請輸入簡訊驗證碼"_s);
    if (!rule.match(code).hasMatch())
        return pickText(u"The verification code format is invalid"_s, u"验证码格式不正确"_s,
                        u"驗證碼格式不正確"_s);
    return std::nullopt;
}

QLineEdit* BindPhonePage::phoneField() const {
    return ui_->phone;
}
QLineEdit* BindPhonePage::codeField() const {
    return ui_->code;
}
QPushButton* BindPhonePage::sendButton() const {
    return ui_->send;
}
QPushButton* BindPhonePage::confirmButton() const {
    return ui_->confirm;
}
QWidget* BindPhonePage::smsNotice() const {
    return ui_->notice;
}
int BindPhonePage::countdown() const {
    return ui_->countdown;
}
// The timer exists only after a first successful send, hence the null test.
bool BindPhonePage::isTimerRunning() const {
    return ui_->timer && ui_->timer->isActive();
}
// One request of either kind makes the page busy, so refresh() disables both buttons together.
bool BindPhonePage::isBusy() const {
    return ui_->sending || ui_->binding;
}

// Settings that are absent from the state count as not ready. The notice then shows and both
// buttons stay disabled until the watch reports usable settings.
bool BindPhonePage::isSmsReady() const {
    const SystemSettingsState& state = ui_->settings->get().state();
    return state.settings && state.settings->smsBindReady();
}

// Meant to run once, from the constructor. Colours and most texts are resolved here and refresh()
// does not renew them; it touches only what depends on the state in Ui.
void BindPhonePage::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = settingsScrollArea();
    auto* column = new QWidget;
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(20, 20, 20, 24);
    rows->setSpacing(16);
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;

    // The header card.
    auto* header = new QWidget(column);
    header->setObjectName(u"bindPhoneHeader"_s);
    // Makes a plain QWidget paint the background from its style sheet. The id selector below keeps
    // the rule from spreading to the labels and the glyph inside.
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(u"#bindPhoneHeader { background: %1; border-radius: 16px; }"_s.arg(
        AppColors::cardFor(this).name(QColor::HexArgb)));
    auto* headerLine = new QHBoxLayout(header);
    headerLine->setContentsMargins(16, 16, 16, 16);
    headerLine->setSpacing(14);
    auto* phoneIcon = new DeviceGlyphView(DeviceGlyph::smartphone, AppColors::primaryFor(this), 48, header);
    phoneIcon->setFill(AppColors::primaryWithOpacity(this, 0.12), 12);
    headerLine->addWidget(phoneIcon, 0, Qt::AlignTop);
    auto* headerTexts = new QVBoxLayout;
    headerTexts->setSpacing(4);
    headerTexts->addWidget(settingsWrappedLabel(
        pickText(u"Used for account security"_s, u"用于账号安全验证"_s, u"用於帳號安全驗證"_s), 16,
        AppColors::textPrimaryFor(this), header, true));
    headerTexts->addWidget(settingsWrappedLabel(
        pickText(
            u"After linking, it can be used for login protection, password recovery, and account verification."_s,
            u"绑定后可用于登录保护、找回密码和账号安全校验。"_s,
            u"綁定後可用於登入保護、找回密碼和帳號安全驗證。"_s),
        13, AppColors::textSecondaryFor(this), header));
    headerLine->addLayout(headerTexts, 1);
    rows->addWidget(header);

    // The notice while codes cannot be sent.
    auto* notice = new QWidget(column);
    notice->setObjectName(u"smsDisabledNotice"_s);
    notice->setAttribute(Qt::WA_StyledBackground);
    const QColor orange = dark ? QColor::fromRgba(0xFFFFB74D) : QColor::fromRgba(0xFFE65100);
    // The values are in AARRGGBB order. The dark fill has alpha 0x33, 51 of 255 or 20 percent, so
    // the page shows through; the light fill is opaque.
    const QColor noticeFill = dark ? QColor::fromRgba(0x33FF9800) : QColor::fromRgba(0xFFFFF3E0);
    notice->setStyleSheet(
        u"#smsDisabledNotice { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
            noticeFill.name(QColor::HexArgb), AppColors::withOpacity(orange, 0.4).name(QColor::HexArgb)));
    auto* noticeLine = new QHBoxLayout(notice);
    noticeLine->setContentsMargins(12, 12, 12, 12);
    noticeLine->setSpacing(10);
    noticeLine->addWidget(new DeviceGlyphView(DeviceGlyph::info, orange, 22, notice), 0, Qt::AlignTop);
    noticeLine->addWidget(
        settingsWrappedLabel(
            pickText(
                u"SMS service is not enabled on this server. Contact an administrator to configure an SMS gateway."_s,
                u"当前服务器未启用短信服务，暂时无法发送验证码。请联系管理员配置短信网关。"_s,
                u"目前伺服器未啟用簡訊服務，暫時無法發送驗證碼。請聯絡管理員配置簡訊閘道。"_s),
            13, orange, notice),
        1);
    ui_->notice = notice;
    rows->addWidget(notice);

    // Makes a label with a digit field under it. The returned layout has no parent yet, so the
    // caller has to add it to another layout.
    const auto field = [&](const QString& name, const QString& label, const QString& hint, int maxLength) {
        auto* box = new QVBoxLayout;
        box->setSpacing(6);
        box->addWidget(settingsWrappedLabel(label, 13, AppColors::textSecondaryFor(this), column));
        auto* edit = new QLineEdit(column);
        edit->setObjectName(name);
        edit->setPlaceholderText(hint);
        edit->setAccessibleName(edit->placeholderText());
        edit->setMaxLength(maxLength);
        // Keeps anything but digits from being typed. The lower bound is 0 on purpose: QLineEdit
        // emits returnPressed only for acceptable input, so a pattern demanding the full length
        // would silence Enter on a short entry. Completeness is checked on submit instead.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(u"\\d{0,%1}"_s.arg(maxLength)), edit));
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
        edit->setMinimumHeight(48);
        box->addWidget(edit);
        return std::pair{box, edit};
    };
    auto [phoneBox, phone] = field(
        u"bindPhoneNumber"_s, pickText(u"Phone Number"_s, u"手机号"_s, u"手機號"_s),
        pickText(u"Enter an 11-digit phone number"_s, u"请输入 11 位手机号"_s, u"請輸入 11 位手機號"_s), 11);
    ui_->phone = phone;
    rows->addLayout(phoneBox);

    auto* codeRow = new QHBoxLayout;
    codeRow->setSpacing(12);
    // The limit of 8 matches the longest code that validateCode() accepts; change the two
    // together.
    auto [codeBox, code] =
        field(u"bindPhoneCode"_s, pickText(u"Verification Code"_s, u"验证码"_s, u"驗證碼"_s),
              pickText(u"SMS code"_s, u"短信验证码"_s, u"簡訊驗證碼"_s), 8);
    ui_->code = code;
    codeRow->addLayout(codeBox, 1);
    auto* send = new QPushButton(column);
    send->setObjectName(u"bindPhoneSend"_s);
    // A fixed size keeps the row still while the content changes between the label, the seconds
    // and the ring.
    send->setFixedSize(132, 56);
    // The ring sits inside the button in a layout of its own. refresh() blanks the button's text
    // while the ring is visible, so that the two do not overlap.
    ui_->sendRing = new SpinnerRing(18, 2, send);
    auto* sendLayout = new QHBoxLayout(send);
    sendLayout->setContentsMargins(0, 0, 0, 0);
    sendLayout->addWidget(ui_->sendRing, 0, Qt::AlignCenter);
    ui_->send = send;
    codeRow->addWidget(send, 0, Qt::AlignBottom);
    rows->addLayout(codeRow);

    auto* confirm = new QPushButton(column);
    confirm->setObjectName(u"bindPhoneConfirm"_s);
    confirm->setFixedHeight(48);
    confirm->setStyleSheet(
        u"QPushButton { background: %1; color: white; border: none; border-radius: 12px; } "
        "QPushButton:disabled { background: %2; }"_s.arg(
            AppColors::primaryFor(this).name(QColor::HexArgb),
            AppColors::primaryWithOpacity(this, 0.45).name(QColor::HexArgb)));
    ui_->confirmRing = new SpinnerRing(20, 2, confirm);
    ui_->confirmRing->setColor(Qt::white);
    auto* confirmLayout = new QHBoxLayout(confirm);
    confirmLayout->setContentsMargins(0, 0, 0, 0);
    confirmLayout->addWidget(ui_->confirmRing, 0, Qt::AlignCenter);
    ui_->confirm = confirm;
    rows->addWidget(confirm);
    rows->addStretch();
    scroll->setWidget(column);

    connect(phone, &QLineEdit::returnPressed, this, [this] { ui_->code->setFocus(); });
    // Enter does not pass through the confirm button, so its disabled state would not stop it. The
    // same conditions are therefore tested here.
    connect(code, &QLineEdit::returnPressed, this, [this] {
        if (isSmsReady() && !isBusy())
            bind();
    });
    connect(send, &QPushButton::clicked, this, &BindPhonePage::sendCode);
    connect(confirm, &QPushButton::clicked, this, &BindPhonePage::bind);

    SettingsScreenFrame::Options options;
    options.title = pickText(u"Link Phone Number"_s, u"绑定手机号"_s, u"綁定手機號"_s);
    ui_->frame = new SettingsScreenFrame(options, scroll, this);
    // Does nothing when there is no router or no page beneath. The exists() test comes first so
    // that read() is not reached without a router.
    connect(ui_->frame, &SettingsScreenFrame::backRequested, this, [this] {
        if (m_container.exists(appRouterProvider) && m_container.read(appRouterProvider).canPop())
            m_container.read(appRouterProvider).pop();
    });
    layout->addWidget(ui_->frame);
}

// Safe to repeat, since it derives everything from the current state and changes none of it. Call
// it after each change to the flags or the countdown.
void BindPhonePage::refresh() {
    const bool ready = isSmsReady();
    const bool busy = isBusy();
    if (QAbstractButton* back = ui_->frame->backButton()) {
        const bool canPop =
            m_container.exists(appRouterProvider) && m_container.read(appRouterProvider).canPop();
        back->setVisible(canPop);
    }
    ui_->notice->setVisible(!ready);
    // Both fields lock only while binding. During a send they stay editable; the request already
    // has its own copy of the number.
    ui_->phone->setEnabled(!ui_->binding);
    ui_->code->setEnabled(!ui_->binding);
    ui_->sendRing->setVisible(ui_->sending);
    // Three cases in order of priority: a send in progress shows no text, only the ring; a
    // countdown of 42 shows "42s"; otherwise the normal label returns.
    ui_->send->setText(ui_->sending         ? QString()
                       : ui_->countdown > 0 ? QString::number(ui_->countdown) + u"s"_s
                                            : pickText(u"Send Code"_s, u"获取验证码"_s, u"獲取驗證碼"_s));
    // The cooldown holds back this button alone. Confirm stays usable during it, which is when the
    // user enters the code just received.
    ui_->send->setEnabled(ready && !busy && ui_->countdown == 0);
    ui_->confirmRing->setVisible(ui_->binding);
    ui_->confirm->setText(ui_->binding ? QString() : pickText(u"Confirm"_s, u"确认绑定"_s, u"確認綁定"_s));
    ui_->confirm->setEnabled(ready && !busy);
}

void BindPhonePage::_showMessage(const QString& text) {
    PlainSnackBar::show(this, text);
}

// Returns without waiting for the answer. sendFinished() tells the outcome of a request, and is
// not emitted when validation or the cooldown stops the call beforehand.
void BindPhonePage::sendCode() {
    fireAndForget(_sendCode());
}

void BindPhonePage::bind() {
    fireAndForget(_bind());
}

QCoro::Task<void> BindPhonePage::_sendCode() {
    // The page can be destroyed while the coroutine is suspended. The QPointer then turns null,
    // whereas `this` would dangle, so it must be tested before members are used again.
    const QPointer<BindPhonePage> self(this);
    const QString phone = ui_->phone->text().trimmed();
    if (const std::optional<QString> message = validatePhone(phone)) {
        _showMessage(*message);
        co_return;
    }
    // The disabled button covers clicks, but sendCode() is public and can be called directly.
    if (ui_->countdown > 0 || ui_->sending)
        co_return;
    // Raised before the first suspension, so a second call that arrives during the request stops
    // at the test above.
    ui_->sending = true;
    refresh();
    QCoro::Task<api::ApiResponse<QJsonValue>> request =
        m_container.read(authServiceProvider).sendPhoneBindCode(phone);
    const api::ApiResponse<QJsonValue> response = co_await std::move(request);
    if (!self)
        co_return;
    ui_->sending = false;
    // Zero is success. On failure the countdown is not started, so the user can try again at once.
    if (response.code() != 0) {
        refresh();
        _showMessage(localizeServerMessage(
            response.message().isEmpty() ? std::nullopt : std::optional<QString>(response.message()),
            {u"Failed to send verification code"_s, u"验证码发送失败"_s, u"驗證碼發送失敗"_s}));
        Q_EMIT sendFinished(false);
        co_return;
    }
    _showMessage(
        pickText(u"Verification code sent"_s, u"验证码已发送，请注意查收"_s, u"驗證碼已發送，請注意查收"_s));
    // Also does the refresh() that takes the ring away on the success path.
    _startCooldown();
    Q_EMIT sendFinished(true);
}

// Starts a full cooldown, or restarts one. The timer and its connection are made once; connecting
// again on each send would take off several seconds per tick.
void BindPhonePage::_startCooldown() {
    ui_->countdown = kCooldownSeconds;
    if (ui_->timer)
        ui_->timer->stop();
    else {
        // The page's child: it goes, and stops, with the page.
        ui_->timer = new ClockTimer(this);
        ui_->timer->setInterval(std::chrono::seconds(1));
        // With 60 seconds the label reads "60s" at once, "59s" after the first tick, and on the
        // 60th tick the count reaches 0, the timer stops and the send button is released.
        connect(ui_->timer, &ClockTimer::timeout, this, [this] {
            ui_->countdown -= 1;
            if (ui_->countdown <= 0) {
                ui_->countdown = 0;
                ui_->timer->stop();
            }
            refresh();
        });
    }
    ui_->timer->start();
    refresh();
}

QCoro::Task<void> BindPhonePage::_bind() {
    const QPointer<BindPhonePage> self(this);
    // Covers both kinds of request, so a binding cannot start while a code is still being sent.
    if (isBusy())
        co_return;
    const QString phone = ui_->phone->text().trimmed();
    const QString code = ui_->code->text().trimmed();
    // The code is checked only once the phone has passed, so the user sees one message at a time,
    // for the upper field first.
    std::optional<QString> invalid = validatePhone(phone);
    if (!invalid)
        invalid = validateCode(code);
    if (invalid) {
        _showMessage(*invalid);
        co_return;
    }
    ui_->binding = true;
    refresh();
    QCoro::Task<api::ApiResponse<QJsonValue>> request =
        m_container.read(authServiceProvider).bindPhone(phone, code);
    const api::ApiResponse<QJsonValue> response = co_await std::move(request);
    if (!self)
        co_return;
    // Unlocks the form before the outcome is examined, so both outcomes leave the fields usable.
    // After a failure the entered texts remain for correction.
    ui_->binding = false;
    refresh();
    if (response.code() != 0) {
        _showMessage(localizeServerMessage(
            response.message().isEmpty() ? std::nullopt : std::optional<QString>(response.message()),
            {u"Binding failed. Check the code and try again."_s, u"绑定失败，请检查验证码后重试"_s,
             u"綁定失敗，請檢查驗證碼後重試"_s}));
        Q_EMIT bindFinished(false);
        co_return;
    }
    _showMessage(pickText(u"Phone number linked successfully"_s, u"手机号绑定成功"_s, u"手機號綁定成功"_s));
    // A slot connected to this signal may delete the page, which is why `self` is tested again
    // before the router is read.
    Q_EMIT bindFinished(true);
    if (!self)
        co_return;
    router::Router& router = m_container.read(appRouterProvider);
    // With no page beneath, popping is impossible, so the app goes to the home route instead.
    if (router.canPop())
        closeBound();
    else
        router.go(u"/home"_s);
}

// Order is part of the contract: listeners hear bound() while the page is still in place, and then
// it closes. The closer, if there is one, takes precedence over the router.
void BindPhonePage::closeBound() {
    const QPointer<BindPhonePage> self(this);
    Q_EMIT bound();
    if (!self)
        return;
    if (m_close) {
        // Works on a copy because the call may destroy the page, and m_close with it, while the
        // closer is still running.
        const PageCloser close = m_close;
        close(QVariant(true));
        return;
    }
    if (!m_container.exists(appRouterProvider))
        return;
    router::Router& router = m_container.read(appRouterProvider);
    if (router.canPop())
        router.pop();
}

}  // namespace zuvaro::app

#include "moc_bind_phone_page.cpp"
