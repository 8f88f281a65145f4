/*
 * Shows the devices signed in to the account and lets the user end one session, end all the
 * others, log out, or open the QR scanner. The page keeps its state in one Ui struct; coroutines
 * change that state and then call rebuild(), which draws the spinner, the error view or the list
 * from it. A session row reports a tap or a left swipe by signal, and the page answers both with
 * the same confirm dialog and request. The logout overlay covers the window and signals back when
 * the user agrees. Since the page can be destroyed during a wait, the coroutines check a QPointer
 * to it before they touch members again.
 */
#include "app/features/settings/pages/devices_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/device_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/services/settings/system_settings_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/auth/widgets/auth_controls.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/home/widgets/notifier_watch.h"
#include "app/features/settings/providers/device_count_provider.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/backdrop_blur.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/views/haptics.h"
#include "app/shared/views/visible_lottie.h"
#include "app/shared/widgets/overlay_layer.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "app/shared/widgets/root_dialog.h"
#include "app/shared/widgets/theme_follower.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The values are read as alpha, red, green, blue. fromRgba keeps the leading FF as full opacity,
// and the softer fills behind icons are derived from these colours with withOpacity.
const QColor kDeviceTint = QColor::fromRgba(0xFF0088CC);
const QColor kEndAllOrange = QColor::fromRgba(0xFFE99917);
const QColor kOnlineGreen = QColor::fromRgba(0xFF4FAE4E);

QString failedText() {
    return pickText(u"Operation failed. Please try again."_s, u"操作失败，请重试"_s, u"操作失敗，請重試"_s);
}

// A row of a card that runs an action on a tap, unless busy.
class DevicesTapRow : public QWidget {
public:
    explicit DevicesTapRow(QWidget* parent) : QWidget(parent) {
        // Mouse taps and accessible taps go through the same two checks, busy state and a set
        // onTap. A new condition for running the action belongs in both this callback and
        // mouseReleaseEvent.
        setCursor(Qt::PointingHandCursor);
        // A button named by its text; a reader's press taps it, unless busy.
        setAccessibleTap(this, [this] {
            if (!m_busy && onTap)
                onTap();
        });
    }
    // May be left empty, in which case a tap does nothing. The rows in this page get it right
    // after they are built.
    std::function<void()> onTap;
    // Changes the cursor and blocks taps, but not the row's look. The spinner is chosen in
    // devicesActionRow while the row is being built.
    void setBusy(bool busy) {
        m_busy = busy;
        setCursor(busy ? Qt::ArrowCursor : Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The tap counts on release, and a release outside the row's rectangle is dropped, so the
        // user can back out by sliding the pointer off before letting go.
        if (!m_busy && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            onTap)
            onTap();
    }

private:
    bool m_busy = false;
};

// A centred icon (a small spinner while busy) and text in one colour.
DevicesTapRow* devicesActionRow(DeviceGlyph glyph, const QString& text, const QColor& color, bool busy,
                                QWidget* parent) {
    // The busy state is fixed for the life of the row: icon or spinner is picked here once. A
    // change of state is shown by building a new row, which is what rebuild() does for the logout
    // row. The caller still has to set onTap.
    auto* row = new DevicesTapRow(parent);
    row->setBusy(busy);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(16, 14, 16, 14);
    line->setSpacing(8);
    // This stretch and the equal one after the label share the spare width, which keeps the icon
    // and text centred together.
    line->addStretch();
    if (busy) {
        auto* ring = new SpinnerRing(18, 2, row);
        ring->setObjectName(u"actionSpinner"_s);
        ring->setColor(color);
        line->addWidget(ring);
    } else {
        line->addWidget(new DeviceGlyphView(glyph, color, 20, row));
    }
    auto* label = settingsColorLabel(text, 16, color, row, true);
    label->setObjectName(u"actionText"_s);
    line->addWidget(label);
    line->addStretch();
    return row;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// DeviceSessionRow

DeviceSessionRow::DeviceSessionRow(const DeviceInfo& device, const QString& name, const QString& detail,
                                   bool dark, QWidget* parent)
    : QWidget(parent), m_device(device) {
    setObjectName(u"otherDeviceRow"_s);
    // No layout is installed on the row itself, because its content has to slide freely. This
    // minimum therefore gives the row its height, and resizeEvent has to size the content by hand.
    setMinimumHeight(64);
    m_content = new QWidget(this);
    m_content->setObjectName(u"otherDeviceContent"_s);
    // The content must be opaque: paintEvent fills the whole row behind it with the destructive
    // colour, and that may show only where the content has moved away.
    m_content->setAutoFillBackground(true);
    QPalette palette = m_content->palette();
    palette.setColor(QPalette::Window, AppColors::cardFor(dark ? Brightness::dark : Brightness::light));
    m_content->setPalette(palette);
    auto* line = new QHBoxLayout(m_content);
    line->setContentsMargins(16, 10, 8, 10);
    line->setSpacing(12);
    auto* icon = new DeviceGlyphView(deviceTypeGlyph(device.deviceType), kDeviceTint, 40, m_content);
    icon->setObjectName(u"otherDeviceIcon"_s);
    icon->setFill(AppColors::withOpacity(kDeviceTint, 0.12), 10);
    line->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = settingsColorLabel(
        name, 16, AppColors::textPrimaryFor(dark ? Brightness::dark : Brightness::light), m_content, true);
    title->setObjectName(u"otherDeviceName"_s);
    texts->addWidget(title);
    auto* sub = settingsColorLabel(
        detail, 13, AppColors::textSecondaryFor(dark ? Brightness::dark : Brightness::light), m_content);
    sub->setObjectName(u"otherDeviceDetail"_s);
    texts->addWidget(sub);
    line->addLayout(texts, 1);
    auto* close = new QToolButton(m_content);
    setAccessibleNameTexts(close, u"Sign out this device"_s, u"下线此设备"_s, u"登出此裝置"_s);
    close->setObjectName(u"otherDeviceClose"_s);
    close->setAutoRaise(true);
    close->setFixedSize(36, 36);
    close->setCursor(Qt::PointingHandCursor);
    auto* closeGlyph = new DeviceGlyphView(
        DeviceGlyph::close, AppColors::textTertiaryFor(dark ? Brightness::dark : Brightness::light), 36,
        close);
    closeGlyph->setGlyphScale(0.5);
    // The close button raises the same signal as a tap on the row, so both lead to the same
    // confirm dialog. The button takes its own mouse presses, so pressing it does not begin a
    // swipe.
    connect(close, &QToolButton::clicked, this, &DeviceSessionRow::tapped);
    m_close = close;
    line->addWidget(close);
    setCursor(Qt::PointingHandCursor);
}

// Brings the row back after a swipe that did not end the session. Clearing m_waiting matters as
// much as the move, since presses are ignored while it is set.
void DeviceSessionRow::slideBack() {
    m_waiting = false;
    setOffset(0);
}

void DeviceSessionRow::setOffset(int offset) {
    // The offset runs from minus the row's width (fully swiped away) to 0 (at rest). In a row 360
    // wide, -400 becomes -360 and 25 becomes 0, so the content cannot move right of its place.
    m_offset = qBound(-width(), offset, 0);
    m_content->move(m_offset, 0);
    update();
}

void DeviceSessionRow::mousePressEvent(QMouseEvent* event) {
    // A row that is swiped away and waiting for its answer accepts no new press. m_pressX then
    // stays empty, and that alone makes the move and release handlers return early.
    if (event->button() == Qt::LeftButton && !m_waiting) {
        m_pressX = int(event->position().x());
        m_dragging = false;
    }
}

void DeviceSessionRow::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressX || m_waiting)
        return;
    const int dx = int(event->position().x()) - *m_pressX;
    // Moves of up to 4 pixels left still count as a tap: -4 does not start a drag, -5 does. A move
    // to the right does not start one either. Once started, a drag stays a drag until release,
    // even if the pointer returns to where it began.
    if (!m_dragging && dx < -4)
        m_dragging = true;
    // The content follows the pointer one to one: pressed at x 300 and now at 180, dx is -120 and
    // so is the offset. A pointer right of the press point holds the offset at 0.
    if (m_dragging)
        setOffset(qMin(0, dx));
}

