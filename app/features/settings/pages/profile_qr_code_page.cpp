/*
 * Turns the signed-in user into a QR contact card page and, on request, into a PNG file handed to
 * ShareService with a text. Auth state flows through ProfileQrIdentity::of into m_identity and
 * from there to the card, while m_style picks the colours of the card, the scan button and the
 * gradient. build() has to run before applyIdentity() and applyStyle(), which write to the widgets
 * it makes. Sharing is a coroutine that suspends several times, so it works from copies and checks
 * that the page still exists. Written files are listed in m_files and removed with the page.
 */
#include "app/features/settings/pages/profile_qr_code_page.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/theme/app_colors.h"
#include "app/core/utils/qr_payload.h"
#include "app/features/home/widgets/notifier_watch.h"
#include "app/features/settings/pages/profile_editor_views.h"
#include "app/features/settings/pages/profile_qr_card_views.h"
#include "app/features/settings/widgets/settings_glyphs.h"
#include "app/features/settings/widgets/settings_kit.h"
#include "app/shared/utils/share_service.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/escape_closes.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTimer>

#include <exception>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// The position in this table is the style index that selectStyle() takes, so reordering rows
// changes what an index means; row 0 is the page's initial style.
const std::array<QrCardStyle, kQrCardStyleCount>& qrCardStyles() {
    // Built once, on the first call, so the returned reference stays valid for later callers. Each
    // colour is written as 0xAARRGGBB: without the leading FF it would be transparent.
    static const std::array<QrCardStyle, kQrCardStyleCount> styles{{
        {u"Classic"_s, u"🏠"_s, QColor::fromRgba(0xFF69B45B), QColor::fromRgba(0xFF2E9678),
         QColor::fromRgba(0xFFE9F5B8), QColor::fromRgba(0xFF96D3A6)},
        {u"Fresh"_s, u"🐤"_s, QColor::fromRgba(0xFF75B95D), QColor::fromRgba(0xFF3A9D7D),
         QColor::fromRgba(0xFFE4F7C9), QColor::fromRgba(0xFFAAD9B6)},
        {u"Ice"_s, u"⛄"_s, QColor::fromRgba(0xFF64A7E8), QColor::fromRgba(0xFF7B84E8),
         QColor::fromRgba(0xFFE2F4FF), QColor::fromRgba(0xFFC2D5FF)},
        {u"Gem"_s, u"💎"_s, QColor::fromRgba(0xFFC48BE8), QColor::fromRgba(0xFF8FA7F8),
         QColor::fromRgba(0xFFF2DDF8), QColor::fromRgba(0xFFD4E9FF)},
        {u"Ocean"_s, u"🌊"_s, QColor::fromRgba(0xFF4AA8C8), QColor::fromRgba(0xFF3D8CE1),
         QColor::fromRgba(0xFFDDF6F8), QColor::fromRgba(0xFFAED8F2)},
    }};
    return styles;
}

namespace {

// The trimmed username with one leading "@" removed, trimmed again; none when empty.
std::optional<QString> handleOf(const QString& username) {
    // For example " @ ann " gives "ann", "@@ann" gives "@ann" because one sign is taken off, and a
    // lone "@" gives none.
    QString handle = username.trimmed();
    if (handle.startsWith(u'@'))
        handle = handle.mid(1).trimmed();
    return handle.isEmpty() ? std::nullopt : std::optional<QString>(handle);
}

}  // namespace

