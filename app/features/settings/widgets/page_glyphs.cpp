#include "app/features/settings/widgets/page_glyphs.h"

#include "app/core/theme/app_colors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zuvaro::app {

namespace {

QPen glyphPen(const QColor& color, qreal width) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A point of the 24 x 24 design grid inside `box`.
QPointF at(const QRectF& box, qreal x, qreal y) {
    return {box.left() + box.width() * x / 24.0, box.top() + box.height() * y / 24.0};
}

QRectF grid(const QRectF& box, qreal x, qreal y, qreal w, qreal h) {
    return QRectF(at(box, x, y), at(box, x + w, y + h));
}

void magnifier(QPainter& p, const QRectF& b) {
    p.drawEllipse(grid(b, 4, 4, 12, 12));
    p.drawLine(at(b, 14.5, 14.5), at(b, 20, 20));
}

void thumb(QPainter& p, const QRectF& b, bool up) {
    QPainterPath path;
    path.moveTo(at(b, 8, 10));
    path.lineTo(at(b, 12, 3.5));
    path.quadTo(at(b, 14.5, 4), at(b, 14, 7));
    path.lineTo(at(b, 13.5, 9.5));
    path.lineTo(at(b, 19, 9.5));
    path.quadTo(at(b, 21, 10), at(b, 20.5, 12));
    path.lineTo(at(b, 18.5, 19));
    path.quadTo(at(b, 18, 20.5), at(b, 16.5, 20.5));
    path.lineTo(at(b, 8, 20.5));
    path.closeSubpath();
    p.save();
    if (!up) {
        p.translate(b.center());
        p.scale(1, -1);
        p.translate(-b.center());
    }
    p.drawPath(path);
    p.drawRect(grid(b, 3, 10, 5, 10.5));
    p.restore();
}

}  // namespace