void DeviceSessionRow::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_pressX || event->button() != Qt::LeftButton)
        return;
    // The press is cleared before any signal goes out, so a slot that opens a dialog finds the row
    // with no gesture in progress.
    m_pressX.reset();
    // Without a drag the release is a tap, provided it is still inside the row. After a drag this
    // branch is skipped, so a swipe that is given up does not open the dialog as a tap would.
    if (!m_dragging) {
        if (rect().contains(event->position().toPoint()))
            Q_EMIT tapped();
        return;
    }
    m_dragging = false;
    // The share of the width that was uncovered decides. An offset of -120 in a row 300 wide is a
    // share of 0.4, which is compared with kDismissShare; reaching it exactly is enough.
    if (-m_offset >= width() * kDismissShare) {
        // From here the row stays off to the side until the page either calls slideBack() or
        // rebuilds the list without it. The flag is set before the signal so the row is already
        // locked when the page reacts.
        m_waiting = true;
        setOffset(-width());
        Q_EMIT swipedAway();
    } else {
        setOffset(0);
    }
}

void DeviceSessionRow::paintEvent(QPaintEvent*) {
    // At rest the content covers the whole row, so there is nothing to paint behind it.
    if (m_offset == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), TapTile::destructiveColor());
    const int side = 24;
    // The bin sits 20 pixels from the right edge, centred in height: in a row of 360 by 64 it
    // spans x 316 to 340 and y 20 to 44. It is on the right because a left swipe uncovers that
    // side first.
    paintDeviceGlyph(painter, DeviceGlyph::deleteBin,
                     QRectF(width() - 20 - side, (height() - side) / 2.0, side, side), Qt::white);
}

void DeviceSessionRow::resizeEvent(QResizeEvent*) {
    // Stands in for a layout. The move keeps the current offset, so a resize during a swipe does
    // not snap the content back.
    m_content->resize(size());
    m_content->move(m_offset, 0);
}

// ---------------------------------------------------------------------------------------------
// LogoutConfirmOverlay

