/*
 * Paints the profile QR card, its style picker and its buttons. Content reaches the card through
 * setIdentity and setCardStyle, which hand payload and colours on to the QR block, where the
 * payload becomes a module image. At scale 1 the card is its own painted background with live
 * child widgets on top; below 1, setScale hides the children and paintEvent stretches a pixmap
 * produced by render. The ring, chip fill and hint icon are drawn in the card's event filter. The
 * picker forwards a thumbnail's tap as a signal, and the selection changes only when setSelected
 * is called.
 */
#include "app/features/settings/pages/profile_qr_card_views.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/features/settings/pages/profile_editor_views.h"
#include "app/features/settings/widgets/settings_glyphs.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/progress_ring.h"
#include "app/shared/widgets/qr_code_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Side of a finder pattern, in modules.
constexpr int kFinder = 7;

// True for the three corners that hold finders; the bottom-right corner has none and stays
// ordinary data. With n = 21 the right-hand finder covers x 14 to 20 and y 0 to 6.
bool inFinderArea(int x, int y, int n) {
    return (x < kFinder && y < kFinder) || (x >= n - kFinder && y < kFinder) ||
           (x < kFinder && y >= n - kFinder);
}

QLabel* cardLabel(QWidget* parent, int pixelSize, bool bold, const QColor& color) {
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    // Display names reach a label made here, so plain text keeps any markup in a name as the
    // characters typed.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // The card is white in both themes: the colour is the label's own, over the app's sheet.
    label->setStyleSheet(u"color: %1; background: transparent;"_s.arg(color.name(QColor::HexArgb)));
    return label;
}

// A label cut with an ellipsis at its width, one line.
void setElided(QLabel* label, const QString& text, int width) {
    // The cut is measured with the label's current font, so the font has to be set before this
    // call; cardLabel does that. A later font change would need the text elided again from the
    // full string.
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
    label->setToolTip(text);
}

void paintQrIcon(QPainter& painter, const QRectF& box, const QColor& color) {
    paintSettingsGlyph(painter, SettingsGlyph::qrCode, box, color);
}

}  // namespace

// Expects a square image with one byte per module, where 0 means dark: the width is used as the
// row count too, and each row is read bytewise. The painter's state is restored on both ways out.
void paintStyledQrCode(QPainter& painter, const QRectF& box, const QImage& modules, const QColor& accent,
                       const QColor& ink) {
    painter.save();
    painter.fillRect(box, Qt::white);
    const int n = modules.width();
    // A null image has width 0: the box stays plain white, and the division by n below is never
    // reached.
    if (n <= 0) {
        painter.restore();
        return;
    }
    // The shorter side sets the module size, so the code stays square and is centred along the
    // longer side. A 192 by 192 box with 21 modules gives about 9.14 per module, a fraction, which
    // matters for the drawing below.
    const qreal m = qMin(box.width(), box.height()) / n;
    const QPointF origin(box.center().x() - m * n / 2, box.center().y() - m * n / 2);
    painter.setPen(Qt::NoPen);
    // Modules rarely start on whole pixels. With smoothing on, the shared edges of neighbouring
    // dark modules would blend with the white behind and show as faint seams.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < n; ++y) {
        const uchar* line = modules.constScanLine(y);
        for (int x = 0; x < n; ++x) {
            // Light modules are already there as the white background. Finder areas are left out
            // here because the circles below replace them; drawing both would leave square corners
            // sticking out around the rings.
            if (line[x] != 0 || inFinderArea(x, y, n))
                continue;
            painter.fillRect(QRectF(origin.x() + x * m, origin.y() + y * m, m, m), ink);
        }
    }
    // The finders as a ring of one module and a disc of three, which a reader finds as it finds
    // squares: any line through the centre crosses them in the 1:1:3:1:1 rhythm.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(accent);
    for (const QPoint corner : {QPoint(0, 0), QPoint(n - kFinder, 0), QPoint(0, n - kFinder)}) {
        // The centre of a finder lies 3.5 modules in from its corner, hence 2.0 rather than 2:
        // integer division would give 3 and shift the circles by half a module.
        const QPointF centre(origin.x() + (corner.x() + kFinder / 2.0) * m,
                             origin.y() + (corner.y() + kFinder / 2.0) * m);
        QPainterPath ring;
        ring.addEllipse(centre, 3.5 * m, 3.5 * m);
        ring.addEllipse(centre, 2.5 * m, 2.5 * m);
        // Odd-even filling leaves the area inside the smaller ellipse empty, so the white
        // background shows between ring and disc.
        ring.setFillRule(Qt::OddEvenFill);
        painter.drawPath(ring);
        painter.drawEllipse(centre, 1.5 * m, 1.5 * m);
    }
    painter.restore();
}

