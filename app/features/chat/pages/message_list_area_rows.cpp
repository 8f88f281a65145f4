// The message area's rows: each display row's inputs, kept by key with its revision, and the
// row widgets (date divider, notice or the message bubble in its highlight box).
#include "app/features/chat/pages/message_list_area.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_detail_common_widgets.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/contacts/models/contact_item.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/settings/providers/bubble_color_provider.h"
#include "app/features/settings/providers/message_settings_provider.h"
#include "app/shared/accessibility/accessible_events.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/lazy_list_view.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Used twice: as the left and right margin of each row's column, and again in buildBubbleRow,
// which takes it off both sides of the viewport width to get the bubble's expected width. Both
// have to follow the same value, or the bubble would be told a width its row does not give it.
constexpr int kSidePadding = 8;
// Applied only at the two ends of the list, through padTop and padBottom, so rows in between add
// no vertical margin of their own.
constexpr int kEndPadding = 12;

// Holds a row's content; tinted in the primary colour while the row is the jump's target.
class HighlightBox : public QWidget {
public:
    // The layout is created here because the row builder adds the content through layout() right
    // after construction. The highlight is fixed for the widget's life: a change of highlight
    // arrives as different RowInputs and so as a new box.
    HighlightBox(bool highlighted, QWidget* parent) : QWidget(parent), m_highlighted(highlighted) {
        setObjectName(highlighted ? u"chat_row_highlight"_s : u"chat_row_content"_s);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // Without a highlight nothing is painted, so the box only holds its content and the list's
        // background shows through.
        if (!m_highlighted)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::primaryWithOpacity(this, 0.2));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    bool m_highlighted;
};

// The 24 px selection circle: filled with a white check when selected, animated over 200 ms.
class SelectionCircle : public QWidget {
public:
    // The circle never changes state. Toggling a row changes its RowInputs, the row gets a new
    // revision, and a newly built circle starts its own animation from the constructor.
    SelectionCircle(bool selected, QWidget* parent) : QWidget(parent), m_selected(selected) {
        setObjectName(selected ? u"chat_selection_circle_on"_s : u"chat_selection_circle_off"_s);
        setFixedSize(24, 24);
        m_animation = new ClockAnimation(std::chrono::milliseconds(200), QEasingCurve::OutCubic, this);
        // The animation only supplies a value. Each step has to ask for a repaint, since
        // paintEvent reads that value when it draws.
        connect(m_animation, &ClockAnimation::valueChanged, this, [this](qreal) { update(); });
        m_animation->animateTo(1.0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal t = m_animation->value();
        const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
        const QColor primary = AppColors::primaryFor(this);
        const QColor grey = dark ? QColor(0xBD, 0xBD, 0xBD) : QColor(0x9E, 0x9E, 0x9E);
        // Inset by 1 px because the 2 px pen is centred on the outline: in the 24 px widget the
        // ellipse runs from 1 to 23 and its stroke from 0 to 24, so the edge is not clipped.
        const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (m_selected) {
            painter.setPen(QPen(primary, 2));
            // Fill and check share the progress value as their opacity: at 0.5 the fill is half
            // opaque and the check's alpha is int(127.5) = 127. The outline is drawn at full
            // strength from the start.
            painter.setBrush(AppColors::withOpacity(primary, t));
            painter.drawEllipse(circle);
            QPen check(QColor(255, 255, 255, int(255 * t)), 2);
            check.setCapStyle(Qt::RoundCap);
            painter.setPen(check);
            // The points are in the widget's own pixels and fit its fixed 24 px size, so changing
            // that size means changing them as well.
            painter.drawPolyline(QList<QPointF>{{7, 12.5}, {10.5, 16}, {17, 8.5}});
        } else {
            painter.setPen(QPen(grey, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(circle);
        }
    }

private:
    bool m_selected;
    ClockAnimation* m_animation;
};

// A row in selection mode: tinted when selected; a tap anywhere toggles it. A reader hears the
// message it holds and whether it is selected, and its press toggles it as a tap does (the bubble
// itself takes no tap here, so it offers no press of its own).
class SelectableRow : public QWidget, public AccessibleText {
public:
    // The tap callback is called without a null check, both on a mouse release and on a reader's
    // press, so a callable one has to be passed in.
    SelectableRow(bool selected, bool dark, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), m_selected(selected), m_dark(dark), m_onTap(std::move(onTap)) {
        setObjectName(selected ? u"chat_selectable_row_selected"_s : u"chat_selectable_row"_s);
        setCursor(Qt::PointingHandCursor);
    }

    // Set after construction because the bubble needs the row as its parent first. Until then the
    // accessible name is empty. The row does not delete the pointer itself; the bubble goes with
    // the row as its child widget.
    void setBubble(MessageBubble* bubble) { m_bubble = bubble; }

    QString accessibleTextName() const override {
        return m_bubble ? m_bubble->accessibleTextName() : QString();
    }
    QString accessibleTextDescription() const override {
        return joinAccessibleParts({m_bubble ? m_bubble->accessibleTextDescription() : QString(),
                                    m_selected ? pickText(u"Selected"_s, u"已选择"_s, u"已選擇"_s)
                                               : pickText(u"Not selected"_s, u"未选择"_s, u"未選擇"_s)});
    }
    Role accessibleTextRole() const override { return Role::button; }
    bool accessibleTextPressable() const override { return true; }
    void accessibleTextPress() override { m_onTap(); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_selected)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), AppColors::primaryWithOpacity(this, m_dark ? 0.15 : 0.10));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release has to be inside the row, so dragging off it before letting go toggles
        // nothing. A release over the selection circle counts too: a plain QWidget ignores mouse
        // events, and Qt hands them on to the parent.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    bool m_selected;
    bool m_dark;
    std::function<void()> m_onTap;
    MessageBubble* m_bubble = nullptr;
};

}  // namespace

