#pragma once

#include "app/core/theme/brightness.h"

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QMargins>
#include <QPalette>
#include <QString>

#include <optional>

class QWidget;

namespace zuvaro::app {

// States of a control, for the colours that depend on them.
enum class ControlState { selected = 0x1, disabled = 0x2 };
Q_DECLARE_FLAGS(ControlStates, ControlState)
Q_DECLARE_OPERATORS_FOR_FLAGS(ControlStates)

// A text style. Sizes are logical pixels, weights 100-900, letter spacing in logical pixels,
// height a multiple of the size. No family: the platform's default font is used.
struct TextStyle {
    qreal size = 14;
    int weight = 400;
    qreal letterSpacing = 0;
    qreal height = 1.4;
    QColor color;

    QFont font() const;
    // The distance between two baselines.
    qreal lineHeight() const { return size * height; }
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

struct TextTheme {
    TextStyle displayLarge, displayMedium, displaySmall;
    TextStyle headlineLarge, headlineMedium, headlineSmall;
    TextStyle titleLarge, titleMedium, titleSmall;
    TextStyle bodyLarge, bodyMedium, bodySmall;
    TextStyle labelLarge, labelMedium, labelSmall;
    friend bool operator==(const TextTheme&, const TextTheme&) = default;
};

// A colour for a selectable control: disabled wins over selected; neither gives no override
// (the style's own colour applies).
struct SelectedControlColor {
    QColor active;
    QColor disabled;
    std::optional<QColor> resolve(ControlStates states) const;
    friend bool operator==(const SelectedControlColor&, const SelectedControlColor&) = default;
};

// A switch track: disabled gives the disabled colour, selected the active one at 0.36 opacity.
struct SelectedTrackColor {
    QColor active;
    QColor disabled;
    std::optional<QColor> resolve(ControlStates states) const;
    friend bool operator==(const SelectedTrackColor&, const SelectedTrackColor&) = default;
};

struct ColorSchemeTokens {
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor error, onError, surface, onSurface, background, onBackground;
    friend bool operator==(const ColorSchemeTokens&, const ColorSchemeTokens&) = default;
};

struct AppBarTokens {
    QColor background, foreground, icon;
    int iconSize = 24;
    qreal elevation = 0;
    qreal scrolledUnderElevation = 0.5;
    QColor surfaceTint = Qt::transparent;
    bool centerTitle = false;
    TextStyle title;
    // Status bar transparent; its icons dark on the light theme, light on the dark one.
    bool darkStatusIcons = true;
    friend bool operator==(const AppBarTokens&, const AppBarTokens&) = default;
};

struct BottomNavigationTokens {
    QColor background, selected, unselected;
    qreal elevation = 8;
    bool fixedLayout = true;
    qreal labelSize = 12;
    int selectedLabelWeight = 500;
    friend bool operator==(const BottomNavigationTokens&, const BottomNavigationTokens&) = default;
};

struct ListTileTokens {
    QMargins contentPadding{16, 4, 16, 4};
    int horizontalTitleGap = 12;
    int minLeadingWidth = 0;
    friend bool operator==(const ListTileTokens&, const ListTileTokens&) = default;
};

struct DividerTokens {
    QColor color;
    qreal thickness = 0.5;
    qreal space = 0;
    friend bool operator==(const DividerTokens&, const DividerTokens&) = default;
};

struct CardTokens {
    QColor color;
    qreal elevation = 0;
    QMargins margin{0, 0, 0, 0};
    qreal radius = 12;
    friend bool operator==(const CardTokens&, const CardTokens&) = default;
};

struct InputTokens {
    QColor fill;
    QColor hint;
    // Default, enabled and focused borders alike: this radius, no visible side.
    qreal borderRadius = 20;
    QMargins contentPadding{16, 12, 16, 12};
    TextStyle hintStyle;
    bool floatingLabel = true;  // floats automatically, aligned at the start
    bool dense = false;
    bool collapsed = false;
    friend bool operator==(const InputTokens&, const InputTokens&) = default;
};

struct ButtonTokens {
    QColor background;  // transparent for text, outlined and icon buttons
    QColor foreground;
    std::optional<QColor> disabledBackground;
    std::optional<QColor> disabledForeground;
    QColor side;  // the outline; transparent when there is none
    qreal sideWidth = 0;
    qreal elevation = 0;
    QMargins padding;
    qreal radius = 0;
    TextStyle text;
    friend bool operator==(const ButtonTokens&, const ButtonTokens&) = default;
};

struct CheckboxTokens {
    SelectedControlColor fill;
    QColor checkColor;
    friend bool operator==(const CheckboxTokens&, const CheckboxTokens&) = default;
};

struct SwitchTokens {
    SelectedControlColor thumb;
    SelectedTrackColor track;
    friend bool operator==(const SwitchTokens&, const SwitchTokens&) = default;
};

struct SliderTokens {
    QColor activeTrack, thumb, inactiveTrack, overlay;
    friend bool operator==(const SliderTokens&, const SliderTokens&) = default;
};

struct TabBarTokens {
    QColor indicator, selectedLabel, unselectedLabel, divider;
    friend bool operator==(const TabBarTokens&, const TabBarTokens&) = default;
};

struct FloatingActionButtonTokens {
    QColor background, foreground;
    qreal elevation = 4;
    bool circular = true;
    friend bool operator==(const FloatingActionButtonTokens&, const FloatingActionButtonTokens&) = default;
};

struct DialogTokens {
    QColor background;
    qreal elevation = 24;
    qreal radius = 16;
    friend bool operator==(const DialogTokens&, const DialogTokens&) = default;
};

struct BottomSheetTokens {
    QColor background;
    qreal topRadius = 16;  // the bottom corners are square
    friend bool operator==(const BottomSheetTokens&, const BottomSheetTokens&) = default;
};

struct SnackBarTokens {
    QColor background;
    bool floating = true;
    qreal radius = 8;
    TextStyle contentText;
    friend bool operator==(const SnackBarTokens&, const SnackBarTokens&) = default;
};

// One of the app's two visual themes: every value the widgets read, plus the Qt palette and
// style sheet that carry them to the standard widgets.
struct AppTheme {
    // The dynamic property that marks the brightness of a widget tree ("light" or "dark");
    // AppColors reads it.
    static constexpr const char* kBrightnessProperty = "zuvaroThemeBrightness";
    // The width of a vertical scroll bar (the height of a horizontal one), in logical pixels.
    static constexpr int kScrollBarThickness = 6;

