/*
 * Checks the app's colours and themes from fixed colour values down to painted pixels. A table of
 * roles drives the colour functions, which are asked once by brightness and once through a widget
 * inside a themed page. Further tests compare the theme descriptions field by field, then apply
 * them to real widgets and to the application. Brightness property, style sheet and style live on
 * the one application object and outlast a test, so tests that theme the application remove its
 * style sheet at their end, while cleanup() resets the property.
 */
#include "app/core/theme/app_colors.h"
#include "app/core/theme/app_theme.h"
#include "tests/support/brightness_metatype.h"
#include "tests/support/test_class_runner.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QVBoxLayout>

using namespace zuvaro::app;

namespace {

using ColorFunction = QColor (*)(Brightness);
using ContextColorFunction = QColor (*)(const QWidget*);

// One row per colour role. The two function pointers have different parameter types, so writing
// the same overloaded name twice in the table picks the brightness overload for the first and the
// widget overload for the second.
struct RoleColors {
    const char* name;
    ColorFunction byBrightness;
    ContextColorFunction byContext;
    // Colours are 0xAARRGGBB, alpha first. 0xFF is opaque; the light emphasisSoft value 0x140B0D12
    // has alpha 0x14, which is 20 of 255.
    QRgb dark;
    QRgb light;
};

const RoleColors kRoles[] = {
    {"primary", &AppColors::primaryFor, &AppColors::primaryFor, 0xFF5EA1FF, 0xFF0B0D12},
    {"onPrimary", &AppColors::onPrimaryFor, &AppColors::onPrimaryFor, 0xFF0B0D12, 0xFFFFFFFF},
    {"textPrimary", &AppColors::textPrimaryFor, &AppColors::textPrimaryFor, 0xFFFFFFFF, 0xFF111827},
    {"textSecondary", &AppColors::textSecondaryFor, &AppColors::textSecondaryFor, 0xFFC3CAD4, 0xFF6B7280},
    {"textTertiary", &AppColors::textTertiaryFor, &AppColors::textTertiaryFor, 0xFF8D97A6, 0xFF9CA3AF},
    {"background", &AppColors::backgroundFor, &AppColors::backgroundFor, 0xFF0E1116, 0xFFF6F7F9},
    {"surface", &AppColors::surfaceFor, &AppColors::surfaceFor, 0xFF151920, 0xFFFFFFFF},
    {"card", &AppColors::cardFor, &AppColors::cardFor, 0xFF1B2028, 0xFFFFFFFF},
    {"inputBackground", &AppColors::inputBackgroundFor, &AppColors::inputBackgroundFor, 0xFF20252D,
     0xFFF1F2F4},
    {"divider", &AppColors::dividerFor, &AppColors::dividerFor, 0xFF2C333D, 0xFFE5E5E5},
    {"controlBorder", &AppColors::controlBorderFor, &AppColors::controlBorderFor, 0xFF3269A8, 0xFFE5E5E5},
    {"link", &AppColors::linkFor, &AppColors::linkFor, 0xFF8AB9FF, 0xFF0B0D12},
    {"linkEmphasis", &AppColors::linkEmphasisFor, &AppColors::linkEmphasisFor, 0xFFB9D7FF, 0xFF0B0D12},
    // Translucent on light, opaque on dark.
    {"emphasisSoft", &AppColors::emphasisSoftFor, &AppColors::emphasisSoftFor, 0xFF182B44, 0x140B0D12},
};

}  // namespace

class AppThemeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Setting an invalid QVariant removes a dynamic property. Without this a dark application
    // theme from one test would still decide the brightness in the next, where a widget without a
    // theme is expected to be light.
    void cleanup() { qApp->setProperty(AppTheme::kBrightnessProperty, QVariant()); }

    void colorFunctions_data();
    void colorFunctions();
    void primaryWithOpacity();
    void onlyTheThemeInEffectDecides();
    void avatarColorIsStable_data();
    void avatarColorIsStable();
    void avatarIndexIgnoresTheSign();
    void themesCarryTheirSettings();
    void textThemes();
    void controlColorsFollowStates_data();
    void controlColorsFollowStates();
    void paletteAndStyleSheetReachWidgets_data();
    void paletteAndStyleSheetReachWidgets();
    void applicationThemeDrawsOnFusion();
};

// Two rows per role, 28 in total. A row carries the index into kRoles instead of the struct, so
// the struct needs no metatype. addRow() formats the row name from the table.
void AppThemeTest::colorFunctions_data() {
    QTest::addColumn<int>("role");
    QTest::addColumn<Brightness>("brightness");
    QTest::addColumn<QRgb>("expected");
    for (int i = 0; i < int(std::size(kRoles)); ++i) {
        QTest::addRow("%s dark", kRoles[i].name) << i << Brightness::dark << kRoles[i].dark;
        QTest::addRow("%s light", kRoles[i].name) << i << Brightness::light << kRoles[i].light;
    }
}

