/*
 * Runs the payment password dialogue as a small state machine: step 0 checks the old password,
 * step 1 takes the new one, step 2 takes it again and submits. Keypad input goes to _onKeyPressed,
 * which edits the buffer of the current step and, at the sixth digit, moves on or starts one of
 * two coroutines. State lives in the page; the badge, boxes and bars hold a pointer back to it and
 * read it while painting. After a state change refresh() must therefore run, or the screen keeps
 * showing the old step.
 */
#include "app/features/wallet/pages/set_pay_password_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/wallet/pages/wallet_page_parts.h"
#include "app/features/wallet/providers/wallet_providers.h"
#include "app/features/wallet/widgets/password_keypad.h"
#include "app/features/wallet/widgets/wallet_glyphs.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <array>
#include <chrono>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace zuvaro::app {

namespace {

// Serves as the input limit, the trigger for the next action and the number of boxes drawn, so
// these cannot drift apart.
constexpr int kPasswordLength = 6;

// Elastic in: it dips below 0 before it rises, so the row swings both ways.
QEasingCurve passwordShakeCurve() {
    QEasingCurve curve(QEasingCurve::InElastic);
    curve.setAmplitude(1.0);
    curve.setPeriod(0.4);
    return curve;
}

// The rounded badge of the step: a closed lock, an open lock, a check mark in a circle.
class PasswordStepBadge : public QWidget {
public:
    PasswordStepBadge(const SetPayPasswordPage* page, QWidget* parent) : QWidget(parent), m_page(page) {
        setObjectName(u"passwordStepBadge"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::emphasisSoftFor(this));
        painter.drawRoundedRect(box, box.width() * 0.28, box.width() * 0.28);
        // The step is read at paint time, so a step change shows only once refresh() has called
        // update() on the badge.
        const WalletGlyph glyph = m_page->step() == 0   ? WalletGlyph::lockClosed
                                  : m_page->step() == 1 ? WalletGlyph::lockOpen
                                                        : WalletGlyph::checkCircle;
        // A quarter is cut from each side, leaving the glyph half the badge: 36 of 72, or 28 of 56
        // in compact mode.
        const qreal inset = box.width() * 0.25;
        paintWalletGlyph(painter, box.adjusted(inset, inset, -inset, -inset), glyph,
                         AppColors::primaryFor(this));
    }

private:
    const SetPayPasswordPage* m_page;
};

// The six boxes: a dot for each digit typed (never the digit), red borders while an error shows,
// each change over 150 ms, and the row shifted by the shake.
class PasswordBoxRow : public QWidget {
public:
    PasswordBoxRow(const SetPayPasswordPage* page, QWidget* parent) : QWidget(parent), m_page(page) {
        setObjectName(u"passwordBoxes"_s);
        for (ClockAnimation*& fill : m_fill) {
            fill = new ClockAnimation(150ms, QEasingCurve::OutCubic, this);
            // QWidget::update is overloaded; the empty qOverload picks the version without
            // arguments, which drops the signal's value.
            connect(fill, &ClockAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        }
    }

    // Brings the box animations in line with the number of digits typed. With two digits present
    // and a third typed, only box 2 gets a new target.
    void sync() {
        const int filled = m_page->filledCount();
        for (int i = 0; i < kPasswordLength; ++i) {
            const qreal target = i < filled ? 1.0 : 0.0;
            // A box already heading for the right target is left alone, so repeated refreshes do
            // not restart its 150 ms. The second half catches a box at rest away from its target.
            if (m_fill[i]->target() != target || (!m_fill[i]->isRunning() && m_fill[i]->value() != target)) {
                m_fill[i]->animateTo(target);
            }
        }
        // The boxes are drawn from y = 2, so the extra 4 leaves 2 above and 2 below.
        setFixedHeight(m_page->boxSize() + 4);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int size = m_page->boxSize();
        const int gap = m_page->isCompact() ? 8 : 10;
        // Normal mode needs 6 * 48 + 5 * 10 = 338 and compact mode 6 * 44 + 5 * 8 = 304. The row
        // is centred on this width first, then shifted by the shake.
        const qreal total = kPasswordLength * size + (kPasswordLength - 1) * gap;
        const qreal left = (width() - total) / 2.0 + m_page->currentShakeOffset();
        const QColor primary = AppColors::primaryFor(this);
        const QColor red(0xF4, 0x43, 0x36);
        const bool error = m_page->error().has_value();
        for (int i = 0; i < kPasswordLength; ++i) {
            const qreal t = m_fill[i]->value();
            const QRectF box(left + i * (size + gap), 2, size, size);
            QColor fill = AppColors::emphasisSoftFor(this);
            fill.setAlphaF(fill.alphaF() * t);
            painter.setBrush(fill);
            // The border grows from 1 to 2 as the box fills. Pulling the rectangle in by half the
            // pen width keeps the stroke inside the box, so neighbours do not move.
            const qreal width = 1.0 + t;
            QColor border = error ? red : (t > 0.5 ? primary : AppColors::controlBorderFor(this));
            painter.setPen(QPen(border, width));
            painter.drawRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), 10, 10);
            if (t > 0) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(primary);
                painter.drawEllipse(box.center(), 6 * t, 6 * t);
            }
        }
    }

