#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace zuvaro::testing {

// The height a line edit leaves its text: its rectangle less its frame, the padding and border
// its style sheet gives it, and its text margins. The field draws its text centred in that room
// and clipped to it.
inline int lineEditTextRoom(const QLineEdit* field) {
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth =
        field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.midLineWidth = 0;
    const QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    const QMargins margins = field->textMargins();
    return contents.height() - margins.top() - margins.bottom();
}

// The rows that `text` inks above and below its baseline in `font`, drawn as a widget draws it,
// with the fallback fonts its characters take (a Chinese font stands taller than a Latin one).
struct InkExtent {
    int above = 0;
    int below = 0;
};
inline InkExtent inkExtent(const QString& text, const QFont& font) {
    const QFontMetrics metrics(font);
    const int height = metrics.height() * 3;
    QImage image(metrics.horizontalAdvance(text) + 20, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const int baseline = height / 2;
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(10, baseline, text);
    painter.end();
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(row[x]) > 0) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
        }
    }
    if (top < 0)
        return {};
    return {baseline - top, bottom - baseline + 1};
}

// The rows of `text`'s ink that `field` cuts off, above and below together: the field centres a
// line of its font in its text room, puts the baseline at the font's ascent and clips to the room.
inline int clippedInkRows(const QLineEdit* field, const QString& text) {
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth =
        field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.midLineWidth = 0;
    const QRect room = field->style()
                           ->subElementRect(QStyle::SE_LineEditContents, &option, field)
                           .marginsRemoved(field->textMargins());
    const QFontMetrics metrics = field->fontMetrics();
    const int baseline = room.y() + (room.height() - metrics.height() + 1) / 2 + metrics.ascent();
    const InkExtent ink = inkExtent(text, field->font());
    return qMax(0, room.top() - (baseline - ink.above)) + qMax(0, baseline + ink.below - (room.bottom() + 1));
}

// Latin descenders and Chinese characters in one line.
inline QString mixedSample() {
    return QStringLiteral("Saturday gjpqy \u641c\u7d22\u6d88\u606f");
}

}  // namespace zuvaro::testing