LogoutConfirmOverlay::LogoutConfirmOverlay(QWidget* context)
    : QWidget(overlayLayerFor(context)), m_window(parentWidget()) {
    QWidget* window = m_window;
    setObjectName(u"logoutConfirmDialog"_s);
    const AppLocalizations texts(AppLocalizations::currentLanguage());
    setAccessibleName(texts.get(u"logout"));
    setFocusPolicy(Qt::StrongFocus);
    constexpr qreal kBackdropSigma = 20;
    // The picture is taken while this overlay is still hidden, so it shows what lies beneath and
    // not the overlay itself. It is a single still: later changes below do not appear in it. With
    // an empty window m_backdrop stays null, and paintEvent then draws just the dimming.
    if (window->width() > 0 && window->height() > 0)
        m_backdrop = blurMenuBackdrop(window->grab().toImage(), kBackdropSigma);
    m_card = new QWidget(this);
    m_card->setObjectName(u"logoutConfirmCard"_s);
    m_card->setAttribute(Qt::WA_StyledBackground);
    m_card->setStyleSheet(u"#logoutConfirmCard { background: %1; border-radius: 20px; }"_s.arg(
        AppColors::cardFor(window).name(QColor::HexArgb)));
    auto* column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(12);
    auto* chick = new VisibleLottie(u"assets/emoji/lottie/hatched_chick.json"_s, 90, 90, m_card);
    chick->setObjectName(u"logoutChick"_s);
    column->addWidget(chick, 0, Qt::AlignHCenter);
    auto* title =
        settingsColorLabel(texts.get(u"confirm_logout"), 18, AppColors::textPrimaryFor(window), m_card, true);
    title->setObjectName(u"logoutConfirmTitle"_s);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    auto* hint =
        settingsColorLabel(texts.get(u"logout_hint"), 14, AppColors::textSecondaryFor(window), m_card);
    hint->setObjectName(u"logoutConfirmHint"_s);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    column->addWidget(hint);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto* cancel = new QPushButton(texts.get(u"cancel"), m_card);
    cancel->setObjectName(u"logoutCancel"_s);
    cancel->setMinimumHeight(44);
    auto* logout = new QPushButton(texts.get(u"logout"), m_card);
    logout->setObjectName(u"logoutConfirm"_s);
    logout->setMinimumHeight(44);
    logout->setStyleSheet(
        u"QPushButton { background: %1; color: white; border: none; border-radius: 10px; }"_s.arg(
            TapTile::destructiveColor().name(QColor::HexArgb)));
    buttons->addWidget(cancel, 1);
    buttons->addWidget(logout, 1);
    column->addLayout(buttons);
    m_cancel = cancel;
    m_logout = logout;
    connect(cancel, &QPushButton::clicked, this, &LogoutConfirmOverlay::dismiss);
    // dismiss() schedules the deletion for later and does not delete at once, so the overlay is
    // still alive to send the signal after it. Deleting directly in dismiss() would break this
    // order.
    connect(logout, &QPushButton::clicked, this, [this] {
        dismiss();
        Q_EMIT logoutChosen();
    });
    // OutBack runs a little past its end value before settling, so the card's picture grows
    // slightly over full size and comes back.
    m_grow = new ClockAnimation(kOpenDuration, QEasingCurve::OutBack, this);
    connect(m_grow, &ClockAnimation::valueChanged, this, [this] { place(); });
    // place() makes the real card visible when the animation is not running, so it has to run once
    // more at the end and not just on value changes.
    connect(m_grow, &ClockAnimation::finished, this, [this] { place(); });
    window->installEventFilter(this);
    place();
    m_grow->animateTo(1.0);
    raise();
    // The overlay takes the focus so that Escape reaches keyPressEvent.
    setFocus();
}

LogoutConfirmOverlay::~LogoutConfirmOverlay() = default;

qreal LogoutConfirmOverlay::openProgress() const {
    return m_grow->value();
}

void LogoutConfirmOverlay::dismiss() {
    // The filter goes first, so a resize of the window between now and the deferred deletion no
    // longer lays out a closed overlay. m_window is empty if the window is already gone.
    if (m_window)
        m_window->removeEventFilter(this);
    hide();
    deleteLater();
}

void LogoutConfirmOverlay::place() {
    if (!m_window)
        return;
    setGeometry(m_window->rect());
    const int width = qRound(m_window->width() * kWidthShare);
    // The width is fixed before the height is asked for, because the title and hint wrap: a
    // narrower card needs more lines. If the card gives no height for the width, the height of its
    // size hint is used.
    m_card->setFixedWidth(width);
    const QSize full(width, m_card->heightForWidth(width) > 0 ? m_card->heightForWidth(width)
                                                              : m_card->sizeHint().height());
    // The card grows from the centre: its frame follows the eased scale, the content keeps its
    // layout once the scale reaches its end.
    const qreal scale = qMax<qreal>(0.01, m_grow->value());
    // The frame has its final size and place even while the card is growing. Just the painted
    // picture is scaled, so the texts do not wrap anew at each step. The lower bound of 0.01 keeps
    // that picture from having no size at all.
    m_card->setFixedSize(full);
    m_card->move(rect().center() - QPoint(full.width() / 2, full.height() / 2));
    m_card->setVisible(!m_grow->isRunning());
    m_scale = scale;
    update();
}

void LogoutConfirmOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_backdrop.isNull())
        painter.drawImage(rect(), m_backdrop);
    // An alpha of 102 out of 255 is 40 percent black over the blurred picture, which is stretched
    // to the overlay's present size.
    painter.fillRect(rect(), QColor(0, 0, 0, 102));
    if (!m_card->isVisible()) {
        // While growing: the card's picture, scaled about the centre.
        const QPixmap picture = m_card->grab();
        // The picture's size is in device pixels, so it is divided by the pixel ratio first: 600
        // pixels at ratio 2 are 300 wide on screen, and 150 at a scale of 0.5. Without the
        // division the card would grow too large on dense screens and jump back at the end.
        const QSizeF size = QSizeF(picture.size()) / picture.devicePixelRatio() * m_scale;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(
            QRectF(QPointF(rect().center()) - QPointF(size.width() / 2, size.height() / 2), size), picture,
            QRectF(picture.rect()));
    }
}

void LogoutConfirmOverlay::mousePressEvent(QMouseEvent* event) {
    // A press outside the card cancels. The test uses the card's final frame, also while it is
    // still growing. Presses that land on the card's plain areas arrive here too and are
    // swallowed.
    if (!m_card->geometry().contains(event->position().toPoint()))
        dismiss();
}

void LogoutConfirmOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        dismiss();
    else
        QWidget::keyPressEvent(event);
}

