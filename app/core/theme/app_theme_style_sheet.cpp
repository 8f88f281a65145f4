// The style sheet that carries a theme's control settings to Qt's standard widgets. Push
// buttons are filled; the property `buttonStyle` ("text" or "outlined") picks the other kinds.
// Check boxes and switches are painted by their own widgets from the theme's tokens; letter
// spacing and line heights, which style sheets cannot express, come from the text styles.

#include "app/core/theme/app_theme.h"

#include <QStringList>

namespace zuvaro::app {

namespace {

// Opaque colours become #rrggbb. Others need the rgba() form, with alpha on the 0 to 255 scale:
// 0xFF111827 at 22 % becomes rgba(17, 24, 39, 56), and Qt::transparent becomes rgba(0, 0, 0, 0).
QString css(const QColor& color) {
    if (color.alpha() == 255) {
        return color.name(QColor::HexRgb);
    }
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

QString px(qreal value) {
    return QString::number(qRound(value)) + QStringLiteral("px");
}

// CSS wants top, right, bottom, left, while QMargins is built as left, top, right, bottom.
// QMargins(24, 14, 24, 14) gives "14px 24px 14px 24px", and with an inset of 1 "13px 23px 13px
// 23px". The inset must not exceed the smallest margin, as nothing stops a negative result.
QString padding(const QMargins& m, int inset = 0) {
    return QStringLiteral("padding: %1px %2px %3px %4px;")
        .arg(m.top() - inset)
        .arg(m.right() - inset)
        .arg(m.bottom() - inset)
        .arg(m.left() - inset);
}

// Ends with a semicolon and no space, so a caller that appends another declaration brings its own
// space.
QString font(const TextStyle& style) {
    return QStringLiteral("font-size: %1; font-weight: %2;").arg(px(style.size)).arg(style.weight);
}

QString disabledRule(const QString& selector, const ButtonTokens& button, const QColor& fallbackForeground,
                     const QColor& fallbackBackground) {
    // A colour set in the tokens wins. Otherwise the caller's fallback applies, which is how the
    // light theme gets its dimmed buttons.
    const QColor foreground = button.disabledForeground.value_or(fallbackForeground);
    const QColor background = button.disabledBackground.value_or(fallbackBackground);
    return selector + QStringLiteral(":disabled { color: ") + css(foreground) +
           QStringLiteral("; background-color: ") + css(background) + QStringLiteral("; }");
}

// Replaces the alpha instead of scaling it, on a copy of the colour. 0.38 gives 96.9, rounded to
// 97; 0.12 gives 30.6, rounded to 31.
QColor atOpacity(QColor color, qreal opacity) {
    color.setAlpha(qRound(opacity * 255));
    return color;
}

}  // namespace

QString AppTheme::styleSheet() const {
    // Without own disabled colours a control dims its content the usual way: the text colour
    // of the surface at 38 %, a filled background at 12 %.
    const QColor dimForeground = atOpacity(colorScheme.onSurface, 0.38);
    const QColor dimBackground = atOpacity(colorScheme.onSurface, 0.12);
    // Order matters in this list: when two matching rules weigh the same, the later one wins, so
    // general rules come first.
    QStringList rules;

    // Under a style sheet Qt stops handing a widget's palette to its children, so the text
    // colours and the page background are stated here as well.
    const QColor disabledText =
        brightness == Brightness::dark ? QColor::fromRgba(0xFF677281) : QColor::fromRgba(0xFF9CA3AF);
    rules << QStringLiteral("QWidget { color: ") + css(colorScheme.onSurface) +
                 QStringLiteral("; selection-background-color: ") + css(colorScheme.primary) +
                 QStringLiteral("; selection-color: ") + css(colorScheme.onPrimary) + QStringLiteral("; }");
    // The pseudo-state makes this rule outweigh the plain input field rule below, so disabled
    // fields take this grey without a rule of their own. Buttons escape it through their own
    // :disabled rules, which come later and weigh at least as much.
    rules << QStringLiteral("QWidget:disabled { color: ") + css(disabledText) + QStringLiteral("; }");
    // The selector asks only whether the property exists, not what it holds. Just the marked
    // widget is painted with the page colour.
    rules << QStringLiteral("*[") + QLatin1String(kBrightnessProperty) +
                 QStringLiteral("] { background-color: ") + css(scaffoldBackground) + QStringLiteral("; }");

    const QString filled = QStringLiteral("QPushButton");
    rules << filled + QStringLiteral(" { background-color: ") + css(filledButton.background) +
                 QStringLiteral("; color: ") + css(filledButton.foreground) +
                 QStringLiteral("; border: none; border-radius: ") + px(filledButton.radius) +
                 QStringLiteral("; ") + padding(filledButton.padding) + font(filledButton.text) +
                 QStringLiteral(" }");
    rules << disabledRule(filled, filledButton, dimForeground, dimBackground);

    // Qt checks the property when it polishes the button, so `buttonStyle` should be set before
    // the button is first shown; changing it later needs a new polish.
    const QString text = QStringLiteral("QPushButton[buttonStyle=\"text\"]");
    // A text button also matches the plain QPushButton rule, so whatever must differ is stated
    // again. The filled radius carries over, but without background or border nothing of it shows.
    rules << text + QStringLiteral(" { background-color: transparent; color: ") + css(textButton.foreground) +
                 QStringLiteral("; border: none; ") + padding(textButton.padding) + font(textButton.text) +
                 QStringLiteral(" }");
    // Needed although QPushButton:disabled exists: that rule weighs the same as the text rule
    // above and comes earlier, so a disabled button would keep its normal colour.
    rules << disabledRule(text, textButton, dimForeground, Qt::transparent);

    // The outline is drawn inside the edge, so the padding gives way to it.
    const QString outlined = QStringLiteral("QPushButton[buttonStyle=\"outlined\"]");
    // Rounded the same way as px() rounds the border width, so the two cancel out: 1 pixel of
    // border plus 13 of padding equals the filled button's 14, and both kinds come out equally
    // high for the same text.
    const int side = qRound(outlinedButton.sideWidth);
    rules << outlined + QStringLiteral(" { background-color: transparent; color: ") +
                 css(outlinedButton.foreground) + QStringLiteral("; border: ") +
                 px(outlinedButton.sideWidth) + QStringLiteral(" solid ") + css(outlinedButton.side) +
                 QStringLiteral("; border-radius: ") + px(outlinedButton.radius) + QStringLiteral("; ") +
                 padding(outlinedButton.padding, side) + font(outlinedButton.text) + QStringLiteral(" }");
    rules << disabledRule(outlined, outlinedButton, dimForeground, Qt::transparent);

    rules << QStringLiteral("QToolButton { background-color: transparent; border: none; color: ") +
                 css(iconButton.foreground) + QStringLiteral("; }");
    rules << QStringLiteral("QToolButton:disabled { color: ") +
                 css(iconButton.disabledForeground.value_or(dimForeground)) + QStringLiteral("; }");

    // Size and weight come from the hint style, so typed text matches the hint. Its colour does
    // not come along, since font() leaves it out; typed text uses onSurface.
    rules << QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit { background-color: ") + css(input.fill) +
                 QStringLiteral("; color: ") + css(colorScheme.onSurface) +
                 QStringLiteral("; border: none; border-radius: ") + px(input.borderRadius) +
                 QStringLiteral("; ") + padding(input.contentPadding) + font(input.hintStyle) +
                 QStringLiteral(" selection-background-color: ") + css(colorScheme.primary) +
                 QStringLiteral("; selection-color: ") + css(colorScheme.onPrimary) + QStringLiteral("; }");

    rules << QStringLiteral("QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: ") +
                 css(slider.inactiveTrack) + QStringLiteral("; }");
    rules << QStringLiteral("QSlider::sub-page:horizontal { border-radius: 2px; background: ") +
                 css(slider.activeTrack) + QStringLiteral("; }");
    // The negative margin lets the handle stand out of the 4 pixel groove: 4 + 8 + 8 = 20. A
    // radius of half that size makes it a circle.
    rules
        << QStringLiteral(
               "QSlider::handle:horizontal { width: 20px; height: 20px; margin: -8px 0; border-radius: 10px; "
               "background: ") +
               css(slider.thumb) + QStringLiteral("; }");
    // The 4 pixel ring grows the handle to 28, so the margins grow by the same 4 on each side (4 +
    // 12 + 12 = 28) and the handle keeps its centre.
    rules << QStringLiteral("QSlider::handle:horizontal:hover { border: 4px solid ") + css(slider.overlay) +
                 QStringLiteral("; margin: -12px -4px; }");

    // The transparent bottom border holds the place of the selected tab's indicator, so the label
    // does not jump when the tab is chosen.
    rules
        << QStringLiteral(
               "QTabBar::tab { background: transparent; border: none; border-bottom: 2px solid transparent; "
               "padding: 10px 16px; color: ") +
               css(tabBar.unselectedLabel) + QStringLiteral("; }");
    rules << QStringLiteral("QTabBar::tab:selected { color: ") + css(tabBar.selectedLabel) +
                 QStringLiteral("; border-bottom: 2px solid ") + css(tabBar.indicator) +
                 QStringLiteral("; }");
    rules << QStringLiteral("QTabWidget::pane { border: none; border-top: 1px solid ") + css(tabBar.divider) +
                 QStringLiteral("; }");

    rules << QStringLiteral("QDialog { background-color: ") + css(dialog.background) + QStringLiteral("; }");

    // Every list scrolls with the same thin bar: a rounded thumb on no track, no arrow buttons.
    const QString thumb = css(atOpacity(colorScheme.onSurface, 0.22));
    rules << QStringLiteral("QScrollBar:vertical { background: transparent; border: none; width: ") +
                 px(kScrollBarThickness) + QStringLiteral("; margin: 0; }");
    rules << QStringLiteral("QScrollBar:horizontal { background: transparent; border: none; height: ") +
                 px(kScrollBarThickness) + QStringLiteral("; margin: 0; }");
    // Leaves the brace open; each direction below adds its minimum length and closes it. The
    // radius is half the bar's thickness, 6 / 2 = 3 pixels, which rounds the ends fully.
    const QString handle = QStringLiteral(" { background: ") + thumb + QStringLiteral("; border-radius: ") +
                           px(kScrollBarThickness / 2.0) + QStringLiteral("; ");
    // The minimum keeps the thumb large enough to grab when the content is very long.
    rules << QStringLiteral("QScrollBar::handle:vertical") + handle + QStringLiteral("min-height: 32px; }");
    rules << QStringLiteral("QScrollBar::handle:horizontal") + handle + QStringLiteral("min-width: 32px; }");
    rules << QStringLiteral("QScrollBar::handle:hover, QScrollBar::handle:pressed { background: ") +
                 css(atOpacity(colorScheme.onSurface, 0.4)) + QStringLiteral("; }");
    // Zero sizes take away the space of the arrow buttons as well as their drawing, so the thumb
    // can travel the whole bar.
    rules << QStringLiteral(
        "QScrollBar::add-line, QScrollBar::sub-line { border: none; background: none; width: 0; height: 0; "
        "}");
    rules << QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
    return rules.join(u'\n');
}

}  // namespace zuvaro::app
