#include "app/shared/accessibility/accessible_text.h"

#include "app/core/i18n/pick_text.h"
#include "app/shared/accessibility/accessible_events.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

#include <private/qaccessiblecache_p.h>
#include <private/qwidget_p.h>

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
        case QAccessible::Notification:
            return Role::alert;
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
        case AccessibleText::Role::alert:
            return QAccessible::Notification;
    }
    return QAccessible::StaticText;
}

const char* const kNameTexts = "zuvaroAccessibleNameTexts";
const char* const kHiddenProperty = "zuvaroAccessibleHidden";

QAccessible::State withHidden(QAccessible::State state, const QWidget* widget) {
    if (isAccessibleHidden(widget))
        state.invisible = true;
    return state;
}

const char* const kListFocus = "zuvaroAccessibleListFocus";
const char* const kListFocusElement = "zuvaroAccessibleListFocusElement";
const char* const kIgnored = "zuvaroAccessibleIgnored";
const char* const kTab = "zuvaroAccessibleTab";

// A decoration: in the tree as nothing a reader walks into.
class IgnoredAccessible : public QAccessibleWidget {
public:
    explicit IgnoredAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
    QAccessible::State state() const override {
        QAccessible::State state;
        state.invisible = true;
        return state;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
};

// A widget in its destructor. The toolkit's cache lets go of a widget's interfaces when the widget
// sends destroyed(), early in ~QWidget; one made after that (a child going that touches its
// parent, a cover giving back what it covered while that is being destroyed) stays under the
// widget's address, and is what the cache hands a reader for the next plain widget made there:
// a dead interface, under which nothing that widget holds can be read.
bool inDestructor(const QWidget* widget) {
    return QWidgetPrivate::get(widget)->data.in_destructor;
}

// Takes what was made for a widget in its destructor out of the cache as the destruction ends
// (QEvent::Destroy comes after the widget's children have gone).
class GoneWidgetSweeper : public QObject {
public:
    static void watch(QWidget* widget) {
        static QPointer<GoneWidgetSweeper> sweeper;
        if (!sweeper)
            sweeper = new GoneWidgetSweeper(QCoreApplication::instance());
        widget->installEventFilter(sweeper);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Destroy) {
            QAccessibleCache* cache = QAccessibleCache::instance();
            while (const QAccessible::Id id = cache->idForObject(watched))
                cache->deleteInterface(id, watched);
        }
        return false;
    }

private:
    explicit GoneWidgetSweeper(QObject* parent) : QObject(parent) {}
};

// Focused as a list's current element while the list holds the keyboard focus.
void markListFocus(const QWidget* widget, QAccessible::State& state) {
    if (widget && widget->property(kListFocus).toBool()) {
        state.focusable = true;
        state.focused = true;
    }
}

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
// the tree a screen reader walks down is the one it walks up. A plain widget answers so too,
// as the toolkit's own interface would, and reports itself not shown while a modal covers it.
class ListRowAccessible : public QAccessibleWidget {
public:
    explicit ListRowAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

    QAccessible::State state() const override {
        QAccessible::State state = withHidden(QAccessibleWidget::state(), widget());
        markListFocus(widget(), state);
        return state;
    }

    QAccessibleInterface* parent() const override {
        if (QWidget* list = rowListOf(widget()))
            return QAccessible::queryAccessibleInterface(list);
        return QAccessibleWidget::parent();
    }
};

// A child a row shows of its own although its name already says what the row paints: one that
// can be edited or pressed.
bool interactive(QAccessibleInterface* child) {
    if (child->state().editable)
        return true;
    QAccessibleActionInterface* actions = child->actionInterface();
    if (!actions)
        return false;
    const QStringList names = actions->actionNames();
    return names.contains(QAccessibleActionInterface::pressAction()) ||
           names.contains(QAccessibleActionInterface::toggleAction());
}

