#pragma once

#include "app/features/settings/widgets/settings_glyphs.h"
#include "app/shared/accessibility/accessible_text.h"

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zuvaro::app {

class ModalBottomSheet;
class RootDialog;

// The row views every settings screen is made of. The screens differ only in parameters.

// How a tap is felt: the platform's feedback directly, or the app's, which the in-app
// vibration switch silences.
enum class SettingsHaptic { platform, global };
void giveSelectionHaptic(SettingsHaptic haptic);

// The title over a card. Its colour follows the theme.
class SettingsSectionTitle : public QLabel {
    Q_OBJECT

public:
    enum class Tone { tertiary, secondary, muted };
    struct Options {
        bool upperCase = false;
        Tone tone = Tone::secondary;
        bool semiBold = true;
    };

    SettingsSectionTitle(const QString& text, Options options, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();

    Options m_options;
};

// A small explaining line under a card. Its colour follows the theme.
class SettingsSectionNote : public QLabel {
    Q_OBJECT

public:
    explicit SettingsSectionNote(const QString& text, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColor();
};

// A rounded card holding rows, a 1 px divider indented 16 between neighbours (none before the
// first or after the last). The card, its dividers and the kit's rows draw in the theme's
// colours of the moment they paint, so a screen shown while the theme changes follows it.
class SettingsCard : public QWidget {
    Q_OBJECT

public:
    explicit SettingsCard(QWidget* parent = nullptr);

    void addRow(QWidget* row);
    int rowCount() const { return m_rows.size(); }
    QWidget* row(int index) const { return m_rows.value(index); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_layout;
    QList<QWidget*> m_rows;
};

// The line between two rows of a card.
class SettingsDivider : public QWidget {
    Q_OBJECT

public:
    static constexpr int kIndent = 16;
    explicit SettingsDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A switch of our own, in the primary colour (the style sheet does not draw switches).
class SettingsSwitch : public QAbstractButton, public PaintedAccessible {
    Q_OBJECT

public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

    // A check box to accessibility, named by its row; a press asks for the other value.
    PaintedAccessibleFace accessibleFace() const override {
        PaintedAccessibleFace face{QAccessible::CheckBox, accessibleName(), {}, isEnabled()};
        face.checked = isChecked();
        return face;
    }
    void accessiblePress() override { click(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // A click asks for the other value and shows it once the screen's state has it: the switch
    // never flips on its own, so a reader hears its state change once, when it is real.
    void nextCheckState() override {}
};

// A row with a title, an optional subtitle and a switch at the end; `changed` carries the value
// the user switched to (the row shows the value it is given, not its own).
class SwitchTile : public QWidget {
    Q_OBJECT

public:
    SwitchTile(const QString& title, const QString& subtitle, bool value, QWidget* parent = nullptr);

    void setValue(bool value);
    bool value() const;
    SettingsSwitch* switchButton() const { return m_switch; }
    QString title() const { return m_title->text(); }

Q_SIGNALS:
    void changed(bool value);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applySubtitleColor();

    QLabel* m_title;
    QLabel* m_subtitle = nullptr;
    SettingsSwitch* m_switch;
};

// A row that runs an action: a title (in its own colour for destructive rows), an optional
// value at the end, a loading circle that takes no taps, and a chevron by the screen's rule.
class TapTile : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    enum class Chevron {
        always,
        withValue,     // only when a value text is shown
        plainAndIdle,  // only without a title colour and while not loading
        never,
    };
    struct Options {
        QString title;
        std::optional<QColor> titleColor;
        QString value;
        bool loading = false;
        Chevron chevron = Chevron::always;
        SettingsHaptic haptic = SettingsHaptic::platform;
    };
    static QColor destructiveColor() { return QColor::fromRgba(0xFFE53935); }

    explicit TapTile(Options options, QWidget* parent = nullptr);

    void setValue(const QString& value);
    void setLoading(bool loading);
    const Options& options() const { return m_options; }
    bool showsChevron() const;
    QString valueText() const { return m_options.value; }

    // A button named by its title, its value read after it; no press while loading.
    PaintedAccessibleFace accessibleFace() const override {
        return {QAccessible::Button, m_options.title, m_options.value, !m_options.loading};
    }
    void accessiblePress() override;

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    QSize sizeHint() const override;

private:
    Options m_options;
};

// An entry of the settings hub: a coloured square badge with a white icon, the title, the
// value text at the end and a chevron. Each text is one line; the title stays whole and the
// value gives way first (cut with an ellipsis, or left out where not even that fits), the title
// being cut only when it alone is wider than the row.
class SettingsTile : public QWidget, public PaintedAccessible {
    Q_OBJECT

public:
    SettingsTile(SettingsGlyph icon, const QColor& badge, const QString& title, const QString& value,
                 QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setValue(const QString& value);
    const QString& title() const { return m_title; }
    const QString& value() const { return m_value; }
    void setHaptic(SettingsHaptic haptic) { m_haptic = haptic; }

    // The title and value as drawn at the tile's present width.
    struct ShownTexts {
        QString title;
        QString value;
    };
    ShownTexts shownTexts() const;

    QSize sizeHint() const override;

    // A button named by its title, its whole value read after it.
    PaintedAccessibleFace accessibleFace() const override {
        return {QAccessible::Button, m_title, m_value, true};
    }
    void accessiblePress() override;

Q_SIGNALS:
    void tapped();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    SettingsGlyph m_icon;
    QColor m_badge;
    QString m_title;
    QString m_value;
    SettingsHaptic m_haptic = SettingsHaptic::platform;
};

// The frame of a settings screen. As a page: an app bar with a back arrow and the title centred
// over the body. In the desktop panel: the body alone (the panel draws the title).
class SettingsScreenFrame : public QWidget {
    Q_OBJECT

public:
    struct Options {
        bool inDesktopPanel = false;
        QString title;
        std::optional<QColor> background;  // the page and bar colour; the theme's otherwise
    };
    SettingsScreenFrame(Options options, QWidget* body, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QWidget* appBar() const { return m_bar; }
    QLabel* titleLabel() const { return m_title; }
    QAbstractButton* backButton() const { return m_back; }
    QWidget* body() const { return m_body; }

Q_SIGNALS:
    void backRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Options m_options;
    QWidget* m_bar = nullptr;
    QLabel* m_title = nullptr;
    QAbstractButton* m_back = nullptr;
    QWidget* m_body;
};

// One choice of a selection sheet.
struct SelectionOption {
    QString title;
    QString subtitle;
    bool selected = false;
    std::function<void()> action;
};

// The body of the theme, language and other pickers: a title, then the options, the selected
// one with a check mark in the primary colour. A choice closes the sheet, then runs its action.
class SelectionSheet : public QWidget {
    Q_OBJECT

public:
    SelectionSheet(const QString& title, QList<SelectionOption> options, QWidget* parent = nullptr);

    // Shows a sheet over the window of `host`.
    static ModalBottomSheet* show(QWidget* host, const QString& title, QList<SelectionOption> options);

    const QList<SelectionOption>& options() const { return m_options; }
    int selectedIndex() const;
    // Runs the option at `index` as a tap would.
    void choose(int index);

Q_SIGNALS:
    void chosen(int index);

private:
    QList<SelectionOption> m_options;
};

// The confirmation of a destructive action: Cancel and a red action button. Not modal.
RootDialog* showSettingsConfirmation(QWidget* parent, const QString& title, const QString& text,
                                     const QString& actionText, std::function<void()> action);

// The three-language choice of the settings screens, by the current language.
QString settingsText(const QString& en, const QString& zhCN, const QString& zhTW);

// The surface of a bottom sheet: the theme's surface colour, its top corners rounded.
class SettingsSheetSurface : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A transparent label of `pixelSize` pixels in `color`, demi-bold when `bold`. A colour that is
// one of the theme's text, primary or link colours follows a theme change; others stay.
QLabel* settingsColorLabel(const QString& text, int pixelSize, const QColor& color, QWidget* parent,
                           bool bold = false);
// The same, wrapping its words.
QLabel* settingsWrappedLabel(const QString& text, int pixelSize, const QColor& color, QWidget* parent,
                             bool bold = false);
// A frameless, resizing scroll area whose viewport lets the screen's background through.
QScrollArea* settingsScrollArea(const QString& objectName = {});
// Rebuilding a scroll area's column: the first takes the old column out and returns the scroll
// position; the old column is only hidden and deleted later, since the control whose signal led
// to the rebuild may belong to it. The second shows the new column at that position.
int retireSettingsColumn(QScrollArea* scroll);
void placeSettingsColumn(QScrollArea* scroll, QWidget* column, int position);

}  // namespace zuvaro::app