    Brightness brightness = Brightness::light;
    ColorSchemeTokens colorScheme;
    QColor scaffoldBackground;
    AppBarTokens appBar;
    BottomNavigationTokens bottomNavigation;
    ListTileTokens listTile;
    DividerTokens divider;
    CardTokens card;
    InputTokens input;
    ButtonTokens filledButton;  // raised and filled buttons
    ButtonTokens textButton;
    ButtonTokens outlinedButton;
    ButtonTokens iconButton;
    CheckboxTokens checkbox;
    SwitchTokens switchControl;
    SliderTokens slider;
    TabBarTokens tabBar;
    FloatingActionButtonTokens floatingActionButton;
    DialogTokens dialog;
    BottomSheetTokens bottomSheet;
    SnackBarTokens snackBar;
    TextTheme textTheme;

    static AppTheme light();
    static AppTheme dark();
    static AppTheme forBrightness(Brightness brightness);

    QPalette palette() const;
    QString styleSheet() const;

    // Gives `root` and its children this theme (brightness mark, palette, style sheet), for a
    // part of the app that must differ from the application's theme.
    void applyTo(QWidget* root) const;
    // Makes this the application's theme, for every window, on Qt's Fusion style whatever the
    // desktop's own style is. The root view installs the theme its mode selects this way, at
    // start and on each change; screenshot tests install theirs the same way, so a picture shows
    // what the client shows.
    void applyToApplication() const;

    friend bool operator==(const AppTheme&, const AppTheme&) = default;

private:
    static TextTheme buildTextTheme(QColor primary, QColor secondary);
    static SelectedControlColor selectedControlColor(QColor active, QColor disabled);
    static SelectedTrackColor selectedTrackColor(QColor active, QColor disabled);
};

}  // namespace zuvaro::app