// Without a user the id, handle and payload stay empty and the texts fall back to fixed wording,
// so the card has something to show in every case.
ProfileQrIdentity ProfileQrIdentity::of(const std::optional<User>& user) {
    ProfileQrIdentity identity;
    identity.userId = user ? user->uuid.trimmed() : QString();
    identity.handle = user ? handleOf(user->username) : std::nullopt;
    const QString nickname = user ? user->nickname.trimmed() : QString();
    // The handle is used here without its "@"; only the chip and the big handle put the sign back.
    if (!nickname.isEmpty())
        identity.displayName = nickname;
    else if (identity.handle)
        identity.displayName = *identity.handle;
    else
        identity.displayName = pickText(u"Not signed in"_s, u"未登录"_s, u"未登入"_s);
    // The payload depends on the id alone, so a user without a handle still gets a QR code. An
    // empty payload is what later makes sharing send text only.
    identity.payload = identity.userId.isEmpty() ? QString() : buildUserQrPayload(identity.userId);
    // Without a handle the chip shows the id: up to 8 characters whole, a longer one cut to its
    // first 6, so "abcd1234" stays and "abcd12345" becomes "abcd12". That short form cannot be
    // tapped, as chipTappable() asks for a handle.
    if (identity.handle)
        identity.chipText = u"@"_s + *identity.handle;
    else if (!identity.userId.isEmpty())
        identity.chipText = identity.userId.size() <= 8 ? identity.userId : identity.userId.left(6);
    else
        identity.chipText = identity.displayName;
    identity.bigHandle = identity.handle ? u"@"_s + identity.handle->toUpper() : u"@VARELOIM"_s;
    return identity;
}

namespace {

constexpr int kDoodleStep = 92;
// The shift alternates from one diagonal to the next, so moving by one step flips it and moving by
// two restores it: the pattern repeats after 184 pixels each way.
constexpr int kDoodlePeriod = 2 * kDoodleStep;
// How far a cell's shapes reach from its corner point (x, y), the pen included.
constexpr qreal kReachLeft = 44;
// The rounded box ends 56 to the right of its cell, and a shifted cell moves 36 further. The reach
// must not be less than what is drawn, or paintCells() would skip cells that still show at the
// edge of an area.
constexpr qreal kReachRight = 58 + 36;
// The short stroke goes up to 34 above the corner point.
constexpr qreal kReachUp = 36;
// The lowest point given to the wave is a control point 54 below the corner; the curve itself
// stays above it.
constexpr qreal kReachDown = 56;

}  // namespace

void QrDoodleBackgroundPainter::paint(QPainter& painter, const QSizeF& size) const {
    // Every cell of the loop, also those whose shapes fall outside: the pattern as it stands.
    paintCells(painter, QRectF(), size, false);
}

// Walks the grid row by row and skips cells that cannot touch `area`. The painter's state is saved
// and restored, so callers keep their own pen, brush and transform.
void QrDoodleBackgroundPainter::paintCells(QPainter& painter, const QRectF& area, const QSizeF& size,
                                           bool periodic) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_color, 1.3);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pattern's own loop starts at (-24, -20); a periodic one also has cells before it.
    const int firstY = periodic ? -20 - kDoodlePeriod : -20;
    const int firstX = periodic ? -24 - kDoodlePeriod : -24;
    // Runs one step beyond the size because cells whose corner lies outside still reach back in,
    // up to 36 upwards and 44 to the left.
    for (int y = firstY; y < size.height() + kDoodleStep; y += kDoodleStep) {
        // Only a valid area filters; paint() passes a null rectangle, which draws every cell.
        if (area.isValid() && (y + kReachDown < area.top() || y - kReachUp > area.bottom()))
            continue;
        for (int x = firstX; x < size.width() + kDoodleStep; x += kDoodleStep) {
            if (area.isValid() && (x + kReachRight < area.left() || x - kReachLeft > area.right()))
                continue;
            // The first cell has x + y = -44, which gives k = 0, and the next diagonal has 48,
            // also 0; after that 140 gives 1 and 232 gives 2. So the first two diagonals are both
            // unshifted, and from there on the shift alternates.
            const int k = (x + y) / kDoodleStep;  // truncated toward zero
            // Periodic: the diagonal index n = k + 1 decides, which differs only on the first cell.
            const bool shifted = periodic ? ((x + y + 44) / kDoodleStep) % 2 == 0 : k % 2 != 0;
            // The shift moves the whole cell sideways: every shape below is placed from cx, while
            // y stays as it is.
            const qreal cx = shifted ? x + 36 : x;
            painter.drawEllipse(QPointF(cx, y), 16, 16);
            painter.drawRoundedRect(QRectF(cx + 28, y + 15, 28, 18), 6, 6);
            QPainterPath wave;
            wave.moveTo(cx - 28, y + 36);
            wave.quadTo(QPointF(cx - 8, y + 18), QPointF(cx + 10, y + 38));
            wave.quadTo(QPointF(cx + 24, y + 54), QPointF(cx + 42, y + 34));
            painter.drawPath(wave);
            painter.drawLine(QPointF(cx - 42, y - 18), QPointF(cx - 22, y - 34));
        }
    }
    painter.restore();
}

