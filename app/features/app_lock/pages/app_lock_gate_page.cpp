/*
 * Covers the app with a lock screen and passes passcode or biometric input to the lock service.
 * Six digits in the field start runGatePasscodeCheck(); until it ends the field is read-only and
 * m_checking bars a second check. The lock's state decides what is shown: its stateChanged signal
 * runs rebuild(), while a language change runs retranslate(), which ends in rebuild() too. Keys,
 * clicks and Tab that reach the page are kept inside it.
 */
#include "app/features/app_lock/pages/app_lock_gate_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/app_theme.h"
#include "app/features/app_lock/services/app_lock_service.h"
#include "framework/async.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kGateColumnWidth = 380;
constexpr int kGateBadgeSize = 88;

// The gate is tested again after the wait because field and checking point into it: once the page
// is gone, both dangle. The digits come by value, since a reference might not outlive the first
// suspension.
QCoro::Task<void> runGatePasscodeCheck(QPointer<AppLockGatePage> gate, AppLockService* lock,
                                       AppLockPasscodeField* field, QString digits, bool* checking) {
    const bool unlocked = co_await whileAlive(gate.data(), lock->unlockWithPasscode(std::move(digits)));
    if (!gate)
        co_return;
    *checking = false;
    field->setReadOnly(false);
    if (!unlocked) {
        // Emptied by the gate, not typed: the error stays until the next keystroke.
        const QSignalBlocker quiet(field);
        field->clear();
    }
}

}  // namespace

