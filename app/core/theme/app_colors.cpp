/*
 * Answers theme colours by role and picks stable avatar colours. A widget overload first finds the
 * brightness in effect through brightnessOf, which reads a property from the widget, its ancestors
 * and then the application, and passes it to the Brightness overload, where the dark and light
 * values stand side by side. Avatar colours do not depend on the theme: the text is hashed and the
 * hash reduced to a palette index.
 */
#include "app/core/theme/app_colors.h"

#include "app/core/theme/app_theme.h"

#include <QCoreApplication>
#include <QDebug>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace zuvaro::app {

namespace {

// The length must stay in step with the `% 8` in avatarIndexForHash, and reordering the entries
// changes the colours that existing texts get.
constexpr QRgb kAvatarPalette[] = {0xFFE17076, 0xFFECA749, 0xFF7BC862, 0xFF65AADD,
                                   0xFF6B7280, 0xFF9CA3AF, 0xFF6EC9CB, 0xFFFAA774};

// The dark value comes before the light one; both have the same type, so swapped arguments would
// still compile.
QColor pick(Brightness brightness, QRgb dark, QRgb light) {
    return QColor::fromRgba(brightness == Brightness::dark ? dark : light);
}

// Nothing means the property is not set and the search goes on. A value that is set but is not
// "dark" counts as light and ends the search.
std::optional<Brightness> brightnessProperty(const QObject* object) {
    const QVariant value = object->property(AppTheme::kBrightnessProperty);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString() == u"dark" ? Brightness::dark : Brightness::light;
}

}  // namespace

QDebug operator<<(QDebug debug, Brightness brightness) {
    QDebugStateSaver saver(debug);
    debug.noquote() << (brightness == Brightness::dark ? "dark" : "light");
    return debug;
}

Brightness AppColors::brightnessOf(const QWidget* context) {
    // The widget itself is asked first, so the nearest setting wins. A null context skips the loop
    // and goes straight to the application.
    for (const QWidget* widget = context; widget != nullptr; widget = widget->parentWidget()) {
        if (const auto brightness = brightnessProperty(widget)) {
            return *brightness;
        }
    }
    if (const QCoreApplication* app = QCoreApplication::instance()) {
        if (const auto brightness = brightnessProperty(app)) {
            return *brightness;
        }
    }
    return Brightness::light;
}

// Replaces the alpha rather than scaling the old one, and clamps first: 0.08 gives 20.4 and so 20,
// while 1.5 gives 255.
QColor AppColors::withOpacity(QColor color, qreal opacity) {
    color.setAlpha(qRound(qBound(0.0, opacity, 1.0) * 255));
    return color;
}

QColor AppColors::primaryFor(Brightness b) {
    return pick(b, 0xFF5EA1FF, 0xFF0B0D12);
}
QColor AppColors::onPrimaryFor(Brightness b) {
    return pick(b, 0xFF0B0D12, 0xFFFFFFFF);
}
QColor AppColors::textPrimaryFor(Brightness b) {
    return pick(b, 0xFFFFFFFF, 0xFF111827);
}
QColor AppColors::textSecondaryFor(Brightness b) {
    return pick(b, 0xFFC3CAD4, 0xFF6B7280);
}
QColor AppColors::textTertiaryFor(Brightness b) {
    return pick(b, 0xFF8D97A6, 0xFF9CA3AF);
}
QColor AppColors::backgroundFor(Brightness b) {
    return pick(b, 0xFF0E1116, 0xFFF6F7F9);
}
QColor AppColors::surfaceFor(Brightness b) {
    return pick(b, 0xFF151920, 0xFFFFFFFF);
}
QColor AppColors::cardFor(Brightness b) {
    return pick(b, 0xFF1B2028, 0xFFFFFFFF);
}
QColor AppColors::inputBackgroundFor(Brightness b) {
    return pick(b, 0xFF20252D, 0xFFF1F2F4);
}
QColor AppColors::dividerFor(Brightness b) {
    return pick(b, 0xFF2C333D, 0xFFE5E5E5);
}
QColor AppColors::controlBorderFor(Brightness b) {
    return pick(b, 0xFF3269A8, 0xFFE5E5E5);
}
// In the light theme links, emphasised links and the primary colour share one value; only the dark
// theme tells them apart.
QColor AppColors::linkFor(Brightness b) {
    return pick(b, 0xFF8AB9FF, 0xFF0B0D12);
}
QColor AppColors::linkEmphasisFor(Brightness b) {
    return pick(b, 0xFFB9D7FF, 0xFF0B0D12);
}

