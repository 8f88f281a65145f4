// The message list's small views (notices, dividers, the empty chat, the selection bar) and the
// look-ups into the rows the area built.
#include "app/features/chat/pages/chat_detail_page_state.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/pages/chat_detail_common_widgets.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/providers/message_list_provider.h"
#include "app/features/chat/utils/system_message_text.h"
#include "app/shared/views/lottie_composition.h"
#include "app/shared/views/lottie_view.h"
#include "app/shared/views/media_source_policy.h"
#include "framework/state/provider_container.h"

#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The selection bar's icons, drawn in the button's colour.
enum class BarIcon { close, forward, remove };

// Draws on a 22 by 22 grid whatever the screen: at a ratio of 1.5 the pixmap is 33 by 33 device
// pixels, yet the coordinates below still run from 0 to 22. The colour is fixed in the pixels, so
// a change of theme, state or screen ratio needs a new icon, and the bar's refresh asks for one
// each time it runs.
QIcon barIcon(BarIcon kind, const QColor& color, qreal ratio) {
    const int size = 22;
    QPixmap pixmap(int(size * ratio), int(size * ratio));
    // The ratio has to be set before the painter opens the pixmap. The painter takes its scale
    // from it at that moment, and without it the shapes would fill only part of a high-density
    // pixmap.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap holds undefined pixels, so it is cleared first; the bar then shows through
    // around the strokes.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (kind) {
        case BarIcon::close:
            painter.drawLine(QPointF(6, 6), QPointF(16, 16));
            painter.drawLine(QPointF(16, 6), QPointF(6, 16));
            break;
        case BarIcon::forward: {
            QPainterPath arrow;
            arrow.moveTo(4, 17);
            // The shaft rises from the lower left and ends level at y = 9. The two strokes after
            // it meet at (16.5, 9), just past its end, and form the head.
            arrow.cubicTo(5, 11, 9, 9, 16, 9);
            painter.drawPath(arrow);
            painter.drawLine(QPointF(12, 5), QPointF(16.5, 9));
            painter.drawLine(QPointF(12, 13), QPointF(16.5, 9));
            break;
        }
        case BarIcon::remove:
            painter.drawLine(QPointF(4, 6), QPointF(18, 6));
            painter.drawLine(QPointF(9, 6), QPointF(9, 4));
            painter.drawLine(QPointF(9, 4), QPointF(13, 4));
            painter.drawLine(QPointF(13, 4), QPointF(13, 6));
            // The can spans x 6 to 16 and y 6 to 18, so the lid line at y = 6 lies on its top
            // edge. The two bars stand 1.5 to each side of its middle, x = 11.
            painter.drawRoundedRect(QRectF(6, 6, 10, 12), 1.5, 1.5);
            painter.drawLine(QPointF(9.5, 9), QPointF(9.5, 15));
            painter.drawLine(QPointF(12.5, 9), QPointF(12.5, 15));
            break;
    }
    return QIcon(pixmap);
}

// The empty chat: the hatching chick, the title and the line of the chat type.
class EmptyChatView : public QWidget {
public:
    // The equal stretches above and below keep the picture and both texts together in the middle
    // at any height. restyle() has to come last, because it reads both labels.
    EmptyChatView(const QString& title, const QString& line, QWidget* parent) : QWidget(parent) {
        setObjectName(u"chat_empty_view"_s);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(8);
        column->addStretch(1);
        animation = new LottieView(this);
        animation->setObjectName(u"chat_empty_animation"_s);
        animation->setBoxSize(120, 120);
        animation->setFixedSize(120, 120);
        animation->setRepeat(true);
        QFile file(MediaSourcePolicy::assetFilePath(u"assets/emoji/lottie/hatching_chick.json"));
        // If the asset can't be opened, the view stays without a composition. The fixed 120 by 120
        // box keeps its place, so the texts sit where they would with the picture.
        if (file.open(QIODevice::ReadOnly)) {
            animation->setComposition(LottieComposition::fromJson(file.readAll()));
            animation->play();
        }
        column->addWidget(animation, 0, Qt::AlignHCenter);
        titleLabel = new QLabel(title, this);
        titleLabel->setObjectName(u"chat_empty_title"_s);
        titleLabel->setAlignment(Qt::AlignCenter);
        column->addWidget(titleLabel);
        lineLabel = new QLabel(line, this);
        lineLabel->setObjectName(u"chat_empty_line"_s);
        lineLabel->setAlignment(Qt::AlignCenter);
        lineLabel->setWordWrap(true);
        column->addWidget(lineLabel);
        column->addStretch(1);
        restyle();
    }