// ---- QR block ---------------------------------------------------------------------------------

QrCodeBlock::QrCodeBlock(QWidget* parent) : QWidget(parent) {
    setObjectName(u"profileQrBlock"_s);
    setFixedSize(212, 212);
}

void QrCodeBlock::setPayload(const QString& payload) {
    // An unchanged payload is skipped only if it is empty or already has a code. A non-empty
    // payload whose encoding gave a null image is therefore tried again on the next call with the
    // same text.
    if (payload == m_payload && (payload.isEmpty() || !m_modules.isNull()))
        return;
    m_payload = payload;
    m_modules = encodeQrModules(payload, QrErrorCorrection::low);
    update();
}

// Colours are applied only when painting, so a change of style repaints the block without encoding
// the payload again.
void QrCodeBlock::setColors(const QColor& accent, const QColor& ink) {
    m_accent = accent;
    m_ink = ink;
    update();
}

void QrCodeBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
    // Covers both an empty block and a payload that could not be encoded. The insets of 60 leave a
    // 92 by 92 icon in the middle of the 212 block.
    if (m_modules.isNull()) {
        paintQrIcon(painter, QRectF(rect()).adjusted(60, 60, -60, -60), QColor::fromRgba(0xFFBDBDBD));
        return;
    }
    // The inset of 10 keeps a white border around the modules and leaves them a 192 by 192 square,
    // clear of the rounded corners.
    paintStyledQrCode(painter, QRectF(rect()).adjusted(10, 10, -10, -10), m_modules, m_accent, m_ink);
}

// ---- card -------------------------------------------------------------------------------------

QrCardBoundary::QrCardBoundary(QWidget* parent) : QWidget(parent) {
    setObjectName(u"profileQrCard"_s);
    m_content = new QWidget(this);
    m_content->setObjectName(u"profileQrCardContent"_s);
    m_content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 0, 16, 20);
    column->setSpacing(8);
    m_ring = new QWidget(m_content);
    m_ring->setObjectName(u"profileQrRing"_s);
    m_ring->setFixedSize(kRing, kRing);
    // The ring is a plain widget with no paint code of its own; eventFilter draws it. The avatar
    // is its child and so appears on top.
    m_ring->installEventFilter(this);
    m_avatar =
        new AvatarWidget(QString(), std::nullopt, std::nullopt, kRing - 12, std::nullopt, true, m_ring);
    m_avatar->setObjectName(u"profileQrAvatar"_s);
    // The avatar is 12 smaller than the ring, 72 against 84, so an offset of 6 centres it.
    m_avatar->move(6, 6);
    column->addWidget(m_ring, 0, Qt::AlignHCenter);
    m_brand = cardLabel(m_content, 13, false, QColor::fromRgba(0xFF8E8E93));
    m_brand->setObjectName(u"profileQrBrand"_s);
    m_brand->setText(u"Zuvaro客服"_s);
    column->addWidget(m_brand);
    m_name = cardLabel(m_content, 20, true, QColor::fromRgba(0xFF1C1C1E));
    m_name->setObjectName(u"profileQrName"_s);
    column->addWidget(m_name);
    m_chip = cardLabel(m_content, 14, false, AppColors::linkFor(Brightness::light));
    m_chip->setObjectName(u"profileQrChip"_s);
    m_chip->setContentsMargins(12, 4, 12, 4);
    m_chip->installEventFilter(this);
    column->addWidget(m_chip, 0, Qt::AlignHCenter);
    m_code = new QrCodeBlock(m_content);
    column->addWidget(m_code, 0, Qt::AlignHCenter);
    m_bigHandle = cardLabel(m_content, 22, true, Qt::black);
    m_bigHandle->setObjectName(u"profileQrHandle"_s);
    column->addWidget(m_bigHandle);
    auto* hintRow = new QWidget(m_content);
    auto* hintLine = new QHBoxLayout(hintRow);
    hintLine->setContentsMargins(0, 0, 0, 0);
    hintLine->setSpacing(6);
    hintLine->addStretch(1);
    auto* scanner = new QWidget(hintRow);
    scanner->setFixedSize(16, 16);
    scanner->installEventFilter(this);
    scanner->setObjectName(u"profileQrHintIcon"_s);
    hintLine->addWidget(scanner);
    m_hint = cardLabel(hintRow, 12, false, QColor::fromRgba(0xFF8E8E93));
    m_hint->setObjectName(u"profileQrHint"_s);
    // The width left for the hint is 308 - 32 - 16 - 6 = 254: the card less the column's side
    // margins, the icon and the gap between icon and text.
    setElided(m_hint,
              pickText(u"Scan the QR code to add me as a friend"_s, u"扫描二维码添加我为好友"_s,
                       u"掃描二維碼加我為好友"_s),
              kCardWidth - 32 - 16 - 6);
    hintLine->addWidget(m_hint);
    hintLine->addStretch(1);
    column->addWidget(hintRow);
    // The height is measured once, after all rows are in the column and while name, chip and
    // handle are still empty. Neither setIdentity nor setCardStyle measures again, so a row added
    // to the card must be in place before this line.
    const int contentHeight = m_content->sizeHint().height();
    setFixedSize(kCardWidth + 2 * ProfileQRCodePage::kCardSideMargin,
                 ProfileQRCodePage::kCardTopMargin + contentHeight + kBottomRoom);
    // A widget that is not yet shown gets its resize event only when it is shown. Placing the
    // content now gives it its geometry before that.
    placeContent();
}

