/*
 * Shows the details of a login ticket for another device and lets the user confirm or decline that
 * login. The constructor draws the loading card and starts the status request; its reply is
 * written into the shared Ui state, from which view() chooses the card that buildBody() draws.
 * Confirming sends a second request, which closes the page on success and shows the error card on
 * failure. A change to the state becomes visible only through rebuild(), so each step calls it
 * after setting its fields. closeWith() ends the page once, and a reply that arrives later is
 * dropped.
 */
#include "app/features/settings/pages/device_login_confirm_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/settings/widgets/device_glyphs.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Fixed colours of the error, done and expired icons; the other icon and text colours of the cards
// come from the theme.
const QColor kConfirmRed = QColor::fromRgba(0xFFE53935);
const QColor kConfirmGreen = QColor::fromRgba(0xFF4FAE4E);
const QColor kConfirmOrange = QColor::fromRgba(0xFFFF9800);

// Takes a value of whatever JSON kind as text instead of refusing it, so an odd field doesn't fail
// the whole ticket. Null and missing values give an empty string.
QString ticketText(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::String:
            return value.toString();
        case QJsonValue::Double: {
            const double number = value.toDouble();
            // Whole numbers are written without exponent or fraction, so 7.0 gives "7". Others get
            // 17 significant digits, enough to restore the same double: 1.5 gives "1.5", but 0.1
            // gives "0.10000000000000001".
            if (number == double(qint64(number)))
                return QString::number(qint64(number));
            return QString::number(number, 'g', 17);
        }
        case QJsonValue::Bool:
            return value.toBool() ? u"true"_s : u"false"_s;
        case QJsonValue::Array:
        case QJsonValue::Object:
            // Lists and objects become JSON on a single line, such as {"a":1}.
            return QString::fromUtf8(
                QJsonDocument::fromVariant(value.toVariant()).toJson(QJsonDocument::Compact));
        default:
            return {};
    }
}

QString loadFailedText() {
    return pickText(u"Failed to get login info"_s, u"获取登录信息失败"_s, u"取得登入資訊失敗"_s);
}

QString confirmFailedText() {
    return pickText(u"Login confirmation failed"_s, u"确认登录失败"_s, u"確認登入失敗"_s);
}

QPushButton* outlinedButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setMinimumHeight(44);
    button->setStyleSheet(
        u"QPushButton { background: transparent; border: 1px solid %1; border-radius: 10px; "
        "color: %2; padding: 0 20px; } QPushButton:disabled { color: %3; }"_s.arg(
            AppColors::controlBorderFor(parent).name(QColor::HexArgb),
            AppColors::textPrimaryFor(parent).name(QColor::HexArgb),
            AppColors::textTertiaryFor(parent).name(QColor::HexArgb)));
    return button;
}

QPushButton* filledButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setMinimumHeight(44);
    // When disabled, the button keeps its white text colour and only the background fades, so it
    // still contrasts with the white ring shown during a confirmation.
    button->setStyleSheet(
        u"QPushButton { background: %1; border: none; border-radius: 10px; color: white; "
        "padding: 0 20px; } QPushButton:disabled { background: %2; }"_s.arg(
            AppColors::primaryFor(parent).name(QColor::HexArgb),
            AppColors::primaryWithOpacity(parent, 0.6).name(QColor::HexArgb)));
    return button;
}

}  // namespace

LoginTicketDetails LoginTicketDetails::fromJson(const QJsonObject& data) {
    LoginTicketDetails details;
    const QJsonValue status = data.value(u"status"_s);
    // A reply without a status counts as expired, so it leads to the card without a confirm
    // button. The same happens when the reply's data is not an object, because it then arrives
    // here as an empty one.
    details.status = status.isUndefined() || status.isNull() ? u"expired"_s : ticketText(status);
    details.deviceName = ticketText(data.value(u"device_name"_s)).trimmed();
    details.deviceType = ticketText(data.value(u"device_type"_s)).toLower();
    details.deviceIp = ticketText(data.value(u"device_ip"_s)).trimmed();
    return details;
}

