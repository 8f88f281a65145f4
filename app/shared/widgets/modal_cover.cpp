/*
 * Puts the widgets beneath a modal out of use while it is up and gives them back afterwards. The
 * state lives in two places: a record parented to the modal lists what that modal covers, and a
 * counter property on the covered widget tells how many modals hold it, so modals may close in any
 * order. Deleting the record, by an explicit uncover or along with the modal, is what releases the
 * widgets. The queries and the raising read this state back from the widget tree, so there is no
 * separate registry to keep in step.
 */
#include "app/shared/widgets/modal_cover.h"

#include "app/shared/accessibility/accessible_text.h"

#include <QApplication>
#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <utility>

namespace zuvaro::app {

namespace {

constexpr char kRecordName[] = "zuvaroModalCover";
// On a covered widget: how many open modals cover it, and whether a cover disabled it.
constexpr char kCoverCount[] = "zuvaroModalCoverCount";
constexpr char kCoverDisabled[] = "zuvaroModalCoverDisabled";

// With two sheets over one page the count goes 1, then 2, and the page is disabled and hidden at
// the first step alone.
void coverWidget(QWidget* widget) {
    const int count = widget->property(kCoverCount).toInt();
    widget->setProperty(kCoverCount, count + 1);
    if (count > 0)
        return;
    // Disabled by its owner: it stays so, and only what the cover disabled comes back.
    if (!widget->testAttribute(Qt::WA_ForceDisabled)) {
        widget->setEnabled(false);
        // setEnabled(false) sets WA_ForceDisabled as well, so from here on the attribute cannot
        // tell the owner's disabling from the cover's; this property can.
        widget->setProperty(kCoverDisabled, true);
    }
    setAccessibleHidden(widget, true);
}

void uncoverWidget(QWidget* widget) {
    const int count = widget->property(kCoverCount).toInt();
    if (count <= 0)
        return;
    if (count > 1) {
        widget->setProperty(kCoverCount, count - 1);
        return;
    }
    // An invalid QVariant removes the dynamic property, so the next cover starts again from 0.
    widget->setProperty(kCoverCount, QVariant());
    setAccessibleHidden(widget, false);
    if (widget->property(kCoverDisabled).toBool()) {
        widget->setProperty(kCoverDisabled, QVariant());
        widget->setEnabled(true);
    }
}

// What one open modal covers. A child of the modal: it goes with it, giving back what it held.
class CoverRecord : public QObject {
public:
    explicit CoverRecord(QWidget* modal) : QObject(modal), m_modal(modal) {
        setObjectName(QLatin1StringView(kRecordName));
        modal->installEventFilter(this);
        coverSiblings();
    }
    ~CoverRecord() override { release(); }

    // Everything beneath the modal in its layer. Children come bottom first, in their stacking
    // order: what comes before the modal lies beneath it.
    void coverSiblings() {
        QWidget* layer = m_modal->parentWidget();
        if (!layer)
            return;
        for (QObject* child : layer->children()) {
            if (child == m_modal)
                break;
            auto* sibling = qobject_cast<QWidget*>(child);
            // A child that is a window of its own has no place in the layer's stacking.
            if (sibling && !sibling->isWindow())
                add(sibling);
        }
    }