QRectF QrCardBoundary::cardRect() const {
    // The white card begins at the ring's middle: the ring overlaps its upper edge.
    const qreal top = ProfileQRCodePage::kCardTopMargin + kRing / 2.0;
    // The bottom edge is height() - kBottomRoom, the same line at which placeContent ends the
    // content. The two must change together, or the rows drift off the white card.
    return QRectF(ProfileQRCodePage::kCardSideMargin, top, kCardWidth, height() - kBottomRoom - top);
}

void QrCardBoundary::placeContent() {
    // The content starts at the ring's top, half a ring (42) above the white card, which lets the
    // ring stand over the card's edge without a layout of its own.
    m_content->setGeometry(ProfileQRCodePage::kCardSideMargin, ProfileQRCodePage::kCardTopMargin, kCardWidth,
                           height() - ProfileQRCodePage::kCardTopMargin - kBottomRoom);
}

void QrCardBoundary::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeContent();
}

void QrCardBoundary::setIdentity(const ProfileQrIdentity& identity, const std::optional<QString>& avatar) {
    m_avatar->setName(identity.displayName);
    // An empty id is passed on as no id at all, not as an id with empty text.
    m_avatar->setUserId(identity.userId.isEmpty() ? std::nullopt : std::optional<QString>(identity.userId));
    m_avatar->setAvatar(avatar);
    const int width = kCardWidth - 32;
    setElided(m_name, identity.displayName, width);
    m_chip->setText(identity.chipText);
    // Kept for eventFilter, which decides by it whether a release on the chip counts as a tap.
    m_chipTappable = identity.chipTappable();
    m_chip->setCursor(m_chipTappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_code->setPayload(identity.payload);
    setElided(m_bigHandle, identity.bigHandle, width);
    // The still shows the previous identity, so it is dropped; the next setScale below 1 renders a
    // new one.
    m_still = QPixmap();
    update();
}

void QrCardBoundary::setCardStyle(const QrCardStyle& style) {
    m_accent = style.accent;
    m_code->setColors(style.accent, style.ink);
    QPalette palette = m_bigHandle->palette();
    palette.setColor(QPalette::WindowText, style.ink);
    // Palette and style sheet are both set, as in cardLabel. The sheet written there holds the old
    // colour and would win over a palette change alone.
    m_bigHandle->setPalette(palette);
    m_bigHandle->setStyleSheet(u"color: %1; background: transparent;"_s.arg(style.ink.name(QColor::HexArgb)));
    // The ring is painted by the event filter from m_accent and has to be asked for a repaint
    // separately from the card.
    m_ring->update();
    m_still = QPixmap();
    update();
}

// Values are held within 0 to 1, so 1.2 counts as 1. Going from 1 to 0.8 renders the still once, a
// following 0.9 reuses it, and reaching 1 brings the live widgets back and frees it.
void QrCardBoundary::setScale(qreal scale) {
    m_scale = qBound<qreal>(0, scale, 1);
    const bool scaling = m_scale < 1;
    if (scaling && m_still.isNull()) {
        // Taken before the content is hidden below, and at the screen's pixel ratio so that the
        // still is as sharp as the live card.
        const QImage still = render(devicePixelRatioF());
        m_still = QPixmap::fromImage(still);
    }
    m_content->setVisible(!scaling);
    if (!scaling)
        m_still = QPixmap();
    update();
}

// Draws only the shadow and the white body. It is shared by paintEvent and render, so the live
// card and its image have the same background.
void QrCardBoundary::paintCard(QPainter& painter) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF card = cardRect();
    // A soft shadow: a few widening, fading rounded rectangles under the card.
    for (int i = 6; i >= 1; --i) {
        // Each layer is nearly transparent, and they add up where they overlap, which makes the
        // shadow darkest next to the card. All are shifted down by 3: the largest, i = 6, reaches
        // 3 above the card and 9 below, within the 24 of kBottomRoom.
        painter.setBrush(QColor(0, 0, 0, 6));
        painter.drawRoundedRect(card.adjusted(-i, -i + 3, i, i + 3), 20 + i, 20 + i);
    }
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(card, 20, 20);
    painter.restore();
}