    LottieView* animation;
    QLabel* titleLabel;
    QLabel* lineLabel;

protected:
    // The text colours are looked up for this widget and then written into style sheets as plain
    // values, so they don't follow the theme by themselves. These three events are the moments to
    // look them up again.
    void changeEvent(QEvent* event) override {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ParentChange ||
            event->type() == QEvent::StyleChange)
            restyle();
    }

private:
    // Sets a sheet only when its text differs, because each setStyleSheet makes Qt polish the
    // label again and one theme change can bring several of the events above.
    void restyle() {
        // HexArgb writes #AARRGGBB, so a partly transparent colour keeps its alpha; the plain
        // name() would drop it.
        const QString title = u"font-size: 17px; font-weight: 600; color: %1;"_s.arg(
            AppColors::textSecondaryFor(this).name(QColor::HexArgb));
        const QString line =
            u"font-size: 14px; color: %1;"_s.arg(AppColors::textTertiaryFor(this).name(QColor::HexArgb));
        if (titleLabel->styleSheet() != title)
            titleLabel->setStyleSheet(title);
        if (lineLabel->styleSheet() != line)
            lineLabel->setStyleSheet(line);
    }
};

}  // namespace

// ---- rows the area built ----------------------------------------------------------------

QList<MessageDisplayItem> ChatDetailPageState::_buildMessageDisplayItems(
    const QList<MessageItem>& messages) const {
    return displayItemsOf(messages);
}

// Returns the row that shows the message, or -1. An album answers for all of its members: with the
// rows A, [B C D], E, the id of C gives 1 and that of E gives 2.
int ChatDetailPageState::_displayIndexOfMessage(const QString& messageId) const {
    // If either container has content, the rows count as built and the map alone decides, so an
    // unknown id doesn't start the slow search. The explicit -1 matters, as the default of value()
    // would be 0, which is a real row.
    if (!_displayIndexById.isEmpty() || !_displayItems.isEmpty())
        return _displayIndexById.value(messageId, -1);
    // Not built yet: the rows the list would show now.
    const QList<MessageDisplayItem> rows =
        displayItemsOf(m_container.read(messageListProvider(page().chatId())).messages());
    for (int index = 0; index < rows.size(); ++index) {
        if (rows[index].message().id == messageId)
            return index;
        // albumMessages() is empty for a single message, so this loop does work only for albums,
        // whose later members the check above can't find.
        for (const MessageItem& member : rows[index].albumMessages()) {
            if (member.id == messageId)
                return index;
        }
    }
    return -1;
}

// ---- notices, dividers, empty chat --------------------------------------------------------

QWidget* ChatDetailPageState::_buildSystemMessage(const QString& text, QWidget* parent) const {
    // An empty id means that nobody is signed in. It is handed on as no value, so the text isn't
    // resolved against an empty user id.
    const QString uuid = currentUserUuid();
    const QString shown =
        resolveSystemMessageText(text, uuid.isEmpty() ? std::nullopt : std::optional<QString>(uuid));
    return new ChatNoticePill(ChatNoticePill::Kind::systemNotice, shown, parent);
}

QWidget* ChatDetailPageState::_buildDateDivider(Timestamp time, QWidget* parent) const {
    return new ChatNoticePill(ChatNoticePill::Kind::dateDivider, _formatDateDivider(time), parent);
}

// The texts are chosen once, from the chat type and the language at this moment, and handed over
// as finished strings. A change of either needs a new view.
QWidget* ChatDetailPageState::_buildEmptyChat(QWidget* parent) const {
    QString line;
    switch (page().chatType()) {
        case ChatType::group:
            line = _localizedText(u"Send the first message to start the group chat"_s,
                                  u"发送第一条消息，开始群聊吧！"_s, u"發送第一條訊息，開始群聊吧！"_s);
            break;
        case ChatType::channel:
            line = _localizedText(u"Channel content will appear here"_s, u"频道内容将在这里显示"_s,
                                  u"頻道內容將顯示在這裡"_s);
            break;
        case ChatType::private_:
            line = _localizedText(u"Send a message to start chatting"_s, u"发送消息开始聊天"_s,
                                  u"發送訊息開始聊天"_s);
            break;
    }
    return new EmptyChatView(_localizedText(u"No messages yet"_s, u"暂无消息"_s, u"暫無訊息"_s), line,
                             parent);
}

// ---- selection bar ------------------------------------------------------------------------

bool ChatDetailPageState::selectionCanDelete() const {
    return !_selectedMessageIds.isEmpty();
}

