#pragma once

#include <QAccessible>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAbstractButton;
class QAction;
class QLineEdit;
class QObject;
class QWidget;

namespace zuvaro::app {

// What a widget that paints its own texts gives a screen reader: read, at the moment it is
// asked, from the data the widget paints from, so it follows the language and the data as the
// picture does. Nothing is built from it until accessibility asks for the widget's interface
// (installAccessibleInterfaces); a widget that implements it adds no child views and does no
// work while no one listens.
class AccessibleText {
public:
    // `alert`: a notice a reader speaks as it shows (a bar, an arrival), whatever has the focus.
    enum class Role { text, button, listItem, heading, picture, checkBox, radioButton, pageTab, alert };

    virtual ~AccessibleText();

    // What a sighted user reads first (the chat's or person's name, the message's text).
    virtual QString accessibleTextName() const = 0;
    // The rest, in reading order (see joinAccessibleParts).
    virtual QString accessibleTextDescription() const { return {}; }
    virtual Role accessibleTextRole() const { return Role::text; }
    // A switch's or check box's state; none for what is neither.
    virtual std::optional<bool> accessibleTextChecked() const { return std::nullopt; }
    // Whether an entry of a set (a tab, the open chat's row) is the selected one; none for what
    // is not selectable.
    virtual std::optional<bool> accessibleTextSelected() const { return std::nullopt; }
    // Whether a press does what a tap does, and the press itself. A pressable check box also
    // toggles through its press.
    virtual bool accessibleTextPressable() const { return false; }
    virtual void accessibleTextPress() {}
    // Whether it has a menu of its own (what a right click or a long press opens), and opening
    // it: offered to a reader as a second action beside the press.
    virtual bool accessibleTextHasMenu() const { return false; }
    virtual void accessibleTextShowMenu() {}
    // The entry the keys act on while they stay in a field beside it (a picker's current row):
    // read as the focused one.
    virtual bool accessibleTextFocused() const { return false; }
    // Whether the widget's child views are shown as its children. A row whose children only
    // paint parts of what its name and description already say (an avatar, a name mark) keeps
    // them out; a child that is named or pressable of its own is shown either way.
    virtual bool accessibleTextShowsAllChildren() const { return false; }
    // The box a reader outlines, in the widget's coordinates, when it is less than the widget
    // (a message's card inside its row); empty for the whole widget.
    virtual QRect accessibleTextRect() const { return {}; }

    // Parts painted as separate targets (an index's letters): a screen reader finds them as
    // children after the child views, without a widget each.
    struct Part {
        QString name;
        QRect rect;  // in the widget's coordinates
        bool pressable = false;
    };
    virtual QList<Part> accessibleTextParts() const { return {}; }
    virtual void accessibleTextPressPart(int index) { Q_UNUSED(index); }
};

// Everything a painted page's widget says at once, built in one go from what it paints.
struct PaintedAccessibleFace {
    QAccessible::Role role = QAccessible::StaticText;
    QString name;
    QString description;
    bool pressable = false;
    std::optional<bool> checked;
    std::optional<bool> selected;
};

// An AccessibleText answered from one face: for a widget whose texts are simplest to build
// together. Its child views are all shown.
class PaintedAccessible : public AccessibleText {
public:
    virtual PaintedAccessibleFace accessibleFace() const = 0;
    // What a tap does; called by the press of a pressable face.
    virtual void accessiblePress() {}

    QString accessibleTextName() const final { return accessibleFace().name; }
    QString accessibleTextDescription() const final { return accessibleFace().description; }
    Role accessibleTextRole() const final;
    std::optional<bool> accessibleTextChecked() const final { return accessibleFace().checked; }
    std::optional<bool> accessibleTextSelected() const final { return accessibleFace().selected; }
    bool accessibleTextPressable() const final { return accessibleFace().pressable; }
    void accessibleTextPress() final { accessiblePress(); }
    bool accessibleTextShowsAllChildren() const final { return true; }
};

// A list whose rows a screen reader walks in their shown order: the rows that exist now, top
// to bottom (or as the list reads them).
class AccessibleRows {
public:
    virtual ~AccessibleRows();
    virtual QList<QWidget*> accessibleRows() const = 0;
};

// The non-empty parts joined as a screen reader reads them: "a, b, c" (a comma is read as a
// pause, where a symbol between them would be read aloud).
QString joinAccessibleParts(const QStringList& parts);

// Names `widget` in the three languages (English, simplified, traditional Chinese): accessibility
// reads the one of the interface language at the time it asks, so the name follows a switch.
void setAccessibleNameTexts(QWidget* widget, const QString& en, const QString& zhCN, const QString& zhTW);

// A widget that takes its taps itself (a tile, a painted row, a round icon): a screen reader finds a
// button, named as given (setAccessibleNameTexts, setAccessibleName) or else by the labels inside
// it, whose press runs `tap`, the tap's own code. While the widget has the focus, Return, Enter
// and Space run it too, and Down and Up move the focus on as Tab and Shift+Tab do (the widget
// takes the focus only if its caller says so). `tap` may delete the widget.
void setAccessibleTap(QWidget* widget, std::function<void()> tap);
// Whether `widget` was given a tap by setAccessibleTap (its keys are then the tap's).
bool hasAccessibleTap(const QWidget* widget);
// Return and Enter click a focused `button` as Space does.
void clickOnReturn(QAbstractButton* button);

// The button the toolkit shows for `action` inside `field` only marks the field (a search lens):
// clicks go through to the field, and a reader finds a picture named in the three languages.
void markFieldIcon(QLineEdit* field, QAction* action, const QString& en, const QString& zhCN,
                   const QString& zhTW);

// Installs, once per process (later calls do nothing), the interfaces of the widgets above and
// of buttons that show only an icon (whose tooltip names them when nothing else does).
void installAccessibleInterfaces();

// Keeps `widget` and everything inside it out of what a screen reader finds while `hidden`
// holds (what a modal covers): it reports itself not shown, so a reader walking the tree leaves
// it out, as do the painted rows, lists and icon buttons inside it; a listening reader hears it
// go and come back.
void setAccessibleHidden(QWidget* widget, bool hidden);
// Whether `widget` or one of its ancestors is so hidden.
bool isAccessibleHidden(const QWidget* widget);

// Tells a listening screen reader that what `object` reads changed; nothing when none listens.
void announceAccessibleNameChanged(QObject* object);
void announceAccessibleDescriptionChanged(QObject* object);
// A new element (a message that arrived) to read.
void announceAccessibleCreated(QObject* object);

// The element of `list` that its keyboard focus rests on while the list itself holds the focus
// (a painted row, or the part of a row a key acts on): read as focused, and a listening reader
// hears of it (unless `announce` is false: the same row, rebuilt). Null clears the mark.
void setAccessibleListFocus(QWidget* list, QWidget* element, bool announce = true);
// A checkable button that is one tab of a set (a page's segments): read as a tab, selected while
// it is checked, as the toolkit's tab bars are.
void setAccessibleTab(QWidget* button);
// Leaves a widget that only decorates (a focus ring's layer) out of what a reader finds.
void setAccessibleIgnored(QWidget* widget);
// The element the keys now act on (see accessibleTextFocused).
void announceAccessibleFocus(QObject* object);
// True while some assistive technology (or a test's handler) listens.
bool accessibilityListening();

}  // namespace zuvaro::app
