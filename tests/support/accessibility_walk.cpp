/*
 * Flattens a widget's accessibility tree into a list, depth first, and answers tests' questions
 * from it: which texts a reader meets, which elements it can press and which tap targets it
 * misses. The queries that take a root widget make a new walk on every call, so they show the tree
 * as it is at that moment. The returned pointers belong to Qt's accessibility cache and must not
 * be deleted or kept beyond their widgets. Apart from the walk, the code counts cached interfaces
 * whose widget is gone and switches the platform's accessibility.
 */
#include "tests/support/accessibility_walk.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QCursor>
#include <QSet>
#include <QWidget>

#include <algorithm>
#include <climits>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

void walk(QAccessibleInterface* element, QSet<QAccessibleInterface*>& seen, QList<QAccessibleInterface*>& out,
          int depth) {
    // A child listed twice, or a cycle through a wrong parent, is walked once.
    if (!element || !element->isValid() || depth > 200 || seen.contains(element))
        return;
    // Marked before the descent, so a child that leads back to this element ends there. The depth
    // limit covers what the set cannot: a tree that hands out new interface objects without end.
    seen.insert(element);
    if (element->state().invisible)
        return;
    out.append(element);
    const int count = element->childCount();
    for (int i = 0; i < count; ++i)
        walk(element->child(i), seen, out, depth + 1);
}

// An interface of no object, registered only for the number the cache gives it.
class NumberProbe : public QAccessibleObject {
public:
    // The cache takes ownership on registration and frees the probe when its number is deleted.
    // The class does not derive from QAccessibleWidget, so the count of gone widgets could not
    // mistake it for one.
    NumberProbe() : QAccessibleObject(nullptr) {}
    QAccessibleInterface* parent() const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text) const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::NoRole; }
    QAccessible::State state() const override { return {}; }
};

// Narrower than operable(): a toggle or a menu alone does not count. The element must not be null.
bool pressable(QAccessibleInterface* element) {
    QAccessibleActionInterface* actions = element->actionInterface();
    return actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
}

}  // namespace

QList<QAccessibleInterface*> accessibleElements(QWidget* root) {
    QList<QAccessibleInterface*> out;
    QSet<QAccessibleInterface*> seen;
    walk(QAccessible::queryAccessibleInterface(root), seen, out, 0);
    return out;
}

QStringList accessibleTexts(QWidget* root) {
    QStringList texts;
    for (QAccessibleInterface* element : accessibleElements(root)) {
        // One element can add up to three texts. Blank ones are dropped, but the others are kept
        // untrimmed.
        for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value}) {
            const QString text = element->text(kind);
            if (!text.trimmed().isEmpty())
                texts.append(text);
        }
    }
    return texts;
}