// The lock icon in its round badge.
class AppLockGateBadge : public QWidget {
public:
    explicit AppLockGateBadge(QWidget* parent) : QWidget(parent) {
        setFixedSize(kGateBadgeSize, kGateBadgeSize);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = AppColors::primaryFor(this);
        QColor fill = primary;
        fill.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(rect());
        // A padlock: the shackle over a rounded body.
        const QPointF c = QRectF(rect()).center();
        // The parts share their edges. In the 88-pixel badge c is (44, 44): the half circle ends
        // at y 34, the two lines carry it down to y 40, and the body runs from there to y 66.
        painter.setPen(QPen(primary, 4, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(c.x() - 11, c.y() - 22, 22, 24), 0, 180 * 16);
        painter.drawLine(QPointF(c.x() - 11, c.y() - 10), QPointF(c.x() - 11, c.y() - 4));
        painter.drawLine(QPointF(c.x() + 11, c.y() - 10), QPointF(c.x() + 11, c.y() - 4));
        painter.setPen(Qt::NoPen);
        painter.setBrush(primary);
        painter.drawRoundedRect(QRectF(c.x() - 17, c.y() - 4, 34, 26), 5, 5);
    }
};

// The small ring that turns while a biometric check is open.
class AppLockGateSpinner : public QWidget {
public:
    explicit AppLockGateSpinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(18, 18);
        m_timer.setInterval(33);
        // Steps of 24 degrees every 33 ms make a full turn in 15 ticks, about half a second.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 24) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::ButtonText), 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles counter-clockwise in sixteenths of a degree, so the negated angle turns
        // the ring clockwise. The 2-pixel inset keeps the pen inside the widget.
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

namespace {

QIcon fingerprintIcon(const QColor& color) {
    QPixmap pixmap(QSize(40, 40));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap));
    for (int ring = 0; ring < 4; ++ring) {
        // The radii run 5, 9.5, 14, 18.5. Each arc starts 8 degrees later and is 8 degrees shorter
        // than the one inside it, so all four end at 160 degrees: 20 + 140, 28 + 132, 36 + 124, 44
        // + 116.
        const qreal r = 5 + ring * 4.5;
        painter.drawArc(QRectF(20 - r, 22 - r, 2 * r, 2 * r), (20 + ring * 8) * 16, (140 - ring * 8) * 16);
    }
    painter.drawLine(QPointF(20, 20), QPointF(20, 32));
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

AppLockPasscodeField::AppLockPasscodeField(QWidget* parent) : QLineEdit(parent) {
    setObjectName(u"appLockPasscodeField"_s);
    // The 6 in the pattern is kLength written out; the two have to change together.
    setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d{0,6}"_s), this));
    setMaxLength(kLength);
    setEchoMode(QLineEdit::Password);
    setAlignment(Qt::AlignCenter);
    setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    setContextMenuPolicy(Qt::NoContextMenu);
    setDragEnabled(false);
    setAcceptDrops(false);
    setStyleSheet(u"QLineEdit { lineedit-password-character: 8226; }"_s);
}

// Other characters are dropped before insert(), because the validator would refuse "12-34" as a
// whole. insert() replaces the selection, so selected characters count as room: with "1234" and
// two of them selected, room is 6 - 4 + 2 = 4, and pasting "56-789" puts in 5678.
void AppLockPasscodeField::pasteDigits(const QString& text) {
    // insert() works on a read-only field as well, so a paste during a check has to be stopped
    // here.
    if (isReadOnly())
        return;
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    const int room = kLength - int(this->text().size()) + int(selectedText().size());
    if (room <= 0 || digits.isEmpty())
        return;
    insert(digits.left(room));
}

void AppLockPasscodeField::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Paste) {
        pasteDigits(QGuiApplication::clipboard()->text());
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

AppLockGatePage::AppLockGatePage(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), m_container(container), m_lock(container.read(appLockServiceProvider)) {
    setObjectName(u"AppLockGatePage"_s);
    // Promises Qt that paintEvent() covers the whole widget, so its fill must stay complete.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // takeFocus() falls back to the page itself when neither entry can take the keys, so the page
    // must accept focus.
    setFocusPolicy(Qt::StrongFocus);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto* canvas = new QWidget;
    auto* centering = new QHBoxLayout(canvas);
    centering->setContentsMargins(24, 24, 24, 24);
    auto* column = new QWidget(canvas);
    column->setMaximumWidth(kGateColumnWidth);
    centering->addStretch();
    // The spacers have stretch 0, so the column takes the width first, up to its maximum of 380;
    // the rest is shared by both sides and centres it.
    centering->addWidget(column, 1);
    centering->addStretch();
    scroll->setWidget(canvas);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addStretch();
    m_badge = new AppLockGateBadge(column);
    layout->addWidget(m_badge, 0, Qt::AlignHCenter);
    layout->addSpacing(24);
    m_title = new QLabel(column);
    m_title->setObjectName(u"appLockTitle"_s);
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(24);
    titleFont.setWeight(QFont::Bold);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);
    layout->addSpacing(8);
    m_subtitle = new QLabel(column);
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    layout->addWidget(m_subtitle);
    layout->addSpacing(32);

    m_biometric = new QPushButton(column);
    m_biometric->setObjectName(u"appLockBiometricButton"_s);
    m_biometric->setMinimumHeight(48);
    m_biometric->setIconSize(QSize(22, 22));
    m_spinner = new AppLockGateSpinner(m_biometric);
    m_spinner->hide();
    layout->addWidget(m_biometric);
    layout->addSpacing(16);
    connect(m_biometric, &QPushButton::clicked, this, &AppLockGatePage::onBiometricPressed);

    m_field = new AppLockPasscodeField(column);
    m_field->setMinimumHeight(48);
    QFont fieldFont = m_field->font();
    fieldFont.setPixelSize(22);
    m_field->setFont(fieldFont);
    layout->addWidget(m_field);
    connect(m_field, &QLineEdit::textChanged, this, &AppLockGatePage::onTextChanged);
    layout->addSpacing(12);

    m_error = new QLabel(column);
    m_error->setObjectName(u"appLockError"_s);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setWordWrap(true);
    layout->addWidget(m_error);
    layout->addStretch();

    connect(&m_lock, &NotifierBase::stateChanged, this, &AppLockGatePage::rebuild);
    connect(&container.read(languageProvider), &NotifierBase::stateChanged, this,
            &AppLockGatePage::retranslate);
    // Comes last because it ends in rebuild(), which touches the widgets made above.
    retranslate();
}

QString AppLockGatePage::titleText() {
    return pickText(u"Zuvaro is locked"_s, u"Zuvaro已锁定"_s, u"Zuvaro已鎖定"_s);
}
QString AppLockGatePage::subtitleText() {
    return pickText(u"Verify your identity to continue"_s, u"验证身份后继续使用"_s, u"驗證身分後繼續使用"_s);
}
QString AppLockGatePage::biometricButtonText() {
    return pickText(u"Unlock with Biometrics"_s, u"面容/指纹解锁"_s, u"Face ID/指紋解鎖"_s);
}
QString AppLockGatePage::biometricReasonText() {
    return pickText(u"Verify your identity to unlock"_s, u"验证身份以解锁应用"_s,
                    u"驗證身分以解鎖應用程式"_s);
}
QString AppLockGatePage::passcodeHintText() {
    return pickText(u"Enter 6-digit passcode"_s, u"输入6位锁定密码"_s, u"輸入 6 位鎖定密碼"_s);
}

// Compares the lock's messages character for character, so a wording changed there falls through
// to the last return and is shown untranslated.
QString AppLockGatePage::_localizedError(const QString& message) {
    if (AppLocalizations::currentLanguage() == AppLanguage::zhCN)
        return message;
    if (message == u"锁定密码不正确"_s)
        return pickText(u"Incorrect app lock passcode"_s, message, u"鎖定密碼不正確"_s);
    if (message == u"请先在系统设置中录入面容或指纹"_s)
        return pickText(u"Set up Face ID or fingerprint in system settings first"_s, message,
                        u"請先在系統設定中錄入 Face ID 或指紋"_s);
    return message;
}

void AppLockGatePage::retranslate() {
    m_title->setText(titleText());
    m_subtitle->setText(subtitleText());
    m_biometric->setText(biometricButtonText());
    m_field->setPlaceholderText(passcodeHintText());
    m_field->setAccessibleName(m_field->placeholderText());
    rebuild();
}

// Runs again after each change of state, language, palette or style, so it sets both sides of
// every choice. The style sheets go on the labels: set on the page, they would send it a
// StyleChange, and changeEvent() would call this again.
void AppLockGatePage::rebuild() {
    const AppLockState& state = m_lock.state();
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    m_subtitle->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondaryFor(this).name(QColor::HexArgb)));

    m_biometric->setVisible(state.biometricEnabled && state.biometricAvailable);
    // While the lock reports isUnlocking, another click cannot start a second request.
    m_biometric->setEnabled(!state.isUnlocking);
    if (state.isUnlocking) {
        m_biometric->setIcon(QIcon());
        m_spinner->move(16, (m_biometric->height() - m_spinner->height()) / 2);
        m_spinner->show();
    } else {
        m_spinner->hide();
        m_biometric->setIcon(fingerprintIcon(m_biometric->palette().color(QPalette::ButtonText)));
    }

    m_field->setVisible(state.hasPasscode);
    // An entry that appears takes the keys the gate itself held.
    if (hasFocus() && isVisible())
        takeFocus();

    QColor red = AppTheme::forBrightness(dark ? Brightness::dark : Brightness::light).colorScheme.error;
    if (dark)
        red = red.lighter(140);
    m_error->setStyleSheet(u"color: %1;"_s.arg(red.name(QColor::HexArgb)));
    m_error->setVisible(state.errorMessage.has_value());
    m_error->setText(state.errorMessage ? _localizedError(*state.errorMessage) : QString());
}

