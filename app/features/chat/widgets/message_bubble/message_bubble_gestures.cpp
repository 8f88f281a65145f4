// The pointer handling of a message row: what lies under the pointer, taps, double taps, long
// presses, the secondary button and what each of them opens.
#include "app/features/chat/widgets/message_bubble/message_bubble.h"

#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_layout.h"
#include "app/features/profile/pages/user_profile_page.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/link_utils.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QUrl>

namespace zuvaro::app {

// Tests run in order: avatar, tappable header, what the content reports, then column for the rest
// of the card. The text and index pointers may be null and are written only when the content
// reports a hit, so callers preset their variables. A shown header that can't be tapped counts as
// column.
MessageBubble::Region MessageBubble::regionAt(const QPointF& point, QString* text, int* index) const {
    const Layout& layout = layoutFor(width());
    if (layout.avatar.contains(point) && ui_.avatar)
        return Region::avatar;
    if (m_options.showSenderName && layout.header.contains(point) && m_options.avatarTappable)
        return Region::header;
    if (layout.content.contains(point)) {
        // The content is asked in its own coordinates: a point at (110, 60) with the content
        // starting at (100, 50) becomes (10, 10).
        if (const std::optional<BubbleHit> hit = m_content->hitTest(point - layout.content.topLeft())) {
            if (text)
                *text = hit->text;
            if (index)
                *index = hit->index;
            switch (hit->kind) {
                case BubbleHit::Kind::link:
                    return Region::link;
                case BubbleHit::Kind::mention:
                    return Region::mention;
                case BubbleHit::Kind::reply:
                    return Region::reply;
                case BubbleHit::Kind::action:
                    return Region::action;
            }
        }
        return Region::column;
    }
    if ((m_options.showSenderName && layout.header.contains(point)) || layout.reactions.contains(point))
        return Region::column;
    return Region::none;
}

void MessageBubble::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->position().toPoint();
    QString text;
    int index = -1;
    const Region region = regionAt(event->position(), &text, &index);
    // The right button acts on its press and records nothing in m_press, so no tap follows from
    // its release. The event is accepted even when no options are asked for.
    if (event->button() == Qt::RightButton) {
        if (region != Region::none && region != Region::avatar && m_options.optionsOnPress)
            Q_EMIT optionsRequested(mapToGlobal(position));
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The region, text and index found now are what the release compares with and acts on.
    m_press = Press{region, text, index, position, false};
    if (region == Region::action && m_content)
        m_content->setPressed(true);
    // The avatar and the rest of the row answer to separate options, so a long press on the avatar
    // does not ask for the message options.
    const bool longPressWanted =
        (region == Region::avatar && m_options.avatarLongPressable) ||
        (region != Region::avatar && region != Region::none && m_options.optionsOnPress);
    if (longPressWanted)
        m_longPressTimer->start();
    event->accept();
}

void MessageBubble::contextMenuEvent(QContextMenuEvent* event) {
    // A right click asked on its press already; the keyboard asks here, for the whole card.
    if (event->reason() == QContextMenuEvent::Mouse || !m_options.optionsOnPress) {
        QWidget::contextMenuEvent(event);
        return;
    }
    event->accept();
    Q_EMIT optionsRequested(mapToGlobal(contentRect().center().toPoint()));
}

void MessageBubble::onLongPress() {
    // Marks the press as used up, so that mouseReleaseEvent returns before it would run a tap as
    // well.
    m_press.longPressed = true;
    if (m_press.region == Region::avatar) {
        GlobalHaptics::medium();
        if (m_options.avatarLongPressable)
            Q_EMIT avatarLongPressed(m_item.senderId, m_item.senderName);
        return;
    }
    if (m_options.optionsOnPress)
        Q_EMIT optionsRequested(mapToGlobal(m_press.position));
}

void MessageBubble::mouseMoveEvent(QMouseEvent* event) {
    // The distance is across plus down: with a drag distance of 10, a move of 6 and 5 makes 11 and
    // cancels the press. This cancelling happens only while the long-press timer runs.
    if (m_longPressTimer->isActive() && (event->position().toPoint() - m_press.position).manhattanLength() >
                                            QApplication::startDragDistance()) {
        m_longPressTimer->stop();
        // With the region none, the release runs nothing and does not call setPressed(false)
        // either, so the block below has to clear the pressed look.
        m_press.region = Region::none;
    }
    // A press that wanders off its view's action lets the view's pressed look go.
    if ((event->buttons() & Qt::LeftButton) && m_content &&
        (event->position().toPoint() - m_press.position).manhattanLength() >
            QApplication::startDragDistance())
        m_content->setPressed(false);
    // The hand shows only where a click does something of its own; a tappable column keeps the
    // normal cursor. With no button held, Qt sends these moves only when mouse tracking is on.
    const Region hover = regionAt(event->position(), nullptr);
    const bool hand = hover == Region::link || hover == Region::mention || hover == Region::action ||
                      (hover == Region::reply && m_options.replyTappable) ||
                      ((hover == Region::avatar || hover == Region::header) && m_options.avatarTappable);
    if (hand)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void MessageBubble::leaveEvent(QEvent* event) {
    unsetCursor();
    QWidget::leaveEvent(event);
}

void MessageBubble::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_longPressTimer->stop();
    const Press press = m_press;
    // Emptied before anything runs, so a slot called from below finds no press still pending.
    m_press = Press{};
    // Comes before the long-press return, so the pressed look is also cleared after a long press.
    if (press.region == Region::action && m_content)
        m_content->setPressed(false);
    if (press.longPressed)
        return;
    QString text;
    int index = -1;
    // A click counts only when it ends on the region and index it began on: pressed on index 2 and
    // released on 3, nothing runs.
    if (regionAt(event->position(), &text, &index) != press.region || index != press.index)
        return;
    switch (press.region) {
        case Region::avatar:
        case Region::header:
            if (m_options.avatarTappable) {
                openSenderProfile();
                Q_EMIT avatarTapped(m_item.senderId);
            }
            break;
        case Region::link:
            openLink(press.text);
            break;
        case Region::mention:
            openMentionSearch(press.text);
            break;
        case Region::reply:
            if (m_options.replyTappable)
                Q_EMIT replyTapped();
            break;
        case Region::action: {
            BubbleHit hit;
            hit.kind = BubbleHit::Kind::action;
            hit.text = press.text;
            hit.index = press.index;
            m_content->runAction(hit, *this);
            break;
        }
        case Region::column:
            runTap();
            break;
        case Region::none:
            break;
    }
    event->accept();
}

// Qt sends this in place of the second press, after the first click's release has been through
// runTap and may have started m_tapTimer. Stopping that timer keeps the single tap from following
// the double tap.
void MessageBubble::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const Region region = regionAt(event->position(), nullptr);
    if (region == Region::column && m_options.doubleTappable) {
        m_tapTimer->stop();
        Q_EMIT doubleTapped();
        // Unlike mousePressEvent, this path records no press, so the release still to come has
        // nothing to run.
        m_press = Press{};
        event->accept();
        return;
    }
    // Without double taps the second click is another press.
    mousePressEvent(event);
}

