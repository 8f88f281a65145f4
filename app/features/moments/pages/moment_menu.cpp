// The glass card menu of a post and the report reason rows.
#include "app/core/i18n/pick_text.h"
#include "app/features/moments/pages/moment_shared.h"
#include "app/shared/views/backdrop_blur.h"
#include "app/shared/views/haptics.h"
#include "app/shared/widgets/overlay_layer.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Draws a post's pop-up action menu over blurred page content, along with its entries, the report
// reason rows, a barrier that closes the menu and its scale-in effect. The menu picks its entries
// by whether the post is the user's own, and a click hands the entry's short code to one callback.
// When shown, or moved while visible, the menu grabs its parent behind the card, blurs the copy
// and paints it under a tint. A shared capturing flag keeps the menu and its entries out of that
// grab. The card width settled in the constructor feeds size, placement and painting.
const QColor kMomentMenuRed(0xE5, 0x39, 0x35);

// Maps a 24 by 24 grid onto the box, so the coordinates below are grid units and the stroke scales
// too: in an entry's 20 pixel box the pen width of 2 becomes about 1.67. Save and restore keep the
// transform away from the caller's later drawing.
void drawGlassMenuIcon(QPainter& painter, const QRectF& box, GlassMenuEntry::Icon icon, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (icon) {
        case GlassMenuEntry::Icon::lock:
            path.addRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
            path.moveTo(8, 11);
            path.lineTo(8, 7);
            // Qt measures angles counter-clockwise, so a start at 180 with a sweep of -180 runs
            // from (8, 7) over the top at y 3 to (16, 7), where the right leg continues.
            path.arcTo(QRectF(8, 3, 8, 8), 180, -180);
            path.lineTo(16, 11);
            break;
        case GlassMenuEntry::Icon::trash:
            path.moveTo(4, 6);
            path.lineTo(20, 6);
            path.moveTo(9, 6);
            path.lineTo(9, 3);
            path.lineTo(15, 3);
            path.lineTo(15, 6);
            path.moveTo(6, 6);
            path.lineTo(7, 21);
            path.lineTo(17, 21);
            path.lineTo(18, 6);
            path.moveTo(10, 10);
            path.lineTo(10, 17);
            path.moveTo(14, 10);
            path.lineTo(14, 17);
            break;
        case GlassMenuEntry::Icon::eyeOff:
            path.moveTo(2, 12);
            path.cubicTo(6, 5, 18, 5, 22, 12);
            path.cubicTo(18, 19, 6, 19, 2, 12);
            path.addEllipse(QPointF(12, 12), 3, 3);
            path.moveTo(4, 4);
            path.lineTo(20, 20);
            break;
        case GlassMenuEntry::Icon::block:
            path.addEllipse(QPointF(12, 12), 9, 9);
            path.moveTo(5.6, 5.6);
            path.lineTo(18.4, 18.4);
            break;
        case GlassMenuEntry::Icon::flag:
            path.moveTo(5, 22);
            path.lineTo(5, 3);
            path.lineTo(19, 3);
            path.lineTo(16, 8);
            path.lineTo(19, 13);
            path.lineTo(5, 13);
            break;
    }
    painter.drawPath(path);
    painter.restore();
}

QColor glassMenuHairline(bool dark) {
    return dark ? QColor(255, 255, 255, 38) : QColor(0, 0, 0, 26);
}

}  // namespace

// ---- Menu --------------------------------------------------------------------------------------