// What the shown labels inside `widget` say, in their order: a button laid out as an icon over a
// caption, a row of a title and its subtitle.
QString labelsInside(const QWidget* widget) {
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        if (!label->isHidden() && !label->text().trimmed().isEmpty())
            texts.append(label->text().trimmed());
    }
    return texts.join(u' ');
}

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
        state.invisible = !m_widget || !m_widget->isVisible() || isAccessibleHidden(m_widget);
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
        if (!isValid())
            return QAccessible::NoRole;
        const QAccessible::Role role = qtRoleOf(m_source->accessibleTextRole());
        // A button that is on or off (a like) is a toggle, which a reader knows as a check box,
        // as the toolkit's own checkable buttons read; a plain button's checked state goes unsaid.
        if (role == QAccessible::Button && m_source->accessibleTextChecked().has_value())
            return QAccessible::CheckBox;
        return role;
    }

    QRect rect() const override {
        const QRect box = isValid() ? m_source->accessibleTextRect() : QRect();
        if (box.isEmpty())
            return QAccessibleWidget::rect();
        return QRect(widget()->mapToGlobal(box.topLeft()), box.size());
    }

    QAccessible::State state() const override {
        QAccessible::State state = ListRowAccessible::state();
        if (!isValid())
            return state;
        if (const std::optional<bool> checked = m_source->accessibleTextChecked()) {
            state.checkable = true;
            state.checked = *checked;
        }
        if (const std::optional<bool> selected = m_source->accessibleTextSelected()) {
            state.selectable = true;
            state.selected = *selected;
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
        if (hasMenu())
            names.append(showMenuAction());
        return names;
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction()) {
            if (hasMenu() && widget()->isEnabled())
                m_source->accessibleTextShowMenu();
            return;
        }
        if (action == pressAction() || (action == toggleAction() && isValid() && toggles())) {
            // Last: what a tap does may replace this widget.
            if (pressable() && widget()->isEnabled())
                m_source->accessibleTextPress();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    bool toggles() const { return role() == QAccessible::CheckBox; }
    bool hasMenu() const { return isValid() && m_source->accessibleTextHasMenu(); }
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
    AccessibleText* m_source;
    mutable QList<QAccessible::Id> m_partIds;
};

// A list that exposes the rows it has built, in their shown order.
class RowsAccessible : public QAccessibleWidget {
public:
    RowsAccessible(QWidget* widget, AccessibleRows* rows)
        : QAccessibleWidget(widget, QAccessible::List), m_rows(rows) {}

    QAccessible::State state() const override { return withHidden(QAccessibleWidget::state(), widget()); }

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

// The description given to `widget`, else its tooltip where that says more than `name`.
QString givenDescription(const QWidget* widget, const QString& name) {
    const QString given = widget->accessibleDescription();
    if (!given.isEmpty())
        return given;
    const QString tip = widget->toolTip();
    return tip == name ? QString() : tip;
}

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
            case QAccessible::Description:
                return givenDescription(widget(), name());
            default:
                return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = withHidden(QAccessibleWidget::state(), widget());
        markListFocus(widget(), state);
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
        return labelsInside(widget());
    }
};

const char* const kTapHolder = "zuvaroAccessibleTap";

// What a widget given setAccessibleTap does on a tap, and its keys while it has the focus.
class TapHolder : public QObject {
public:
    TapHolder(QWidget* widget, std::function<void()> tap) : QObject(widget), m_tap(std::move(tap)) {
        widget->installEventFilter(this);
    }

    void run() const {
        const std::function<void()> tap = m_tap;  // the tap may end the widget and this holder
        if (tap)
            tap();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || watched != parent())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        switch (key->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                if (widget->isEnabled())
                    run();
                return true;
            case Qt::Key_Down:
            case Qt::Key_Up: {
                // As Tab and Shift+Tab: the next or previous entry of a column.
                QKeyEvent tab(QEvent::KeyPress, key->key() == Qt::Key_Down ? Qt::Key_Tab : Qt::Key_Backtab,
                              key->key() == Qt::Key_Down ? Qt::NoModifier : Qt::ShiftModifier);
                QCoreApplication::sendEvent(widget, &tab);
                return true;
            }
            default:
                return false;
        }
    }