void AppThemeTest::colorFunctions() {
    QFETCH(int, role);
    QFETCH(Brightness, brightness);
    QFETCH(QRgb, expected);
    QCOMPARE(kRoles[role].byBrightness(brightness).rgba(), expected);
    QWidget page;
    AppTheme::forBrightness(brightness).applyTo(&page);
    // The theme is set on the page and the colour is asked of the child, so the lookup has to go
    // up through the parents. The child is declared after the page and is therefore destroyed
    // first; the other way round the page would delete an object on the stack.
    QWidget child(&page);
    QCOMPARE(kRoles[role].byContext(&child).rgba(), expected);
}

void AppThemeTest::primaryWithOpacity() {
    // Opacity replaces the alpha and leaves red, green and blue alone: 0.5 * 255 is 127.5, rounded
    // to 128 or 0x80. At 0.0 the colour part is still 0B0D12.
    QCOMPARE(AppColors::primaryWithOpacity(Brightness::dark, 0.5).rgba(), QRgb(0x805EA1FF));
    QCOMPARE(AppColors::primaryWithOpacity(Brightness::light, 0.0).rgba(), QRgb(0x000B0D12));
    QCOMPARE(AppColors::primaryWithOpacity(Brightness::light, 1.0).rgba(), QRgb(0xFF0B0D12));
}

void AppThemeTest::onlyTheThemeInEffectDecides() {
    // Without any theme: light.
    QWidget bare;
    QCOMPARE(AppColors::brightnessOf(&bare), Brightness::light);
    // A null widget is a valid argument and gives light, the same answer as a widget with no theme
    // around it.
    QCOMPARE(AppColors::brightnessOf(nullptr), Brightness::light);

    // The application is light, one page of it dark: the page's children are dark.
    AppTheme::light().applyToApplication();
    QWidget window;
    QWidget* darkPage = new QWidget(&window);
    AppTheme::dark().applyTo(darkPage);
    QWidget* inDark = new QWidget(darkPage);
    QWidget* inLight = new QWidget(&window);
    // inDark has no theme of its own. The page between it and the window does, and the nearer
    // theme wins over the application's.
    QCOMPARE(AppColors::brightnessOf(inDark), Brightness::dark);
    QCOMPARE(AppColors::textPrimaryFor(inDark).rgba(), QRgb(0xFFFFFFFF));
    QCOMPARE(AppColors::brightnessOf(inLight), Brightness::light);

    // And the reverse.
    AppTheme::dark().applyToApplication();
    // inLight was created while the application was light. It now answers dark, so the brightness
    // is looked up on each call and not fixed when the widget is made.
    QCOMPARE(AppColors::brightnessOf(inLight), Brightness::dark);
    AppTheme::light().applyTo(darkPage);
    QCOMPARE(AppColors::brightnessOf(inDark), Brightness::light);
    // The application outlives this test, and its style sheet would otherwise style the widgets of
    // the tests that follow.
    qApp->setStyleSheet(QString());
}

void AppThemeTest::avatarColorIsStable_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    // Fixed values: the hash must not change between runs or builds.
    QTest::newRow("empty") << QString() << 3;
    QTest::newRow("an id") << QStringLiteral("u_1001") << 1;
    QTest::newRow("a name") << QStringLiteral("alice") << 7;
    QTest::newRow("a chinese name") << QStringLiteral("张三") << 7;
    QTest::newRow("product") << QStringLiteral("Zuvaro") << 0;
}

void AppThemeTest::avatarColorIsStable() {
    QFETCH(QString, text);
    QFETCH(int, index);
    // Checked in two steps, hash to index and then index to palette colour, so a failure tells a
    // changed hash from a changed palette.
    QCOMPARE(detail::avatarIndexForHash(detail::stableTextHash(text)), index);
    QCOMPARE(AppColors::getAvatarColor(text), AppColors::avatarPalette().at(index));
    QCOMPARE(AppColors::getAvatarColor(text), AppColors::getAvatarColor(QString(text)));
}