// Fills the picture with a repeated tile instead of drawing each cell, then repairs the top-left
// corner, where the real pattern departs from the repetition. The result carries `ratio` as its
// device pixel ratio, so it is drawn at `size` in logical pixels.
QImage QrDoodleBackgroundPainter::render(const QSize& size, qreal ratio) const {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    // An empty size or a failed allocation gives a null image, which is returned as it is; a
    // painter could not be opened on it.
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    // At ratio 1.25 the period is 230 pixels and can be tiled; at 1.1 it would be 202.4, and a
    // rounded tile would drift further from the true pattern with each repeat.
    const qreal periodPixels = kDoodlePeriod * ratio;
    if (!qFuzzyCompare(periodPixels, qreal(qRound(periodPixels)))) {
        // A period of no whole number of pixels would not repeat cleanly: every shape, then.
        image.setDevicePixelRatio(ratio);
        QPainter painter(&image);
        paint(painter, QSizeF(size));
        return image;
    }
    // One period, drawn with its neighbours' shapes that reach into it.
    QImage tile(qRound(periodPixels), qRound(periodPixels), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the shapes cover only part of the tile, so it has
    // to be cleared first.
    tile.fill(Qt::transparent);
    {
        // This scope ends the painter before the tile is used as a brush.
        QPainter painter(&tile);
        painter.scale(ratio, ratio);
        const QRectF period(0, 0, kDoodlePeriod, kDoodlePeriod);
        // With this area nine cells are drawn, x at -24, 68 and 160 and y at -20, 72 and 164.
        // Shapes that cross the tile's edge thereby appear on both sides, and the seams match.
        paintCells(painter, period, period.size() + QSizeF(kDoodlePeriod, kDoodlePeriod), true);
    }
    QPainter painter(&image);
    // Filled before scaling and while the image's ratio is still 1, so one tile pixel lands on one
    // image pixel.
    painter.fillRect(image.rect(), QBrush(tile));
    // The first cell is the period's one exception: its corner is drawn again exactly.
    const QRectF corner(0, 0, 68 + 36 + 2, 34 + 2);
    painter.scale(ratio, ratio);
    // Source mode replaces pixels. Filling with transparent in the normal mode would change
    // nothing and leave the shifted cell in place.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(corner, Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // The neighbours that reach into the corner are drawn again with it. The clip stops them from
    // being painted a second time outside, where a translucent pen would come out darker.
    painter.setClipRect(corner);
    paintCells(painter, corner, QSizeF(size), false);
    painter.end();
    // Set only now because the painter was already scaled by hand; setting it earlier would apply
    // the ratio twice.
    image.setDevicePixelRatio(ratio);
    return image;
}

QString qrShareFileNamePart(const QString& displayName) {
    static const QRegularExpression unsafe(u"[\\\\/:*?\"<>|\\s]+"_s);
    static const QRegularExpression underscores(u"_+"_s);
    QString part = displayName;
    part.replace(unsafe, u"_"_s);
    // Needed after the first pass, since an underscore in the name can stand beside a replaced
    // run: "a_ /b" becomes "a__b" and then "a_b". A name made only of separators ends as "_", not
    // as "user".
    part.replace(underscores, u"_"_s);
    return part.isEmpty() ? u"user"_s : part;
}

// ---- the page ---------------------------------------------------------------------------------

struct ProfileQRCodePage::Ui {
    // Owned here and so destroyed with ui_, before the QWidget base deletes the child widgets its
    // callback writes to. The raw pointers below belong to their Qt parents.
    std::unique_ptr<NotifierWatch<AuthService>> auth;
    QScrollArea* scroll = nullptr;
    QLabel* title = nullptr;
    QAbstractButton* close = nullptr;
    QrCardBoundary* card = nullptr;
    QrStylePicker* picker = nullptr;
    QrPrimaryButton* share = nullptr;
    QrScanButton* scan = nullptr;
    ClockAnimation* entrance = nullptr;
};

ProfileQRCodePage::ProfileQRCodePage(ProviderContainer& container, std::chrono::milliseconds entrance,
                                     QWidget* parent)
    : QWidget(parent), m_container(container), m_entrance(entrance), ui_(std::make_unique<Ui>()) {
    setObjectName(u"ProfileQRCodePage"_s);
    // close() here is this class's own method, which pops the route; it hides QWidget::close().
    closeOnEscape(this, [this] { close(); });
    m_identity = ProfileQrIdentity::of(container.read(authServiceProvider).state().user);
    build();
    // Created after build(), as its callback writes to the card. It reads the user afresh on each
    // change instead of keeping a copy.
    ui_->auth = std::make_unique<NotifierWatch<AuthService>>(container, authServiceProvider, this, [this] {
        m_identity = ProfileQrIdentity::of(m_container.read(authServiceProvider).state().user);
        applyIdentity();
    });
    applyIdentity();
    applyStyle();
    ui_->entrance = new ClockAnimation(entrance, QEasingCurve::OutCubic, this);
    connect(ui_->entrance, &ClockAnimation::valueChanged, this,
            [this](qreal value) { ui_->card->setScale(value); });
    // An entrance of zero or less shows the card at full size at once. Otherwise the scale is put
    // to 0 first, so the card is not seen at full size before the animation begins.
    if (entrance.count() > 0) {
        ui_->card->setScale(0);
        ui_->entrance->animateTo(1);
    } else {
        ui_->entrance->setValue(1);
        ui_->card->setScale(1);
    }
}

ProfileQRCodePage::~ProfileQRCodePage() {
    // The shared pictures were only for the hand-over: a contact card is not left lying about.
    for (const QString& path : std::as_const(m_files))
        QFile::remove(path);
}

const QrCardStyle& ProfileQRCodePage::style() const {
    // selectStyle() stores the index unchecked, so it is clamped where it is used: 7 would give
    // the last style, index 4.
    return qrCardStyles()[std::clamp(m_style, 0, kQrCardStyleCount - 1)];
}

qreal ProfileQRCodePage::cardScale() const {
    return ui_->card->scale();
}
QWidget* ProfileQRCodePage::cardBoundary() const {
    return ui_->card;
}
QWidget* ProfileQRCodePage::chip() const {
    return ui_->card->chip();
}
QLabel* ProfileQRCodePage::nameLabel() const {
    return ui_->card->nameLabel();
}
QLabel* ProfileQRCodePage::bigHandleLabel() const {
    return ui_->card->bigHandleLabel();
}
QAbstractButton* ProfileQRCodePage::shareButton() const {
    return ui_->share;
}
QAbstractButton* ProfileQRCodePage::closeButton() const {
    return ui_->close;
}
QAbstractButton* ProfileQRCodePage::scanButton() const {
    return ui_->scan;
}

QList<QWidget*> ProfileQRCodePage::thumbnails() const {
    return ui_->picker->thumbnails();
}

void ProfileQRCodePage::build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ui_->scroll = settingsScrollArea(u"profileQrScroll"_s);
    ui_->scroll->setParent(this);
    auto* content = new QWidget;
    content->setObjectName(u"profileQrContent"_s);
    // No background of its own: the page's gradient and doodle show through.
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 24);
    column->setSpacing(16);

    // 1. The title and the close circle.
    auto* top = new QWidget(content);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(56, 0, 16, 0);
    ui_->title = new QLabel(pickText(u"My QR Code"_s, u"我的二维码"_s, u"我的二維碼"_s), top);
    ui_->title->setObjectName(u"profileQrTitle"_s);
    ui_->title->setAlignment(Qt::AlignCenter);
    ui_->title->setStyleSheet(
        u"color: #1C1C1E; font-size: 18px; font-weight: 600; background: transparent;"_s);
    topRow->addWidget(ui_->title, 1);
    auto* close = new QrCloseButton(top);
    close->setObjectName(u"profileQrClose"_s);
    // The local variable `close` hides the method of the same name, hence the explicit this->.
    connect(close, &QAbstractButton::clicked, this, [this] { this->close(); });
    ui_->close = close;
    topRow->addWidget(close);
    column->addWidget(top);

    // 2. The card.
    ui_->card = new QrCardBoundary(content);
    connect(ui_->card, &QrCardBoundary::chipTapped, this, &ProfileQRCodePage::copyChip);
    column->addWidget(ui_->card, 0, Qt::AlignHCenter);

    // 3. The style picker.
    ui_->picker = new QrStylePicker(content);
    connect(ui_->picker, &QrStylePicker::styleTapped, this, [this](int index) {
        Haptics::selectionClick();
        selectStyle(index);
    });
    column->addWidget(ui_->picker);

    // 4. Share, 5. Scan.
    ui_->share = new QrPrimaryButton(pickText(u"Share QR Code"_s, u"分享二维码"_s, u"分享二維碼"_s), content);
    ui_->share->setObjectName(u"profileQrShare"_s);
    connect(ui_->share, &QAbstractButton::clicked, this, &ProfileQRCodePage::shareQrCard);
    auto* shareRow = new QHBoxLayout;
    shareRow->setContentsMargins(24, 0, 24, 0);
    shareRow->addWidget(ui_->share);
    column->addLayout(shareRow);
    ui_->scan = new QrScanButton(pickText(u"Scan QR Code"_s, u"扫描二维码"_s, u"掃描二維碼"_s), content);
    ui_->scan->setObjectName(u"profileQrScan"_s);
    connect(ui_->scan, &QAbstractButton::clicked, this, [this] {
        Haptics::selectionClick();
        this->close();
    });
    column->addWidget(ui_->scan, 0, Qt::AlignHCenter);
    column->addStretch(1);

    ui_->scroll->setWidget(content);
    layout->addWidget(ui_->scroll);
}