private:
    const SetPayPasswordPage* m_page;
    std::array<ClockAnimation*, kPasswordLength> m_fill{};
};

// One bar per step; the current one three times as wide; current and earlier ones in the
// primary colour, later ones grey.
class PasswordStepBars : public QWidget {
public:
    static constexpr int kBarWidth = 8;

    PasswordStepBars(const SetPayPasswordPage* page, QWidget* parent) : QWidget(parent), m_page(page) {
        setObjectName(u"passwordStepBars"_s);
        setFixedHeight(6);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int count = m_page->stepCount();
        // Without an existing password the steps begin at 1, so one is subtracted to make step 1
        // light bar 0.
        const int current = m_page->hasPassword() ? m_page->step() : m_page->step() - 1;
        const int gap = 6;
        // The current bar counts three times: with 3 steps the row is 2 * 8 + 24 + 2 * 6 = 52
        // wide. The loop below must use the same widths, or the row is no longer centred.
        const int total = (count - 1) * kBarWidth + 3 * kBarWidth + (count - 1) * gap;
        qreal x = (width() - total) / 2.0;
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < count; ++i) {
            const int barWidth = i == current ? 3 * kBarWidth : kBarWidth;
            painter.setBrush(i <= current ? AppColors::primaryFor(this) : AppColors::dividerFor(this));
            painter.drawRoundedRect(QRectF(x, 1, barWidth, 4), 2, 2);
            x += barWidth + gap;
        }
    }

private:
    const SetPayPasswordPage* m_page;
};

}  // namespace

