/*
 * Turns page notices into accessibility alerts and screens accessibility events on their way to
 * the platform. A notice is spoken by a hidden child widget, created on the owner's first notice
 * and reused afterwards. Its alert goes through Qt's update call, so once the filter is installed
 * it takes the same path as other events: filter, then listener or platform.
 */
#include "app/shared/accessibility/accessible_events.h"

#include "app/shared/accessibility/accessible_text.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QLineEdit>
#include <QWidget>

#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

namespace zuvaro::app {

namespace {

AccessibleEventListener g_listener = nullptr;
const QString kAnnouncerName = QStringLiteral("accessibleAnnouncer");

// The notice a page says: shown for a reader only, a pixel in the page's corner that paints
// nothing and takes no click or key. Showing it again is what a reader hears.
class AccessibleAnnouncer : public QWidget, public AccessibleText {
public:
    explicit AccessibleAnnouncer(QWidget* owner) : QWidget(owner) {
        setObjectName(kAnnouncerName);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
        hide();
    }

    // The text is set while the widget is hidden, so a reader that asks for the name on the show
    // or the alert gets the new one. Hiding first makes a repeated notice a fresh show.
    void say(const QString& text) {
        hide();
        m_text = text;
        show();
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }

    QString accessibleTextName() const override { return m_text; }
    Role accessibleTextRole() const override { return Role::alert; }

private:
    QString m_text;
};

bool isMaskedField(QObject* object) {
    const auto* field = qobject_cast<const QLineEdit*>(object);
    return field && field->echoMode() != QLineEdit::Normal;
}

// Qt hands events to an installed update handler instead of the platform, so they must be passed
// on here. Without a platform integration or its accessibility object the event is dropped.
void deliver(QAccessibleEvent* event) {
    if (g_listener) {
        g_listener(event);
        return;
    }
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    if (QPlatformAccessibility* platform = integration ? integration->accessibility() : nullptr)
        platform->notifyAccessibilityUpdate(event);
}

void filterAccessibleEvent(QAccessibleEvent* event) {
    switch (event->type()) {
        case QAccessible::TextInserted:
        case QAccessible::TextRemoved:
        case QAccessible::TextUpdated:
            if (isMaskedField(event->object())) {
                // The cast holds because isMaskedField has already found a QLineEdit. The
                // replacement carries only the caret position, and lives on the stack for the
                // length of the call.
                auto* field = static_cast<QLineEdit*>(event->object());
                QAccessibleTextCursorEvent moved(field, field->cursorPosition());
                deliver(&moved);
                return;
            }
            break;
        default:
            break;
    }
    deliver(event);
}

}  // namespace

void announceAccessibleAlert(QWidget* owner, const QString& text) {
    if (!owner || text.trimmed().isEmpty() || !accessibilityListening() || !owner->isVisible())
        return;
    // (No meta-object of its own: found by its name, then its type.)
    AccessibleAnnouncer* announcer = nullptr;
    // Only direct children are searched, so an announcer belonging to a nested page is not taken
    // for this owner's.
    for (QWidget* child : owner->findChildren<QWidget*>(kAnnouncerName, Qt::FindDirectChildrenOnly)) {
        if ((announcer = dynamic_cast<AccessibleAnnouncer*>(child)))
            break;
    }
    if (!announcer)
        announcer = new AccessibleAnnouncer(owner);
    announcer->raise();
    announcer->say(text.simplified());
}

void installAccessibleEventFilter() {
    QAccessible::installUpdateHandler(filterAccessibleEvent);
}

void setAccessibleEventListener(AccessibleEventListener listener) {
    g_listener = listener;
}

}  // namespace zuvaro::app