// The avatar is read from the auth state here because ProfileQrIdentity does not carry it;
// m_identity must already be up to date.
void ProfileQRCodePage::applyIdentity() {
    const std::optional<User> user = m_container.read(authServiceProvider).state().user;
    ui_->card->setIdentity(m_identity, user ? user->avatar : std::nullopt);
}

// Pushes the style to each widget that depends on it. The share button takes the theme's colours
// instead of the card's, and update() is needed for the gradient, which the page paints itself.
void ProfileQRCodePage::applyStyle() {
    const QrCardStyle& current = style();
    ui_->card->setCardStyle(current);
    ui_->picker->setSelected(std::clamp(m_style, 0, kQrCardStyleCount - 1));
    ui_->share->setColors(AppColors::primaryFor(this), AppColors::onPrimaryFor(this));
    ui_->scan->setColor(current.accent);
    update();
}

void ProfileQRCodePage::selectStyle(int index) {
    if (index == m_style)
        return;
    m_style = index;
    applyStyle();
}

void ProfileQRCodePage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QrCardStyle& current = style();
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, current.top);
    gradient.setColorAt(1, current.bottom);
    painter.fillRect(rect(), gradient);
    QColor doodle(Qt::white);
    doodle.setAlphaF(kDoodleOpacity);
    // The pattern is drawn again only for a new colour or size.
    const QrDoodleBackgroundPainter painterOfNow(doodle);
    // render() sizes its image with the same multiplication, so the comparison holds until the
    // size or the screen's ratio changes: 400 by 800 at 1.5 is 600 by 1200 both times. The doodle
    // is the same white for every style, so choosing another style reuses the picture.
    if (m_doodle.isNull() || m_doodle.size() != size() * devicePixelRatioF() ||
        painterOfNow.shouldRepaint(QrDoodleBackgroundPainter(m_doodleColor))) {
        m_doodle = painterOfNow.render(size(), devicePixelRatioF());
        m_doodleColor = doodle;
    }
    painter.drawImage(QPointF(0, 0), m_doodle);
}

void ProfileQRCodePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The gradient spans the whole height, so a new size changes every row and not only the
    // uncovered strip.
    update();
}

// Does nothing when the container has no router or when the router has nothing to pop.
void ProfileQRCodePage::close() {
    if (!m_container.exists(appRouterProvider))
        return;
    router::Router& router = m_container.read(appRouterProvider);
    if (router.canPop())
        router.pop();
}

// ---- copying and sharing ------------------------------------------------------------------------

void ProfileQRCodePage::copyChip() {
    // This method is public, so the rule is checked here as well as by the chip. What is copied
    // includes the "@".
    if (!m_identity.chipTappable())
        return;
    Haptics::lightImpact();
    QGuiApplication::clipboard()->setText(m_identity.chipText);
    PlainSnackBar::Options options;
    options.cornerRadius = 10;
    options.duration = std::chrono::milliseconds(1000);
    PlainSnackBar::show(this, pickText(u"Username copied"_s, u"用户名已复制"_s, u"使用者名稱已複製"_s),
                        options);
}

QImage ProfileQRCodePage::renderCard(qreal ratio) const {
    return ui_->card->render(ratio);
}

QString ProfileQRCodePage::shareFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/qr_share"_s;
}

void ProfileQRCodePage::shareQrCard() {
    fireAndForget(_shareQrCard());
}