// A user without a password starts at step 1, as there is nothing to verify. The widgets are built
// before the closing applyCompact() and refresh() calls, because both reach into them.
SetPayPasswordPage::SetPayPasswordPage(ProviderContainer& container, bool hasPassword, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_hasPassword(hasPassword)
    , _step(hasPassword ? 0 : 1)
    , _shakeController(
          new ClockAnimation(std::chrono::milliseconds(kShakeDurationMs), passwordShakeCurve(), this)) {
    setObjectName(u"SetPayPasswordPage"_s);
    // m_boxes is created further down; the lambda reads the member only when the animation fires,
    // so connecting this early works.
    connect(_shakeController, &ClockAnimation::valueChanged, this, [this] { m_boxes->update(); });
    // A finished shake rests at 1.0. Going back to 0 puts the row in its rest state and gives the
    // next shake its starting point.
    connect(_shakeController, &ClockAnimation::finished, this, [this] {
        _shakeController->stop();
        _shakeController->setValue(0);
        m_boxes->update();
    });
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::backgroundFor(this));
    setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_bar =
        new WalletPageBar(barTitle(), AppColors::backgroundFor(this), AppColors::textPrimaryFor(this), this);
    connect(m_bar, &WalletPageBar::backRequested, this, &SetPayPasswordPage::close);
    layout->addWidget(m_bar);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(m_scroll);
    content->setObjectName(u"passwordContent"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    m_badge = new PasswordStepBadge(this, content);
    column->addWidget(m_badge, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    m_titleLabel = new QLabel(content);
    m_titleLabel->setObjectName(u"passwordStepTitle"_s);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setStyleSheet(
        u"font-size: 20px; font-weight: 600; color: %1;"_s.arg(AppColors::textPrimaryFor(this).name()));
    column->addWidget(m_titleLabel);
    column->addSpacing(8);
    m_subtitleLabel = new QLabel(content);
    m_subtitleLabel->setObjectName(u"passwordStepSubtitle"_s);
    m_subtitleLabel->setAlignment(Qt::AlignCenter);
    m_subtitleLabel->setWordWrap(true);
    m_subtitleLabel->setStyleSheet(
        u"font-size: 14px; color: %1;"_s.arg(AppColors::textSecondaryFor(this).name()));
    column->addWidget(m_subtitleLabel);
    column->addSpacing(28);
    m_boxes = new PasswordBoxRow(this, content);
    column->addWidget(m_boxes);

    // The status line keeps its height whether it shows a spinner, an error or nothing.
    m_statusLine = new QWidget(content);
    m_statusLine->setFixedHeight(36);
    auto* status = new QHBoxLayout(m_statusLine);
    status->setContentsMargins(0, 0, 0, 0);
    m_spinner = new WalletSpinner(18, QColor(), m_statusLine);
    m_errorLabel = new QLabel(m_statusLine);
    m_errorLabel->setObjectName(u"passwordError"_s);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setStyleSheet(u"font-size: 13px; color: #F44336;"_s);
    status->addStretch();
    status->addWidget(m_spinner);
    status->addWidget(m_errorLabel);
    status->addStretch();
    column->addWidget(m_statusLine);
    m_stepBars = new PasswordStepBars(this, content);
    column->addWidget(m_stepBars);
    column->addSpacing(28);
    column->addStretch();
    m_keypad = new PasswordKeypad(PasswordKeypad::Look::page, content);
    connect(m_keypad, &PasswordKeypad::keyPressed, this, &SetPayPasswordPage::_onKeyPressed);
    column->addWidget(m_keypad);
    m_scroll->setWidget(content);
    // Neither the viewport nor the content paints a background, so the page's own window colour
    // shows through.
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);

    // Gives the badge and the keypad their first sizes before any resize event arrives.
    applyCompact(false);
    refresh();
}

SetPayPasswordPage::~SetPayPasswordPage() = default;

// Turns animation progress into a sideways shift. The size 10 * v * (1 - v) peaks at 2.5 in the
// middle and is 0 at both ends, while the sign flips with each tenth: v = 0.25 gives -1.875 and v
// = 0.35 gives +2.275.
double SetPayPasswordPage::shakeOffset(double v) {
    const double magnitude = 10.0 * v * (1.0 - v);
    // The elastic curve also yields negative progress, which floor handles without a double-width
    // tenth around zero: v = -0.05 gives -1, not 0.
    const auto whole = static_cast<long long>(std::floor(10.0 * v));
    // Compared with 0 and not 1, because in C++ -1 % 2 is -1.
    const bool odd = (whole % 2) != 0;
    return odd ? magnitude : -magnitude;
}

double SetPayPasswordPage::currentShakeOffset() const {
    const double v = _shakeController->value();
    return v == 0.0 ? 0.0 : shakeOffset(v);
}

QString SetPayPasswordPage::barTitle() const {
    return m_hasPassword ? pickText(u"Change Payment Password"_s, u"修改支付密码"_s, u"修改支付密碼"_s)
                         : pickText(u"Set Payment Password"_s, u"设置支付密码"_s, u"設定支付密碼"_s);
}

QString SetPayPasswordPage::_title() const {
    if (m_hasPassword) {
        switch (_step) {
            case 0:
                return pickText(u"Verify Current Password"_s, u"验证原密码"_s, u"驗證原密碼"_s);
            case 1:
                return pickText(u"Set New Password"_s, u"设置新密码"_s, u"設定新密碼"_s);
            default:
                return pickText(u"Confirm New Password"_s, u"确认新密码"_s, u"確認新密碼"_s);
        }
    }
    // Step 0 does not occur without an existing password, so only two titles are needed.
    return _step == 1 ? pickText(u"Set Payment Password"_s, u"设置支付密码"_s, u"設定支付密碼"_s)
                      : pickText(u"Confirm Payment Password"_s, u"确认支付密码"_s, u"確認支付密碼"_s);
}

QString SetPayPasswordPage::_subtitle() const {
    switch (_step) {
        case 0:
            return pickText(u"Enter your current payment password for verification"_s,
                            u"请输入原支付密码进行验证"_s, u"請輸入原支付密碼進行驗證"_s);
        case 1:
            return pickText(u"Set a 6-digit numeric payment password"_s, u"请设置6位数字支付密码"_s,
                            u"請設定 6 位數字支付密碼"_s);
        default:
            return pickText(u"Enter the payment password again"_s, u"请再次输入支付密码"_s,
                            u"請再次輸入支付密碼"_s);
    }
}

const QString& SetPayPasswordPage::_currentPassword() const {
    return _step == 0 ? _oldPassword : _step == 1 ? _newPassword : _confirmPassword;
}

// Gives write access to the buffer of the current step. The reference stays bound to that buffer
// even if _step changes afterwards.
QString& SetPayPasswordPage::_currentPassword() {
    return _step == 0 ? _oldPassword : _step == 1 ? _newPassword : _confirmPassword;
}

int SetPayPasswordPage::boxSize() const {
    return m_compact ? 44 : 48;
}

int SetPayPasswordPage::keyHeight() const {
    return m_compact ? 52 : 60;
}

void SetPayPasswordPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The mode depends on the height alone; applyCompact returns early while it is unchanged, so
    // ordinary resizing costs no refresh.
    applyCompact(height() < kCompactBelowHeight);
}