// Works in logical coordinates: the image has size() times ratio pixels, and setting its device
// pixel ratio before the painter is opened makes the painter scale. A ratio of 2 gives twice the
// pixels for the same layout. Returns a null image if none could be created, so callers should
// check.
QImage QrCardBoundary::render(qreal ratio) const {
    QImage image(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintCard(painter);
    // DrawChildren alone leaves out the content's own background, which would otherwise cover the
    // card just painted. The children receive ordinary paint events here, so the ring, chip fill
    // and hint icon drawn by eventFilter are in the image too.
    m_content->render(&painter, m_content->pos(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

void QrCardBoundary::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_scale < 1) {
        // Nothing is drawn at scale 0, nor while there is no still to stretch.
        if (m_still.isNull() || m_scale <= 0)
            return;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF full = QSizeF(size());
        const QSizeF scaled = full * m_scale;
        // The target is centred in the widget: at 0.5 it takes half of each side and starts a
        // quarter in from the left and top. The source rectangle is in the still's real pixels,
        // which outnumber the logical ones on a dense screen.
        painter.drawPixmap(
            QRectF(QPointF((full.width() - scaled.width()) / 2, (full.height() - scaled.height()) / 2),
                   scaled),
            m_still, QRectF(m_still.rect()));
        return;
    }
    paintCard(painter);
}

// The return value decides who paints: true ends the event, so the drawing here is all there is,
// while false lets the widget go on to paint itself on top.
bool QrCardBoundary::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == m_ring) {
        QPainter painter(m_ring);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF ring = QRectF(m_ring->rect()).adjusted(2, 2, -2, -2);
        QColor glow = m_accent;
        glow.setAlphaF(0.25);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        // The glow is 1 wider than the ring on each side and sits 2 lower, so it shows mainly
        // along the bottom. It comes first, and the white disc then covers its middle.
        painter.drawEllipse(ring.adjusted(-1, 1, 1, 3));
        painter.setBrush(Qt::white);
        painter.setPen(QPen(m_accent, 2));
        painter.drawEllipse(ring);
        return true;
    }
    if (event->type() == QEvent::Paint && watched == m_chip) {
        // The soft emphasis fill behind the label's own text.
        QPainter painter(m_chip);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::emphasisSoftFor(Brightness::light));
        painter.drawRoundedRect(QRectF(m_chip->rect()), m_chip->height() / 2.0, m_chip->height() / 2.0);
        // False hands the event on to the label, which draws its text over the fill. Returning
        // true would leave an empty pill.
        return false;
    }
    // The icon is kept in no member and is known only by its object name, so the name here must
    // match the one set in the constructor.
    if (event->type() == QEvent::Paint && watched->objectName() == u"profileQrHintIcon") {
        auto* icon = static_cast<QWidget*>(watched);
        QPainter painter(icon);
        paintProfileGlyph(painter, ProfileGlyph::scanner, QRectF(icon->rect()), QColor::fromRgba(0xFF8E8E93));
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && watched == m_chip) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A press holds the mouse until release, so the release can arrive from outside the chip;
        // the check lets the user slide off to cancel.
        if (m_chipTappable && mouse->button() == Qt::LeftButton &&
            m_chip->rect().contains(mouse->position().toPoint()))
            Q_EMIT chipTapped();
        // A tappable chip consumes the release even when it did not count as a tap; otherwise the
        // label handles it as usual.
        return m_chipTappable;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- style picker -----------------------------------------------------------------------------

