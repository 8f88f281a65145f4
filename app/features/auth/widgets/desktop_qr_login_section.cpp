/*
 * Carries a QR sign-in through its steps: a create request brings a ticket, a secret and the QR
 * text, a timer then asks for the ticket's status, and a confirmed answer's token goes to the auth
 * service. The steps share the ticket fields, m_status and m_generation; a server reply is dropped
 * when the generation it was requested under is no longer the current one. State is changed first
 * and render() called after it, because render() works out the picture, the refresh button and the
 * status line from those fields alone.
 */
#include "app/features/auth/widgets/desktop_qr_login_section.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/token_storage.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/device_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/auth/widgets/auth_icons.h"
#include "app/shared/widgets/qr_code_view.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/json.h"
#include "framework/state/provider_container.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace zuvaro::app {

namespace {

// "expired" and "confirmed" are also compared with the status text the service sends, so their
// spelling is part of the protocol. The other three are set by this class itself. m_status can
// hold further values, since the create reply's own status is stored as it comes.
const QString kIdle = QStringLiteral("idle");
const QString kLoading = QStringLiteral("loading");
const QString kExpired = QStringLiteral("expired");
const QString kConfirmed = QStringLiteral("confirmed");
const QString kError = QStringLiteral("error");

// Used when creation ends in an exception, where there is no server message to localize.
QString createFailedText() {
    return pickText(QStringLiteral("Failed to generate QR code"), QStringLiteral("二维码生成失败"),
                    QStringLiteral("QR 碼生成失敗"));
}

// A member taken as text when present.
QString textMember(const QJsonObject& object, const QString& key) {
    // A missing key reads as Undefined, so missing and null members both end as an empty string
    // and callers need only test isEmpty().
    const QJsonValue value = object.value(key);
    return value.isUndefined() || value.isNull() ? QString() : json::asText(value);
}

// The first test guards the two dereferences after it. A JSON null counts as no data, so a success
// code alone is not enough to go on.
bool hasData(const api::ApiResponse<QJsonValue>& reply) {
    return reply.data() && !reply.data()->isNull() && !reply.data()->isUndefined();
}

}  // namespace

