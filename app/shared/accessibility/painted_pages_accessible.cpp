#include "app/shared/accessibility/painted_pages_accessible.h"

#include "app/core/i18n/pick_text.h"

#include <QAbstractButton>
#include <QAccessibleWidget>
#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

namespace zuvaro::app {

namespace {

const char* const kNameTexts = "zuvaroAccessibleNameTexts";

// The name given in three languages, in the language of now; empty when none was given.
QString nameInLanguage(const QWidget* widget) {
    const QStringList texts = widget->property(kNameTexts).toStringList();
    return texts.size() == 3 ? pickText(texts.at(0), texts.at(1), texts.at(2)) : QString();
}

// A painted widget, answered from its face at each question, so a changed row or language
// reads as it is painted now.
class PaintedWidgetAccessible : public QAccessibleWidget {
public:
    explicit PaintedWidgetAccessible(QWidget* widget) : QAccessibleWidget(widget) {}

    QAccessible::Role role() const override { return face().role; }

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: {
                QString given = nameInLanguage(widget());
                if (given.isEmpty())
                    given = widget()->accessibleName();
                return given.isEmpty() ? face().name : given;
            }
            case QAccessible::Description: {
                const QString given = widget()->accessibleDescription();
                return given.isEmpty() ? face().description : given;
            }
            default:
                return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        const PaintedAccessibleFace shown = face();
        if (shown.checked) {
            state.checkable = true;
            state.checked = *shown.checked;
        }
        return state;
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        const PaintedAccessibleFace shown = face();
        if (shown.pressable && shown.role == QAccessible::CheckBox)
            names.prepend(toggleAction());
        if (shown.pressable)
            names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& action) override {
        if (action == pressAction() || (action == toggleAction() && face().role == QAccessible::CheckBox)) {
            if (auto* source = painted(); source && face().pressable)
                source->accessiblePress();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    PaintedAccessible* painted() const { return dynamic_cast<PaintedAccessible*>(widget()); }
    PaintedAccessibleFace face() const {
        const PaintedAccessible* source = painted();
        return source ? source->accessibleFace() : PaintedAccessibleFace{};
    }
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

QAccessibleInterface* paintedPagesFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // Asked once per class of the object's chain, most derived first.
    if (className == QLatin1String(object->metaObject()->className()) &&
        dynamic_cast<PaintedAccessible*>(object)) {
        return new PaintedWidgetAccessible(widget);
    }
    if (isIconOnlyButton(className, object))
        return new IconButtonAccessible(static_cast<QAbstractButton*>(object));
    return nullptr;
}

}  // namespace

void setAccessibleNameTexts(QWidget* widget, const QString& en, const QString& zhCN, const QString& zhTW) {
    widget->setProperty(kNameTexts, QStringList{en, zhCN, zhTW});
    // Toolkit interfaces and a reader that asks before ours read the plain name.
    widget->setAccessibleName(pickText(en, zhCN, zhTW));
}

QString joinAccessibleParts(std::initializer_list<QString> parts) {
    QStringList shown;
    for (const QString& part : parts) {
        if (!part.trimmed().isEmpty())
            shown.append(part.trimmed());
    }
    return shown.join(QStringLiteral(" · "));
}

void notifyPaintedAccessibleChanged(QWidget* widget) {
    if (!widget || !QAccessible::isActive())
        return;
    QAccessibleEvent name(widget, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&name);
    QAccessibleEvent description(widget, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description);
}

void installPaintedPagesAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(&paintedPagesFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

}  // namespace zuvaro::app
