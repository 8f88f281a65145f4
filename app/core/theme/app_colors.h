#pragma once

#include "app/core/theme/brightness.h"

#include <QColor>
#include <QList>
#include <QStringView>

class QWidget;

namespace zuvaro::app {

// Colours by role. Each function answers the dark or the light value for the brightness of the
// theme in effect for the given widget (the nearest ancestor AppTheme was applied to, else the
// application's theme, else light) — never the desktop's own setting. The Brightness overloads
// serve code that already knows it.
class AppColors {
public:
    AppColors() = delete;

    static Brightness brightnessOf(const QWidget* context);

    static QColor primaryFor(const QWidget* context);
    static QColor onPrimaryFor(const QWidget* context);
    static QColor textPrimaryFor(const QWidget* context);
    static QColor textSecondaryFor(const QWidget* context);
    static QColor textTertiaryFor(const QWidget* context);
    static QColor backgroundFor(const QWidget* context);
    static QColor surfaceFor(const QWidget* context);
    static QColor cardFor(const QWidget* context);
    static QColor inputBackgroundFor(const QWidget* context);
    static QColor dividerFor(const QWidget* context);
    static QColor controlBorderFor(const QWidget* context);
    static QColor linkFor(const QWidget* context);
    static QColor linkEmphasisFor(const QWidget* context);
    static QColor emphasisSoftFor(const QWidget* context);
    // primaryFor at the given opacity (0.0 to 1.0).
    static QColor primaryWithOpacity(const QWidget* context, qreal opacity);

    static QColor primaryFor(Brightness brightness);
    static QColor onPrimaryFor(Brightness brightness);
    static QColor textPrimaryFor(Brightness brightness);
    static QColor textSecondaryFor(Brightness brightness);
    static QColor textTertiaryFor(Brightness brightness);
    static QColor backgroundFor(Brightness brightness);
    static QColor surfaceFor(Brightness brightness);
    static QColor cardFor(Brightness brightness);
    static QColor inputBackgroundFor(Brightness brightness);
    static QColor dividerFor(Brightness brightness);
    static QColor controlBorderFor(Brightness brightness);
    static QColor linkFor(Brightness brightness);
    static QColor linkEmphasisFor(Brightness brightness);
    static QColor emphasisSoftFor(Brightness brightness);
    static QColor primaryWithOpacity(Brightness brightness, qreal opacity);

    // A stable fallback colour for an avatar, chosen from the text (a user id, else a name):
    // the same text gives the same colour in every run.
    static QColor getAvatarColor(QStringView text);
    // The eight avatar colours, in palette order.
    static QList<QColor> avatarPalette();

    // `color` with its alpha replaced by `opacity`.
    static QColor withOpacity(QColor color, qreal opacity);
};

namespace detail {
// FNV-1a over the text's UTF-16 code units, as a signed 64-bit value.
qint64 stableTextHash(QStringView text);
// |hash| mod 8, never negative (also for the smallest 64-bit value).
int avatarIndexForHash(qint64 hash);
}  // namespace detail

}  // namespace zuvaro::app