namespace {

// Touches no widget, so it can run on a worker thread. Any failure gives an empty array, which the
// caller treats as no picture.
QByteArray encodePng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

// The text is taken by value so that it lives in the coroutine's own frame while the share is
// pending. A failure here is only logged, as there is nothing further to fall back to.
QCoro::Task<void> shareTextAlone(QString text) {
    const ShareResult result = co_await ShareService::shareText(text, QString(), std::nullopt);
    if (!result.ok())
        debugPrint(u"[ProfileQRCode] Share failed: "_s + result.failure.value_or(QString()));
}

}  // namespace

// Draws the card, encodes it off the GUI thread, writes the file and hands it over; when one of
// these steps fails, the text is shared alone. A call while m_sharing is set returns at once and
// emits nothing.
QCoro::Task<void> ProfileQRCodePage::_shareQrCard() {
    if (m_sharing)
        co_return;
    Haptics::mediumImpact();
    // The page can be destroyed during any co_await. After each one `self` is checked before a
    // member is touched, and the identity and text are copies that outlive the page.
    const QPointer<ProfileQRCodePage> self(this);
    const ProfileQrIdentity identity = m_identity;
    const QString text = identity.displayName +
                         pickText(u"'s QR contact card\n"_s, u"的二维码名片\n"_s, u"的二維碼名片\n"_s) +
                         identity.payload;
    if (identity.payload.isEmpty()) {
        co_await shareTextAlone(text);
        if (self)
            Q_EMIT shareFinished();
        co_return;
    }
    m_sharing = true;
    ui_->share->setBusy(true);
    // Carries the outcome out of the try block, because C++ does not allow co_await inside a catch
    // handler and the fallback has to wait.
    bool handedOver = false;
    try {
        // The picture is taken once the frame being drawn now is done.
        QTimer frame;
        frame.setSingleShot(true);
        frame.start(0);
        co_await frame;
        if (!self)
            co_return;
        // Ends a running entrance, so a share tapped early still captures the card at full scale.
        ui_->entrance->setValue(1);
        const QImage image = renderCard(kSharePixelRatio);
        if (image.isNull()) {
            debugPrint(u"[ProfileQRCode] Share failed: the card could not be drawn"_s);
        } else {
            QFuture<QByteArray> encoding = QtConcurrent::run(encodePng, image);
            const QByteArray png = co_await encoding;
            if (!self)
                co_return;
            if (png.isEmpty()) {
                debugPrint(u"[ProfileQRCode] Share failed: the picture has no bytes"_s);
            } else if (const std::optional<QString> path = writeShareFile(png, identity.displayName)) {
                // The list, the type and the text are named locals, so they stay alive in this
                // frame until the task has finished.
                const QStringList files{*path};
                const QString mimeType = u"image/png"_s;
                QCoro::Task<ShareResult> handOver = ShareService::shareFiles(files, mimeType, text);
                const ShareResult result = co_await std::move(handOver);
                if (result.ok())
                    handedOver = true;
                else
                    debugPrint(u"[ProfileQRCode] Share failed: "_s + result.failure.value_or(QString()));
            }
        }
    } catch (const std::exception& error) {
        debugPrint(u"[ProfileQRCode] Share failed: "_s + QString::fromUtf8(error.what()));
    }
    // Uses only local values, so it may run even when the page has gone in the meantime; `self` is
    // checked after it.
    if (!handedOver)
        co_await shareTextAlone(text);
    if (!self)
        co_return;
    // The early returns above, once m_sharing is set, happen only when the page is gone, so a
    // living page gets its button back after a failed hand-over too.
    m_sharing = false;
    ui_->share->setBusy(false);
    Q_EMIT shareFinished();
}

