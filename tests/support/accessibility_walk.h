#pragma once

#include <QAccessible>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>


class QWidget;

namespace zuvaro::testing {

// The accessibility tree as a screen reader walks it down from `root`'s interface
// (QAccessible::queryAccessibleInterface, then child() after child()), depth first in the order
// the tree gives its children; an invisible element's subtree is left out, as a reader leaves it.
QList<QAccessibleInterface*> accessibleElements(QWidget* root);
// Every non-empty name, description and value found on that walk.
QStringList accessibleTexts(QWidget* root);
// The elements that offer a press action but have no name.
QList<QAccessibleInterface*> pressableWithoutName(QWidget* root);
// Of `texts`, those that no element on the walk names, describes or holds as its value (each
// compared as a part of an element's text).
QStringList textsMissingFromAccessibility(QWidget* root, const QStringList& texts);
// The first element on the walk that `match` accepts, else null.
QAccessibleInterface* findAccessible(QWidget* root, const std::function<bool(QAccessibleInterface*)>& match);
// The first element on the walk whose name is `name`, else null.
QAccessibleInterface* accessibleNamed(QWidget* root, const QString& name);
// The first pressable element named `name`, else null.
QAccessibleInterface* findPressable(QWidget* root, const QString& name);
// True when some name or description contains `text`.
bool accessibleTextsContain(const QStringList& texts, const QString& text);
// The widgets under `root` shown with the pointing hand (the mark of a tap) that a reader cannot
// operate: not reached on the walk, or reached without a press, a toggle or a menu action; one
// readable line each.
QStringList tapTargetsWithoutAction(QWidget* root);
// Whether the element offers a press, a toggle or a menu.
bool operable(QAccessibleInterface* element);
// A readable line for a failure message: role, name, description and the object behind it.
QString describeAccessible(QAccessibleInterface* element);

// How many interfaces the toolkit's cache still holds for widgets that are gone. The cache keeps
// an interface under its widget's address, and gives it to the next widget of the same class
// made at that address: one left behind hides that widget, and all it holds, from a reader.
int accessibleInterfacesOfGoneWidgets();

// Switches the platform's accessibility on or off, as an assistive technology's arrival or
// departure does; true when it took.
bool setPlatformAccessibilityActive(bool on);

}  // namespace zuvaro::testing