void paintPageGlyph(QPainter& p, PageGlyph glyph, const QRectF& b, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = std::max<qreal>(1.2, b.width() / 12.0);
    p.setPen(glyphPen(color, stroke));
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
        case PageGlyph::image: {
            p.drawRoundedRect(grid(b, 3, 4, 18, 16), b.width() / 12, b.width() / 12);
            QPainterPath hills;
            hills.moveTo(at(b, 4, 18));
            hills.lineTo(at(b, 9, 12));
            hills.lineTo(at(b, 13, 16));
            hills.lineTo(at(b, 15.5, 13.5));
            hills.lineTo(at(b, 20, 18));
            p.drawPath(hills);
            p.drawEllipse(grid(b, 14, 7, 3, 3));
            break;
        }
        case PageGlyph::videoCamera: {
            p.drawRoundedRect(grid(b, 2.5, 6, 13, 12), b.width() / 14, b.width() / 14);
            QPainterPath lens;
            lens.moveTo(at(b, 15.5, 10));
            lens.lineTo(at(b, 21.5, 6.5));
            lens.lineTo(at(b, 21.5, 17.5));
            lens.lineTo(at(b, 15.5, 14));
            p.drawPath(lens);
            break;
        }
        case PageGlyph::document: {
            QPainterPath page;
            page.moveTo(at(b, 6, 3));
            page.lineTo(at(b, 14, 3));
            page.lineTo(at(b, 19, 8));
            page.lineTo(at(b, 19, 21));
            page.lineTo(at(b, 6, 21));
            page.closeSubpath();
            p.drawPath(page);
            p.drawLine(at(b, 14, 3), at(b, 14, 8));
            p.drawLine(at(b, 14, 8), at(b, 19, 8));
            p.drawLine(at(b, 9, 13), at(b, 16, 13));
            p.drawLine(at(b, 9, 17), at(b, 16, 17));
            break;
        }
        case PageGlyph::cache: {
            // A stack of discs.
            p.drawEllipse(grid(b, 4, 3, 16, 5));
            p.drawLine(at(b, 4, 5.5), at(b, 4, 18.5));
            p.drawLine(at(b, 20, 5.5), at(b, 20, 18.5));
            p.drawArc(grid(b, 4, 9.5, 16, 5), 180 * 16, 180 * 16);
            p.drawArc(grid(b, 4, 16, 16, 5), 180 * 16, 180 * 16);
            break;
        }
        case PageGlyph::search:
            magnifier(p, b);
            break;
        case PageGlyph::searchOff:
            magnifier(p, b);
            p.drawLine(at(b, 7, 7), at(b, 13, 13));
            break;
        case PageGlyph::clear:
            p.drawEllipse(grid(b, 3, 3, 18, 18));
            p.drawLine(at(b, 9, 9), at(b, 15, 15));
            p.drawLine(at(b, 15, 9), at(b, 9, 15));
            break;
        case PageGlyph::padlock:
            p.drawRoundedRect(grid(b, 5, 10.5, 14, 10.5), b.width() / 12, b.width() / 12);
            p.drawArc(grid(b, 8, 3, 8, 10), 0, 180 * 16);
            p.drawLine(at(b, 8, 8), at(b, 8, 10.5));
            p.drawLine(at(b, 16, 8), at(b, 16, 10.5));
            p.drawLine(at(b, 12, 14.5), at(b, 12, 17));
            break;
        case PageGlyph::supportAgent:
        case PageGlyph::headset: {
            p.drawArc(grid(b, 4, 3, 16, 16), 0, 180 * 16);
            p.drawLine(at(b, 4, 11), at(b, 4, 15));
            p.drawLine(at(b, 20, 11), at(b, 20, 15));
            p.drawRoundedRect(grid(b, 3, 11, 4, 6), 1.5, 1.5);
            p.drawRoundedRect(grid(b, 17, 11, 4, 6), 1.5, 1.5);
            if (glyph == PageGlyph::supportAgent) {
                // The agent's face and microphone.
                p.drawEllipse(grid(b, 8.5, 7.5, 7, 8));
                p.drawArc(grid(b, 12, 14, 8, 7), 270 * 16, 90 * 16);
                p.drawLine(at(b, 16, 21), at(b, 13, 21));
            } else {
                p.drawArc(grid(b, 10, 13, 10, 8), 270 * 16, 90 * 16);
            }
            break;
        }
        case PageGlyph::speechBubble: {
            QPainterPath bubble;
            bubble.addRoundedRect(grid(b, 3, 4, 18, 12), b.width() / 8, b.width() / 8);
            p.drawPath(bubble);
            QPainterPath tail;
            tail.moveTo(at(b, 8, 16));
            tail.lineTo(at(b, 6, 20.5));
            tail.lineTo(at(b, 12, 16));
            p.drawPath(tail);
            break;
        }
        case PageGlyph::hash:
            p.drawLine(at(b, 9.5, 4), at(b, 7.5, 20));
            p.drawLine(at(b, 16.5, 4), at(b, 14.5, 20));
            p.drawLine(at(b, 4.5, 9), at(b, 20, 9));
            p.drawLine(at(b, 4, 15), at(b, 19.5, 15));
            break;
        case PageGlyph::thumbUp:
            thumb(p, b, true);
            break;
        case PageGlyph::thumbDown:
            thumb(p, b, false);
            break;
        case PageGlyph::plus:
            p.drawLine(at(b, 12, 5), at(b, 12, 19));
            p.drawLine(at(b, 5, 12), at(b, 19, 12));
            break;
        case PageGlyph::emoji:
            p.drawEllipse(grid(b, 3, 3, 18, 18));
            p.drawArc(grid(b, 7.5, 8, 9, 8), 200 * 16, 140 * 16);
            p.setBrush(color);
            p.drawEllipse(grid(b, 8.5, 8.5, 1.5, 1.5));
            p.drawEllipse(grid(b, 14, 8.5, 1.5, 1.5));
            break;
        case PageGlyph::chevron:
            p.drawLine(at(b, 9, 6), at(b, 15, 12));
            p.drawLine(at(b, 15, 12), at(b, 9, 18));
            break;
    }
    p.restore();
}

QWidget* pageSheetHandle(QWidget* surface) {
    auto* handle = new QWidget(surface);
    handle->setObjectName(QStringLiteral("sheetHandle"));
    handle->setFixedSize(36, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                              .arg(AppColors::dividerFor(surface).name(QColor::HexArgb)));
    return handle;
}

PageGlyphView::PageGlyphView(PageGlyph glyph, const QColor& color, int size, QWidget* parent)
    : GlyphSquareView(color, size, 1, parent), m_glyph(glyph) {}

void PageGlyphView::paintGlyph(QPainter& painter, const QRectF& box, const QColor& color) const {
    paintPageGlyph(painter, m_glyph, box, color);
}

}  // namespace zuvaro::app

#include "moc_page_glyphs.cpp"