// Builds the widget tree once; later changes go through applyTexts() and render(). Members are
// initialised in the order the class declares them, so m_card and m_square must stay declared
// ahead of the widgets that take them as parent.
DesktopQrLoginSection::DesktopQrLoginSection(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_client(container.read(apiClientProvider))
    , m_auth(container.read(authServiceProvider))
    , m_device(container.read(deviceServiceProvider))
    , m_pollTimer(new ClockTimer(this))
    , m_card(new QWidget(this))
    , m_heading(new QLabel(m_card))
    , m_refresh(new QToolButton(m_card))
    , m_instruction(new QLabel(m_card))
    , m_square(new QWidget(m_card))
    , m_placeholder(new QLabel(m_square))
    , m_ring(new SpinnerRing(32, 3, m_square))
    , m_code(new QrCodeView(m_square))
    , m_statusLine(new QLabel(m_card))
    , m_close(makeLinkButton(this, QStringLiteral("qr_close_button"))) {
    setObjectName(QStringLiteral("desktop_qr_login"));
    m_pollTimer->setInterval(kPollIntervalMs);
    // The tick starts a coroutine and does not wait for it. With the 2000 ms interval, a reply
    // that takes 5 s still has the requests of later ticks running beside it, so
    // _pollDesktopQrStatus() must cope with overlapping answers.
    connect(m_pollTimer, &ClockTimer::timeout, this, [this] { fireAndForget(_pollDesktopQrStatus()); });

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(12);
    m_card->setObjectName(QStringLiteral("qr_card"));
    auto* card = new QVBoxLayout(m_card);
    card->setContentsMargins(20, 16, 20, 20);
    card->setSpacing(12);

    auto* header = new QHBoxLayout;
    setFontPixelSize(m_heading, 17, 600);
    header->addWidget(m_heading, 1);
    m_refresh->setObjectName(QStringLiteral("qr_refresh_button"));
    m_refresh->setFixedSize(36, 36);
    m_refresh->setIconSize(QSize(20, 20));
    m_refresh->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_refresh);
    card->addLayout(header);

    m_instruction->setAlignment(Qt::AlignCenter);
    m_instruction->setWordWrap(true);
    setFontPixelSize(m_instruction, 13);
    card->addWidget(m_instruction);

    m_square->setObjectName(QStringLiteral("qr_square"));
    m_square->setFixedSize(196, 196);
    m_square->setAutoFillBackground(true);
    // White is set explicitly, so the ground under the code stays light whatever palette the
    // application uses.
    QPalette white = m_square->palette();
    white.setColor(QPalette::Window, Qt::white);
    m_square->setPalette(white);
    setStyleSheetIfChanged(m_square,
                           QStringLiteral("#qr_square { background: white; border-radius: 12px; }"));
    auto* stack = new QStackedLayout(m_square);
    // StackAll leaves the layers visible together, and render() hides the ones not wanted. It
    // addresses them by number, so the order of adding is fixed: 0 the placeholder, 1 the ring, 2
    // the code.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_placeholder->setObjectName(QStringLiteral("qr_placeholder"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setPixmap(authIconPixmap(AuthIcon::qrCode, QColor(0xBD, 0xBD, 0xBD), 72));
    stack->addWidget(m_placeholder);
    // The holder fills the whole layer and its layout centres the ring inside it.
    auto* ringHolder = new QWidget(m_square);
    auto* ringLayout = new QVBoxLayout(ringHolder);
    ringLayout->addWidget(m_ring, 0, Qt::AlignCenter);
    m_ring->setObjectName(QStringLiteral("qr_progress"));
    stack->addWidget(ringHolder);
    m_code->setContentsMargins(8, 8, 8, 8);
    stack->addWidget(m_code);
    card->addWidget(m_square, 0, Qt::AlignHCenter);

    m_statusLine->setObjectName(QStringLiteral("qr_status_line"));
    m_statusLine->setAlignment(Qt::AlignCenter);
    m_statusLine->setWordWrap(true);
    card->addWidget(m_statusLine);

    outer->addWidget(m_card);
    outer->addWidget(m_close, 0, Qt::AlignHCenter);

    connect(m_refresh, &QToolButton::clicked, this, &DesktopQrLoginSection::refresh);
    connect(m_close, &QPushButton::clicked, this, &DesktopQrLoginSection::closeRequested);
    // Must stay last: it ends in render(), which reads the stack from m_square->layout() and
    // writes to the widgets made above.
    applyTexts();
}

DesktopQrLoginSection::~DesktopQrLoginSection() = default;

bool DesktopQrLoginSection::isPolling() const {
    return m_pollTimer->isActive();
}

// Stops further ticks only. A request already sent still comes back, and is turned away by the
// generation test or by m_signingIn.
void DesktopQrLoginSection::cancelPolling() {
    m_pollTimer->stop();
}

// Raising the generation makes replies still under way worthless. A create request that finds
// itself outdated returns without clearing m_creating, so the flag has to be cleared here, or
// refresh would stay blocked. Callers stop the timer before and render afterwards.
void DesktopQrLoginSection::forgetTicket() {
    ++m_generation;
    m_creating = false;
    m_signingIn = false;
    m_status = kIdle;
    m_ticket.clear();
    m_secret.clear();
    m_qrText.clear();
    m_qrError.clear();
}

// Without the agreement nothing is requested: the section shows the prompt to agree, and
// setAgreement(true) creates the ticket later.
void DesktopQrLoginSection::openSection(bool agreed) {
    cancelPolling();
    m_shown = true;
    m_agreed = agreed;
    m_qrError.clear();
    render();
    if (agreed) {
        fireAndForget(_createDesktopQrLogin());
    }
}

// With m_shown off, a later change of the tick is only recorded and does not ask the service for a
// ticket.
void DesktopQrLoginSection::closeSection() {
    cancelPolling();
    m_shown = false;
    forgetTicket();
    render();
}