bool LogoutConfirmOverlay::eventFilter(QObject* watched, QEvent* event) {
    // The overlay is placed by hand, so it has to follow the window's size itself. The event is
    // watched but not consumed; the window still handles its own resize.
    if (event->type() == QEvent::Resize && watched == m_window.data())
        place();
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// DevicesPage

struct DevicesPage::Ui {
    std::unique_ptr<NotifierWatch<LanguageNotifier>> language;
    // The result of the last successful load, without duplicates, minus the sessions ended since
    // then. A failed load leaves it as it was.
    QList<DeviceInfo> devices;
    // A copy and not a pointer into the list, so it stays valid when entries are removed. Empty
    // when no load has succeeded or no current device could be picked.
    std::optional<DeviceInfo> current;
    // True until the first load ends, well or badly. A retry or a refresh does not set it again,
    // so the error view or the list stays on screen meanwhile.
    bool loading = true;
    bool loaded = false;  // a load succeeded once
    // The text of the last failed load. It fills the body just while loaded is false; after a
    // first success, a failure is told by a snack bar over the kept list.
    std::optional<QString> error;
    bool loggingOut = false;
    bool retrying = false;
    QString version;
    QString installationId;
    SettingsScreenFrame* frame = nullptr;
    QWidget* body = nullptr;
    QWidget* bodyContent = nullptr;  // the spinner, the error or the refresh wrapper
    QScrollArea* scroll = nullptr;
    FancyRefreshIndicator* refresh = nullptr;
    // The overlay deletes itself when dismissed, and the guarded pointer then turns null. It also
    // serves as the check that one is already open.
    QPointer<LogoutConfirmOverlay> logoutDialog;
};

DevicesPage::DevicesPage(ProviderContainer& container, bool inDesktopPanel, QWidget* parent)
    : QWidget(parent), m_container(container), m_desktopPanel(inDesktopPanel), ui_(std::make_unique<Ui>()) {
    setObjectName(u"DevicesPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ui_->body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(ui_->body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    SettingsScreenFrame::Options options;
    options.inDesktopPanel = inDesktopPanel;
    ui_->frame = new SettingsScreenFrame(options, ui_->body, this);
    connect(ui_->frame, &SettingsScreenFrame::backRequested, this, [this] {
        // The page can be used without a router, in which case the back button does nothing.
        if (m_container.exists(appRouterProvider))
            m_container.read(appRouterProvider).pop();
    });
    layout->addWidget(ui_->frame);
    // rebuild() reads the language through this watch, so it has to exist before the first
    // rebuild() below, just like the frame and the body.
    ui_->language = std::make_unique<NotifierWatch<LanguageNotifier>>(container, languageProvider, this,
                                                                      [this] { rebuild(); });
    new ThemeFollower(this, [this] { rebuild(); });
    rebuild();
    // Two independent loads that may finish in either order. Each one stores its part and
    // rebuilds, so the current device's row can show its address before the version or the other
    // way round.
    fireAndForget(_loadDeviceInfo());
    fireAndForget(loadDevices());
}

DevicesPage::~DevicesPage() {
    // The overlay's parent is the window's overlay layer and not this page, so it would outlive
    // the page unless it is deleted here. The pointer is null if it has already gone.
    if (ui_->logoutDialog)
        delete ui_->logoutDialog.data();
}

bool DevicesPage::isLoading() const {
    return ui_->loading;
}
bool DevicesPage::showsError() const {
    // An error takes over the body just when there is no list to show instead, that is, before the
    // first successful load.
    return !ui_->loading && !ui_->loaded && ui_->error.has_value();
}
QString DevicesPage::errorText() const {
    // May return a text that is not on screen: after a failed refresh of a loaded list, the error
    // is kept while showsError() is false.
    return ui_->error.value_or(QString());
}
bool DevicesPage::isLoggingOut() const {
    return ui_->loggingOut;
}
const QList<DeviceInfo>& DevicesPage::devices() const {
    return ui_->devices;
}
std::optional<DeviceInfo> DevicesPage::currentDevice() const {
    return ui_->current;
}
QList<DeviceInfo> DevicesPage::others() const {
    // With no current device there is no telling which entries are the others, so the result is
    // empty even if devices() is not. The list then shows a count of 0, the row for no other
    // devices, and no row to end them all.
    return ui_->current ? otherDevices(ui_->devices, *ui_->current) : QList<DeviceInfo>();
}
QString DevicesPage::versionText() const {
    return ui_->version;
}

QCoro::Task<void> DevicesPage::_loadDeviceInfo() {
    // The coroutine can outlive the page, and after a co_await the this pointer may dangle. The
    // guard is made before the first wait and tested after it, before ui_ or any signal is used.
    const QPointer<DevicesPage> self(this);
    QString version;
    try {
        SystemSettingsService& service = m_container.read(systemSettingsServiceProvider);
        const SystemSettings settings = co_await service.getSettings();
        version = settings.systemVersion().trimmed();
    } catch (const std::exception& error) {
        // A failure leaves the version empty and sends no deviceInfoLoaded(). The 1.0.0 below
        // covers a different case: settings that were read but hold a blank version.
        debugPrint(u"获取设备信息失败: "_s + QString::fromUtf8(error.what()));
        co_return;
    }
    if (!self)
        co_return;
    ui_->version = version.isEmpty() ? u"1.0.0"_s : version;
    rebuild();
    Q_EMIT deviceInfoLoaded();
}

QCoro::Task<void> DevicesPage::loadDevices() {
    const QPointer<DevicesPage> self(this);
    std::optional<QList<DeviceInfo>> loaded;
    std::optional<QString> message;
    QString installationId;
    try {
        // This has its own try block because a missing id must not stop the list from loading; the
        // request below goes out either way with an empty installationId.
        installationId = co_await m_container.read(deviceServiceProvider).getDeviceId();
    } catch (const std::exception& error) {
        // Without this installation's id only the service's mark names the current device.
        debugPrint(u"[Devices] Device id unavailable: "_s + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    try {
        api::ApiClient& client = m_container.read(apiClientProvider);
        const api::ApiResponse<QJsonValue> response = co_await client.get<QJsonValue>(u"/user/devices"_s);
        if (!self)
            co_return;
        // Success takes both code 0 and data. Anything else keeps the server's message for the
        // error text, while an exception leaves no message and leads to the general text.
        if (response.code() == 0 && response.data()) {
            const QJsonValue list = response.data()->toObject().value(u"devices"_s);
            // A missing or null list passes and counts as a successful load with no devices. A
            // value of another kind, such as a string, throws and makes the load fail.
            if (!list.isUndefined() && !list.isNull() && !list.isArray())
                throw std::invalid_argument("\"devices\" is no list");
            QList<DeviceInfo> records;
            for (const QJsonValue& entry : list.toArray()) {
                // One malformed entry fails the whole load. The records are gathered in a local
                // list first, so the devices already shown are not half replaced.
                if (!entry.isObject())
                    throw std::invalid_argument("a device is no object");
                records.append(DeviceInfo::fromJson(entry.toObject()));
            }
            loaded = dedupeDevices(records);
        } else {
            message = response.message();
        }
    } catch (const std::exception& error) {
        debugPrint(u"获取设备列表失败: "_s + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    // Both flags are cleared whatever the outcome. Otherwise a failure would leave the spinner
    // turning or the Retry button disabled.
    ui_->loading = false;
    ui_->retrying = false;
    if (loaded) {
        ui_->installationId = installationId;
        ui_->devices = std::move(*loaded);
        ui_->current = pickCurrentDevice(ui_->devices, installationId);
        ui_->loaded = true;
        ui_->error.reset();
    } else {
        // An empty message is passed as none, so the user does not get a blank error.
        ui_->error = localizeServerMessage(
            message && !message->isEmpty() ? message : std::nullopt,
            {u"Operation failed. Please try again."_s, u"操作失败，请重试"_s, u"操作失敗，請重試"_s});
    }
    rebuild();
    // Tells of a failed refresh while the earlier list stays on screen. Before the first success
    // the error view already says it, and no bar is shown.
    if (!loaded && ui_->loaded)
        showFailureBar(false);
    // Moving the list out above does not empty the optional itself, so has_value() still tells
    // success from failure here.
    Q_EMIT devicesLoaded(loaded.has_value());
}

void DevicesPage::retry() {
    // One retry at a time. loadDevices() clears the flag when it ends, and the rebuild below
    // disables the button until then.
    if (ui_->retrying)
        return;
    ui_->retrying = true;
    rebuild();
    fireAndForget(loadDevices());
}

// The flag picks the wording as well as the shape: floating is the logout failure with rounded
// corners, fixed is the general failure used for loading and ending sessions.
void DevicesPage::showFailureBar(bool floating) {
    PlainSnackBar::Options options;
    options.background = TapTile::destructiveColor();
    options.behavior = floating ? PlainSnackBar::Behavior::floating : PlainSnackBar::Behavior::fixed;
    if (floating)
        options.cornerRadius = 10;
    PlainSnackBar::show(this,
                        floating ? pickText(u"Logout failed. Please try again."_s, u"退出失败，请重试"_s,
                                            u"登出失敗，請重試"_s)
                                 : failedText(),
                        options);
}

void DevicesPage::terminateDevice(const DeviceInfo& device) {
    // The page and the device are parameters and not captures. Parameters are copied into the
    // coroutine's frame, whereas captures live in the lambda object, which is gone once this
    // statement ends while the coroutine is still waiting.
    fireAndForget([](QPointer<DevicesPage> page, DeviceInfo device) -> QCoro::Task<void> {
        const bool ended = co_await page->_terminateDevice(device);
        if (page)
            Q_EMIT page->terminateFinished(ended);
    }(this, device));
}

// Asks first, then ends the session on the server. It gives false for a declined dialog, a failed
// request and a page that has gone, so callers cannot tell these apart by the result. The device
// is taken by value because its row may be rebuilt or removed during the waits.
QCoro::Task<bool> DevicesPage::_terminateDevice(DeviceInfo device) {
    const QPointer<DevicesPage> self(this);
    Haptics::mediumImpact();
    const QString name = deviceDisplayName(device, AppLocalizations::currentLanguage());
    auto* dialog = new RootDialog(
        pickText(u"End Device Session"_s, u"终止设备会话"_s, u"終止裝置工作階段"_s),
        pickText(u"End the session for "_s + name + u"?"_s, u"确定要终止 "_s + name + u" 的会话吗？"_s,
                 u"確定要終止 "_s + name + u" 的工作階段嗎？"_s),
        {{u"cancel"_s, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), {}},
         {u"end"_s, pickText(u"End"_s, u"终止"_s, u"終止"_s), {}, true, true}},
        true, window());
    dialog->setObjectName(u"terminateDeviceDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    const QString answer = co_await dialog->waitClosed();
    // Any answer but "end" counts as no. Nothing has been sent at this point, so no failure bar
    // appears.
    if (!self || answer != u"end")
        co_return false;
    bool ended = false;
    try {
        api::ApiClient& client = m_container.read(apiClientProvider);
        const QString path = u"/user/devices/"_s + api::pathSegment(device.deviceId);
        const api::ApiResponse<QJsonValue> response = co_await client.del<QJsonValue>(path);
        ended = response.code() == 0;
    } catch (const std::exception& error) {
        debugPrint(u"[Devices] End session error: "_s + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return false;
    if (ended) {
        // The entry is taken out locally instead of loading the list again. It is matched by id
        // and not by position, as the list may have been replaced while the dialog was open.
        ui_->devices.removeIf([&](const DeviceInfo& entry) { return entry.deviceId == device.deviceId; });
        rebuild();
        // The count kept by the provider is out of date now. It is invalidated just if the
        // provider already exists.
        if (m_container.exists(deviceCountProvider))
            m_container.read(deviceCountProvider).invalidate();
        PlainSnackBar::Options options;
        options.behavior = PlainSnackBar::Behavior::fixed;
        PlainSnackBar::show(
            this, pickText(u"Device session ended"_s, u"已终止该设备会话"_s, u"已終止該裝置工作階段"_s),
            options);
    } else {
        showFailureBar(false);
    }
    co_return ended;
}

void DevicesPage::terminateAllOtherDevices() {
    fireAndForget(_terminateAllOtherDevices());
}

QCoro::Task<void> DevicesPage::_terminateAllOtherDevices() {
    const QPointer<DevicesPage> self(this);
    Haptics::mediumImpact();
    const AppLocalizations texts(AppLocalizations::currentLanguage());
    auto* dialog =
        new RootDialog(texts.get(u"terminate_all_other_devices"), texts.get(u"confirm_terminate_all"),
                       {{u"cancel"_s, texts.get(u"cancel"), {}},
                        {u"terminateAll"_s, texts.get(u"terminate_all"), {}, true, true}},
                       true, window());
    dialog->setObjectName(u"terminateAllDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    const QString answer = co_await dialog->waitClosed();
    if (!self)
        co_return;
    if (answer != u"terminateAll") {
        // Declining reports false just as a failed request does, but without a failure bar. If the
        // page is gone, no signal is sent at all.
        Q_EMIT terminateAllFinished(false);
        co_return;
    }
    bool ended = false;
    try {
        api::ApiClient& client = m_container.read(apiClientProvider);
        const api::ApiResponse<QJsonValue> response =
            co_await client.post<QJsonValue>(u"/user/devices/terminate-others"_s);
        ended = response.code() == 0;
    } catch (const std::exception& error) {
        debugPrint(u"[Devices] End other sessions error: "_s + QString::fromUtf8(error.what()));
    }
    if (!self)
        co_return;
    if (ended) {
        // The list is cut to the current device: with ids A, B and C and B current, only B stays.
        // The row that starts this is shown when others() is not empty, which requires a current
        // device.
        const QString kept = ui_->current ? ui_->current->deviceId : QString();
        ui_->devices.removeIf([&](const DeviceInfo& entry) { return entry.deviceId != kept; });
        rebuild();
        if (m_container.exists(deviceCountProvider))
            m_container.read(deviceCountProvider).invalidate();
        PlainSnackBar::Options options;
        options.behavior = PlainSnackBar::Behavior::fixed;
        PlainSnackBar::show(this, texts.get(u"all_devices_terminated"), options);
    } else {
        showFailureBar(false);
    }
    Q_EMIT terminateAllFinished(ended);
}

void DevicesPage::showLogoutConfirm() {
    // Guards against a second overlay from a double tap and against asking again while a logout is
    // running.
    if (ui_->loggingOut || ui_->logoutDialog)
        return;
    Haptics::mediumImpact();
    auto* overlay = new LogoutConfirmOverlay(this);
    ui_->logoutDialog = overlay;
    connect(overlay, &LogoutConfirmOverlay::logoutChosen, this, &DevicesPage::performLogout);
    overlay->show();
}

void DevicesPage::performLogout() {
    fireAndForget(_performLogout());
}

QCoro::Task<void> DevicesPage::_performLogout() {
    // The flag is tested and set with no wait between, so a second call cannot slip in and log out
    // twice.
    if (ui_->loggingOut)
        co_return;
    const QPointer<DevicesPage> self(this);
    ui_->loggingOut = true;
    rebuild();
    Haptics::mediumImpact();
    try {
        m_container.read(chatListProvider).reset();
        m_container.read(contactListProvider).reset();
        QCoro::Task<void> logout = m_container.read(authServiceProvider).logout();
        co_await std::move(logout);
        if (!self)
            co_return;
        // On success loggingOut stays true: the row keeps its spinner and refuses taps until the
        // router has replaced this page. Just the failure path below resets it.
        m_container.read(appRouterProvider).go(u"/login"_s);
    } catch (const std::exception& error) {
        debugPrint(u"[Devices] Logout error: "_s + QString::fromUtf8(error.what()));
        // The error is logged first, which needs nothing from the page. The flag, the bar and the
        // signal do, so they come after the check.
        if (!self)
            co_return;
        ui_->loggingOut = false;
        rebuild();
        showFailureBar(true);
        Q_EMIT logoutFailed();
    }
}

void DevicesPage::showQrScanner() {
    Haptics::selectionClick();
    if (m_container.exists(appRouterProvider))
        m_container.read(appRouterProvider).push(u"/scan"_s);
}

// Draws the body from the current state. The spinner and error views are made anew each time,
// while the list keeps its scroll area and refresh wrapper and gets a new column. Any change to Ui
// that should be seen has to be followed by this call.
void DevicesPage::rebuild() {
    const AppLocalizations texts(ui_->language->get().state());
    ui_->frame->setTitle(texts.get(u"devices"));
    auto* layout = static_cast<QVBoxLayout*>(ui_->body->layout());
    if (ui_->loading || showsError()) {
        if (ui_->bodyContent) {
            // The old content is hidden at once but deleted later, because the call may come from
            // inside it: a click on Retry leads here through retry(), and deleting the button
            // during its own signal would crash.
            ui_->bodyContent->hide();
            ui_->bodyContent->deleteLater();
            ui_->bodyContent = nullptr;
            // Both belong to the content being dropped. Clearing refresh also tells the list
            // branch below that it has to build a new wrapper.
            ui_->scroll = nullptr;
            ui_->refresh = nullptr;
        }
        auto* box = new QWidget(ui_->body);
        auto* column = new QVBoxLayout(box);
        column->addStretch();
        if (ui_->loading) {
            auto* ring = new SpinnerRing(32, 3, box);
            ring->setObjectName(u"devicesSpinner"_s);
            column->addWidget(ring, 0, Qt::AlignHCenter);
        } else {
            auto* icon = new DeviceGlyphView(DeviceGlyph::error, TapTile::destructiveColor(), 56, box);
            column->addWidget(icon, 0, Qt::AlignHCenter);
            auto* text = settingsColorLabel(*ui_->error, 15, AppColors::textSecondaryFor(this), box);
            text->setObjectName(u"devicesError"_s);
            text->setAlignment(Qt::AlignCenter);
            text->setWordWrap(true);
            column->addWidget(text);
            auto* retryButton = new QPushButton(pickText(u"Retry"_s, u"重试"_s, u"重試"_s), box);
            retryButton->setObjectName(u"devicesRetry"_s);
            retryButton->setEnabled(!ui_->retrying);
            connect(retryButton, &QPushButton::clicked, this, &DevicesPage::retry);
            column->addWidget(retryButton, 0, Qt::AlignHCenter);
        }
        column->addStretch();
        ui_->bodyContent = box;
        layout->addWidget(box);
        box->show();
        return;
    }
    // Runs at the change from spinner or error to list. Later rebuilds skip it, so a pull to
    // refresh that is still running keeps its indicator while the list below is replaced.
    if (!ui_->refresh) {
        if (ui_->bodyContent) {
            ui_->bodyContent->hide();
            ui_->bodyContent->deleteLater();
        }
        auto* scroll = settingsScrollArea(u"devicesList"_s);
        ui_->scroll = scroll;
        // A pull runs the same load as the first one. As loading is not set again, the list stays
        // visible meanwhile.
        ui_->refresh = new FancyRefreshIndicator(
            scroll, [this]() -> QCoro::Task<void> { return loadDevices(); }, 16, ui_->body);
        ui_->bodyContent = ui_->refresh;
        layout->addWidget(ui_->refresh);
        ui_->refresh->show();
    }
    // The order matters: the old column is retired first, and the position this returns is handed
    // on with the new column.
    const int position = retireSettingsColumn(ui_->scroll);
    QWidget* list = buildList();
    placeSettingsColumn(ui_->scroll, list, position);
}

// Builds a complete new column from the state and leaves it to the caller to place it. Colours and
// texts are read once here, which is why changes of theme and language trigger a rebuild.
QWidget* DevicesPage::buildList() {
    const AppLocalizations texts(ui_->language->get().state());
    const AppLanguage language = texts.language();
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    auto* column = new QWidget;
    column->setObjectName(u"devicesColumn"_s);
    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(16, 16, 16, 32);
    rows->setSpacing(8);
    const SettingsSectionTitle::Options titleOptions{true, SettingsSectionTitle::Tone::secondary, true};
    const auto sectionHeader = [&](const QString& name, const QString& title, const QString& trailing) {
        auto* header = new QWidget(column);
        header->setObjectName(name);
        auto* line = new QHBoxLayout(header);
        line->setContentsMargins(4, 8, 4, 0);
        line->addWidget(new SettingsSectionTitle(title, titleOptions, header), 1);
        // A header without trailing text gets no second label. When there is one, its object name
        // is derived: activeSessionsHeader gives activeSessionsHeaderTrailing.
        if (!trailing.isEmpty()) {
            auto* count = settingsColorLabel(trailing, 13, AppColors::textTertiaryFor(this), header);
            count->setObjectName(name + u"Trailing"_s);
            line->addWidget(count);
        }
        rows->addWidget(header);
    };
    const auto note = [&](const QString& name, const QString& text) {
        auto* label = new SettingsSectionNote(text, column);
        label->setObjectName(name);
        rows->addWidget(label);
    };

    // This device.
    sectionHeader(u"currentDeviceHeader"_s, texts.get(u"current_device"), {});
    {
        auto* card = new SettingsCard(column);
        auto* row = new QWidget(card);
        row->setObjectName(u"currentDeviceRow"_s);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 12, 16, 12);
        line->setSpacing(12);
        auto* icon = new DeviceGlyphView(DeviceGlyph::computer, AppColors::primaryFor(this), 44, row);
        icon->setObjectName(u"currentDeviceIcon"_s);
        icon->setFill(AppColors::primaryWithOpacity(this, 0.12), 10);
        line->addWidget(icon);
        auto* textColumn = new QVBoxLayout;
        textColumn->setSpacing(2);
        // This card is shown even when no current device is known or its name is empty; it then
        // bears the general desktop name, and the detail line gets an empty address if there is no
        // current device.
        const QString name = ui_->current && !ui_->current->deviceName.isEmpty()
                                 ? ui_->current->deviceName
                                 : deviceTypeName(u"desktop"_s, language);
        auto* title = settingsColorLabel(name, 16, AppColors::textPrimaryFor(this), row, true);
        title->setObjectName(u"currentDeviceName"_s);
        textColumn->addWidget(title);
        auto* detail =
            settingsColorLabel(currentDeviceDetail(ui_->version, ui_->current ? ui_->current->ip : QString()),
                               13, AppColors::textSecondaryFor(this), row);
        detail->setObjectName(u"currentDeviceDetail"_s);
        textColumn->addWidget(detail);
        line->addLayout(textColumn, 1);
        auto* badge = settingsColorLabel(u"● "_s + pickText(language, u"Online"_s, u"在线"_s, u"在線"_s), 12,
                                         kOnlineGreen, row, true);
        badge->setObjectName(u"currentDeviceOnline"_s);
        // The names are written with alpha, as the default form of QColor::name() drops it and the
        // pale background would turn solid green.
        badge->setStyleSheet(u"color: %1; background: %2; border-radius: 10px; padding: 3px 8px;"_s.arg(
            kOnlineGreen.name(QColor::HexArgb),
            AppColors::withOpacity(kOnlineGreen, 0.12).name(QColor::HexArgb)));
        line->addWidget(badge);
        card->addRow(row);
        rows->addWidget(card);
    }

    // Linking a desktop.
    sectionHeader(u"linkDeviceHeader"_s, texts.get(u"link_new_device"), {});
    {
        auto* card = new SettingsCard(column);
        auto* row = new DevicesTapRow(card);
        row->setObjectName(u"scanQrRow"_s);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(16, 12, 12, 12);
        line->setSpacing(12);
        auto* icon = new DeviceGlyphView(DeviceGlyph::qrScanner, AppColors::linkFor(this), 40, row);
        icon->setFill(AppColors::withOpacity(AppColors::linkFor(this), 0.12), 10);
        line->addWidget(icon);
        auto* textColumn = new QVBoxLayout;
        textColumn->setSpacing(2);
        textColumn->addWidget(
            settingsColorLabel(texts.get(u"scan_qr_code"), 16, AppColors::textPrimaryFor(this), row, true));
        textColumn->addWidget(settingsColorLabel(texts.get(u"login_to_other_device"), 13,
                                                 AppColors::textSecondaryFor(this), row));
        line->addLayout(textColumn, 1);
        line->addWidget(new DeviceGlyphView(DeviceGlyph::chevron, AppColors::textTertiaryFor(this), 20, row));
        row->onTap = [this] { showQrScanner(); };
        card->addRow(row);
        rows->addWidget(card);
    }
    note(u"scanQrHint"_s, texts.get(u"scan_qr_code_hint"));

    // The other sessions.
    const QList<DeviceInfo> others = this->others();
    sectionHeader(u"activeSessionsHeader"_s, texts.get(u"active_sessions"),
                  QString::number(others.size()) + u" "_s + texts.get(u"devices_count"));
    {
        auto* card = new SettingsCard(column);
        card->setObjectName(u"otherDevicesCard"_s);
        // Read once before the loop, so that the last-active times of all rows are measured from
        // the same moment.
        const Timestamp now = Clock::current().now();
        for (const DeviceInfo& device : others) {
            const QString ip = device.ip.isEmpty()
                                   ? pickText(language, u"Unknown IP"_s, u"未知IP"_s, u"未知 IP"_s)
                                   : device.ip;
            auto* row = new DeviceSessionRow(
                device, deviceDisplayName(device, language),
                ip + u" · "_s + formatLastActive(device.lastActive, device.lastActiveZoned, now, language),
                dark, card);
            // The device is captured by value, since the loop variable refers into a local list
            // that is gone by the time of a tap.
            connect(row, &DeviceSessionRow::tapped, this, [this, device] { terminateDevice(device); });
            // A swipe needs its own path and not terminateDevice(), because the row has to slide
            // back when the session was not ended. On success nothing is done to the row, as the
            // rebuild has already dropped it.
            connect(row, &DeviceSessionRow::swipedAway, this,
                    [this, device, guard = QPointer<DeviceSessionRow>(row)] {
                        fireAndForget([](QPointer<DevicesPage> page, DeviceInfo device,
                                         QPointer<DeviceSessionRow> row) -> QCoro::Task<void> {
                            const bool ended = co_await page->_terminateDevice(device);
                            if (!page)
                                co_return;
                            // The row may have been replaced while the dialog was open, for
                            // instance by a change of language, hence the guarded pointer. Its
                            // replacement starts at rest and needs no sliding back.
                            if (!ended && row)
                                row->slideBack();
                            Q_EMIT page->terminateFinished(ended);
                        }(this, device, guard));
                    });
            card->addRow(row);
        }
        if (others.isEmpty()) {
            auto* row = new QWidget(card);
            row->setObjectName(u"noOtherDevicesRow"_s);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(16, 16, 16, 16);
            line->setSpacing(12);
            line->addWidget(
                new DeviceGlyphView(DeviceGlyph::devices, AppColors::textTertiaryFor(this), 24, row));
            line->addWidget(settingsColorLabel(texts.get(u"no_other_devices"), 15,
                                               AppColors::textSecondaryFor(this), row),
                            1);
            card->addRow(row);
        }
        rows->addWidget(card);
    }
    note(u"suspiciousDeviceHint"_s, texts.get(u"suspicious_device_hint"));

    // Offered just when there is something to end; with no other devices the whole card is left
    // out.
    if (!others.isEmpty()) {
        auto* card = new SettingsCard(column);
        card->setObjectName(u"terminateAllCard"_s);
        DevicesTapRow* row = devicesActionRow(DeviceGlyph::sweep, texts.get(u"terminate_all_other_devices"),
                                              kEndAllOrange, false, card);
        row->setObjectName(u"terminateAllRow"_s);
        row->onTap = [this] { terminateAllOtherDevices(); };
        card->addRow(row);
        rows->addWidget(card);
    }

    {
        auto* card = new SettingsCard(column);
        // While a logout runs, the text, the spinner and the block on taps all come from the same
        // flag, so the row cannot look idle and yet refuse a tap.
        DevicesTapRow* row = devicesActionRow(
            DeviceGlyph::logout, ui_->loggingOut ? texts.get(u"logging_out") : texts.get(u"logout"),
            TapTile::destructiveColor(), ui_->loggingOut, card);
        row->setObjectName(u"logoutRow"_s);
        row->onTap = [this] { showLogoutConfirm(); };
        card->addRow(row);
        rows->addWidget(card);
    }
    note(u"logoutHint"_s, texts.get(u"logout_hint"));
    rows->addStretch();
    return column;
}

}  // namespace zuvaro::app

#include "moc_devices_page.cpp"
