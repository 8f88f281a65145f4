#include "app/shared/accessibility/accessible_text.h"

#include "app/core/i18n/pick_text.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace zuvaro::app {

AccessibleText::~AccessibleText() = default;
AccessibleRows::~AccessibleRows() = default;

AccessibleText::Role PaintedAccessible::accessibleTextRole() const {
    switch (accessibleFace().role) {
        case QAccessible::Button:
            return Role::button;
        case QAccessible::CheckBox:
            return Role::checkBox;
        case QAccessible::RadioButton:
            return Role::radioButton;
        case QAccessible::PageTab:
            return Role::pageTab;
        case QAccessible::ListItem:
            return Role::listItem;
        case QAccessible::Heading:
            return Role::heading;
        case QAccessible::Graphic:
            return Role::picture;
        default:
            return Role::text;
    }
}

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
        case AccessibleText::Role::checkBox:
            return QAccessible::CheckBox;
        case AccessibleText::Role::radioButton:
            return QAccessible::RadioButton;
        case AccessibleText::Role::pageTab:
            return QAccessible::PageTab;
    }
    return QAccessible::StaticText;
}

const char* const kNameTexts = "zuvaroAccessibleNameTexts";

// The name given in three languages, in the language of now; empty when none was given.
QString nameInLanguage(const QWidget* widget) {
    const QStringList texts = widget->property(kNameTexts).toStringList();
    return texts.size() == 3 ? pickText(texts.at(0), texts.at(1), texts.at(2)) : QString();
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
class TextWidgetAccessible : public ListRowAccessible {
public:
    TextWidgetAccessible(QWidget* widget, AccessibleText* source)
        : ListRowAccessible(widget), m_source(source) {}
    ~TextWidgetAccessible() override {
        for (const QAccessible::Id id : std::as_const(m_partIds))
            QAccessible::deleteAccessibleInterface(id);
    }

    QString text(QAccessible::Text kind) const override {
        if (!isValid())
            return QAccessibleWidget::text(kind);
        // A name or description given to the widget outright wins, as it does for Qt's own
        // widgets; a tooltip describes only what paints no description of its own.
        switch (kind) {
            case QAccessible::Name: {
                const QString given = nameInLanguage(widget());
                if (!given.isEmpty())
                    return given;
                const QString plain = QAccessibleWidget::text(kind);
                return plain.isEmpty() ? m_source->accessibleTextName() : plain;
            }
            case QAccessible::Description: {
                QString given = widget()->accessibleDescription();
                if (given.isEmpty())
                    given = m_source->accessibleTextDescription();
                if (!given.isEmpty())
                    return given;
                const QString tip = widget()->toolTip();
                return tip == text(QAccessible::Name) ? QString() : tip;
            }
            default:
                return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::Role role() const override {
        return isValid() ? qtRoleOf(m_source->accessibleTextRole()) : QAccessible::NoRole;
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (!isValid())
            return state;
        if (const std::optional<bool> checked = m_source->accessibleTextChecked()) {
            state.checkable = true;
            state.checked = *checked;
        }
        if (m_source->accessibleTextFocused()) {
            state.focusable = true;
            state.focused = true;
        }
        return state;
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
        if (pressable() && toggles())
            names.prepend(toggleAction());
        if (pressable())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& action) override {
        if (action == pressAction() || (action == toggleAction() && isValid() && toggles())) {
            // Last: what a tap does may replace this widget.
            if (pressable() && widget()->isEnabled())
                m_source->accessibleTextPress();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    bool toggles() const { return m_source->accessibleTextRole() == AccessibleText::Role::checkBox; }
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

// A button that shows only an icon: its tooltip names it when no name was given, as its tooltip
// is what a sighted user learns it by. States and actions as a push button's.
class IconButtonAccessible : public QAccessibleWidget {
public:
    explicit IconButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name:
                return name();
            case QAccessible::Description: {
                const QString given = widget()->accessibleDescription();
                if (!given.isEmpty())
                    return given;
                const QString tip = widget()->toolTip();
                return tip == name() ? QString() : tip;
            }
            default:
                return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const QAbstractButton* shown = button();
        if (shown->isCheckable()) {
            state.checkable = true;
            state.checked = shown->isChecked();
        }
        if (shown->isDown())
            state.pressed = true;
        return state;
    }

    // A mark drawn as a button that lets every click through is a picture, not a control.
    QAccessible::Role role() const override { return isMark() ? QAccessible::Graphic : QAccessible::Button; }

    QStringList actionNames() const override {
        QStringList names;
        if (widget()->isEnabled() && !isMark()) {
            names.append(pressAction());
            if (button()->isCheckable())
                names.append(toggleAction());
        }
        names.append(QAccessibleWidget::actionNames());
        return names;
    }

    void doAction(const QString& action) override {
        if (!widget()->isEnabled() || isMark())
            return;
        if (action == pressAction() || action == toggleAction()) {
            button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    bool isMark() const { return widget()->testAttribute(Qt::WA_TransparentForMouseEvents); }
    QString name() const {
        QString given = nameInLanguage(widget());
        if (!given.isEmpty())
            return given;
        given = widget()->accessibleName();
        if (!given.isEmpty())
            return given;
        given = button()->text();
        given.remove(u'&');
        if (!given.isEmpty())
            return given;
        given = widget()->toolTip();
        if (!given.isEmpty())
            return given;
        // The clear button the toolkit puts in a line edit.
        if (const auto* tool = qobject_cast<const QToolButton*>(widget());
            tool && tool->defaultAction() &&
            tool->defaultAction()->objectName() == QLatin1String("_q_qlineeditclearaction")) {
            return pickText(QStringLiteral("Clear"), QStringLiteral("清除"), QStringLiteral("清除"));
        }
        return labelsInside();
    }
    // A button laid out as an icon over a caption reads as its caption.
    QString labelsInside() const {
        QStringList texts;
        for (const QLabel* label : widget()->findChildren<QLabel*>()) {
            if (!label->isHidden() && !label->text().trimmed().isEmpty())
                texts.append(label->text().trimmed());
        }
        return texts.join(u' ');
    }
};

bool isIconOnlyButton(const QString& className, QObject* object) {
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (!button)
        return false;
    // A button class of our own reaches its base's name: ours answer whatever they show.
    if (className == QLatin1String("QAbstractButton"))
        return true;
    // The toolkit's own buttons keep their interfaces while they show a text or hold a menu.
    if (className == QLatin1String("QPushButton"))
        return button->text().isEmpty() && !static_cast<QPushButton*>(button)->menu();
    if (className == QLatin1String("QToolButton")) {
        const auto* tool = static_cast<QToolButton*>(button);
        return button->text().isEmpty() && !tool->menu() && tool->popupMode() != QToolButton::MenuButtonPopup;
    }
    return false;
}

QAccessibleInterface* paintedWidgetFactory(const QString& className, QObject* object) {
    Q_UNUSED(className);
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* painted = dynamic_cast<AccessibleText*>(object))
        return new TextWidgetAccessible(widget, painted);
    if (auto* rows = dynamic_cast<AccessibleRows*>(object))
        return new RowsAccessible(widget, rows);
    if (isIconOnlyButton(className, object))
        return new IconButtonAccessible(static_cast<QAbstractButton*>(object));
    // Only a plain row (its most derived class QWidget) is taken here; a row of Qt's own kinds
    // keeps Qt's interface.
    if (className == QLatin1StringView("QWidget") && rowListOf(widget))
        return new ListRowAccessible(widget);
    return nullptr;
}

}  // namespace

void setAccessibleNameTexts(QWidget* widget, const QString& en, const QString& zhCN, const QString& zhTW) {
    widget->setProperty(kNameTexts, QStringList{en, zhCN, zhTW});
    // Toolkit interfaces and a reader that asks before ours read the plain name.
    widget->setAccessibleName(pickText(en, zhCN, zhTW));
}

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

void announceAccessibleFocus(QObject* object) {
    announce(object, QAccessible::Focus);
}

}  // namespace zuvaro::app