void SetPayPasswordPage::applyCompact(bool compact) {
    const int badge = compact ? 56 : 72;
    // The badge width is tested as well as the flag: on the first call the badge has no fixed size
    // yet, so the work is done even if the flag already matches.
    if (compact == m_compact && m_badge->minimumWidth() == badge) {
        return;
    }
    // Must be set before keyHeight() and refresh(), since key height and box size are derived from
    // it.
    m_compact = compact;
    m_badge->setFixedSize(badge, badge);
    m_keypad->setKeyMetrics(keyHeight(), compact ? 10 : 14);
    refresh();
}

// Pushes the page state into the widgets and is cheap to repeat. Spinner and error exclude each
// other: while loading, an error stays hidden even if one is set.
void SetPayPasswordPage::refresh() {
    m_bar->setTitle(barTitle());
    m_titleLabel->setText(_title());
    m_subtitleLabel->setText(_subtitle());
    m_spinner->setVisible(_isLoading);
    m_errorLabel->setVisible(!_isLoading && _error.has_value());
    m_errorLabel->setText(_error.value_or(QString()));
    static_cast<PasswordBoxRow*>(m_boxes)->sync();
    m_badge->update();
    m_stepBars->update();
}

void SetPayPasswordPage::_onKeyPressed(const QString& key) {
    // Keys are dropped during a request, so the buffers cannot change under it and a second
    // request cannot start.
    if (_isLoading) {
        return;
    }
    Haptics::lightImpact();
    // Any accepted key press, delete included, removes the old error and with it the red borders.
    _error.reset();
    QString& current = _currentPassword();
    if (key == u"delete"_s) {
        if (!current.isEmpty()) {
            current.chop(1);  // never back to the previous step
        }
        refresh();
        return;
    }
    // After a successful save the confirmation still holds six digits; a further digit then
    // neither lengthens it nor submits again.
    if (current.size() >= kPasswordLength) {
        refresh();
        return;
    }
    current += key;
    refresh();
    if (current.size() < kPasswordLength) {
        return;
    }
    // The sixth digit acts at once; there is no confirm button.
    if (_step == 0) {
        // A QCoro task runs at once up to its first suspension, so _isLoading is already set when
        // this call returns.
        fireAndForget(_verifyOldPassword());
    } else if (_step == 1) {
        _step = 2;
        refresh();
    } else {
        fireAndForget(_confirmAndSubmit());
    }
}