    QWidget* modal() const { return m_modal; }
    bool covers(const QWidget* widget) const {
        for (const QPointer<QWidget>& covered : m_covered) {
            if (covered == widget)
                return true;
        }
        return false;
    }
    void add(QWidget* widget) {
        if (!widget || widget == m_modal || covers(widget))
            return;
        // Listed once per modal however often coverSiblings() runs, so the count rises by one here
        // and falls by one in release().
        m_covered.append(widget);
        coverWidget(widget);
    }
    void release() {
        const QList<QPointer<QWidget>> covered = std::exchange(m_covered, {});
        for (const QPointer<QWidget>& widget : covered) {
            if (widget)
                uncoverWidget(widget);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Raised after it showed (a page the router stacks once shown): what lies beneath now.
        if (watched == m_modal && event->type() == QEvent::ZOrderChange) {
            // With children page, modal, chip, raising the modal gives page, chip, modal, and
            // coverSiblings() adds the chip. Lowering it to the bottom instead gives the page
            // back, as its index is then above the modal's. The loop walks this copy because it
            // removes from the member. A widget with another parent has no index to compare and
            // stays covered.
            const QList<QPointer<QWidget>> before = m_covered;
            coverSiblings();
            for (const QPointer<QWidget>& widget : before) {
                if (widget && widget->parentWidget() == m_modal->parentWidget() &&
                    widget->parentWidget()->children().indexOf(widget) >
                        widget->parentWidget()->children().indexOf(m_modal)) {
                    m_covered.removeAll(widget);
                    uncoverWidget(widget);
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* m_modal;
    // Guarded pointers, as a covered widget may be deleted while the modal is still open.
    QList<QPointer<QWidget>> m_covered;
};

CoverRecord* recordOf(const QWidget* modal) {
    if (!modal)
        return nullptr;
    // The cast rests on the object name alone. Direct children only, or the record of a modal
    // nested deeper would pass for this one's.
    return static_cast<CoverRecord*>(
        modal->findChild<QObject*>(QLatin1StringView(kRecordName), Qt::FindDirectChildrenOnly));
}

}  // namespace

void coverBeneathModal(QWidget* modal) {
    if (modal && modal->parentWidget() && !recordOf(modal))
        new CoverRecord(modal);
}

void alsoCoverBeneathModal(QWidget* modal, QWidget* widget) {
    if (CoverRecord* record = recordOf(modal))
        record->add(widget);
}

void uncoverBeneathModal(QWidget* modal) {
    delete recordOf(modal);
}

bool isBeneathModal(const QWidget* widget) {
    for (const QWidget* step = widget; step; step = step->parentWidget()) {
        // The count sits on the covered sibling, not on its descendants, hence the climb; the
        // window itself is still tested before the loop stops.
        if (step->property(kCoverCount).toInt() > 0)
            return true;
        if (step->isWindow())
            break;
    }
    return false;
}

bool isModalOpenIn(const QWidget* context) {
    if (!context)
        return false;
    const QWidget* window = context->window();
    const QList<QObject*> records = window->findChildren<QObject*>(QLatin1StringView(kRecordName));
    for (QObject* found : records) {
        const QWidget* modal = static_cast<CoverRecord*>(found)->modal();
        if (modal->isVisible())
            return true;
    }
    return false;
}

void raiseBeneathModals(QWidget* widget) {
    QWidget* parent = widget ? widget->parentWidget() : nullptr;
    if (!parent || widget->property(kCoverCount).toInt() <= 0) {
        if (widget)
            widget->raise();
        return;
    }
    // Beneath the lowest modal that covers it: over everything else that was there before.
    for (QObject* child : parent->children()) {
        auto* sibling = qobject_cast<QWidget*>(child);
        const CoverRecord* record = sibling ? recordOf(sibling) : nullptr;
        if (record && record->covers(widget)) {
            widget->raise();
            // Returning at once matters: raise() has reordered the list being walked.
            widget->stackUnder(sibling);
            return;
        }
    }
    // Reached when the covering modal is not a sibling, as with a widget added from outside its
    // layer.
    widget->raise();
}

bool focusNextInModal(QWidget* modal, bool next) {
    QList<QWidget*> chain;
    for (QWidget* widget = modal->nextInFocusChain(); widget != modal; widget = widget->nextInFocusChain()) {
        if (modal->isAncestorOf(widget) && (widget->focusPolicy() & Qt::TabFocus) &&
            widget->isVisibleTo(modal) && widget->isEnabled())
            chain.append(widget);
    }
    if (chain.isEmpty()) {
        modal->setFocus(Qt::TabFocusReason);
        return true;
    }
    // Focus outside the chain gives -1: Tab then enters at the first control, Shift+Tab at the
    // last. Stepping back adds size - 1 to keep the remainder positive: with 3 controls, index 0
    // goes to (0 + 2) % 3 = 2.
    qsizetype index = chain.indexOf(QApplication::focusWidget());
    index =
        index < 0 ? (next ? 0 : chain.size() - 1) : (index + (next ? 1 : chain.size() - 1)) % chain.size();
    chain.at(index)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

}  // namespace zuvaro::app
