#pragma once

#include "app/features/chat/models/message_item.h"

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

namespace zuvaro::app {

// The four corner radii of a bubble.
struct BubbleRadii {
    qreal topLeft = 18;
    qreal topRight = 18;
    qreal bottomRight = 18;
    qreal bottomLeft = 18;

    friend bool operator==(const BubbleRadii&, const BubbleRadii&) = default;
};

QDebug operator<<(QDebug debug, const BubbleRadii& radii);

// The three colours of a message and the flags derived from it, handed to every content view.
struct BubbleColors {
    QColor bubble;
    QColor text;
    QColor time;
};

// The rules shared by every content view of a message row.
namespace bubble_rules {

inline constexpr qreal kEndRadius = 18;
inline constexpr qreal kInnerRadius = 4;  // the sender's side inside a run
inline constexpr qreal kStatusMarkSize = 16;
inline constexpr qreal kSpinnerSize = 14;
inline constexpr qreal kRetryExtent = 4;  // the retry target reaches this far past the mark
inline constexpr qreal kTimeFontSize = 12;

// Standard sRGB relative luminance, 0 to 1.
double relativeLuminance(const QColor& color);
// A bubble is light only above 0.5; exactly 0.5 counts as dark.
bool isLightLuminance(double luminance);
// Black on a light bubble, white otherwise.
QColor textColorFor(double luminance);
// #5D9B5D (own) or #888888 (others) on a light bubble; white at 60 % on a dark one.
QColor timeColorFor(double luminance, bool isMine);
BubbleColors colorsFor(const QColor& bubble, bool isMine);

// 18 everywhere except the sender's side, which is 4 inside a run.
BubbleRadii radiiFor(bool isMine, bool isFirstInGroup, bool isLastInGroup);

// The fallback name colour of a sender: one of eight, by the stable hash of the id.
QColor senderColor(const QString& senderId);
// The contrast ratio of two colours, 1 to 21, from their relative luminances.
double contrastRatio(const QColor& a, const QColor& b);
// `color` as drawn on `background`: unchanged when it stands out by 4.5 to 1, else mixed towards
// white (on a dark background) or black (on a light one) in steps until it does.
QColor readableOn(const QColor& color, const QColor& background);
const QList<QColor>& senderPalette();

// #4FAE4E for read, #E53935 for failed, else the given colour.
QColor statusMarkColor(MessageStatus status, const QColor& color);
// The size the mark takes: 14 for the spinner, else 16.
qreal statusMarkSize(MessageStatus status);
// Draws the delivery-status mark in `box` (its size from statusMarkSize); the spinner's arc
// starts at `spinnerTurn` (0 to 1 of a turn).
void paintStatusMark(QPainter& painter, const QRectF& box, MessageStatus status, const QColor& color,
                     qreal spinnerTurn);

// "HH:mm", 24-hour, local time.
QString timeText(const Timestamp& time);
// A bubble outline with per-corner radii.
QPainterPath roundedPath(const QRectF& rect, const BubbleRadii& radii);
// A faint shadow under a bubble, drawn before its fill.
void paintSoftShadow(QPainter& painter, const QPainterPath& path);

// A font of `pixelSize` with `weight`, based on the widget's font.
QFont fontOf(const QWidget* context, qreal pixelSize, int weight = QFont::Normal);
// The three-language choice of message rendering ("en", "zh_TW", any other code).
QString localizedUiText(const QString& en, const QString& zhCN, const QString& zhTW);

// A small flame drawn in `box`.
void paintFlame(QPainter& painter, const QRectF& box, const QColor& color);

}  // namespace bubble_rules
}  // namespace zuvaro::app