void DesktopQrLoginSection::setAgreement(bool agreed) {
    m_agreed = agreed;
    if (!m_shown) {
        render();
        return;
    }
    // Taking the agreement back drops the ticket, so ticking it again always leads to a fresh
    // code. Giving it creates one only when there is neither a code nor a request under way: a
    // second setAgreement(true) during loading merely renders.
    if (!agreed) {
        cancelPolling();
        forgetTicket();
        render();
    } else if (m_qrText.isEmpty() && !m_creating) {
        fireAndForget(_createDesktopQrLogin());
    } else {
        render();
    }
}

void DesktopQrLoginSection::refresh() {
    // The same condition that enables the button in render(), repeated because the method is
    // public. A code still on display may be replaced; the new generation then outdates the polls
    // of the old ticket.
    if (m_agreed && !m_creating) {
        fireAndForget(_createDesktopQrLogin());
    }
}

// Everything up to the first suspension runs within the call, so m_creating is already true when
// the caller gets control back and a second request is held off. After each co_await the widget
// and the generation are tested before a member is touched.
QCoro::Task<void> DesktopQrLoginSection::_createDesktopQrLogin() {
    // Turns null if the widget is destroyed while the coroutine is suspended.
    QPointer<DesktopQrLoginSection> self(this);
    cancelPolling();
    // Example from a new section: opening makes this 1, closing raises it to 2, opening again to
    // 3. The reply to the first request then compares 1 with 3 and is dropped.
    const quint64 generation = ++m_generation;
    m_creating = true;
    m_signingIn = false;
    m_status = kLoading;
    m_qrError.clear();
    m_ticket.clear();
    m_secret.clear();
    m_qrText.clear();
    render();
    try {
        DeviceService& device = m_device;
        api::ApiClient& client = m_client;
        const QString deviceId = co_await device.getDeviceId();
        if (!self || generation != m_generation) {
            co_return;
        }
        const QString deviceName = device.getDeviceName();
        const QJsonObject body{{QStringLiteral("device_id"), deviceId},
                               {QStringLiteral("device_type"), QStringLiteral("windows")},
                               {QStringLiteral("device_name"), deviceName}};
        const QString path = QStringLiteral("/auth/qr-login/create");
        const api::ApiResponse<QJsonValue> reply = co_await client.post(path, QJsonValue(body));
        if (!self || generation != m_generation) {
            co_return;
        }
        m_creating = false;
        // Success needs both code 0 and data; code 0 with empty data takes the error path.
        if (reply.code() == 0 && hasData(reply)) {
            const QJsonObject data = reply.data()->toObject();
            m_ticket = textMember(data, QStringLiteral("ticket"));
            m_secret = textMember(data, QStringLiteral("secret"));
            m_qrText = textMember(data, QStringLiteral("qr_text"));
            const QString status = textMember(data, QStringLiteral("status"));
            // A reply without a status counts as "pending". One that has the key with a null value
            // gives an empty m_status, which the status line treats like any other unlisted value.
            m_status = data.contains(QStringLiteral("status")) ? status : QStringLiteral("pending");
            render();
            _startDesktopQrPolling();
        } else {
            m_status = kError;
            m_qrError = localizeServerMessage(
                reply.message(),
                ServerMessageFallbacks{QStringLiteral("Failed to generate QR code"),
                                       QStringLiteral("二维码生成失败"), QStringLiteral("QR 碼生成失敗")});
            render();
        }
        co_return;
    } catch (...) {
    }
    // Only an exception leads here, since the paths through the try block all return. A failure
    // that belongs to an outdated request must not overwrite the state of the current one.
    if (self && generation == m_generation) {
        m_creating = false;
        m_status = kError;
        m_qrError = createFailedText();
        render();
    }
}

