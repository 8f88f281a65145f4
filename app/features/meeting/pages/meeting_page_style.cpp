/*
 * Gives the meeting page its colours, button styles, pills and cards through free functions that
 * keep no state of their own. Where a tone depends on the theme, it is picked from a widget's
 * brightness, or from the caller's flag, at the moment of the call, so a widget styled earlier
 * needs styling again after a theme change. The one link between calls lives on the button itself:
 * applyButtonStyle leaves the kind there and setButtonGlyph reads it back to tint the icon, so the
 * style has to come first.
 */
#include "app/features/meeting/pages/meeting_page_style.h"

#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/shared/widgets/glyph_text_label.h"
#include "app/shared/widgets/glyphs.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace zuvaro::app::meeting_style {

bool isDark(const QWidget* context) {
    return AppColors::brightnessOf(context) == Brightness::dark;
}

QColor statusTileBackground(bool dark) {
    return dark ? QColor(0x2A, 0x35, 0x47) : QColor(0xF8, 0xFA, 0xFC);
}

QColor secondaryTextColor(bool dark) {
    return dark ? QColor(0x9C, 0xA3, 0xAF) : QColor(0x6B, 0x72, 0x80);
}

void applyButtonStyle(QPushButton* button, ButtonKind kind) {
    button->setMinimumHeight(50);
    button->setCursor(Qt::PointingHandCursor);
    // On a button without this property, toInt() in setButtonGlyph gives 0, which is
    // ButtonKind::primary, and the icon would come out white on an outlined button.
    button->setProperty("meetingButtonKind", int(kind));
    switch (kind) {
        case ButtonKind::primary:
            button->setStyleSheet(
                u"QPushButton { background: #536DFE; color: white; font-weight: 700; border: none; "
                u"border-radius: 12px; padding: 0 14px; } "
                u"QPushButton:disabled { background: #A5B4FC; }"_s);
            break;
        case ButtonKind::secondary: {
            const bool dark = isDark(button);
            // The tones fill the label, the border and the disabled label in that order: the light
            // theme gives #374151, #D1D5DB and #9CA3AF.
            button->setStyleSheet(
                u"QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                u"border-radius: 12px; padding: 0 14px; } "
                u"QPushButton:disabled { color: %3; }"_s.arg(dark ? u"#E5E7EB"_s : u"#374151"_s,
                                                             dark ? u"#4B5563"_s : u"#D1D5DB"_s,
                                                             dark ? u"#6B7280"_s : u"#9CA3AF"_s));
            break;
        }
        case ButtonKind::danger:
            button->setStyleSheet(
                u"QPushButton { background: transparent; color: #E03131; font-weight: 700; "
                u"border: 1px solid #FFC9C9; border-radius: 12px; padding: 0 14px; } "
                u"QPushButton:disabled { color: #F1A1A1; }"_s);
            break;
    }
}

void setButtonGlyph(QPushButton* button, AppGlyph glyph) {
    const bool dark = isDark(button);
    QColor enabled;
    QColor disabled;
    switch (ButtonKind(button->property("meetingButtonKind").toInt())) {
        case ButtonKind::primary:
            // The primary sheet changes just the background when disabled and leaves the label
            // white, so both icon states are white.
            enabled = disabled = Qt::white;
            break;
        case ButtonKind::secondary:
            // These repeat the label tones of the secondary style sheet, so a change there has to
            // be made here too.
            enabled = dark ? QColor(0xE5, 0xE7, 0xEB) : QColor(0x37, 0x41, 0x51);
            disabled = dark ? QColor(0x6B, 0x72, 0x80) : QColor(0x9C, 0xA3, 0xAF);
            break;
        case ButtonKind::danger:
            enabled = kRed;
            disabled = QColor(0xF1, 0xA1, 0xA1);
            break;
    }
    constexpr int kSide = 18;
    // The pixmaps are made for the button's present pixel ratio; the side stays 18 in logical
    // pixels.
    const qreal ratio = button->devicePixelRatioF();
    QIcon icon;
    icon.addPixmap(glyphPixmap(glyph, enabled, kSide, ratio), QIcon::Normal);
    icon.addPixmap(glyphPixmap(glyph, disabled, kSide, ratio), QIcon::Disabled);
    button->setIcon(icon);
    button->setIconSize(QSize(kSide, kSide));
}

QLabel* buildPill(std::optional<AppGlyph> glyph, const QString& text, const QColor& foreground,
                  const QColor& background, QWidget* parent) {
    auto* pill = new GlyphTextLabel(glyph, text, parent);
    pill->setProperty("pillText", text);
    // HexArgb keeps the alpha, which the default name() drops: half-transparent black becomes
    // #80000000 and not a solid #000000.
    pill->setStyleSheet(
        u"QLabel { color: %1; background: %2; border-radius: 10px; padding: 3px 9px; "
        u"font-size: 12px; font-weight: 600; }"_s.arg(foreground.name(QColor::HexArgb),
                                                      background.name(QColor::HexArgb)));
    return pill;
}

QWidget* buildCard(const QString& objectName, QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setObjectName(objectName);
    // Asks Qt to paint the style sheet's background and border on this bare QWidget.
    card->setAttribute(Qt::WA_StyledBackground);
    const bool dark = AppColors::brightnessOf(parent) == Brightness::dark;
    // Selecting by object name keeps the background and border off the card's children. The rule
    // stops matching if the object name is changed later.
    card->setStyleSheet(u"QWidget#%1 { background: %2; border-radius: 16px; border: 1px solid %3; }"_s.arg(
        objectName, dark ? u"#1F2937"_s : u"#FFFFFF"_s, dark ? u"#374151"_s : u"#E5E7EB"_s));
    return card;
}

}  // namespace zuvaro::app::meeting_style