QWidget* MessageListArea::_buildSelectableMessage(const RowInputs& inputs, QWidget* parent) {
    QStringList ids;
    // Collects what one tap toggles. A single message gives its own id, an album the ids of its
    // members, with the row's own message put in front if it is not among them. The ids are copied
    // into the callback, which therefore does not depend on the inputs staying alive.
    if (inputs.albumMessages.isEmpty()) {
        ids.append(inputs.message.id);
    } else {
        for (const MessageItem& member : inputs.albumMessages)
            ids.append(member.id);
        if (!ids.contains(inputs.message.id))
            ids.prepend(inputs.message.id);
    }
    auto* row = new SelectableRow(
        inputs.selected, inputs.dark, [this, ids] { Q_EMIT selectionToggled(ids); }, parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(new SelectionCircle(inputs.selected, row), 0, Qt::AlignVCenter);
    MessageBubble::Options options;
    options.message = inputs.message;
    options.albumItems = inputs.albumMessages;
    options.isFirstInGroup = inputs.runStart;
    options.isLastInGroup = inputs.runEnd;
    options.showSenderName = inputs.showSender;
    options.isGroup = false;
    options.avatarTappable = false;
    options.outgoingColor = inputs.outgoing;
    options.incomingColor = inputs.incoming;
    options.fontSize = inputs.fontSize;
    auto* bubble = new MessageBubble(m_container, std::move(options), row);
    // Qt passes mouse events for this widget and its children to what lies beneath, so taps on the
    // bubble land on the selectable row. That is also why none of the bubble's signals are
    // connected here, unlike in buildBubbleRow.
    bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->setBubble(bubble);
    layout->addWidget(bubble, 1);
    return row;
}

void MessageListArea::refreshRows(const QList<MessageItem>& messages) {
    const ChatType chatType = m_chatType;
    const std::optional<Chat> details = this->details();
    const QHash<QString, QString> names = buildContactDisplayNameMap(m_contacts->contacts());
    QList<MessageDisplayItem> rows = displayItemsOf(messages);
    // Names are applied after grouping and kept beside the messages. Below, message() supplies the
    // data for decisions such as runs, dividers and keys, while shownMessage() supplies what the
    // bubble displays.
    applyContactDisplayNames(rows, names);
    QHash<QString, int> indexById;
    indexById.reserve(messages.size());
    for (int index = 0; index < rows.size(); ++index) {
        // Album members map to their album's row as well, so looking up any member's id finds the
        // row that shows it.
        indexById.insert(rows[index].message().id, index);
        for (const MessageItem& member : rows[index].albumMessages())
            indexById.insert(member.id, index);
    }

    // Read once for the whole pass and copied into every row's inputs. A change of colour, font
    // size or brightness therefore makes all rows differ from before, and they are all rebuilt.
    const BubbleColorSettings colors = m_colors->state();
    const qreal fontSize = m_settings->state().fontSize;
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    const bool avatarTappable = avatarOpensProfileFor(chatType, details);
    const QString uuid = currentUserUuid();

    QList<LazyListView::Row> listRows;
    listRows.reserve(rows.size());
    QHash<QString, std::pair<RowInputs, quint64>> seen;
    seen.reserve(rows.size());
    const int count = int(rows.size());
    for (int index = 0; index < count; ++index) {
        const MessageDisplayItem& row = rows[index];
        const MessageItem& message = row.message();
        // Index 0 is the newest row, so the older neighbour is at index + 1 and the newer one at
        // index - 1. Both are null past the ends of the list.
        const MessageItem* older = index + 1 < count ? &rows[index + 1].message() : nullptr;
        const MessageItem* newer = index > 0 ? &rows[index - 1].message() : nullptr;

        RowInputs inputs;
        inputs.message = row.shownMessage();
        inputs.albumMessages = row.shownAlbumMessages();
        // The divider belongs to the oldest row of each day, which is the day's topmost on screen.
        // With rows Tue 09:00, Mon 20:00, Mon 08:00, the first and third get one: the first
        // because its older neighbour is on another day, the third because it has none.
        if (!older || !isSameDay(older->createdAt, message.createdAt))
            inputs.divider = formatDateDivider(message.createdAt);
        inputs.runStart = startsRun(older, message);
        inputs.runEnd = endsRun(message, newer);
        // Compared with the row's own message id only. An album is highlighted through its first
        // member, which is why scrollMessageIntoView passes the id through rowMessageIdOf first.
        inputs.highlighted = m_shownPageState.highlighted && *m_shownPageState.highlighted == message.id;
        inputs.selectionMode = m_shownPageState.selectionMode;
        if (inputs.selectionMode) {
            // An album row is selected when its messages are.
            inputs.selected = m_shownPageState.selected.contains(message.id);
            // One selected member is enough to show the whole album row as selected.
            for (const MessageItem& member : row.albumMessages())
                inputs.selected = inputs.selected || m_shownPageState.selected.contains(member.id);
        }
        inputs.dark = dark;
        inputs.showSender = showsSenderFor(chatType, message);
        inputs.avatarTappable = avatarTappable;
        // The last index is the oldest row, at the top of the reversed list. A lone row gets both
        // paddings.
        inputs.padTop = index == count - 1;
        inputs.padBottom = index == 0;
        inputs.outgoing = colors.outgoing;
        inputs.incoming = colors.incoming;
        inputs.fontSize = fontSize;
        // Deletion is checked first, so a deleted system message shows the revoke text and not its
        // content.
        if (message.isDeleted)
            inputs.notice = revokeTextFor(message, chatType, uuid);
        else if (message.type == MessageItemType::system)
            inputs.notice = message.content;

        const QString key = rowKeyOf(row);
        quint64 revision;
        const auto before = m_previousRows.constFind(key);
        // The revision tells the list whether a row changed. If a key last had revision 7 and the
        // counter stands at 12, equal inputs keep 7, while a changed highlight gives 12 and moves
        // the counter to 13. Anything that affects a row's look has to be in RowInputs, or a
        // change to it would leave the old widget in place.
        if (before != m_previousRows.constEnd() && before->first == inputs)
            revision = before->second;
        else
            revision = m_nextRevision++;
        seen.insert(key, {inputs, revision});

        LazyListView::Row listRow;
        listRow.key = key;
        listRow.revision = revision;
        // A guess for rows that have not been measured: a bubble with divider and sender name
        // counts 56 + 64 + 20 = 140, a notice with a divider 56 + 40 = 96.
        listRow.estimatedHeight = (inputs.divider ? 56 : 0) + (inputs.notice.isEmpty() ? 64 : 40) +
                                  (inputs.runStart && inputs.showSender ? 20 : 0);
        // The list may call this long after the pass has ended, so it holds its own copy of the
        // inputs and a guarded pointer to the area. Whether the row is a notice is captured
        // separately because a system message can have empty text, which the notice string alone
        // could not tell apart from a bubble row.
        listRow.build = [area = QPointer<MessageListArea>(this), inputs,
                         isNotice = message.isDeleted ||
                                    message.type == MessageItemType::system](QWidget* parent) -> QWidget* {
            auto* widget = new QWidget(parent);
            widget->setObjectName(u"chat_row"_s);
            auto* column = new QVBoxLayout(widget);
            column->setContentsMargins(kSidePadding, inputs.padTop ? kEndPadding : 0, kSidePadding,
                                       inputs.padBottom ? kEndPadding : 0);
            column->setSpacing(0);
            // With the area gone there is nothing to build the content with, so the caller gets an
            // empty row and not a null pointer.
            if (!area)
                return widget;
            if (inputs.divider)
                column->addWidget(
                    new ChatNoticePill(ChatNoticePill::Kind::dateDivider, *inputs.divider, widget));
            if (isNotice) {
                column->addWidget(area->buildSystemMessage(inputs.notice, widget));
                return widget;
            }
            auto* box = new HighlightBox(inputs.highlighted, widget);
            column->addWidget(box);
            box->layout()->addWidget(inputs.selectionMode ? area->_buildSelectableMessage(inputs, box)
                                                          : area->buildBubbleRow(inputs, box));
            return widget;
        };
        listRows.append(std::move(listRow));
    }
    // Replacing the map drops the keys that were not in this pass; a row that comes back later
    // gets a new revision. The items and the index map are swapped together because the map's
    // values are positions in that list.
    m_previousRows = std::move(seen);
    m_displayItems = std::move(rows);
    m_displayIndexById = std::move(indexById);
    m_list->setRows(std::move(listRows));
    // Comes last because it reads the new display items and asks the list for the widgets of the
    // new rows.
    announceArrivals();
}

void MessageListArea::announceArrivals() {
    // Arrivals of one refresh are said together; a burst beyond a few is cut to its newest.
    constexpr int kMostAnnounced = 5;
    const QString before = m_newestRowId;
    // Recorded before any early return, even when no reader is listening, so that one switched on
    // later does not hear a backlog. The first filled list only sets this mark, since there is no
    // earlier id to compare with.
    m_newestRowId = m_displayItems.isEmpty() ? QString() : m_displayItems.first().message().id;
    if (before.isEmpty() || before == m_newestRowId || !accessibilityListening())
        return;
    // Rows above the old newest one are new; a list that no longer holds it was loaded anew.
    const auto old =
        std::find_if(m_displayItems.cbegin(), m_displayItems.cend(),
                     [&before](const MessageDisplayItem& row) { return row.message().id == before; });
    if (old == m_displayItems.cend())
        return;
    // The old newest row's index equals the number of rows above it. If it is now at index 7,
    // seven rows arrived and the newest five, indexes 4 to 0, are considered. Rows skipped in the
    // loop still count towards the five.
    const int arrived = std::min(int(old - m_displayItems.cbegin()), kMostAnnounced);
    QStringList said;
    // Runs from the higher index down, so the messages are read in the order they were sent.
    for (int index = arrived - 1; index >= 0; --index) {
        const MessageDisplayItem& row = m_displayItems[index];
        const MessageItem& message = row.message();
        if (message.isOutgoing || message.isDeleted || message.type == MessageItemType::system)
            continue;
        // What the bubble reads (its sender first); a row not built (the list scrolled far up)
        // is named by its sender alone.
        const MessageBubble* bubble = nullptr;
        // The search goes through all descendants, so it finds the bubble both directly in the
        // highlight box and inside a selectable row.
        if (QWidget* built = m_list->builtWidget(rowKeyOf(row)))
            bubble = built->findChild<MessageBubble*>();
        if (bubble) {
            said.append(bubble->accessibleTextName());
            continue;
        }
        QString sender = message.senderName.trimmed();
        // In a private chat the other side is the only possible sender, so the chat's name can
        // stand in for a missing sender name.
        if (sender.isEmpty() && m_chatType == ChatType::private_) {
            if (const std::optional<Chat> chat = details())
                sender = chat->name.value_or(QString());
        }
        said.append(pickText(u"New message from %1"_s, u"%1 发来新消息"_s, u"%1 傳來新訊息"_s).arg(sender));
    }
    announceAccessibleAlert(this, said.join(u"; "_s));
}

QWidget* MessageListArea::buildBubbleRow(const RowInputs& inputs, QWidget* parent) {
    const MessageItem& message = inputs.message;
    MessageBubble::Options options;
    options.message = message;
    options.albumItems = inputs.albumMessages;
    options.isFirstInGroup = inputs.runStart;
    options.isLastInGroup = inputs.runEnd;
    options.showSenderName = inputs.showSender;
    options.isGroup = m_chatType == ChatType::group;
    options.avatarTappable = inputs.avatarTappable;
    options.outgoingColor = inputs.outgoing;
    options.incomingColor = inputs.incoming;
    options.fontSize = inputs.fontSize;
    options.tappable = true;
    options.doubleTappable = true;
    options.optionsOnPress = true;
    // The reply and retry options repeat the conditions under which their signals are connected
    // below. The two places have to change together, or the bubble would offer an action that
    // nothing handles.
    options.replyTappable = message.replyTo.has_value();
    options.retryable = message.status == MessageStatus::failed;
    // In groups and channels holding a sender's avatar down mentions them.
    const bool mentionable = m_chatType != ChatType::private_;
    options.avatarLongPressable = mentionable;
    // The row spans the list's width, and the bubble the row's inside its side padding.
    options.expectedWidth = qMax(0, m_list->viewport()->width() - 2 * kSidePadding);
    auto* bubble = new MessageBubble(m_container, std::move(options), parent);
    if (mentionable) {
        connect(bubble, &MessageBubble::avatarLongPressed, this,
                [this](const QString& senderId, const QString& senderName) {
                    Q_EMIT avatarMentionRequested(senderId, senderName);
                });
    }
    // The message is captured by copy, because the inputs are only a reference for the length of
    // this call. Listeners get the message as this row shows it, with the contact's name applied.
    connect(bubble, &MessageBubble::tapped, this, [this, message] { Q_EMIT messageTapped(message); });
    connect(bubble, &MessageBubble::doubleTapped, this, [] { GlobalHaptics::light(); });
    connect(bubble, &MessageBubble::optionsRequested, this,
            [this, message](const QPoint& position) { Q_EMIT messageOptionsRequested(message, position); });
    if (message.replyTo) {
        connect(bubble, &MessageBubble::replyTapped, this,
                [this, quoted = message.replyTo->msgId] { Q_EMIT replyTapped(quoted); });
    }
    if (message.status == MessageStatus::failed) {
        connect(bubble, &MessageBubble::retryRequested, this,
                [this, id = message.id] { Q_EMIT retryRequested(id); });
    }
    return bubble;
}

}  // namespace zuvaro::app