GlassPopupMenu::GlassPopupMenu(bool isDark, bool isOwnMoment, std::function<void(const QString&)> onSelected,
                               QWidget* parent)
    : QWidget(parent), m_dark(isDark), m_own(isOwnMoment), m_onSelected(std::move(onSelected)) {
    setObjectName(u"moment_glass_menu"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    struct MenuChoice {
        GlassMenuEntry::Icon icon;
        QString label;
        QString code;
        bool destructive;
    };
    QList<MenuChoice> choices;
    // The callback receives the code, which stays the same in each language while the label
    // changes. Adding or removing a choice here also means changing the entry counts in sizeHint()
    // and cardRect().
    if (m_own) {
        choices = {
            {GlassMenuEntry::Icon::lock, pickText(u"Set Private"_s, u"设为私密"_s, u"設為私密"_s),
             u"private"_s, false},
            {GlassMenuEntry::Icon::trash, pickText(u"Delete"_s, u"删除"_s, u"刪除"_s), u"delete"_s, true}};
    } else {
        choices = {
            {GlassMenuEntry::Icon::eyeOff, pickText(u"Block This Moment"_s, u"屏蔽此动态"_s, u"封鎖此動態"_s),
             u"hide"_s, false},
            {GlassMenuEntry::Icon::block,
             pickText(u"Block This User's Moments"_s, u"屏蔽此人动态"_s, u"封鎖此人的動態"_s), u"block"_s,
             false},
            {GlassMenuEntry::Icon::flag, pickText(u"Report"_s, u"举报"_s, u"檢舉"_s), u"report"_s, true}};
    }
    // The card fits its longest label whole, past the icon column and with its right padding.
    const QFontMetricsF metrics(GlassMenuEntry::labelFont(font()));
    // The advance is rounded up so a fraction can't clip the last glyph: 83.2 becomes 84 before
    // the two margins are added. The width the member starts with acts as a minimum.
    for (const MenuChoice& choice : std::as_const(choices)) {
        const int needed = GlassMenuEntry::kLabelLeft +
                           int(std::ceil(metrics.horizontalAdvance(choice.label))) +
                           GlassMenuEntry::kLabelRight;
        m_cardWidth = qMax(m_cardWidth, needed);
    }
    for (qsizetype i = 0; i < choices.size(); ++i) {
        const MenuChoice& choice = choices.at(i);
        auto* entry = new GlassMenuEntry(choice.icon, choice.label, choice.code, choice.destructive, m_dark,
                                         i > 0, this);
        entry->setGeometry(kShadow, kShadow + int(i) * kEntryHeight, m_cardWidth, kEntryHeight);
        const QString code = choice.code;
        connect(entry, &QAbstractButton::clicked, this, [this, code] { select(code); });
    }
    // Must follow the loops above, since sizeHint() reads the final card width.
    resize(sizeHint());
}

QSize GlassPopupMenu::sizeHint() const {
    const int entries = m_own ? 2 : 3;
    return {m_cardWidth + 2 * kShadow, entries * kEntryHeight + 2 * kShadow};
}

QRect GlassPopupMenu::cardRect() const {
    return QRect(kShadow, kShadow, m_cardWidth, (m_own ? 2 : 3) * kEntryHeight);
}

// Takes the card's top left corner in parent coordinates and moves the widget so that the card,
// not its shadow, lands there. Only x is clamped: with a host 360 wide and a card 200 wide, x 300
// becomes 360 - 16 - 200 = 144. If the host is too narrow, the left margin of 16 wins.
void GlassPopupMenu::placeCardAt(QPoint place) {
    if (const QWidget* host = parentWidget())
        place.setX(qMax(16, qMin(place.x(), host->width() - 16 - m_cardWidth)));
    move(place - QPoint(kShadow, kShadow));
}

QStringList GlassPopupMenu::codes() const {
    QStringList list;
    for (const GlassMenuEntry* entry : findChildren<GlassMenuEntry*>(QString(), Qt::FindDirectChildrenOnly)) {
        list.append(entry->code());
    }
    return list;
}

void GlassPopupMenu::select(const QString& code) {
    Haptics::selectionClick();
    if (m_onSelected) {
        m_onSelected(code);
    }
}

// Stores a blurred copy of the parent's pixels under the card. The grab renders the parent with
// its children, this menu among them, so the flag makes the menu and its entries skip painting
// meanwhile; otherwise the card would be blurred into its own backdrop. The flag also stops a
// nested call.
void GlassPopupMenu::captureBackdrop() {
    QWidget* behind = parentWidget();
    if (!behind || m_capturing) {
        return;
    }
    m_capturing = true;
    const QRect card = cardRect().translated(pos());
    const QImage copy = behind->grab(card).toImage();
    m_capturing = false;
    m_blurred = blurMenuBackdrop(copy, kBlurSigma);
    update();
}

void GlassPopupMenu::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    captureBackdrop();
}

// The stored backdrop belongs to one position, so a visible menu needs a new one after a move.
// Moves before that need no grab, as showEvent() makes the first one.
void GlassPopupMenu::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible()) {
        captureBackdrop();
    }
}

void GlassPopupMenu::paintEvent(QPaintEvent*) {
    if (m_capturing) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(cardRect());
    // A soft shadow: a few widening translucent outlines.
    painter.setPen(Qt::NoPen);
    // The fills overlap, so the shadow is darkest close to the card, where they stack up, and
    // fades to a single layer at the rim. The 2 pixel downward shift puts more of it below the
    // card.
    for (int i = kShadow; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, m_dark ? 10 : 6));
        painter.drawRoundedRect(card.adjusted(-i, -i + 2, i, i + 2), kRadius + i, kRadius + i);
    }
    QPainterPath shape;
    shape.addRoundedRect(card, kRadius, kRadius);
    painter.save();
    painter.setClipPath(shape);
    if (!m_blurred.isNull()) {
        painter.drawImage(card, m_blurred);
    }
    painter.fillPath(shape, m_dark ? QColor(0, 0, 0, 153) : QColor(255, 255, 255, 217));
    painter.restore();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(glassMenuHairline(m_dark), 0.5));
    painter.drawPath(shape);
}

// ---- Entries -----------------------------------------------------------------------------------