QList<QAccessibleInterface*> pressableWithoutName(QWidget* root) {
    QList<QAccessibleInterface*> unnamed;
    for (QAccessibleInterface* element : accessibleElements(root)) {
        if (pressable(element) && element->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.append(element);
    }
    return unnamed;
}

QStringList textsMissingFromAccessibility(QWidget* root, const QStringList& texts) {
    const QStringList read = accessibleTexts(root);
    QStringList missing;
    for (const QString& text : texts) {
        // A part is enough and case counts: "Send" is found in "Send message", but not in "send".
        if (!accessibleTextsContain(read, text))
            missing.append(text);
    }
    return missing;
}

QAccessibleInterface* findAccessible(QWidget* root, const std::function<bool(QAccessibleInterface*)>& match) {
    const QList<QAccessibleInterface*> elements = accessibleElements(root);
    const auto found = std::find_if(elements.begin(), elements.end(), match);
    return found == elements.end() ? nullptr : *found;
}

QAccessibleInterface* accessibleNamed(QWidget* root, const QString& name) {
    // Compares the whole name, unlike accessibleTextsContain(), so "Send" does not find "Send
    // message".
    return findAccessible(root,
                          [&name](QAccessibleInterface* element) { return element->text(QAccessible::Name) == name; });
}

QAccessibleInterface* findPressable(QWidget* root, const QString& name) {
    return findAccessible(root, [&name](QAccessibleInterface* element) {
        return pressable(element) && element->text(QAccessible::Name) == name;
    });
}

bool accessibleTextsContain(const QStringList& texts, const QString& text) {
    return std::any_of(texts.begin(), texts.end(), [&text](const QString& one) { return one.contains(text); });
}

int accessibleInterfacesOfGoneWidgets() {
    // The cache numbers its interfaces upwards from INT_MAX + 1, each new one above those in use:
    // one registered now, of no object, bounds the numbers to look at.
    const QAccessible::Id last = QAccessible::registerAccessibleInterface(new NumberProbe);
    QAccessible::deleteAccessibleInterface(last);
    int gone = 0;
    // INT_MAX is converted to the unsigned Id before 1 is added, since the sum would overflow an
    // int. The probe's own number is left out.
    for (QAccessible::Id id = QAccessible::Id(INT_MAX) + 1; id < last; ++id) {
        QAccessibleInterface* element = QAccessible::accessibleInterface(id);
        // A number not in use gives null, which the cast passes on as null. An interface that has
        // outlived its widget still has its type but returns no object.
        if (dynamic_cast<QAccessibleWidget*>(element) && !element->object())
            ++gone;
    }
    return gone;
}

bool operable(QAccessibleInterface* element) {
    QAccessibleActionInterface* actions = element ? element->actionInterface() : nullptr;
    if (!actions)
        return false;
    const QStringList names = actions->actionNames();
    return names.contains(QAccessibleActionInterface::pressAction()) ||
           names.contains(QAccessibleActionInterface::toggleAction()) ||
           names.contains(QAccessibleActionInterface::showMenuAction());
}

QStringList tapTargetsWithoutAction(QWidget* root) {
    const QList<QAccessibleInterface*> elements = accessibleElements(root);
    const QSet<QAccessibleInterface*> reached(elements.begin(), elements.end());
    QStringList faults;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // WA_SetCursor is set only on a widget given a cursor of its own. A label that merely
        // inherits the hand from the button around it is therefore not reported as a second
        // target.
        if (!widget->isVisible() || !widget->isEnabled() || !widget->testAttribute(Qt::WA_SetCursor) ||
            widget->cursor().shape() != Qt::PointingHandCursor ||
            widget->testAttribute(Qt::WA_TransparentForMouseEvents))
            continue;
        QAccessibleInterface* element = QAccessible::queryAccessibleInterface(widget);
        const QString which = QString::fromLatin1(widget->metaObject()->className()) + u" \"" +
                              widget->objectName() + u"\": "_s;
        // A null interface is never on the walk, so it lands here too and is described as
        // "(none)".
        if (!reached.contains(element))
            faults.append(which + u"not on the walk ("_s + describeAccessible(element) + u")"_s);
        else if (!operable(element))
            faults.append(which + u"no action ("_s + describeAccessible(element) + u")"_s);
    }
    return faults;
}

QString describeAccessible(QAccessibleInterface* element) {
    if (!element)
        return QStringLiteral("(none)");
    QString objectName;
    if (QObject* object = element->object())
        objectName = QString::fromLatin1(object->metaObject()->className()) + u' ' + object->objectName();
    // The role is printed in hexadecimal. The three texts go in with one call, so a "%1" within a
    // name is not taken for a placeholder.
    return QStringLiteral("role %1 name \"%2\" description \"%3\" (%4)")
        .arg(QString::number(int(element->role()), 16))
        .arg(element->text(QAccessible::Name), element->text(QAccessible::Description), objectName);
}

bool setPlatformAccessibilityActive(bool on) {
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    QPlatformAccessibility* platform = integration ? integration->accessibility() : nullptr;
    if (!platform)
        return false;
    platform->setActive(on);
    // Reads the state back, because asking the platform to switch does not prove that it did.
    return QAccessible::isActive() == on;
}

}  // namespace zuvaro::testing