void AppThemeTest::avatarIndexIgnoresTheSign() {
    // The order counts as much as the colours: the index picks by position, so moving an entry
    // would give existing names another colour.
    const QList<QRgb> palette = {0xFFE17076, 0xFFECA749, 0xFF7BC862, 0xFF65AADD,
                                 0xFF6B7280, 0xFF9CA3AF, 0xFF6EC9CB, 0xFFFAA774};
    // Compared before the loop, which uses the expected size to index the real palette and would
    // run past its end if that were shorter.
    QCOMPARE(AppColors::avatarPalette().size(), palette.size());
    for (int i = 0; i < palette.size(); ++i) {
        QCOMPARE(AppColors::avatarPalette().at(i).rgba(), palette[i]);
    }
    // The smallest qint64 is left out of this list because negating it overflows. The largest one
    // can be negated, and the smallest gets its own check below.
    for (const qint64 hash : {qint64(0), qint64(1), qint64(13), qint64(-13), qint64(1) << 62,
                              std::numeric_limits<qint64>::max()}) {
        QCOMPARE(detail::avatarIndexForHash(hash), detail::avatarIndexForHash(-hash));
    }
    // 13 modulo 8 is 5. In C++ -13 % 8 is -5, which is no valid palette index, so the sign has to
    // be dropped on the way.
    QCOMPARE(detail::avatarIndexForHash(-13), 5);
    // |min| does not fit in 64 signed bits; it is still a multiple of 8.
    QCOMPARE(detail::avatarIndexForHash(std::numeric_limits<qint64>::min()), 0);
}

void AppThemeTest::themesCarryTheirSettings() {
    const AppTheme light = AppTheme::light();
    const AppTheme dark = AppTheme::dark();
    QCOMPARE(light.brightness, Brightness::light);
    QCOMPARE(dark.brightness, Brightness::dark);
    QCOMPARE(light.colorScheme.primaryContainer.rgba(), QRgb(0xFF111827));
    QCOMPARE(light.colorScheme.onSecondaryContainer.rgba(), QRgb(0xFFFFFFFF));
    QCOMPARE(light.colorScheme.onBackground.rgba(), QRgb(0xFF000000));
    QCOMPARE(dark.colorScheme.primaryContainer.rgba(), QRgb(0xFF183456));
    QCOMPARE(dark.colorScheme.background.rgba(), QRgb(0xFF121212));
    QCOMPARE(dark.colorScheme.error.rgba(), QRgb(0xFFE53935));
    QCOMPARE(light.scaffoldBackground.rgba(), QRgb(0xFFF6F7F9));
    QCOMPARE(dark.scaffoldBackground.rgba(), QRgb(0xFF0E1116));
    QCOMPARE(light.appBar.icon.rgba(), QRgb(0xFF0B0D12));
    QCOMPARE(dark.appBar.icon.rgba(), QRgb(0xFF5EA1FF));
    QCOMPARE(dark.appBar.title.color.rgba(), QRgb(0xFFFFFFFF));
    QVERIFY(light.appBar.darkStatusIcons);
    QVERIFY(!dark.appBar.darkStatusIcons);
    QCOMPARE(dark.bottomNavigation.background.rgba(), QRgb(0xFF151920));
    QCOMPARE(light.card.color.rgba(), QRgb(0xFFFFFFFF));
    QCOMPARE(dark.card.color.rgba(), QRgb(0xFF1B2028));
    QCOMPARE(light.input.hintStyle.color.rgba(), QRgb(0xFF6B7280));
    QCOMPARE(dark.filledButton.foreground.rgba(), QRgb(0xFF0B0D12));
    QCOMPARE(dark.filledButton.disabledBackground->rgba(), QRgb(0xFF20252D));
    // The disabled background is optional. Dark sets one, read through the pointer above, while
    // light leaves it empty, so code that uses the theme must test it before dereferencing.
    QVERIFY(!light.filledButton.disabledBackground.has_value());
    QCOMPARE(dark.outlinedButton.side.rgba(), QRgb(0xFF3269A8));
    QCOMPARE(light.outlinedButton.side.rgba(), QRgb(0xFF0B0D12));
    QCOMPARE(light.outlinedButton.text, light.textButton.text);
    // Overlays are the primary colour with a reduced alpha: 0.12 * 255 is 30.6 and rounds to 31,
    // and the dark 0.16 * 255 is 40.8 and rounds to 41.
    QCOMPARE(light.slider.overlay.rgba(), qRgba(0x0B, 0x0D, 0x12, qRound(0.12 * 255)));
    QCOMPARE(dark.slider.overlay.rgba(), qRgba(0x5E, 0xA1, 0xFF, qRound(0.16 * 255)));
    QCOMPARE(light.snackBar.background.rgba(), QRgb(0xFF151920));
    QCOMPARE(dark.snackBar.background.rgba(), QRgb(0xFF1B2028));
    QCOMPARE(light.snackBar.contentText, (TextStyle{16, 400, -0.1, 1.4, QColor(Qt::white)}));
    QCOMPARE(dark.dialog.background.rgba(), QRgb(0xFF1B2028));
    QCOMPARE(light.bottomSheet.background.rgba(), QRgb(0xFFF6F7F9));
    QCOMPARE(light.tabBar.unselectedLabel.rgba(), QRgb(0xFF6B7280));
    QCOMPARE(dark.floatingActionButton.foreground.rgba(), QRgb(0xFF0B0D12));
    // Each call builds a whole, equal description.
    QVERIFY(AppTheme::light() == light);
    // Guards the comparison above: an operator== that ignored the fields would pass there and fail
    // here.
    QVERIFY(!(light == dark));
}