private:
    std::function<void()> m_tap;
};

TapHolder* tapHolderOf(const QObject* object) {
    return static_cast<TapHolder*>(object->property(kTapHolder).value<QObject*>());
}

// A widget that takes its taps itself: a button whose press runs its tap, named as given or by
// the labels inside it, which it does not show again as children.
class TapAccessible : public ListRowAccessible {
public:
    explicit TapAccessible(QWidget* widget) : ListRowAccessible(widget) {}

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
            case QAccessible::Name:
                return name();
            case QAccessible::Description:
                return givenDescription(widget(), name());
            default:
                return QAccessibleWidget::text(kind);
        }
    }
    QAccessible::Role role() const override { return QAccessible::Button; }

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
        if (widget()->isEnabled())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& action) override {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (TapHolder* holder = tapHolderOf(widget()); holder && widget()->isEnabled())
            holder->run();
    }

private:
    // As given, else what its labels say, else its tooltip.
    QString name() const {
        QString given = nameInLanguage(widget());
        if (given.isEmpty())
            given = widget()->accessibleName();
        if (given.isEmpty())
            given = labelsInside(widget());
        return given.isEmpty() ? widget()->toolTip() : given;
    }
    QList<QAccessibleInterface*> shownChildren() const {
        QList<QAccessibleInterface*> shown;
        const int count = QAccessibleWidget::childCount();
        for (int i = 0; i < count; ++i) {
            QAccessibleInterface* child = QAccessibleWidget::child(i);
            if (child && !child->state().invisible && interactive(child))
                shown.append(child);
        }
        return shown;
    }
};

// One tab of a set drawn as checkable buttons: selected while checked, pressed to show it.
class TabButtonAccessible : public IconButtonAccessible {
public:
    using IconButtonAccessible::IconButtonAccessible;

    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State state = IconButtonAccessible::state();
        const auto* button = static_cast<const QAbstractButton*>(widget());
        state.checkable = false;
        state.checked = false;
        state.selectable = true;
        state.selected = button->isChecked();
        return state;
    }
    QStringList actionNames() const override {
        QStringList names = IconButtonAccessible::actionNames();
        names.removeAll(toggleAction());
        return names;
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
    // Nothing to read in a widget that is going, and nothing made for it outlives it.
    if (inDestructor(widget)) {
        GoneWidgetSweeper::watch(widget);
        return new IgnoredAccessible(widget);
    }
    if (widget->property(kIgnored).toBool())
        return new IgnoredAccessible(widget);
    if (auto* button = qobject_cast<QAbstractButton*>(object); button && widget->property(kTab).toBool())
        return new TabButtonAccessible(button);
    if (auto* painted = dynamic_cast<AccessibleText*>(object))
        return new TextWidgetAccessible(widget, painted);
    if (auto* rows = dynamic_cast<AccessibleRows*>(object))
        return new RowsAccessible(widget, rows);
    if (isIconOnlyButton(className, object))
        return new IconButtonAccessible(static_cast<QAbstractButton*>(object));
    if (tapHolderOf(object))
        return new TapAccessible(widget);
    // A plain widget (whatever class of ours reaches QWidget) is taken here: a row of a list, a
    // page, a sheet, the cover of a dialog. A widget of Qt's own kinds keeps Qt's interface.
    if (className == QLatin1StringView("QWidget"))
        return new ListRowAccessible(widget);
    return nullptr;
}

}  // namespace

void setAccessibleNameTexts(QWidget* widget, const QString& en, const QString& zhCN, const QString& zhTW) {
    widget->setProperty(kNameTexts, QStringList{en, zhCN, zhTW});
    // Toolkit interfaces and a reader that asks before ours read the plain name.
    widget->setAccessibleName(pickText(en, zhCN, zhTW));
}