// The two options are independent: with only doubleTappable set, a single click on the column does
// nothing and a double click still works.
void MessageBubble::runTap() {
    if (!m_options.tappable)
        return;
    if (m_options.doubleTappable) {
        // A second click within the double-tap time makes it a double tap instead.
        m_tapTimer->start();
        return;
    }
    Q_EMIT tapped();
}

void MessageBubble::openSenderProfile() {
    // The page builder captures copies and a plain pointer rather than this widget, so it does not
    // depend on the row staying alive; the container must outlive it.
    ProviderContainer* container = &m_container;
    const QString userId = m_item.senderId;
    const QString name = m_item.senderName;
    const std::optional<QString> avatar = m_item.senderAvatar;
    pushPageRoute(m_container.read(appRouterProvider), QStringLiteral("userProfile"),
                  [container, userId, name, avatar]() -> QWidget* {
                      return new UserProfilePage(*container, userId, name, avatar, std::nullopt, false);
                  });
}

void MessageBubble::openMentionSearch(const QString& mention) {
    // Encoding keeps the mention a single query value: "a&b" becomes "a%26b" instead of starting a
    // second parameter. The encoded bytes are ASCII, so Latin-1 loses nothing.
    const QString query = QString::fromLatin1(QUrl::toPercentEncoding(mention));
    m_container.read(appRouterProvider).push(QStringLiteral("/search-users?query=") + query);
}

void MessageBubble::openLink(const QString& link) {
    fireAndForget(LinkUtils::openLink(this, link));
}

}  // namespace zuvaro::app
