#include "app/shared/accessibility/accessible_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>

namespace zuvaro::app {

AccessibleText::~AccessibleText() = default;
AccessibleRows::~AccessibleRows() = default;

QString joinAccessibleParts(const QStringList& parts) {
    QStringList kept;
    kept.reserve(parts.size());
    for (const QString& part : parts) {
        const QString trimmed = part.simplified();
        if (!trimmed.isEmpty())
            kept.append(trimmed);
    }
    return kept.join(QStringLiteral(", "));
}

namespace {

QAccessible::Role qtRoleOf(AccessibleText::Role role) {
    switch (role) {
        case AccessibleText::Role::text:
            return QAccessible::StaticText;
        case AccessibleText::Role::button:
            return QAccessible::Button;
        case AccessibleText::Role::listItem:
            return QAccessible::ListItem;
        case AccessibleText::Role::heading:
            return QAccessible::Heading;
        case AccessibleText::Role::picture:
            return QAccessible::Graphic;
    }
    return QAccessible::StaticText;
}

// The list that shows `widget` as one of its rows: rows sit in the list's content widget, which
// sits in its viewport.
QWidget* rowListOf(const QWidget* widget) {
    QWidget* ancestor = widget->parentWidget();
    for (int depth = 0; ancestor && depth < 3; ++depth, ancestor = ancestor->parentWidget()) {
        if (auto* rows = dynamic_cast<AccessibleRows*>(ancestor))
            return rows->accessibleRows().contains(widget) ? ancestor : nullptr;
    }
    return nullptr;
}

// Any widget that is a row of an AccessibleRows list answers with the list as its parent, so
// the tree a screen reader walks down is the one it walks up.
class ListRowAccessible : public QAccessibleWidget {
public:
    explicit ListRowAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

    QAccessibleInterface* parent() const override {
        if (QWidget* list = rowListOf(widget()))
            return QAccessible::queryAccessibleInterface(list);
        return QAccessibleWidget::parent();
    }
};

// One painted part of a widget, with no object of its own: its widget's interface makes and
// registers it, and deletes it with itself.
class PartAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PartAccessible(QWidget* widget, AccessibleText* source, int index)
        : m_widget(widget), m_source(source), m_index(index) {}

    bool isValid() const override { return m_widget && m_index < m_source->accessibleTextParts().size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_widget ? m_widget->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_widget); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text kind) const override {
        return kind == QAccessible::Name && isValid() ? part().name : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid())
            return {};
        const QRect box = part().rect;
        return QRect(m_widget->mapToGlobal(box.topLeft()), box.size());
    }
    QAccessible::Role role() const override {
        return isValid() && part().pressable ? QAccessible::Button : QAccessible::StaticText;
    }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = !m_widget || !m_widget->isVisible();
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }
    QStringList actionNames() const override {
        return isValid() && part().pressable ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && isValid() && part().pressable)
            m_source->accessibleTextPressPart(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    AccessibleText::Part part() const { return m_source->accessibleTextParts().at(m_index); }

    QPointer<QWidget> m_widget;
    AccessibleText* m_source;
    int m_index;
};

// A widget that paints its texts, answering from its AccessibleText.
class PaintedAccessible : public ListRowAccessible {
public:
    PaintedAccessible(QWidget* widget, AccessibleText* source)
        : ListRowAccessible(widget), m_source(source) {}
    ~PaintedAccessible() override {
        for (const QAccessible::Id id : std::as_const(m_partIds))
            QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text kind) const override {
        // A name given to the widget outright wins, as it does for Qt's own widgets.
        const QString given = QAccessibleWidget::text(kind);
        if (!given.isEmpty() || !isValid())
            return given;
        if (kind == QAccessible::Name)
            return m_source->accessibleTextName();
        if (kind == QAccessible::Description)
            return m_source->accessibleTextDescription();
        return given;
    }

    QAccessible::Role role() const override {
        return isValid() ? qtRoleOf(m_source->accessibleTextRole()) : QAccessible::NoRole;
    }