QrStyleThumbnail::QrStyleThumbnail(int index, QWidget* parent)
    : QWidget(parent)
    , m_index(index)
    , m_border(new ClockAnimation(std::chrono::milliseconds(kBorderMs), QEasingCurve::InOutQuad, this)) {
    setObjectName(u"profileQrStyle%1"_s.arg(index));
    setFixedSize(56, 56);
    setCursor(Qt::PointingHandCursor);
    // The index is used without a range check here and in paintEvent, so it must be a valid
    // position in qrCardStyles().
    setAccessibleName(qrCardStyles()[index].name);
    connect(m_border, &ClockAnimation::valueChanged, this, [this] { update(); });
}

void QrStyleThumbnail::setSelected(bool selected) {
    // Without this check, selecting the same style again would start the border animation anew.
    // isSelected changes at once, while borderProgress follows over kBorderMs.
    if (selected == m_selected)
        return;
    m_selected = selected;
    m_border->animateTo(selected ? 1 : 0);
}

qreal QrStyleThumbnail::borderProgress() const {
    return m_border->value();
}

void QrStyleThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QrCardStyle& style = qrCardStyles()[m_index];
    // The inset of 2 leaves room for the border, whose 2.5 wide pen reaches 1.25 beyond the tile's
    // edge.
    const QRectF tile = QRectF(rect()).adjusted(2, 2, -2, -2);
    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    gradient.setColorAt(0, style.top);
    gradient.setColorAt(1, style.bottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(tile, 12, 12);
    const qreal border = m_border->value();
    if (border > 0) {
        QColor color = selectedBorder();
        // The animation's value serves as opacity, so halfway through the border is half
        // transparent at its full width.
        color.setAlphaF(border);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(color, 2.5));
        painter.drawRoundedRect(tile, 12, 12);
    }
    const QRectF square(tile.center().x() - 15, tile.center().y() - 15, 30, 30);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(square, 7, 7);
    // Icon and emoji each get a 16 by 16 box in the 30 square: the icon starts at (5, 4), the
    // emoji at (13, 14). They overlap on purpose of position only in the middle, and the emoji,
    // drawn later, lies on top.
    paintQrIcon(painter, square.adjusted(5, 4, -9, -10), style.accent);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(square.center().x() - 2, square.center().y() - 1, 16, 16), Qt::AlignCenter,
                     style.emoji);
}

void QrStyleThumbnail::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped(m_index);
}