// The dark value is opaque, but the light one has alpha 20, so its look depends on what is painted
// beneath it.
QColor AppColors::emphasisSoftFor(Brightness b) {
    if (b == Brightness::dark) {
        return QColor::fromRgba(0xFF182B44);
    }
    return withOpacity(QColor::fromRgba(0xFF0B0D12), 0.08);
}

QColor AppColors::primaryWithOpacity(Brightness b, qreal opacity) {
    return withOpacity(primaryFor(b), opacity);
}

// The brightness is looked up on every call and not cached, so a colour the caller keeps does not
// follow a later theme change.
QColor AppColors::primaryFor(const QWidget* c) {
    return primaryFor(brightnessOf(c));
}
QColor AppColors::onPrimaryFor(const QWidget* c) {
    return onPrimaryFor(brightnessOf(c));
}
QColor AppColors::textPrimaryFor(const QWidget* c) {
    return textPrimaryFor(brightnessOf(c));
}
QColor AppColors::textSecondaryFor(const QWidget* c) {
    return textSecondaryFor(brightnessOf(c));
}
QColor AppColors::textTertiaryFor(const QWidget* c) {
    return textTertiaryFor(brightnessOf(c));
}
QColor AppColors::backgroundFor(const QWidget* c) {
    return backgroundFor(brightnessOf(c));
}
QColor AppColors::surfaceFor(const QWidget* c) {
    return surfaceFor(brightnessOf(c));
}
QColor AppColors::cardFor(const QWidget* c) {
    return cardFor(brightnessOf(c));
}
QColor AppColors::inputBackgroundFor(const QWidget* c) {
    return inputBackgroundFor(brightnessOf(c));
}
QColor AppColors::dividerFor(const QWidget* c) {
    return dividerFor(brightnessOf(c));
}
QColor AppColors::controlBorderFor(const QWidget* c) {
    return controlBorderFor(brightnessOf(c));
}
QColor AppColors::linkFor(const QWidget* c) {
    return linkFor(brightnessOf(c));
}
QColor AppColors::linkEmphasisFor(const QWidget* c) {
    return linkEmphasisFor(brightnessOf(c));
}
QColor AppColors::emphasisSoftFor(const QWidget* c) {
    return emphasisSoftFor(brightnessOf(c));
}
QColor AppColors::primaryWithOpacity(const QWidget* c, qreal opacity) {
    return primaryWithOpacity(brightnessOf(c), opacity);
}

QColor AppColors::getAvatarColor(QStringView text) {
    return QColor::fromRgba(kAvatarPalette[detail::avatarIndexForHash(detail::stableTextHash(text))]);
}

QList<QColor> AppColors::avatarPalette() {
    QList<QColor> colors;
    for (const QRgb rgba : kAvatarPalette) {
        colors.append(QColor::fromRgba(rgba));
    }
    return colors;
}

namespace detail {

qint64 stableTextHash(QStringView text) {
    // FNV-1a, 64 bits, fed the low then the high byte of every code unit.
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        hash = (hash ^ (unit & 0xFFu)) * 0x100000001b3ULL;
        hash = (hash ^ (unit >> 8)) * 0x100000001b3ULL;
    }
    // The cast keeps the bits, so the result may be negative. Empty text gives the starting value,
    // whose magnitude mod 8 is 3, hence the fourth palette colour.
    return qint64(hash);
}

// For example, -13 has magnitude 13 and gives 5; the smallest value has magnitude 2^63 and gives
// 0.
int avatarIndexForHash(qint64 hash) {
    // The magnitude is taken unsigned so that the smallest value has one too.
    const quint64 magnitude = hash < 0 ? 0 - quint64(hash) : quint64(hash);
    return int(magnitude % 8);
}

}  // namespace detail

}  // namespace zuvaro::app