std::optional<QString> ProfileQRCodePage::writeShareFile(const QByteArray& png, const QString& displayName) {
    const QString folder = shareFolder();
    // mkpath() also succeeds for a folder that exists, so the permissions are set every time. The
    // execute bit is what lets the owner enter the folder.
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(folder,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        debugPrint(u"[ProfileQRCode] Share failed: no private folder"_s);
        return std::nullopt;
    }
    // Pictures an earlier run left behind go now; links are never followed or removed.
    QDirIterator earlier(folder, {u"varelo_qr_*.png"_s}, QDir::Files | QDir::Hidden | QDir::System);
    while (earlier.hasNext()) {
        const QString path = earlier.next();
        // Files this page shared earlier are kept while it is open and removed by its destructor.
        if (!QFileInfo(path).isSymLink() && !m_files.contains(path))
            QFile::remove(path);
    }
    // The prefix and ending must match the pattern swept above, or leftovers would never be found.
    // "Ann / Bo" at 1000 ms gives "varelo_qr_Ann_Bo_1000.png"; a second share within the same
    // millisecond would meet the existing name and fail to open.
    const QString path = folder + u"/varelo_qr_"_s + qrShareFileNamePart(displayName) + u"_"_s +
                         QString::number(Clock::current().now().millisecondsSinceEpoch()) + u".png"_s;
    QFile file(path);
    // A new file of our own only, readable by this user from its creation: nothing planted at the
    // name is followed or overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        debugPrint(u"[ProfileQRCode] Share failed: "_s + file.errorString());
        return std::nullopt;
    }
    // Writes are buffered, so a full disk may show only at flush(). The partial file is then
    // removed, and its path never reaches m_files.
    if (file.write(png) != png.size() || !file.flush()) {
        debugPrint(u"[ProfileQRCode] Share failed: "_s + file.errorString());
        file.close();
        file.remove();
        return std::nullopt;
    }
    m_files.append(path);
    return path;
}

void pushProfileQrCodePage(ProviderContainer& container) {
    if (!container.exists(appRouterProvider))
        return;
    // The view function runs later and the page keeps a reference, so the container has to outlive
    // the pushed page.
    ProviderContainer* owner = &container;
    router::Page page;
    page.kind = router::PageKind::fade;
    // Taken from the fade transition itself, so the card scales in for as long as the page fades
    // in.
    const std::chrono::milliseconds entrance = router::transitionTiming(router::PageKind::fade).forward;
    page.view = [owner, entrance](const router::RouterState&) -> QWidget* {
        return new ProfileQRCodePage(*owner, entrance);
    };
    container.read(appRouterProvider).pushPage(u"profileQrCode"_s, std::move(page));
}

}  // namespace zuvaro::app

#include "moc_profile_qr_code_page.cpp"