// Both the ticket and the secret are needed for a status request, so a create reply lacking either
// starts no timer.
void DesktopQrLoginSection::_startDesktopQrPolling() {
    cancelPolling();
    if (m_ticket.isEmpty() || m_secret.isEmpty()) {
        return;
    }
    m_pollTimer->start();
}

// One status request. Expired and confirmed answers end the polling; failed requests, empty data
// and other statuses change nothing and leave the timer running.
QCoro::Task<void> DesktopQrLoginSection::_pollDesktopQrStatus() {
    if (m_signingIn || m_ticket.isEmpty() || m_secret.isEmpty()) {
        co_return;
    }
    QPointer<DesktopQrLoginSection> self(this);
    // Read, not raised: polls belong to the ticket of the current generation, and several of them
    // may carry the same number.
    const quint64 generation = m_generation;
    try {
        api::ApiClient& client = m_client;
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("secret"), m_secret);
        const QString path = QStringLiteral("/auth/qr-login/status/") + api::pathSegment(m_ticket);
        const api::ApiResponse<QJsonValue> reply = co_await client.get(path, query);
        if (!self || generation != m_generation || reply.code() != 0 || !hasData(reply)) {
            co_return;
        }
        // A reply without a status is taken as expired, unlike the create reply, where it means
        // "pending". A null status becomes empty text and simply waits for the next tick.
        const QJsonObject data = reply.data()->toObject();
        const QString status =
            data.contains(QStringLiteral("status")) ? textMember(data, QStringLiteral("status")) : kExpired;
        // m_qrText is kept, so the square goes on showing the code while the line below turns red;
        // a refresh replaces both.
        if (status == kExpired) {
            cancelPolling();
            m_status = kExpired;
            render();
        } else if (status == kConfirmed) {
            const QString token = textMember(data, QStringLiteral("token"));
            // Ticks do not wait for each other: another confirmed answer may already be
            // signing in with this ticket.
            if (token.isEmpty() || m_signingIn) {
                co_return;
            }
            // The timer is stopped and the flag set before the co_await. Another confirmed answer
            // that arrives during the sign-in then finds m_signingIn set and returns.
            cancelPolling();
            m_signingIn = true;
            m_status = kConfirmed;
            m_qrError.clear();
            render();
            AuthService& auth = m_auth;
            const bool signedInNow = co_await auth.loginWithToken(token);
            if (!self) {
                co_return;
            }
            // On success m_signingIn stays set, which keeps the "Signing in..." line and blocks
            // further polls until the ticket is forgotten or a new one requested.
            if (signedInNow) {
                Q_EMIT signedIn();
            } else {
                // The timer is already stopped, so after a failure the section waits for refresh.
                m_signingIn = false;
                m_status = kError;
                // A sign-in the keyring would not keep says so; any other failure asks for a new code.
                const std::optional<QString>& error = auth.state().error;
                // The keyring case is recognised by comparing the texts. An absent error never
                // equals it and gets the general message.
                const QString notSaved = api::secure_store::signInNotSavedText();
                m_qrError = error == notSaved
                                ? notSaved
                                : pickText(QStringLiteral("QR login failed. Please refresh and try again."),
                                           QStringLiteral("二维码登录失败，请刷新后重试"),
                                           QStringLiteral("QR 碼登入失敗，請重新整理後再試"));
                render();
            }
        }
        // "pending" and anything else: the next tick asks again.
    } catch (...) {
        // A failed tick is silent; polling goes on.
    }
}

