#include "tests/support/accessibility_walk.h"

#include <QAccessibleActionInterface>
#include <QWidget>

namespace zuvaro::testing {

namespace {

void walk(QAccessibleInterface* element, QList<QAccessibleInterface*>& out, int depth) {
    if (!element || !element->isValid() || element->state().invisible || depth > 200)
        return;
    out.append(element);
    const int count = element->childCount();
    for (int i = 0; i < count; ++i)
        walk(element->child(i), out, depth + 1);
}

bool hasPressAction(QAccessibleInterface* element) {
    QAccessibleActionInterface* actions = element->actionInterface();
    return actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
}

}  // namespace

QList<QAccessibleInterface*> shownAccessibleElements(QWidget* root) {
    QList<QAccessibleInterface*> out;
    walk(QAccessible::queryAccessibleInterface(root), out, 0);
    return out;
}

QStringList accessibleTexts(QWidget* root) {
    QStringList texts;
    for (QAccessibleInterface* element : shownAccessibleElements(root)) {
        for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value}) {
            const QString text = element->text(kind);
            if (!text.trimmed().isEmpty())
                texts.append(text);
        }
    }
    return texts;
}

QList<QAccessibleInterface*> pressableWithoutName(QWidget* root) {
    QList<QAccessibleInterface*> out;
    for (QAccessibleInterface* element : shownAccessibleElements(root)) {
        if (hasPressAction(element) && element->text(QAccessible::Name).trimmed().isEmpty())
            out.append(element);
    }
    return out;
}

QStringList textsMissingFromAccessibility(QWidget* root, const QStringList& texts) {
    const QStringList read = accessibleTexts(root);
    QStringList missing;
    for (const QString& text : texts) {
        const bool found =
            std::any_of(read.begin(), read.end(), [&](const QString& one) { return one.contains(text); });
        if (!found)
            missing.append(text);
    }
    return missing;
}

QAccessibleInterface* accessibleNamed(QWidget* root, const QString& name) {
    for (QAccessibleInterface* element : shownAccessibleElements(root)) {
        if (element->text(QAccessible::Name) == name)
            return element;
    }
    return nullptr;
}

QString describeAccessible(QAccessibleInterface* element) {
    if (!element)
        return QStringLiteral("(none)");
    QString out = QString::number(int(element->role()), 16) + QStringLiteral(" '") +
                  element->text(QAccessible::Name) + u'\'';
    const QString description = element->text(QAccessible::Description);
    if (!description.isEmpty())
        out += QStringLiteral(" (") + description + u')';
    if (QObject* object = element->object()) {
        out += QStringLiteral(" <") + QLatin1String(object->metaObject()->className());
        if (!object->objectName().isEmpty())
            out += u'#' + object->objectName();
        out += u'>';
    }
    return out;
}

}  // namespace zuvaro::testing