// One burn-after-read message blocks the whole selection: three chosen messages with one of them
// marked give false. The flags come from the chat's current list, so the answer can change while
// the selection stays the same.
bool ChatDetailPageState::selectionCanForward() const {
    // Without this check the loop would find nothing to object to and allow forwarding with no
    // message chosen.
    if (_selectedMessageIds.isEmpty())
        return false;
    const QList<MessageItem>& messages = m_container.read(messageListProvider(page().chatId())).messages();
    for (const MessageItem& message : messages) {
        if (message.burnAfterRead && _selectedMessageIds.contains(message.id))
            return false;
    }
    return true;
}

// Creates the widgets once and leaves all that can change (count, icons, colours, enabled state)
// to the refresh function below, which runs now and again on each signal connected at the end.
QWidget* ChatDetailPageState::_buildSelectionActionBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(u"chat_selection_bar"_s);
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    auto* cancel = new QToolButton(bar);
    cancel->setObjectName(u"chat_selection_cancel"_s);
    cancel->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    cancel->setAutoRaise(true);
    cancel->setText(_localizedText(u"Cancel"_s, u"取消"_s, u"取消"_s));
    row->addWidget(cancel);
    auto* count = new QLabel(bar);
    count->setObjectName(u"chat_selection_count"_s);
    count->setAlignment(Qt::AlignCenter);
    // The label takes the spare width, which keeps Cancel at the left edge and the other two
    // buttons at the right.
    row->addWidget(count, 1);
    auto* forward = new QToolButton(bar);
    forward->setObjectName(u"chat_selection_forward"_s);
    forward->setAutoRaise(true);
    forward->setToolTip(AppLocalizations::current().get(u"forward"));
    row->addWidget(forward);
    auto* remove = new QToolButton(bar);
    remove->setObjectName(u"chat_selection_delete"_s);
    remove->setAutoRaise(true);
    remove->setToolTip(AppLocalizations::current().get(u"delete"));
    row->addWidget(remove);
    // Leaving selection mode, deleting and forwarding the selection come with the selection
    // itself; until then the buttons only show their state.

    const QPointer<QWidget> guard(bar);
    // Checking the bar is enough for the captured label and buttons too: they are its children,
    // and Qt deletes them with it.
    const auto refresh = [this, guard, cancel, count, forward, remove] {
        if (!guard)
            return;
        const bool dark = AppColors::brightnessOf(guard) == Brightness::dark;
        const qreal ratio = guard->devicePixelRatioF();
        const QColor grey = AppColors::textTertiaryFor(guard.data());
        const bool canForward = selectionCanForward();
        const bool canDelete = selectionCanDelete();
        cancel->setIcon(barIcon(BarIcon::close, AppColors::textPrimaryFor(guard.data()), ratio));
        // The number goes in as a named argument instead of being joined on, because its place in
        // the sentence differs between languages.
        count->setText(_translate(u"selected_messages_count"_s,
                                  _localizedText(u"{count} messages selected"_s, u"已选择 {count} 条消息"_s,
                                                 u"已選擇 {count} 條消息"_s),
                                  {{u"count"_s, QString::number(_selectedMessageIds.size())}}));
        forward->setEnabled(canForward);
        forward->setIcon(
            barIcon(BarIcon::forward, canForward ? AppColors::primaryFor(guard.data()) : grey, ratio));
        remove->setEnabled(canDelete);
        remove->setIcon(barIcon(BarIcon::remove, canDelete ? QColor(0xE5, 0x39, 0x35) : grey, ratio));
        // An alpha of 217 out of 255 makes the background about 85 percent opaque. The
        // #chat_selection_bar selector limits the rule to the bar, as without it the buttons and
        // the label would take the background and border too.
        const QString style = u"#chat_selection_bar { background: %1; border-top: 1px solid %2; }"_s.arg(
            (dark ? QColor(0, 0, 0, 217) : QColor(255, 255, 255, 217)).name(QColor::HexArgb),
            AppColors::dividerFor(guard.data()).name(QColor::HexArgb));
        if (guard->styleSheet() != style)
            guard->setStyleSheet(style);
    };
    refresh();
    // With the bar as context object, Qt drops both connections when the bar is deleted, although
    // the page state and the list live on.
    connect(this, &ChatDetailPageState::rebuilt, bar, refresh);
    auto& list = m_container.read(messageListProvider(page().chatId()));
    connect(&list, &NotifierBase::stateChanged, bar, refresh);
    return bar;
}

}  // namespace zuvaro::app