// An unknown or empty type still gets a name, "Desktop Device", whereas isComputerLoginDevice()
// says no to it and the page then draws the general devices icon.
QString formatLoginDeviceType(const QString& type) {
    const QString kind = type.toLower();
    if (kind == u"windows")
        return pickText(u"Windows Device"_s, u"Windows 设备"_s, u"Windows 裝置"_s);
    if (kind == u"macos")
        return pickText(u"Mac Device"_s, u"Mac 设备"_s, u"Mac 裝置"_s);
    if (kind == u"linux")
        return pickText(u"Linux Device"_s, u"Linux 设备"_s, u"Linux 裝置"_s);
    return pickText(u"Desktop Device"_s, u"桌面设备"_s, u"桌面裝置"_s);
}

// A name made of blanks counts as missing, so the name tile falls back to the same text as the
// type tile.
QString formatLoginDeviceName(const QString& name, const QString& type) {
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? formatLoginDeviceType(type) : trimmed;
}

bool isComputerLoginDevice(const QString& type) {
    const QString kind = type.toLower();
    return kind == u"windows" || kind == u"macos" || kind == u"linux";
}

// All that the page draws from, plus the widgets it needs again later. The pointers don't own: the
// widgets belong to their Qt parents.
struct DeviceLoginConfirmPage::Ui {
    // Starts true so that the first rebuild() in the constructor already shows the loading card.
    bool loading = true;
    bool confirming = false;
    QString status = u"pending"_s;
    std::optional<QString> error;
    std::optional<LoginTicketDetails> details;
    // Set by closeWith() and never reset. The requests check it after waiting, so a closed page
    // that still exists is not redrawn or closed again.
    bool closed = false;
    SettingsScreenFrame* frame = nullptr;
    QScrollArea* scroll = nullptr;
    // Belongs to the content that rebuild() put in last and changes with each rebuild, so don't
    // keep a copy of it across one.
    QWidget* card = nullptr;
};