QrStylePicker::QrStylePicker(QWidget* parent) : QWidget(parent) {
    setObjectName(u"profileQrStylePicker"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* title = cardLabel(this, 16, true, QColor::fromRgba(0xFF1C1C1E));
    title->setObjectName(u"profileQrPickerTitle"_s);
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setText(pickText(u"QR Code"_s, u"二维码"_s, u"二維碼"_s));
    header->addWidget(title, 1);
    // Only reserves space in the header; the picker's paintEvent finds it by name and draws circle
    // and moon at its place.
    auto* badge = new QWidget(this);
    badge->setObjectName(u"profileQrMoon"_s);
    badge->setFixedSize(30, 30);
    header->addWidget(badge);
    column->addLayout(header);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    for (int i = 0; i < kQrCardStyleCount; ++i) {
        auto* thumbnail = new QrStyleThumbnail(i, this);
        // Each thumbnail reports its own index, equal to its place in m_thumbnails and in
        // qrCardStyles(), so the signal can be passed straight on. setSelected relies on the same
        // order.
        connect(thumbnail, &QrStyleThumbnail::tapped, this, &QrStylePicker::styleTapped);
        m_thumbnails.append(thumbnail);
        row->addWidget(thumbnail);
    }
    row->addStretch(1);
    column->addLayout(row);
    // The moon badge is decoration only.
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// At most one thumbnail ends up selected; an index outside the list, such as -1, clears them all.
void QrStylePicker::setSelected(int index) {
    for (int i = 0; i < m_thumbnails.size(); ++i)
        m_thumbnails.at(i)->setSelected(i == index);
}

// The list is a copy, but the widgets in it still belong to the picker.
QList<QWidget*> QrStylePicker::thumbnails() const {
    QList<QWidget*> list;
    for (QrStyleThumbnail* thumbnail : m_thumbnails)
        list.append(thumbnail);
    return list;
}

void QrStylePicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // Rounded top corners only.
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), 22, 22);
    panel.addRect(QRectF(0, height() / 2.0, width(), height() / 2.0));
    // The lower half is covered by both shapes. Winding fill counts that overlap as inside, where
    // the default odd-even rule would cut it out, and the rectangle squares off the two bottom
    // corners.
    panel.setFillRule(Qt::WindingFill);
    painter.drawPath(panel.simplified());
    if (QWidget* badge = findChild<QWidget*>(u"profileQrMoon"_s)) {
        const QRectF box = QRectF(badge->geometry());
        painter.setBrush(QColor::fromRgba(0xFFF2F2F7));
        painter.drawEllipse(box);
        paintProfileGlyph(painter, ProfileGlyph::moon, box.adjusted(7, 7, -7, -7),
                          QColor::fromRgba(0xFFFFB800));
    }
}

// ---- buttons ----------------------------------------------------------------------------------

QrPrimaryButton::QrPrimaryButton(const QString& label, QWidget* parent)
    : QAbstractButton(parent), m_spinner(new ProgressRing(20, Qt::white, this)) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(50);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_spinner->hide();
}

// Hides the label by way of m_busy in paintEvent and puts the spinner in its place; hitButton
// reads the same flag to turn mouse presses away.
void QrPrimaryButton::setBusy(bool busy) {
    m_busy = busy;
    m_spinner->setVisible(busy);
    m_spinner->move((width() - 20) / 2, (height() - 20) / 2);
    update();
}

void QrPrimaryButton::setColors(const QColor& fill, const QColor& text) {
    m_fill = fill;
    m_text = text;
    update();
}

bool QrPrimaryButton::hitButton(const QPoint& pos) const {
    // While a share is prepared the button takes no taps.
    return !m_busy && QAbstractButton::hitButton(pos);
}

void QrPrimaryButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), 14, 14);
    // Centred again on each paint because the layout may have resized the button since setBusy. At
    // 320 by 50 the spinner of 20 lands at (150, 15).
    m_spinner->move((width() - 20) / 2, (height() - 20) / 2);
    if (m_busy)
        return;
    QFont font = painter.font();
    font.setPixelSize(16);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(m_text);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

QrScanButton::QrScanButton(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
}

void QrScanButton::setColor(const QColor& color) {
    m_color = color;
    update();
}

QSize QrScanButton::sizeHint() const {
    // The local variable hides the font() method, so this-> is needed. The pixel size is set to
    // match the one paintEvent uses, since the width depends on it.
    QFont font = this->font();
    font.setPixelSize(15);
    return {QFontMetrics(font).horizontalAdvance(text()) + 24 + 20, 40};
}

void QrScanButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QFont font = painter.font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    paintProfileGlyph(painter, ProfileGlyph::scanner, QRectF(6, (height() - 20) / 2.0, 20, 20), m_color);
    painter.setPen(m_color);
    // The text begins at 32: 6 before the icon, 20 for the icon and a gap of 6.
    painter.drawText(QRect(32, 0, width() - 32, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

QrCloseButton::QrCloseButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(36, 36);
    // The button shows only a glyph and has no text, so this name is what assistive tools can
    // announce.
    setAccessibleName(pickText(u"Close"_s, u"关闭"_s, u"關閉"_s));
}

void QrCloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // Pulling the circle in by 1 keeps its smoothed edge inside the widget instead of clipping it
    // flat at the sides.
    painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    paintProfileGlyph(painter, ProfileGlyph::close, QRectF(rect()).adjusted(10, 10, -10, -10),
                      QColor::fromRgba(0xFF1C1C1E));
}

}  // namespace zuvaro::app

#include "moc_profile_qr_card_views.cpp"
