#pragma once

#include <QAccessible>
#include <QList>
#include <QStringList>

class QWidget;

namespace zuvaro::testing {

// The shown elements of the accessibility tree under `root`, depth first in the order the tree
// gives its children; a hidden element's subtree is left out, as a screen reader leaves it.
QList<QAccessibleInterface*> shownAccessibleElements(QWidget* root);

// Every non-empty name, description and value of the shown elements under `root`.
QStringList accessibleTexts(QWidget* root);

// The shown elements under `root` that offer a press action and have no name.
QList<QAccessibleInterface*> pressableWithoutName(QWidget* root);

// Of `texts`, those that no shown element under `root` names, describes or holds as its value
// (each compared as a part of an element's text).
QStringList textsMissingFromAccessibility(QWidget* root, const QStringList& texts);

// The first shown element under `root` whose name is `name`, else null.
QAccessibleInterface* accessibleNamed(QWidget* root, const QString& name);

// "role 'name' (description)" of an element, for a failure message.
QString describeAccessible(QAccessibleInterface* element);

}  // namespace zuvaro::testing
