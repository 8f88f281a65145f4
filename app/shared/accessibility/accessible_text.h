#pragma once

#include <QAccessible>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>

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
    enum class Role { text, button, listItem, heading, picture, checkBox, radioButton, pageTab };

    virtual ~AccessibleText();

    // What a sighted user reads first (the chat's or person's name, the message's text).
    virtual QString accessibleTextName() const = 0;
    // The rest, in reading order (see joinAccessibleParts).
    virtual QString accessibleTextDescription() const { return {}; }
    virtual Role accessibleTextRole() const { return Role::text; }
    // A switch's state or whether an entry is the selected one; none for what is neither.
    virtual std::optional<bool> accessibleTextChecked() const { return std::nullopt; }
    // Whether a press does what a tap does, and the press itself. A pressable check box also
    // toggles through its press.
    virtual bool accessibleTextPressable() const { return false; }
    virtual void accessibleTextPress() {}
    // The entry the keys act on while they stay in a field beside it (a picker's current row):
    // read as the focused one.
    virtual bool accessibleTextFocused() const { return false; }
    // Whether the widget's child views are shown as its children. A row whose children only
    // paint parts of what its name and description already say (an avatar, a name mark) keeps
    // them out; a child that is named or pressable of its own is shown either way.
    virtual bool accessibleTextShowsAllChildren() const { return false; }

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

// Installs, once per process (later calls do nothing), the interfaces of the widgets above and
// of buttons that show only an icon (whose tooltip names them when nothing else does).
void installAccessibleInterfaces();

// Tells a listening screen reader that what `object` reads changed; nothing when none listens.
void announceAccessibleNameChanged(QObject* object);
void announceAccessibleDescriptionChanged(QObject* object);
// A new element (a message that arrived) to read.
void announceAccessibleCreated(QObject* object);
// The element the keys now act on (see accessibleTextFocused).
void announceAccessibleFocus(QObject* object);
// True while some assistive technology (or a test's handler) listens.
bool accessibilityListening();

}  // namespace zuvaro::app
