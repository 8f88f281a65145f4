/*
 * Builds a popup menu whose entries are widgets of their own, shows a short notice bar, and holds
 * back a read that would come too soon after the last one. A click goes from the entry widget to
 * its action, from there to the menu's triggered signal, and then to the caller's function with
 * the entry's value. The three parts share no state: the time of the last read is kept in a
 * variable of the caller.
 */
#include "app/features/profile/common/row_menu.h"

#include "app/core/services/api/repeated_get_hold.h"
#include "app/core/theme/app_colors.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWidgetAction>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kEntryHeight = 48;
constexpr qint64 kReadHoldUs = api::kRepeatedGetHold.count();

// One entry: its label in its own colour, which a plain menu entry cannot take.
class RowMenuItem : public QWidget {
public:
    RowMenuItem(const RowMenuEntry& entry, QAction* action, QMenu* menu)
        : QWidget(menu), m_action(action), m_menu(menu) {
        setObjectName(entry.value);
        setFixedHeight(kEntryHeight);
        setMinimumWidth(140);
        setEnabled(entry.enabled);
        setCursor(entry.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 24, 0);
        auto* text = new QLabel(entry.label, this);
        text->setTextFormat(Qt::PlainText);
        QColor color = entry.red ? profileRed() : AppColors::textPrimaryFor(this);
        // A disabled entry keeps its own colour, red or normal, and is only faded.
        if (!entry.enabled)
            color.setAlphaF(0.38);
        setProfileTextColor(text, color);
        row->addWidget(text, 1);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A press that slides off the entry before the release chooses nothing.
        if (!isEnabled() || event->button() != Qt::LeftButton ||
            !rect().contains(event->position().toPoint()))
            return;
        // The choice may delete the menu and this widget with it, so after the trigger only this
        // local guarded copy is read, not the members.
        const QPointer<QMenu> menu = m_menu;
        if (m_action)
            m_action->trigger();
        if (menu)
            menu->close();
    }

private:
    QPointer<QAction> m_action;
    QPointer<QMenu> m_menu;
};

}  // namespace

QMenu* showRowMenu(QWidget* anchor, const QList<RowMenuEntry>& entries,
                   std::function<void(QString)> onChoice) {
    if (!anchor)
        return nullptr;
    auto* menu = new QMenu(anchor->window());
    menu->setObjectName(u"rowMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const RowMenuEntry& entry : entries) {
        auto* action = new QWidgetAction(menu);
        action->setText(entry.label);
        action->setData(entry.value);
        action->setEnabled(entry.enabled);
        action->setDefaultWidget(new RowMenuItem(entry, action, menu));
        menu->addAction(action);
    }
    // The menu is the context of the connection, so the caller's function is released together
    // with the menu.
    QObject::connect(menu, &QMenu::triggered, menu, [onChoice = std::move(onChoice)](QAction* action) {
        if (action->isEnabled() && onChoice)
            onChoice(action->data().toString());
    });
    // Opens at the anchor's lower left corner. popup() returns at once, so the choice arrives
    // after this function has ended.
    menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    return menu;
}

void showNoticeBar(QWidget* context, const QString& text, NoticeLook look) {
    PlainSnackBar::Options options;
    options.behavior = PlainSnackBar::Behavior::fixed;
    if (look == NoticeLook::failure)
        options.background = PlainSnackBar::failureBackground();
    else if (look == NoticeLook::success)
        options.background = QColor::fromRgba(0xFF4FAE4E);
    PlainSnackBar::show(context, text, options);
}

QCoro::Task<bool> spaceRepeatedRead(QObject* context, std::optional<qint64>* lastStartUs) {
    // Used only to measure what is left. The clock is read again after the wait, so that the noted
    // start is that of the coming read.
    const qint64 now = Clock::current().now().microsecondsSinceEpoch();
    if (*lastStartUs && now - **lastStartUs < kReadHoldUs) {
        // The division cuts off part of a millisecond and the added one makes up for it, so the
        // wait is not too short. With a hold of 300000 and 120500 passed, 179500 are left: 179 + 1
        // = 180 ms.
        const auto wait = std::chrono::milliseconds((kReadHoldUs - (now - **lastStartUs)) / 1000 + 1);
        const bool alive = co_await delay(wait, context);
        if (!alive)
            co_return false;
    }
    *lastStartUs = Clock::current().now().microsecondsSinceEpoch();
    co_return true;
}

}  // namespace zuvaro::app