void AppThemeTest::textThemes() {
    const TextTheme light = AppTheme::light().textTheme;
    const TextTheme dark = AppTheme::dark().textTheme;
    QCOMPARE(light.displayLarge, (TextStyle{34, 700, -0.5, 1.2, QColor::fromRgba(0xFF111827)}));
    QCOMPARE(light.bodySmall, (TextStyle{14, 400, 0, 1.4, QColor::fromRgba(0xFF6B7280)}));
    QCOMPARE(light.labelSmall, (TextStyle{13, 400, 0, 1.3, QColor::fromRgba(0xFF6B7280)}));
    QCOMPARE(dark.titleMedium, (TextStyle{17, 500, -0.2, 1.4, QColor::fromRgba(0xFFFFFFFF)}));
    QCOMPARE(dark.labelSmall.color.rgba(), QRgb(0xFFC3CAD4));
    const QFont font = light.labelMedium.font();
    // The style's size becomes a pixel size, not a point size, so it does not vary with the
    // screen's logical DPI.
    QCOMPARE(font.pixelSize(), 15);
    QCOMPARE(font.weight(), QFont::Medium);
    // QFont keeps spacing in 1/64 pixel steps.
    QVERIFY(qAbs(font.letterSpacing() + 0.1) < 1.0 / 32);
    // QFont's default is percentage spacing, under which -0.1 would mean a share of the glyph
    // width and not a tenth of a pixel.
    QCOMPARE(font.letterSpacingType(), QFont::AbsoluteSpacing);
}

void AppThemeTest::controlColorsFollowStates_data() {
    QTest::addColumn<Brightness>("brightness");
    QTest::addColumn<int>("states");
    QTest::addColumn<QRgb>("thumb");  // 0: no override
    QTest::addColumn<QRgb>("track");
    // States are passed as plain int so that they can be combined with | and stored in a test
    // column; the test turns them back into flags.
    const int selected = int(ControlState::selected);
    const int disabled = int(ControlState::disabled);
    QTest::newRow("light idle") << Brightness::light << 0 << QRgb(0) << QRgb(0);
    QTest::newRow("light selected") << Brightness::light << selected << QRgb(0xFF0B0D12)
                                    << qRgba(0x0B, 0x0D, 0x12, qRound(0.36 * 255));
    QTest::newRow("light disabled") << Brightness::light << disabled << QRgb(0xFF9CA3AF) << QRgb(0xFFE5E5E5);
    // Disabled outranks selected: with both set, the colours are those of the disabled row and not
    // the primary colour. The last dark row checks the same order.
    QTest::newRow("light selected and disabled")
        << Brightness::light << (selected | disabled) << QRgb(0xFF9CA3AF) << QRgb(0xFFE5E5E5);
    // The track is the primary colour at 0.36 opacity: 0.36 * 255 is 91.8, rounded to an alpha of
    // 92.
    QTest::newRow("dark selected") << Brightness::dark << selected << QRgb(0xFF5EA1FF)
                                   << qRgba(0x5E, 0xA1, 0xFF, qRound(0.36 * 255));
    QTest::newRow("dark selected and disabled")
        << Brightness::dark << (selected | disabled) << QRgb(0xFF677281) << QRgb(0xFF20252D);
}

void AppThemeTest::controlColorsFollowStates() {
    QFETCH(Brightness, brightness);
    QFETCH(int, states);
    QFETCH(QRgb, thumb);
    QFETCH(QRgb, track);
    const AppTheme theme = AppTheme::forBrightness(brightness);
    const ControlStates flags = ControlStates::fromInt(states);
    const auto thumbColor = theme.switchControl.thumb.resolve(flags);
    const auto trackColor = theme.switchControl.track.resolve(flags);
    // resolve() gives an empty optional when no state applies, as in the idle row. It is mapped to
    // 0 to match the table; no colour expected there is fully transparent, so 0 stays unambiguous.
    QCOMPARE(thumbColor ? thumbColor->rgba() : QRgb(0), thumb);
    QCOMPARE(trackColor ? trackColor->rgba() : QRgb(0), track);
    // The checkbox fill follows the same rule as the thumb.
    const auto fill = theme.checkbox.fill.resolve(flags);
    QCOMPARE(fill ? fill->rgba() : QRgb(0), thumb);
}