// isVisibleTo(this) asks whether the child would show along with the page, so the choice also
// works before the page is on screen. A disabled biometric button is passed over.
void AppLockGatePage::takeFocus() {
    if (m_field->isVisibleTo(this))
        m_field->setFocus(Qt::OtherFocusReason);
    else if (m_biometric->isVisibleTo(this) && m_biometric->isEnabled())
        m_biometric->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

// Each edit clears the old error, even one too short to check: "12345" stops at the length test,
// "123456" goes on.
void AppLockGatePage::onTextChanged(const QString& text) {
    m_lock.clearError();
    if (text.size() != AppLockPasscodeField::kLength || m_checking)
        return;
    // One check at a time: the slow derivation must not queue another behind it.
    m_checking = true;
    // Keeps the digits in the field the same as those being checked; runGatePasscodeCheck() lifts
    // it.
    m_field->setReadOnly(true);
    fireAndForget(runGatePasscodeCheck(this, &m_lock, m_field, text, &m_checking));
}

// The call's own result is not used here; the page follows the lock through stateChanged and
// rebuild().
void AppLockGatePage::onBiometricPressed() {
    fireAndForget(m_lock.unlockWithBiometric(biometricReasonText()));
}

void AppLockGatePage::keyPressEvent(QKeyEvent* event) {
    // Nothing beneath the gate hears a key, and back has nowhere to go.
    event->accept();
}

void AppLockGatePage::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // A click beside the entry keeps the keys on it.
    takeFocus();
}

void AppLockGatePage::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void AppLockGatePage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::backgroundFor(this));
}

void AppLockGatePage::changeEvent(QEvent* event) {
    // The fingerprint icon and the label colours are fixed when rebuild() makes them, so a new
    // theme has to make them again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        rebuild();
    QWidget::changeEvent(event);
}

bool AppLockGatePage::focusNextPrevChild(bool next) {
    // Tab cycles inside the gate only.
    QWidget* current = focusWidget();
    QList<QWidget*> chain;
    for (QWidget* w : {static_cast<QWidget*>(m_biometric), static_cast<QWidget*>(m_field)}) {
        if (w->isVisibleTo(this) && w->isEnabled())
            chain.append(w);
    }
    if (chain.isEmpty()) {
        // With no entry to move to, the page takes the keys. Returning true tells Qt that the Tab
        // is dealt with, so the focus does not move on to widgets outside.
        setFocus(Qt::TabFocusReason);
        return true;
    }
    qsizetype index = chain.indexOf(current);
    // Going back adds size - 1 instead of taking 1 away, so the remainder cannot turn negative:
    // from index 0 of 2, (0 + 1) % 2 = 1. If the focus is on neither entry, indexOf() gives -1 and
    // the first one is taken.
    index = index < 0 ? 0 : (index + (next ? 1 : chain.size() - 1)) % chain.size();
    chain.at(index)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

}  // namespace zuvaro::app

#include "moc_app_lock_gate_page.cpp"