QCoro::Task<void> SetPayPasswordPage::_verifyOldPassword() {
    // The page can be destroyed while the request is pending. After the co_await no member may be
    // touched until this pointer has been checked.
    const QPointer<SetPayPasswordPage> self(this);
    _isLoading = true;
    refresh();
    const QPointer<WalletNotifier> wallet(&m_container.read(walletProvider));
    const PayPasswordCheck check = co_await wallet->verifyPayPassword(_oldPassword);
    if (!self) {
        co_return;
    }
    _isLoading = false;
    if (check.valid) {
        _step = 1;  // the verified password stays for the request of the last step
        refresh();
        co_return;
    }
    // The step stays 0, so an emptied buffer lets the user type the old password again from the
    // first box.
    _oldPassword.clear();
    // No verdict (no connection, a time-out) is not a wrong password: its own text shows.
    _showError(check.noVerdict ? *check.noVerdict
                               : pickText(u"Incorrect password, please try again"_s, u"密码错误，请重试"_s,
                                          u"密碼錯誤，請重試"_s));
}

// Compares the two entries locally and sends a request only if they match. A mismatch or a failed
// save clears just the confirmation and stays on step 2, so the new password from step 1 is kept
// for another try.
QCoro::Task<void> SetPayPasswordPage::_confirmAndSubmit() {
    const QPointer<SetPayPasswordPage> self(this);
    if (_newPassword != _confirmPassword) {
        _confirmPassword.clear();
        _showError(pickText(u"The two passwords do not match"_s, u"两次输入的密码不一致"_s,
                            u"兩次輸入的密碼不一致"_s));
        co_return;
    }
    _isLoading = true;
    refresh();
    // When a password is set for the first time there is no old one, and the request carries
    // nullopt instead of an empty string.
    const std::optional<QString> oldPassword =
        m_hasPassword ? std::optional<QString>(_oldPassword) : std::nullopt;
    const QPointer<WalletNotifier> wallet(&m_container.read(walletProvider));
    const bool saved = co_await wallet->setPayPassword(_newPassword, oldPassword);
    if (!self) {
        co_return;
    }
    _isLoading = false;
    if (!saved) {
        _confirmPassword.clear();
        _showError(pickText(u"Failed to set password, please try again"_s, u"设置失败，请重试"_s,
                            u"設定失敗，請重試"_s));
        co_return;
    }
    // Hides the spinner before the message appears and the page closes.
    refresh();
    PlainSnackBar::Options options;
    options.cornerRadius = 10;
    PlainSnackBar::show(
        this,
        m_hasPassword ? pickText(u"Password updated successfully"_s, u"密码修改成功"_s, u"密碼修改成功"_s)
                      : pickText(u"Password set successfully"_s, u"密码设置成功"_s, u"密碼設定成功"_s),
        options);
    close();
}

// Shows a message and shakes the boxes. Callers first clear the rejected buffer and make sure
// _isLoading is false; otherwise refresh() would keep the label hidden.
void SetPayPasswordPage::_showError(const QString& message) {
    _error = message;
    refresh();
    Haptics::heavyImpact();
    // A shake may still be running from an earlier error; stopping it and returning to 0 makes the
    // new one play in full.
    _shakeController->stop();
    _shakeController->setValue(0);
    _shakeController->animateTo(1.0);
}

// Both the back button and a successful save end here. The signal goes out before the pop, so
// directly connected listeners run while the page has not yet been popped.
void SetPayPasswordPage::close() {
    Q_EMIT closeRequested();
    popWalletPage(m_container);
}

}  // namespace zuvaro::app

#include "moc_set_pay_password_page.cpp"