GlassMenuEntry::GlassMenuEntry(Icon icon, const QString& label, const QString& code, bool destructive,
                               bool isDark, bool dividerAbove, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_code(code)
    , m_destructive(destructive)
    , m_dark(isDark)
    , m_dividerAbove(dividerAbove) {
    setObjectName(u"moment_menu_"_s + code);
    setText(label);
    setCursor(Qt::PointingHandCursor);
}

QColor GlassMenuEntry::foreground() const {
    if (m_destructive) {
        return kMomentMenuRed;
    }
    return m_dark ? QColor(Qt::white) : QColor(0x1A, 0x1A, 0x1A);
}

QSize GlassMenuEntry::sizeHint() const {
    const int label = int(std::ceil(QFontMetricsF(labelFont(font())).horizontalAdvance(text())));
    return {qMax(GlassPopupMenu::kCardWidth, kLabelLeft + label + kLabelRight), GlassPopupMenu::kEntryHeight};
}

// Measuring and painting both go through this font; another size in one of them would break the
// fit of the card to its labels.
QFont GlassMenuEntry::labelFont(QFont font) {
    font.setPixelSize(15);
    return font;
}

void GlassMenuEntry::paintEvent(QPaintEvent*) {
    // An entry paints separately from its menu, so it has to check the flag itself. Under another
    // kind of parent the cast gives null and the entry paints as usual.
    if (const auto* menu = qobject_cast<const GlassPopupMenu*>(parentWidget()); menu && menu->isCapturing()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        painter.fillRect(rect(), m_dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 13));
    }
    if (m_dividerAbove) {
        painter.setPen(QPen(glassMenuHairline(m_dark), 0.5));
        // A 0.5 pen centred on y 0.25 covers 0 to 0.5, so the line stays inside the entry.
        painter.drawLine(QPointF(16, 0.25), QPointF(width() - 16, 0.25));
    }
    const QColor color = foreground();
    drawGlassMenuIcon(painter, QRectF(16, (height() - 20) / 2.0, 20, 20), m_icon, color);
    painter.setFont(labelFont(font()));
    painter.setPen(color);
    painter.drawText(rect().adjusted(kLabelLeft, 0, -kLabelRight, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     text());
}

// ---- Report rows -------------------------------------------------------------------------------

ReportOption::ReportOption(const QString& label, std::function<void()> onTap, QWidget* parent)
    : QAbstractButton(parent) {
    setObjectName(u"moment_report_option"_s);
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) {
            onTap();
        }
    });
}

QSize ReportOption::sizeHint() const {
    return {200, 52};
}

void ReportOption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor text = palette().color(QPalette::WindowText);
    if (isDown()) {
        painter.fillRect(rect(), QColor(text.red(), text.green(), text.blue(), 16));
    }
    QFont font = this->font();
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(text);
    painter.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, this->text());
    painter.setPen(QPen(QColor(text.red(), text.green(), text.blue(), 31), 0.5));
    painter.drawLine(QPointF(0, height() - 0.25), QPointF(width(), height() - 0.25));
}

QStringList momentReportReasons(const QWidget*) {
    return {pickText(u"Spam or Ads"_s, u"垃圾广告"_s, u"垃圾廣告"_s),
            pickText(u"Explicit or Inappropriate"_s, u"色情低俗"_s, u"色情低俗"_s),
            pickText(u"Sensitive Political Content"_s, u"政治敏感"_s, u"政治敏感"_s),
            pickText(u"Illegal Content"_s, u"违法信息"_s, u"違法資訊"_s),
            pickText(u"Harassment or Abuse"_s, u"人身攻击"_s, u"人身攻擊"_s),
            pickText(u"Other"_s, u"其他"_s, u"其他"_s)};
}

MomentMenuBarrier::MomentMenuBarrier(std::function<void()> onDismiss, QWidget* context)
    : QWidget(overlayLayerFor(context)), m_onDismiss(std::move(onDismiss)) {
    setObjectName(u"moment_menu_barrier"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    // Passes the member, as the parameter was already moved from in the initializer list.
    dismissWhenLocked(this, m_onDismiss);
}

// Accepting the event keeps the press from travelling on to the parent widget. The callback comes
// last, so nothing here runs after the dismissal.
void MomentMenuBarrier::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (m_onDismiss) {
        m_onDismiss();
    }
}

MomentMenuEntrance::MomentMenuEntrance(QObject* parent) : QGraphicsEffect(parent) {}

void MomentMenuEntrance::setProgress(qreal t) {
    m_t = t;
    update();
}

// OutBack starts at 0, overshoots and settles at 1: progress 0.5 gives about 1.09, so the card
// briefly grows past its full size.
qreal MomentMenuEntrance::scale() const {
    return QEasingCurve(QEasingCurve::OutBack).valueForProgress(m_t);
}

// Paints the source as a pixmap scaled around the middle of the card's top edge, so the card
// unfolds from there. The two translations around the scaling keep that anchor point still.
void MomentMenuEntrance::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
    // The pixmap's width is in device pixels: 400 at a ratio of 2 is 200 logical, so the anchor
    // lies 100 from the left.
    const qreal ratio = pixmap.devicePixelRatio();
    const QPointF anchor(offset.x() + pixmap.width() / ratio / 2.0, offset.y() + GlassPopupMenu::kShadow);
    painter->save();
    painter->setOpacity(qBound(0.0, m_t, 1.0));
    painter->translate(anchor);
    painter->scale(scale(), scale());
    painter->translate(-anchor);
    painter->drawPixmap(offset, pixmap);
    painter->restore();
}

}  // namespace zuvaro::app

#include "moc_moment_shared.cpp"