void setAccessibleTap(QWidget* widget, std::function<void()> tap) {
    if (TapHolder* old = tapHolderOf(widget))
        delete old;
    auto* holder = new TapHolder(widget, std::move(tap));
    widget->setProperty(kTapHolder, QVariant::fromValue<QObject*>(holder));
    // While a reader listens, a name given before may have built the widget's interface: the
    // next question builds the pressable one.
    if (QAccessible::isActive()) {
        QAccessibleInterface* built = QAccessible::queryAccessibleInterface(widget);
        if (built && !dynamic_cast<TapAccessible*>(built))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(built));
    }
}

bool hasAccessibleTap(const QWidget* widget) {
    return widget && tapHolderOf(widget);
}

void clickOnReturn(QAbstractButton* button) {
    // Space clicks through the button's own handling; the holder takes Return and Enter (and
    // Space, with the same click).
    const QPointer<QAbstractButton> guard(button);
    auto* holder = new TapHolder(button, [guard] {
        if (guard)
            guard->click();
    });
    Q_UNUSED(holder);
}

void markFieldIcon(QLineEdit* field, QAction* action, const QString& en, const QString& zhCN,
                   const QString& zhTW) {
    for (QToolButton* button : field->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        if (button->defaultAction() == action) {
            button->setAttribute(Qt::WA_TransparentForMouseEvents);
            setAccessibleNameTexts(button, en, zhCN, zhTW);
        }
    }
}

void installAccessibleInterfaces() {
    // The filter goes back in place each time: a handler installed meanwhile (a test's) took it.
    installAccessibleEventFilter();
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(paintedWidgetFactory);
}

void setAccessibleTab(QWidget* button) {
    button->setProperty(kTab, true);
    // A button given its text at construction was asked for its interface then: that one goes.
    if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(button);
        cached && cached->role() != QAccessible::PageTab)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
}

void setAccessibleIgnored(QWidget* widget) {
    widget->setProperty(kIgnored, true);
    if (QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(widget);
        cached && !cached->state().invisible)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
}

bool accessibilityListening() {
    return QAccessible::isActive();
}

void setAccessibleHidden(QWidget* widget, bool hidden) {
    if (!widget || widget->property(kHiddenProperty).toBool() == hidden)
        return;
    widget->setProperty(kHiddenProperty, hidden ? QVariant(true) : QVariant());
    if (widget->isVisible() && QAccessible::isActive()) {
        QAccessibleEvent event(widget, hidden ? QAccessible::ObjectHide : QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&event);
    }
}

bool isAccessibleHidden(const QWidget* widget) {
    for (const QWidget* step = widget; step; step = step->parentWidget()) {
        if (step->property(kHiddenProperty).toBool())
            return true;
        if (step->isWindow())
            break;
    }
    return false;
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

void setAccessibleListFocus(QWidget* list, QWidget* element, bool announce) {
    if (!list)
        return;
    const QPointer<QWidget> before = list->property(kListFocusElement).value<QPointer<QWidget>>();
    if (before && before != element)
        before->setProperty(kListFocus, false);
    list->setProperty(kListFocusElement, QVariant::fromValue(QPointer<QWidget>(element)));
    if (!element)
        return;
    element->setProperty(kListFocus, true);
    if (!announce || !QAccessible::isActive())
        return;
    // A row of the list is told as the list's child, so a reader says the row within its list.
    int child = -1;
    if (auto* rows = dynamic_cast<AccessibleRows*>(list))
        child = int(rows->accessibleRows().indexOf(element));
    if (child >= 0) {
        QAccessibleEvent event(list, QAccessible::Focus);
        event.setChild(child);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleEvent event(element, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

void announceAccessibleFocus(QObject* object) {
    announce(object, QAccessible::Focus);
}

}  // namespace zuvaro::app