// The order sets the priority: a missing agreement hides everything else, a running sign-in comes
// before an expired ticket, and expiry before an error text.
QString DesktopQrLoginSection::statusLine() const {
    if (!m_agreed) {
        return pickText(QStringLiteral("Please read and agree to the Terms and Privacy Policy first"),
                        QStringLiteral("请先阅读并同意用户协议和隐私政策"),
                        QStringLiteral("請先閱讀並同意使用者協議和隱私政策"));
    }
    if (m_signingIn) {
        return pickText(QStringLiteral("Signing in..."), QStringLiteral("登录确认中..."),
                        QStringLiteral("登入確認中..."));
    }
    if (m_status == kExpired) {
        return pickText(QStringLiteral("The QR code has expired. Tap refresh in the top-right corner."),
                        QStringLiteral("二维码已过期，请点击右上角刷新"),
                        QStringLiteral("QR 碼已過期，請點擊右上角重新整理"));
    }
    if (!m_qrError.isEmpty()) {
        return m_qrError;
    }
    // Also the line for idle and loading. The two minutes are fixed text; no time is counted here,
    // and expiry is learnt from the service's answer.
    return pickText(QStringLiteral("QR code valid for 2 minutes"), QStringLiteral("二维码有效期 2 分钟"),
                    QStringLiteral("QR 碼有效期 2 分鐘"));
}

// Sets the texts that depend on language alone, then renders, because the status line is put
// together anew there.
void DesktopQrLoginSection::applyTexts() {
    m_heading->setText(
        pickText(QStringLiteral("QR Login"), QStringLiteral("扫码登录"), QStringLiteral("掃碼登入")));
    m_refresh->setToolTip(pickText(QStringLiteral("Refresh QR Code"), QStringLiteral("刷新二维码"),
                                   QStringLiteral("重新整理 QR 碼")));
    m_instruction->setText(
        pickText(QStringLiteral("Open the mobile app and scan to confirm login on this desktop device"),
                 QStringLiteral("打开手机应用，使用扫一扫确认登录这台桌面设备"),
                 QStringLiteral("打開手機應用，使用掃一掃確認登入這台桌面設備")));
    m_close->setText(AppLocalizations::current().get(u"login"));
    render();
}

// Can be called at any time and any number of times, as it keeps no state of its own.
void DesktopQrLoginSection::render() {
    m_refresh->setEnabled(m_agreed && !m_creating);
    m_refresh->setIcon(authIconSet(AuthIcon::refresh, AppColors::textSecondaryFor(this), 20));
    auto* stack = static_cast<QStackedLayout*>(m_square->layout());
    // Layer 0, the placeholder, is the fallback. Without the agreement it is the only one
    // possible, even if a QR text is held.
    int shown = 0;
    if (m_agreed && m_creating)
        shown = 1;
    else if (m_agreed && !m_qrText.isEmpty())
        shown = 2;
    // The layers are stacked all at once: a code whose ticket was dropped must not stay
    // scannable under the placeholder or the ring.
    m_code->setText(shown == 2 ? m_qrText : QString());
    for (int i = 0; i < stack->count(); ++i)
        stack->widget(i)->setVisible(i == shown);
    stack->setCurrentIndex(shown);
    const QString line = statusLine();
    m_statusLine->setText(line);
    QColor color;
    qreal size = 13;
    // Follows the same priority as statusLine(), and the two must be changed together. A confirmed
    // ticket being signed in gets the link colour at 13 px, an expired one red at 13 px, the plain
    // validity line the tertiary colour at 12 px.
    if (!m_agreed || (!m_signingIn && (m_status == kExpired || !m_qrError.isEmpty()))) {
        color = QColor::fromRgba(kAuthErrorRed);
    } else if (m_signingIn) {
        color = AppColors::linkFor(this);
    } else {
        color = AppColors::textTertiaryFor(this);
        size = 12;
    }
    setStyleSheetIfChanged(m_statusLine,
                           QStringLiteral("color: %1; font-size: %2px;").arg(cssColor(color)).arg(size));
}

void DesktopQrLoginSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icon and the status colour are worked out when rendering, so a new palette or style
    // needs another pass.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        render();
    }
}

void DesktopQrLoginSection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(AppColors::dividerFor(this), 1));
    painter.setBrush(AppColors::cardFor(this));
    // The half-pixel inset centres the 1 px pen on whole pixels: for a card 300 wide starting at
    // 0, the edges run at 0.5 and 299.5 and fill columns 0 and 299.
    painter.drawRoundedRect(QRectF(m_card->geometry()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

}  // namespace zuvaro::app

#include "moc_desktop_qr_login_section.cpp"
