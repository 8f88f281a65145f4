#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QAccessibleInterface;
class QWidget;

namespace zuvaro::testing {

// The accessibility tree as a screen reader walks it down from `root`'s interface
// (QAccessible::queryAccessibleInterface, then child() after child()), skipping what is invisible.
QList<QAccessibleInterface*> accessibleElements(QWidget* root);
// Every non-empty name and description found on that walk.
QStringList accessibleTexts(QWidget* root);
// The elements that offer a press action but have no name.
QList<QAccessibleInterface*> pressableWithoutName(QWidget* root);
// The first element on the walk that `match` accepts, else null.
QAccessibleInterface* findAccessible(QWidget* root, const std::function<bool(QAccessibleInterface*)>& match);
// The first pressable element named `name`, else null.
QAccessibleInterface* findPressable(QWidget* root, const QString& name);
// True when some name or description contains `text`.
bool accessibleTextsContain(const QStringList& texts, const QString& text);
// A readable line for a failure message: role, name and description.
QString describeAccessible(QAccessibleInterface* element);

}  // namespace zuvaro::testing
