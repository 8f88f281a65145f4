/*
 * Builds the light and dark themes as plain values and hands them to Qt. light() and dark() both
 * start from commonTheme(), which holds the measures, then fill in their colours and end with
 * finishButtons(), which copies foregrounds into text styles and so has to run last. From a
 * finished theme, palette() and styleSheet() derive what Qt's own widgets understand. applyTo()
 * puts those two on one widget tree, applyToApplication() on the whole program after making sure
 * the Fusion style is in place. Both also set the brightness property that AppColors reads and the
 * style sheet selects on.
 */
#include "app/core/theme/app_theme.h"

#include "app/core/theme/app_colors.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace zuvaro::app {

namespace {

// Reads 0xAARRGGBB with its alpha. The plain QColor(QRgb) constructor would drop the alpha and
// make every colour opaque.
QColor rgba(QRgb value) {
    return QColor::fromRgba(value);
}

// Set by a function call at program start, so a theme must not be built from another source file's
// static initialiser, which may run before this one.
const QColor kWhite = rgba(0xFFFFFFFF);

// The parts both themes share; only colours differ between them.
AppTheme commonTheme() {
    AppTheme theme;
    // Values go in by position: size, weight, letter spacing, height, colour. The empty QColor()
    // here and below is a placeholder that finishButtons() replaces once the theme has set its
    // colours.
    theme.appBar.title = {20, 700, 0, 1.2, QColor()};
    theme.input.hintStyle = {17, 400, -0.2, 1.4, QColor()};
    // Pointers let the loop change the tokens in place. A default QColor is invalid and reads as
    // black, so both colours start transparent and a theme sets only those it wants seen, such as
    // the filled background.
    for (ButtonTokens* button :
         {&theme.filledButton, &theme.textButton, &theme.outlinedButton, &theme.iconButton}) {
        button->background = Qt::transparent;
        button->side = Qt::transparent;
    }
    theme.filledButton.padding = QMargins(24, 14, 24, 14);
    theme.filledButton.radius = 12;
    theme.filledButton.text = {17, 600, -0.2, 1.2, QColor()};
    theme.textButton.padding = QMargins(16, 8, 16, 8);
    theme.textButton.text = {15, 500, -0.1, 1.2, QColor()};
    theme.outlinedButton.padding = QMargins(24, 14, 24, 14);
    theme.outlinedButton.radius = 12;
    theme.outlinedButton.sideWidth = 1;
    // Copied from the text button, so this line has to stay below the one that sets
    // textButton.text.
    theme.outlinedButton.text = theme.textButton.text;
    // White in both themes, because the snack bar background is dark in each: 0xFF151920 in
    // light(), 0xFF1B2028 in dark().
    theme.snackBar.contentText = {16, 400, -0.1, 1.4, kWhite};
    return theme;
}

// Gives each button its foreground as text colour.
void finishButtons(AppTheme& theme) {
    // Copies, not links: a foreground changed after this call leaves the text colour behind. For
    // example, light() sets filledButton.foreground to white, and only this loop brings that white
    // into filledButton.text.
    for (ButtonTokens* button :
         {&theme.filledButton, &theme.textButton, &theme.outlinedButton, &theme.iconButton}) {
        button->text.color = button->foreground;
    }
    theme.appBar.title.color = theme.appBar.foreground;
    theme.input.hintStyle.color = theme.input.hint;
}

}  // namespace