void AppThemeTest::paletteAndStyleSheetReachWidgets_data() {
    QTest::addColumn<Brightness>("brightness");
    QTest::newRow("light") << Brightness::light;
    QTest::newRow("dark") << Brightness::dark;
}

void AppThemeTest::paletteAndStyleSheetReachWidgets() {
    QFETCH(Brightness, brightness);
    const AppTheme theme = AppTheme::forBrightness(brightness);
    const QPalette palette = theme.palette();
    QCOMPARE(palette.color(QPalette::Window), theme.scaffoldBackground);
    QCOMPARE(palette.color(QPalette::Highlight), theme.colorScheme.primary);
    QCOMPARE(palette.color(QPalette::WindowText), AppColors::textPrimaryFor(brightness));
    QCOMPARE(palette.color(QPalette::PlaceholderText), theme.input.hint);
    QCOMPARE(palette.color(QPalette::Link), AppColors::linkFor(brightness));

    // A real button under the theme is painted in the filled-button colours.
    QWidget page;
    // A plain QWidget shown as a child does not paint its own background by default. Filling it
    // from the palette makes the corner pixel checked below depend on the theme.
    page.setAutoFillBackground(true);
    theme.applyTo(&page);
    auto* layout = new QVBoxLayout(&page);
    // The label is a single space, so no glyph can cover the pixel that is sampled from the
    // button.
    auto* button = new QPushButton(QStringLiteral(" "), &page);
    layout->addWidget(button);
    page.resize(240, 120);
    page.show();
    // Waits for the window to be on screen, by which time the layout has placed the button; its
    // geometry is used to choose the pixel.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    const QImage image = page.grab().toImage();
    // A quarter of the height below the centre: for a button 40 pixels high that is 10 below the
    // middle, still well clear of the lower edge.
    const QPoint inside = button->geometry().center() + QPoint(0, button->height() / 4);
    // The grabbed image is in device pixels and the geometry in logical ones. At a ratio of 2 the
    // point (120, 60) is found at (240, 120).
    QCOMPARE(image.pixelColor(inside * image.devicePixelRatio()).rgba(),
             theme.filledButton.background.rgba());
    QCOMPARE(image.pixelColor(QPoint(1, 1)).rgba(), theme.scaffoldBackground.rgba());
    // Text colours reach plain children too, whatever the application's theme is.
    QWidget plainChild(&page);
    // This child is never shown, and styling normally reaches a widget when it is polished for
    // showing. Forcing it here gives the child its themed palette before it is read.
    plainChild.ensurePolished();
    QCOMPARE(plainChild.palette().color(QPalette::WindowText), AppColors::textPrimaryFor(brightness));
}

void AppThemeTest::applicationThemeDrawsOnFusion() {
    // A desktop's own style in effect (Qt's Windows style here) gives way, so lists scroll with
    // the theme's thin bar in every desktop.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    // Applied after the Windows style has been set, so it is the theme that has to replace it.
    AppTheme::dark().applyToApplication();
    // The application's style is now the style sheet's, drawing on Fusion.
    QStyle* style = QApplication::style();
    // The style sheet's style keeps its base as a direct child object, so the search stops at that
    // level. base is checked for null before its name is read.
    const QStyle* base = style->findChild<QStyle*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(base);
    QCOMPARE(base->name(), QStringLiteral("fusion"));
    // A change of theme keeps it.
    AppTheme::light().applyToApplication();
    // The same object as before: a second theme goes into the existing style and does not wrap it
    // in another one.
    QCOMPARE(QApplication::style(), style);
    QScrollArea area;
    auto* content = new QWidget;
    // 2000 pixels of content in an area 300 high makes the vertical bar necessary, so its width is
    // really laid out. setWidget() below takes ownership of the content.
    content->setMinimumSize(200, 2000);
    area.setWidget(content);
    area.resize(240, 300);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    QCOMPARE(area.verticalScrollBar()->width(), AppTheme::kScrollBarThickness);
    // Takes the theme's sheet off the application again, as it would otherwise stay in effect
    // after this test.
    qApp->setStyleSheet(QString());
}

ZUVARO_TEST_MAIN(AppThemeTest)
#include "tst_app_theme.moc"