    int childCount() const override { return int(shownChildren().size()); }
    QAccessibleInterface* child(int index) const override {
        const QList<QAccessibleInterface*> children = shownChildren();
        return index >= 0 && index < children.size() ? children.at(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return int(shownChildren().indexOf(const_cast<QAccessibleInterface*>(child)));
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (pressable())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& action) override {
        if (action == pressAction() && pressable() && widget()->isEnabled()) {
            // Last: what a tap does may replace this widget.
            m_source->accessibleTextPress();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    // A widget that lets taps through to what is under it takes no press either.
    bool pressable() const {
        return isValid() && !widget()->testAttribute(Qt::WA_TransparentForMouseEvents) &&
               m_source->accessibleTextPressable();
    }
    QList<QAccessibleInterface*> shownChildren() const {
        QList<QAccessibleInterface*> shown;
        if (!isValid())
            return shown;
        const bool all = m_source->accessibleTextShowsAllChildren();
        const int count = QAccessibleWidget::childCount();
        for (int i = 0; i < count; ++i) {
            QAccessibleInterface* child = QAccessibleWidget::child(i);
            if (!child || child->state().invisible)
                continue;
            if (all || interactive(child))
                shown.append(child);
        }
        const qsizetype parts = m_source->accessibleTextParts().size();
        for (qsizetype i = 0; i < parts; ++i) {
            if (i == m_partIds.size()) {
                auto* part = new PartAccessible(widget(), m_source, int(i));
                m_partIds.append(QAccessible::registerAccessibleInterface(part));
            }
            shown.append(QAccessible::accessibleInterface(m_partIds.at(i)));
        }
        return shown;
    }
    static bool interactive(QAccessibleInterface* child) {
        if (child->state().editable)
            return true;
        QAccessibleActionInterface* actions = child->actionInterface();
        if (!actions)
            return false;
        const QStringList names = actions->actionNames();
        return names.contains(QAccessibleActionInterface::pressAction()) ||
               names.contains(QAccessibleActionInterface::toggleAction());
    }

    AccessibleText* m_source;
    mutable QList<QAccessible::Id> m_partIds;
};

// A list that exposes the rows it has built, in their shown order.
class RowsAccessible : public QAccessibleWidget {
public:
    RowsAccessible(QWidget* widget, AccessibleRows* rows)
        : QAccessibleWidget(widget, QAccessible::List), m_rows(rows) {}

    int childCount() const override { return isValid() ? int(m_rows->accessibleRows().size()) : 0; }
    QAccessibleInterface* child(int index) const override {
        if (!isValid())
            return nullptr;
        const QList<QWidget*> rows = m_rows->accessibleRows();
        return index >= 0 && index < rows.size() ? QAccessible::queryAccessibleInterface(rows.at(index))
                                                 : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!isValid() || !child)
            return -1;
        return int(m_rows->accessibleRows().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    AccessibleRows* m_rows;
};

QAccessibleInterface* paintedWidgetFactory(const QString& className, QObject* object) {
    Q_UNUSED(className);
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* painted = dynamic_cast<AccessibleText*>(object))
        return new PaintedAccessible(widget, painted);
    if (auto* rows = dynamic_cast<AccessibleRows*>(object))
        return new RowsAccessible(widget, rows);
    // Only a plain row (its most derived class QWidget) is taken here; a row of Qt's own kinds
    // keeps Qt's interface.
    if (className == QLatin1StringView("QWidget") && rowListOf(widget))
        return new ListRowAccessible(widget);
    return nullptr;
}

}  // namespace

void installAccessibleInterfaces() {
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(paintedWidgetFactory);
}

bool accessibilityListening() {
    return QAccessible::isActive();
}

namespace {

void announce(QObject* object, QAccessible::Event type) {
    if (!object || !QAccessible::isActive())
        return;
    QAccessibleEvent event(object, type);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

void announceAccessibleNameChanged(QObject* object) {
    announce(object, QAccessible::NameChanged);
}

void announceAccessibleDescriptionChanged(QObject* object) {
    announce(object, QAccessible::DescriptionChanged);
}

void announceAccessibleCreated(QObject* object) {
    announce(object, QAccessible::ObjectCreated);
}

}  // namespace zuvaro::app