// Carries size, weight and letter spacing only. QFont has no place for the colour or the line
// height, so whoever draws the text takes those from the style itself.
QFont TextStyle::font() const {
    QFont font;
    // QFont accepts only pixel sizes above zero, so a size that rounds to 0 becomes 1.
    font.setPixelSize(qMax(1, qRound(size)));
    font.setWeight(QFont::Weight(weight));
    // Absolute spacing is added in pixels after each letter, so -0.2 pulls letters together;
    // percentage spacing would read the same number as a scale.
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

std::optional<QColor> SelectedControlColor::resolve(ControlStates states) const {
    // The order of the tests settles the overlap: with both flags set (0x1 | 0x2 = 0x3) the state
    // passes either test, and this one returns first.
    if (states.testFlag(ControlState::disabled)) {
        return disabled;
    }
    if (states.testFlag(ControlState::selected)) {
        return active;
    }
    return std::nullopt;
}

std::optional<QColor> SelectedTrackColor::resolve(ControlStates states) const {
    if (states.testFlag(ControlState::disabled)) {
        return disabled;
    }
    if (states.testFlag(ControlState::selected)) {
        // The opacity is applied when the colour is read, so `active` keeps the full colour it was
        // given. That lets a theme pass the same primary to the thumb and to the track.
        return AppColors::withOpacity(active, 0.36);
    }
    return std::nullopt;
}

// `p` colours everything except bodySmall and labelSmall, which take the secondary colour `s`.
// Line height follows from size and factor: bodyLarge gives 17 * 1.4 = 23.8 pixels between
// baselines.
TextTheme AppTheme::buildTextTheme(QColor p, QColor s) {
    TextTheme t;
    t.displayLarge = {34, 700, -0.5, 1.2, p};
    t.displayMedium = {22, 700, -0.3, 1.3, p};
    t.displaySmall = {17, 600, -0.2, 1.3, p};
    t.headlineLarge = {34, 700, -0.5, 1.2, p};
    t.headlineMedium = {22, 700, -0.3, 1.3, p};
    t.headlineSmall = {17, 600, -0.2, 1.3, p};
    t.titleLarge = {17, 600, -0.2, 1.3, p};
    t.titleMedium = {17, 500, -0.2, 1.4, p};
    t.titleSmall = {16, 500, -0.1, 1.4, p};
    t.bodyLarge = {17, 400, -0.2, 1.4, p};
    t.bodyMedium = {16, 400, -0.1, 1.4, p};
    t.bodySmall = {14, 400, 0, 1.4, s};
    t.labelLarge = {17, 600, -0.2, 1.2, p};
    t.labelMedium = {15, 500, -0.1, 1.2, p};
    t.labelSmall = {13, 400, 0, 1.3, s};
    return t;
}

SelectedControlColor AppTheme::selectedControlColor(QColor active, QColor disabled) {
    // Filled by position, and both members are QColor, so swapped arguments would compile without
    // a word.
    return {active, disabled};
}

SelectedTrackColor AppTheme::selectedTrackColor(QColor active, QColor disabled) {
    return {active, disabled};
}

AppTheme AppTheme::light() {
    AppTheme t = commonTheme();
    t.brightness = Brightness::light;
    const QColor primary = rgba(0xFF0B0D12);
    const QColor text = rgba(0xFF111827);
    const QColor secondaryText = rgba(0xFF6B7280);
    const QColor page = rgba(0xFFF6F7F9);
    const QColor divider = rgba(0xFFE5E5E5);
    // Designated initialisers must follow the order in which ColorSchemeTokens declares its
    // members, so a new colour goes in at the same place in both.
    t.colorScheme = {.primary = primary,
                     .onPrimary = kWhite,
                     .primaryContainer = text,
                     .onPrimaryContainer = kWhite,
                     .secondary = primary,
                     .onSecondary = kWhite,
                     .secondaryContainer = text,
                     .onSecondaryContainer = kWhite,
                     .error = rgba(0xFFE53935),
                     .onError = kWhite,
                     .surface = kWhite,
                     .onSurface = text,
                     .background = kWhite,
                     .onBackground = rgba(0xFF000000)};
    // The page colour is separate from colorScheme.background, which is white here. The palette's
    // Window role and the style sheet's page rule use this one.
    t.scaffoldBackground = page;
    t.appBar.background = page;
    t.appBar.foreground = text;
    t.appBar.icon = primary;
    t.appBar.darkStatusIcons = true;
    t.bottomNavigation.background = page;
    t.bottomNavigation.selected = primary;
    t.bottomNavigation.unselected = secondaryText;
    t.divider.color = divider;
    t.card.color = kWhite;
    t.input.fill = rgba(0xFFF1F2F4);
    t.input.hint = secondaryText;
    // This theme sets no disabled colours on its buttons. The empty optionals make styleSheet()
    // dim the onSurface colour instead.
    t.filledButton.background = primary;
    t.filledButton.foreground = kWhite;
    t.textButton.foreground = primary;
    t.outlinedButton.foreground = primary;
    t.outlinedButton.side = primary;
    t.iconButton.foreground = primary;
    t.checkbox = {selectedControlColor(primary, rgba(0xFF9CA3AF)), kWhite};
    // The first pair is the thumb, the second the track. When disabled they differ, grey on the
    // paler divider colour, so the thumb stays visible on its track.
    t.switchControl = {selectedControlColor(primary, rgba(0xFF9CA3AF)), selectedTrackColor(primary, divider)};
    t.slider = {primary, primary, divider, AppColors::withOpacity(primary, 0.12)};
    t.tabBar = {primary, primary, secondaryText, divider};
    t.floatingActionButton.background = primary;
    t.floatingActionButton.foreground = kWhite;
    t.dialog.background = kWhite;
    t.bottomSheet.background = page;
    t.snackBar.background = rgba(0xFF151920);
    t.textTheme = buildTextTheme(text, secondaryText);
    // Has to follow every foreground and hint assignment above, since it copies their current
    // values.
    finishButtons(t);
    return t;
}

AppTheme AppTheme::dark() {
    AppTheme t = commonTheme();
    t.brightness = Brightness::dark;
    const QColor primary = rgba(0xFF5EA1FF);
    const QColor onPrimary = rgba(0xFF0B0D12);
    const QColor container = rgba(0xFF183456);
    const QColor secondaryText = rgba(0xFFC3CAD4);
    const QColor page = rgba(0xFF0E1116);
    const QColor surface = rgba(0xFF151920);
    const QColor card = rgba(0xFF1B2028);
    const QColor inputFill = rgba(0xFF20252D);
    const QColor divider = rgba(0xFF2C333D);
    // The same value is written out again in palette() and in styleSheet() for disabled text, so a
    // change here needs the same change there.
    const QColor disabledForeground = rgba(0xFF677281);
    t.colorScheme = {.primary = primary,
                     .onPrimary = onPrimary,
                     .primaryContainer = container,
                     .onPrimaryContainer = kWhite,
                     .secondary = primary,
                     .onSecondary = onPrimary,
                     .secondaryContainer = container,
                     .onSecondaryContainer = kWhite,
                     .error = rgba(0xFFE53935),
                     .onError = kWhite,
                     .surface = surface,
                     .onSurface = kWhite,
                     .background = rgba(0xFF121212),
                     .onBackground = kWhite};
    t.scaffoldBackground = page;
    t.appBar.background = page;
    t.appBar.foreground = kWhite;
    t.appBar.icon = primary;
    t.appBar.darkStatusIcons = false;
    t.bottomNavigation.background = surface;
    t.bottomNavigation.selected = primary;
    t.bottomNavigation.unselected = secondaryText;
    t.divider.color = divider;
    t.card.color = card;
    t.input.fill = inputFill;
    t.input.hint = secondaryText;
    t.filledButton.background = primary;
    t.filledButton.foreground = onPrimary;
    // Only the filled button gets a disabled background; the text and outlined kinds fall back to
    // transparent in styleSheet().
    t.filledButton.disabledBackground = inputFill;
    t.filledButton.disabledForeground = disabledForeground;
    t.textButton.foreground = primary;
    t.textButton.disabledForeground = disabledForeground;
    t.outlinedButton.foreground = primary;
    t.outlinedButton.side = rgba(0xFF3269A8);
    t.outlinedButton.disabledForeground = disabledForeground;
    t.iconButton.foreground = primary;
    t.iconButton.disabledForeground = disabledForeground;
    t.checkbox = {selectedControlColor(primary, disabledForeground), onPrimary};
    t.switchControl = {selectedControlColor(primary, disabledForeground),
                       selectedTrackColor(primary, inputFill)};
    t.slider = {primary, primary, inputFill, AppColors::withOpacity(primary, 0.16)};
    t.tabBar = {primary, primary, secondaryText, divider};
    t.floatingActionButton.background = primary;
    t.floatingActionButton.foreground = onPrimary;
    t.dialog.background = card;
    t.bottomSheet.background = surface;
    t.snackBar.background = card;
    t.textTheme = buildTextTheme(kWhite, secondaryText);
    finishButtons(t);
    return t;
}

AppTheme AppTheme::forBrightness(Brightness brightness) {
    // Any value other than dark gives the light theme. Each call builds a new theme, so callers
    // own an independent copy.
    return brightness == Brightness::dark ? dark() : light();
}

QPalette AppTheme::palette() const {
    const Brightness b = brightness;
    QPalette p;
    // Writes the role for the active, inactive and disabled groups at once. The disabled
    // exceptions further down must therefore come after these calls, or they would be overwritten.
    const auto setAll = [&p](QPalette::ColorRole role, const QColor& color) {
        p.setColor(QPalette::All, role, color);
    };
    setAll(QPalette::Window, scaffoldBackground);
    setAll(QPalette::WindowText, AppColors::textPrimaryFor(b));
    setAll(QPalette::Base, AppColors::surfaceFor(b));
    setAll(QPalette::AlternateBase, AppColors::inputBackgroundFor(b));
    setAll(QPalette::Text, AppColors::textPrimaryFor(b));
    setAll(QPalette::PlaceholderText, input.hint);
    setAll(QPalette::Button, AppColors::cardFor(b));
    setAll(QPalette::ButtonText, AppColors::textPrimaryFor(b));
    setAll(QPalette::BrightText, kWhite);
    setAll(QPalette::Highlight, colorScheme.primary);
    setAll(QPalette::HighlightedText, colorScheme.onPrimary);
    setAll(QPalette::Link, AppColors::linkFor(b));
    setAll(QPalette::LinkVisited, AppColors::linkFor(b));
    setAll(QPalette::ToolTipBase, AppColors::cardFor(b));
    setAll(QPalette::ToolTipText, AppColors::textPrimaryFor(b));
    setAll(QPalette::Light, AppColors::surfaceFor(b));
    setAll(QPalette::Midlight, AppColors::inputBackgroundFor(b));
    setAll(QPalette::Mid, divider.color);
    setAll(QPalette::Dark, AppColors::textTertiaryFor(b));
    setAll(QPalette::Shadow, rgba(0xFF000000));
    // Disabled texts: the tertiary grey on light, the disabled foreground on dark.
    const QColor disabledText = b == Brightness::dark ? rgba(0xFF677281) : AppColors::textTertiaryFor(b);
    // Only the three text roles and the highlight differ when disabled; the other roles keep the
    // colour set for all groups.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabledText);
    }
    p.setColor(QPalette::Disabled, QPalette::Highlight, checkbox.fill.disabled);
    return p;
}