DeviceLoginConfirmPage::DeviceLoginConfirmPage(ProviderContainer& container, QString ticket, PageCloser close,
                                               QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_ticket(std::move(ticket))
    , m_close(std::move(close))
    , ui_(std::make_unique<Ui>()) {
    setObjectName(u"DeviceLoginConfirmPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ui_->scroll = settingsScrollArea(u"loginConfirmScroll"_s);
    SettingsScreenFrame::Options options;
    options.title = pickText(u"Confirm Login"_s, u"确认登录"_s, u"確認登入"_s);
    ui_->frame = new SettingsScreenFrame(options, ui_->scroll, this);
    // The back arrow reports no result, unlike the cards' own buttons, which report false.
    connect(ui_->frame, &SettingsScreenFrame::backRequested, this, [this] { closeWith(std::nullopt); });
    layout->addWidget(ui_->frame);
    // Needs ui_->scroll, and must come before a request can end. The load follows last because its
    // coroutine starts running at once, up to its first wait, and rebuilds the page itself.
    rebuild();
    loadTicketInfo();
}

// Defined here because the unique_ptr needs the complete Ui to delete it.
DeviceLoginConfirmPage::~DeviceLoginConfirmPage() = default;

// The order decides: loading hides an earlier error, and an error hides the status. A failed
// confirmation therefore shows the error card although the status is still "pending". A status
// other than "expired" or "confirmed" leads to the confirm card.
DeviceLoginConfirmPage::View DeviceLoginConfirmPage::view() const {
    if (ui_->loading)
        return View::loading;
    if (ui_->error)
        return View::error;
    if (ui_->status == u"expired")
        return View::expired;
    if (ui_->status == u"confirmed")
        return View::confirmed;
    return View::confirm;
}

bool DeviceLoginConfirmPage::isConfirming() const {
    return ui_->confirming;
}
QString DeviceLoginConfirmPage::errorText() const {
    return ui_->error.value_or(QString());
}
const std::optional<LoginTicketDetails>& DeviceLoginConfirmPage::details() const {
    return ui_->details;
}

void DeviceLoginConfirmPage::loadTicketInfo() {
    fireAndForget(_loadTicketInfo());
}

void DeviceLoginConfirmPage::confirmLogin() {
    // Drops a second call while the request is under way, so a ticket is not posted twice at once.
    // After a success the flag stays set, which blocks further calls too.
    if (ui_->confirming)
        return;
    fireAndForget(_confirmLogin());
}

QCoro::Task<void> DeviceLoginConfirmPage::_loadTicketInfo() {
    // The page can be destroyed while the request runs. This pointer lives in the coroutine's own
    // frame, so it can still be read then, and it has to be tested before any member is touched.
    const QPointer<DeviceLoginConfirmPage> self(this);
    // Set before the rebuild, so that a retry replaces the error card with the loading one.
    ui_->loading = true;
    ui_->error.reset();
    rebuild();
    std::optional<QString> failure;
    try {
        api::ApiClient& client = m_container.read(apiClientProvider);
        const QString path = u"/auth/qr-login/status/"_s + api::pathSegment(m_ticket);
        const api::ApiResponse<QJsonValue> response = co_await client.get<QJsonValue>(path);
        // `self` comes first: if the page is gone, the short circuit keeps ui_ from being read.
        if (!self || ui_->closed)
            co_return;
        // Code 0 without data counts as a failure as well, since there would be no ticket to show.
        if (response.code() == 0 && response.data()) {
            const LoginTicketDetails details = LoginTicketDetails::fromJson(response.data()->toObject());
            ui_->details = details;
            ui_->status = details.status;
        } else {
            // An empty server message is passed on as absent, along with the page's own text in
            // three languages.
            failure = localizeServerMessage(
                response.message().isEmpty() ? std::nullopt : std::optional<QString>(response.message()),
                {u"Failed to get login info"_s, u"获取登录信息失败"_s, u"取得登入資訊失敗"_s});
        }
    } catch (const std::exception& error) {
        // The exception's text goes to the log only; the user gets the fixed text below. Logging
        // uses no member, so it may precede the check of `self`.
        debugPrint(u"[LoginConfirm] Status error: "_s + QString::fromUtf8(error.what()));
        if (!self || ui_->closed)
            co_return;
        failure = loadFailedText();
    }
    // On success `failure` is empty, which leaves the error cleared. The rebuild precedes the
    // signal, so its receivers find the new card in place.
    ui_->error = failure;
    ui_->loading = false;
    rebuild();
    Q_EMIT ticketInfoLoaded();
}

QCoro::Task<void> DeviceLoginConfirmPage::_confirmLogin() {
    const QPointer<DeviceLoginConfirmPage> self(this);
    // The rebuild after this draws the confirm card again with both buttons disabled and the ring
    // in place of the caption.
    ui_->confirming = true;
    ui_->error.reset();
    rebuild();
    std::optional<QString> failure;
    try {
        api::ApiClient& client = m_container.read(apiClientProvider);
        const QString path = u"/auth/qr-login/confirm/"_s + api::pathSegment(m_ticket);
        const api::ApiResponse<QJsonValue> response = co_await client.post<QJsonValue>(path);
        if (!self || ui_->closed)
            co_return;
        if (response.code() == 0) {
            // Message and signal come before closing, because closing may destroy the page. For
            // the same reason nothing may use a member after closeWith(), hence the immediate
            // co_return.
            PlainSnackBar::show(this, pickText(u"Desktop device login confirmed"_s, u"已确认登录桌面设备"_s,
                                               u"已確認登入桌面裝置"_s));
            Q_EMIT confirmFinished(true);
            closeWith(true);
            co_return;
        }
        failure = localizeServerMessage(
            response.message().isEmpty() ? std::nullopt : std::optional<QString>(response.message()),
            {u"Login confirmation failed"_s, u"确认登录失败"_s, u"確認登入失敗"_s});
    } catch (const std::exception& error) {
        debugPrint(u"[LoginConfirm] Confirm error: "_s + QString::fromUtf8(error.what()));
        if (!self || ui_->closed)
            co_return;
        failure = confirmFailedText();
    }
    ui_->error = failure;
    // Together with the error this leads to the error card. Its retry button loads the ticket's
    // status again and doesn't repeat the confirmation.
    ui_->confirming = false;
    rebuild();
    Q_EMIT confirmFinished(false);
}

void DeviceLoginConfirmPage::closeWith(std::optional<bool> result) {
    if (ui_->closed)
        return;
    // Set before the callback runs, so a nested call from it returns at once. The first result
    // wins.
    ui_->closed = true;
    if (m_close) {
        // Copied: closing may destroy this page.
        const PageCloser close = m_close;
        // The caller can tell three endings apart: true for a confirmed login, false for a cancel,
        // back or close button on a card, and no value for the back arrow.
        close(result ? std::optional<QVariant>(QVariant(*result)) : std::nullopt);
        return;
    }
    // Without a callback the page is popped from the router and no result is handed over. If there
    // is nothing to pop, it stays where it is.
    if (m_container.exists(appRouterProvider)) {
        router::Router& router = m_container.read(appRouterProvider);
        if (router.canPop())
            router.pop();
    }
}

void DeviceLoginConfirmPage::rebuild() {
    // takeWidget() hands the old content over to this method, which must dispose of it. Deletion
    // is deferred because a rebuild can start from a click on a button inside that content, and
    // deleting it at once would destroy the sender during its own signal. The first call finds
    // nothing to take.
    if (QWidget* old = ui_->scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    auto* outer = new QWidget;
    auto* centring = new QHBoxLayout(outer);
    centring->setContentsMargins(16, 24, 16, 24);
    auto* column = new QVBoxLayout;
    ui_->card = buildBody();
    // The alignment keeps the card at its own width in the middle, and the stretch below holds it
    // at the top when the page is taller.
    column->addWidget(ui_->card, 0, Qt::AlignHCenter);
    column->addStretch();
    centring->addLayout(column, 1);
    ui_->scroll->setWidget(outer);
    // A widget given to a shown scroll area stays hidden until shown.
    outer->show();
    fitCard();
}

void DeviceLoginConfirmPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitCard();
}

void DeviceLoginConfirmPage::fitCard() {
    // As wide as the page allows, at most 420.
    if (!ui_->card)
        return;
    // The 32 are the two side margins of 16 set in rebuild(). A page 360 wide gives a card of 328,
    // one 800 wide stops at 420, and one 220 wide gets 200 instead of 188.
    ui_->card->setFixedWidth(qBound(200, width() - 32, 420));
    // Lays the content out now, with the new width, instead of waiting for the next pass of the
    // event loop.
    if (QWidget* outer = ui_->scroll->widget(); outer && outer->layout())
        outer->layout()->activate();
}

// Builds one card for the current view from the Ui state without changing that state. The card has
// no parent yet; rebuild() gives it one through the layout. Its contents are children of the card
// and go away with it.
QWidget* DeviceLoginConfirmPage::buildBody() {
    auto* card = new QWidget;
    card->setObjectName(u"loginConfirmCard"_s);
    // As wide as there is room for, at most 420.
    card->setMaximumWidth(420);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector by name limits background and corners to the card, so the labels and tiles
    // inside don't inherit them.
    card->setStyleSheet(u"#loginConfirmCard { background: %1; border-radius: 20px; }"_s.arg(
        AppColors::cardFor(this).name(QColor::HexArgb)));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 28));
    card->setGraphicsEffect(shadow);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    // This helper and the next append to the card's layout, so the order of the calls is the order
    // from top to bottom.
    const auto centredText = [&](const QString& name, const QString& text, int size, const QColor& color,
                                 bool bold) {
        QLabel* label = settingsWrappedLabel(text, size, color, card, bold);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        return label;
    };
    const auto icon = [&](DeviceGlyph glyph, const QColor& color, const QString& name) {
        auto* view = new DeviceGlyphView(glyph, color, 64, card);
        view->setObjectName(name);
        view->setGlyphScale(0.8);
        layout->addWidget(view, 0, Qt::AlignHCenter);
        return view;
    };
    switch (view()) {
        case View::loading: {
            auto* box = new QWidget(card);
            box->setObjectName(u"loginConfirmLoading"_s);
            // Gives the loading card a steady height instead of letting it shrink to the ring.
            box->setFixedHeight(220);
            auto* boxLayout = new QVBoxLayout(box);
            boxLayout->addWidget(new SpinnerRing(32, 3, box), 0, Qt::AlignCenter);
            layout->addWidget(box);
            break;
        }
        case View::error: {
            icon(DeviceGlyph::error, kConfirmRed, u"loginConfirmErrorIcon"_s);
            // The error may be dereferenced because view() returns this case only when one is set.
            centredText(u"loginConfirmError"_s, *ui_->error, 15, AppColors::textPrimaryFor(this), false);
            QPushButton* retry =
                filledButton(pickText(u"Retry"_s, u"重试"_s, u"重試"_s), u"loginConfirmRetry"_s, card);
            // Serves both failures, that of loading and that of confirming, and starts again from
            // the ticket's status.
            connect(retry, &QPushButton::clicked, this, &DeviceLoginConfirmPage::loadTicketInfo);
            layout->addWidget(retry);
            break;
        }
        case View::expired: {
            icon(DeviceGlyph::qrCode, kConfirmOrange, u"loginConfirmExpiredIcon"_s);
            centredText(u"loginConfirmExpired"_s,
                        pickText(u"This QR code has expired. Refresh it on desktop and scan again."_s,
                                 u"该二维码已过期，请在桌面端刷新后重新扫描"_s,
                                 u"此 QR Code 已過期，請在桌面端重新整理後再掃描"_s),
                        15, AppColors::textPrimaryFor(this), false);
            QPushButton* back =
                outlinedButton(pickText(u"Back"_s, u"返回"_s, u"返回"_s), u"loginConfirmBack"_s, card);
            connect(back, &QPushButton::clicked, this, [this] { closeWith(false); });
            layout->addWidget(back);
            break;
        }
        case View::confirmed: {
            icon(DeviceGlyph::checkCircle, kConfirmGreen, u"loginConfirmDoneIcon"_s);
            centredText(u"loginConfirmDone"_s,
                        pickText(u"This device has already been confirmed"_s, u"这台设备已经确认登录"_s,
                                 u"這台裝置已確認登入"_s),
                        17, AppColors::textPrimaryFor(this), true);
            QPushButton* close =
                outlinedButton(pickText(u"Close"_s, u"关闭"_s, u"關閉"_s), u"loginConfirmClose"_s, card);
            connect(close, &QPushButton::clicked, this, [this] { closeWith(false); });
            layout->addWidget(close);
            break;
        }
        case View::confirm: {
            const LoginTicketDetails details = ui_->details.value_or(LoginTicketDetails{});
            auto* deviceIcon = new DeviceGlyphView(
                isComputerLoginDevice(details.deviceType) ? DeviceGlyph::computer : DeviceGlyph::devices,
                AppColors::linkFor(this), 72, card);
            deviceIcon->setObjectName(u"loginConfirmDeviceIcon"_s);
            deviceIcon->setFill(AppColors::emphasisSoftFor(this), 18);
            layout->addWidget(deviceIcon, 0, Qt::AlignHCenter);
            centredText(u"loginConfirmTitle"_s,
                        pickText(u"Confirm login for this device?"_s, u"确认登录这台设备？"_s,
                                 u"確認登入這台裝置？"_s),
                        18, AppColors::textPrimaryFor(this), true);
            centredText(
                u"loginConfirmText"_s,
                pickText(u"Please confirm that this is the desktop device you are currently using"_s,
                         u"请确认这是你本人正在操作的桌面设备"_s, u"請確認這是你本人正在操作的桌面裝置"_s),
                14, AppColors::textSecondaryFor(this), false);
            // The tile's name is also its style selector, so it must be a valid identifier and
            // differ between tiles. The value labels share one name and are told apart by their
            // tile.
            const auto infoTile = [&](const QString& name, const QString& label, const QString& value) {
                auto* tile = new QWidget(card);
                tile->setObjectName(name);
                tile->setAttribute(Qt::WA_StyledBackground);
                tile->setStyleSheet(u"#%1 { background: %2; border-radius: 12px; }"_s.arg(
                    name, AppColors::inputBackgroundFor(this).name(QColor::HexArgb)));
                auto* tileLayout = new QVBoxLayout(tile);
                tileLayout->setContentsMargins(14, 10, 14, 10);
                tileLayout->setSpacing(2);
                tileLayout->addWidget(
                    settingsWrappedLabel(label, 12, AppColors::textSecondaryFor(this), tile));
                QLabel* valueLabel =
                    settingsWrappedLabel(value, 16, AppColors::textPrimaryFor(this), tile, true);
                valueLabel->setObjectName(u"infoValue"_s);
                tileLayout->addWidget(valueLabel);
                layout->addWidget(tile);
            };
            infoTile(u"loginInfoName"_s, pickText(u"Device Name"_s, u"设备名称"_s, u"裝置名稱"_s),
                     formatLoginDeviceName(details.deviceName, details.deviceType));
            infoTile(u"loginInfoType"_s, pickText(u"Device Type"_s, u"设备类型"_s, u"裝置類型"_s),
                     formatLoginDeviceType(details.deviceType));
            // A ticket without an address gets no tile, while name and type are shown even when
            // empty, with their fallback texts.
            if (!details.deviceIp.trimmed().isEmpty())
                infoTile(u"loginInfoIp"_s, pickText(u"Device IP"_s, u"设备 IP"_s, u"裝置 IP"_s),
                         details.deviceIp);
            auto* buttons = new QHBoxLayout;
            buttons->setSpacing(12);
            QPushButton* cancel =
                outlinedButton(pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), u"loginConfirmCancel"_s, card);
            // While the request runs, neither button reacts, but the frame's back arrow isn't
            // disabled here. Leaving that way sets `closed`, and the reply is then ignored.
            cancel->setEnabled(!ui_->confirming);
            connect(cancel, &QPushButton::clicked, this, [this] { closeWith(false); });
            // The caption is left empty during the request because the ring takes its place in the
            // middle of the button.
            QPushButton* confirm = filledButton(
                ui_->confirming ? QString() : pickText(u"Confirm Login"_s, u"确认登录"_s, u"確認登入"_s),
                u"loginConfirmButton"_s, card);
            confirm->setEnabled(!ui_->confirming);
            if (ui_->confirming) {
                auto* ring = new SpinnerRing(18, 2, confirm);
                ring->setColor(Qt::white);
                auto* ringLayout = new QHBoxLayout(confirm);
                ringLayout->setContentsMargins(0, 0, 0, 0);
                ringLayout->addWidget(ring, 0, Qt::AlignCenter);
            }
            connect(confirm, &QPushButton::clicked, this, &DeviceLoginConfirmPage::confirmLogin);
            // Equal stretch factors share the spare width evenly between the two buttons.
            buttons->addWidget(cancel, 1);
            buttons->addWidget(confirm, 1);
            layout->addLayout(buttons);
            break;
        }
    }
    return card;
}

}  // namespace zuvaro::app

#include "moc_device_login_confirm_page.cpp"
