#pragma once

#include <QAccessible>
#include <QString>

#include <initializer_list>
#include <optional>

class QWidget;

namespace zuvaro::app {

// What a widget that draws its own texts gives accessibility: the text read first (a person's
// or a chat's name, a row's title, an amount), the rest in reading order, whether a press does
// what a tap does, and a switch's or a selected entry's state.
struct PaintedAccessibleFace {
    QAccessible::Role role = QAccessible::StaticText;
    QString name;
    QString description;
    bool pressable = false;
    std::optional<bool> checked;
};

// Implemented by a widget that paints its own texts. It is asked only while an accessibility
// client reads the window: a painted row keeps no extra texts or child views for it.
class PaintedAccessible {
public:
    virtual ~PaintedAccessible() = default;
    // Built from the data the widget paints from, in the language it paints in.
    virtual PaintedAccessibleFace accessibleFace() const = 0;
    // What a tap does; called by the press action of a pressable face.
    virtual void accessiblePress() {}
};

// Names `widget` in the three languages (English, simplified, traditional Chinese): accessibility
// reads the one of the interface language at the time it asks, so the name follows a switch.
void setAccessibleNameTexts(QWidget* widget, const QString& en, const QString& zhCN, const QString& zhTW);

// Joins " · " between the non-empty parts, for a description read in order.
QString joinAccessibleParts(std::initializer_list<QString> parts);

// Tells a listening accessibility client that a painted widget's texts changed; nothing while
// none listens.
void notifyPaintedAccessibleChanged(QWidget* widget);

// Installs, once per process, the interfaces for painted widgets and for buttons that show only
// an icon (whose tooltip is their name when none is given).
void installPaintedPagesAccessible();

}  // namespace zuvaro::app