void AppTheme::applyTo(QWidget* root) const {
    if (root == nullptr) {
        return;
    }
    // Set before the style sheet, because the sheet's page background rule matches widgets that
    // have this property. Qt evaluates such selectors when it polishes a widget, and a later
    // property change alone does not restyle it.
    root->setProperty(kBrightnessProperty,
                      brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    root->setPalette(palette());
    // The sheet on `root` reaches its children too, and wins over the application's sheet where
    // both set the same thing.
    root->setStyleSheet(styleSheet());
}

void AppTheme::applyToApplication() const {
    // Gives null when there is no application object yet and also when the program runs a plain
    // QCoreApplication or QGuiApplication, which have no widgets to style.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) {
        return;
    }
    // The style sheet draws over the style; a desktop style (Breeze, a GTK theme) would change
    // what it leaves to the style, such as the scroll bars' shape and every control's metrics.
    // Under a style sheet the application's style is the sheet's own, which holds the style it
    // draws on as its child.
    const QStyle* style = QApplication::style();
    if (style->name().isEmpty()) {
        if (const QStyle* base = style->findChild<QStyle*>(QString(), Qt::FindDirectChildrenOnly)) {
            style = base;
        }
    }
    // Switching between light and dark runs this again. The check then finds Fusion, directly or
    // as the child looked up above, and keeps it instead of installing a new style each time.
    if (style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0) {
        // create() returns null when the style is not available; the current style then stays and
        // the theme is still applied. setStyle() takes ownership of the new object.
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
            QApplication::setStyle(fusion);
        }
    }
    app->setProperty(kBrightnessProperty,
                     brightness == Brightness::dark ? QStringLiteral("dark") : QStringLiteral("light"));
    // Comes after setStyle(), because changing the style can reset the application's palette.
    QApplication::setPalette(palette());
    app->setStyleSheet(styleSheet());
}

}  // namespace zuvaro::app
