/*
 * Turns search hits into clickable rows and takes a tap on one to the chat, message or user behind
 * it. Each builder works out the name, makes the labels, hands the parts to `assemble` and
 * connects `tapped` to `openChat` or `openUser`, which either set the desktop selection or move
 * the router. `HighlightLabel` paints the texts with their matches marked and cuts what does not
 * fit. The current query is read while a row is built, so it has to be set before the builders
 * run. The tap handlers hold a pointer to the `SearchResultRows` that built them, which therefore
 * has to outlive its rows.
 */
#include "app/features/search/pages/search_result_rows.h"

#include "app/core/router/app_router.h"
#include "app/core/services/chat/chat_search_models.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/models/chat_item.h"
#include "app/features/contacts/models/contact_item.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/search/pages/search_page_parts.h"
#include "app/features/vip/widgets/vip_badge.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/avatar/emoji_status_widget.h"
#include "framework/clock.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kAvatarSize = 44;
constexpr int kTitleSize = 16;
constexpr int kSubtitleSize = 14;
constexpr int kTimeSize = 12;
constexpr int kEmojiStatusSize = 18;
constexpr int kVipBadgeHeight = 18;

QFont fontOf(int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Converts spans to layout ranges for a text that begins at character `from` of the joined spans.
// With a plain span of 6 characters, a highlighted one of 5 and `from` 8, the second covers 6 to
// 11 and yields start 0, length 3. Spans that end before `from` drop out.
QList<QTextLayout::FormatRange> highlightFormats(const QList<HighlightSpan>& spans, qsizetype from,
                                                 const QFont& font, const QColor& color) {
    QList<QTextLayout::FormatRange> formats;
    qsizetype position = 0;
    for (const HighlightSpan& span : spans) {
        const qsizetype start = qMax(position, from);
        const qsizetype end = position + span.text.size();
        if (span.highlighted && end > start) {
            QTextLayout::FormatRange range;
            range.start = int(start - from);
            range.length = int(end - start);
            range.format.setFont(font);
            range.format.setForeground(color);
            formats.append(range);
        }
        position = end;
    }
    return formats;
}

// Folds a present but empty text into none, so that later code has a single case to test.
std::optional<QString> nonEmpty(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? text : std::nullopt;
}

// The 44 square with corners of 10 in the card colour and a file outline in the primary colour.
class FileSquare : public QWidget {
public:
    explicit FileSquare(QWidget* parent) : QWidget(parent) { setFixedSize(kAvatarSize, kAvatarSize); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::cardFor(this));
        painter.drawRoundedRect(rect(), 10, 10);
        QPen pen(AppColors::primaryFor(this), 1.8);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The page of 14 by 22 is centred in the 44 square: (44 - 14) / 2 = 15 and (44 - 22) / 2 =
        // 11. Its top right corner is cut by 5, and the two lines after the outline draw the fold
        // there.
        const QRectF page(15, 11, 14, 22);
        QPainterPath outline;
        outline.moveTo(page.left(), page.top());
        outline.lineTo(page.right() - 5, page.top());
        outline.lineTo(page.right(), page.top() + 5);
        outline.lineTo(page.right(), page.bottom());
        outline.lineTo(page.left(), page.bottom());
        outline.closeSubpath();
        painter.drawPath(outline);
        painter.drawLine(QPointF(page.right() - 5, page.top()), QPointF(page.right() - 5, page.top() + 5));
        painter.drawLine(QPointF(page.right() - 5, page.top() + 5), QPointF(page.right(), page.top() + 5));
    }
};

}  // namespace

// ---- HighlightLabel --------------------------------------------------------------------------

HighlightLabel::HighlightLabel(QList<HighlightSpan> spans, int pixelSize, QFont::Weight weight, QColor color,
                               QFont::Weight highlightWeight, QColor highlightColor, int maxLines,
                               QWidget* parent)
    : QWidget(parent)
    , m_spans(std::move(spans))
    , m_font(fontOf(pixelSize, weight))
    , m_highlightFont(fontOf(pixelSize, highlightWeight))
    , m_color(std::move(color))
    , m_highlightColor(std::move(highlightColor))
    , m_maxLines(qMax(1, maxLines)) {
    // The width hint is ignored and the minimum is 0, so a long text takes the room the row has
    // left and is cut, instead of widening the row.
    QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setSizePolicy(policy);
    setMinimumWidth(0);
    // The taller of the two fonts counts, so that a highlighted part in the heavier weight is not
    // clipped.
    const int lineHeight = qMax(QFontMetrics(m_font).height(), QFontMetrics(m_highlightFont).height());
    int lines = 1;
    if (m_maxLines > 1) {
        // Two lines only when the text needs them at the row's usual width.
        const int natural = QFontMetrics(m_highlightFont).horizontalAdvance(text());
        // Whole widths of 260 are counted: a text of 200 gets one line, one of 300 gets 1 + 1 = 2,
        // and one of 600 would get 3 but stops at `m_maxLines`. The height is settled here and
        // does not follow later changes of width.
        lines = qMin(m_maxLines, 1 + natural / 260);
    }
    setFixedHeight(lineHeight * lines);
}

QString HighlightLabel::text() const {
    QString text;
    for (const HighlightSpan& span : m_spans) {
        text += span.text;
    }
    return text;
}

// Measures the whole text in the highlight font, as if every character were marked.
QSize HighlightLabel::sizeHint() const {
    return {QFontMetrics(m_highlightFont).horizontalAdvance(text()), height()};
}

QSize HighlightLabel::minimumSizeHint() const {
    return {0, height()};
}

// Lays out as many lines as the fixed height holds, draws them, and if text is left over draws the
// last line a second way: laid out again without wrapping, clipped, and followed by an ellipsis.
void HighlightLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(m_color);
    const QString full = text();
    const qreal width = this->width();
    const int lineHeight = qMax(QFontMetrics(m_font).height(), QFontMetrics(m_highlightFont).height());
    // Recovers the line count chosen in the constructor from the height, so both places must use
    // the same line height.
    const int lines = qMax(1, height() / lineHeight);
    const QString ellipsis(QChar(0x2026));
    const qreal ellipsisWidth = QFontMetricsF(m_font).horizontalAdvance(ellipsis);

    QTextLayout layout(full, m_font);
    layout.setFormats(highlightFormats(m_spans, 0, m_highlightFont, m_highlightColor));
    QTextOption option;
    // Wrapping may break inside a word, so a long word without spaces still continues on the
    // second line. A single line does not wrap at all and is cut by the code further down.
    option.setWrapMode(lines > 1 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QList<QTextLine> laid;
    qreal y = 0;
    while (laid.size() < lines) {
        QTextLine line = layout.createLine();
        // The text has run out before the line limit was reached.
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += lineHeight;
        laid.append(line);
    }
    layout.endLayout();
    if (laid.isEmpty()) {
        return;
    }
    const QTextLine last = laid.constLast();
    // Two cases count as cut: wrapped text with characters left after the last line, and a single
    // unwrapped line that holds all characters but is wider than the label. The half pixel absorbs
    // rounding, so a text that just fits gets no ellipsis.
    const bool truncated =
        last.textStart() + last.textLength() < full.size() || last.naturalTextWidth() > width + 0.5;
    for (qsizetype i = 0; i + 1 < laid.size(); ++i) {
        laid.at(i).draw(&painter, QPointF(0, 0));
    }
    if (!truncated) {
        last.draw(&painter, QPointF(0, 0));
        return;
    }
    // The last line again on its own, cut before an ellipsis.
    const qreal available = qMax<qreal>(0, width - ellipsisWidth);
    // The rest of the text is taken from the start of the last line, not only the part that
    // fitted, so the line fills up to the ellipsis. The formats are shifted by the same start, or
    // the marks would land on the wrong characters.
    QTextLayout tail(full.mid(last.textStart()), m_font);
    tail.setFormats(highlightFormats(m_spans, last.textStart(), m_highlightFont, m_highlightColor));
    QTextOption single;
    single.setWrapMode(QTextOption::NoWrap);
    tail.setTextOption(single);
    tail.beginLayout();
    // The line is given no width, so it keeps its natural length and the clip below does the
    // cutting.
    QTextLine line = tail.createLine();
    tail.endLayout();
    if (!line.isValid()) {
        return;
    }
    line.setPosition(QPointF(0, last.y()));
    // The clip ends where the ellipsis may begin. It has to be undone before the ellipsis is
    // drawn, which would otherwise be clipped away itself.
    painter.save();
    painter.setClipRect(QRectF(0, last.y(), available, lineHeight));
    line.draw(&painter, QPointF(0, 0));
    painter.restore();
    painter.setFont(m_font);
    // The ellipsis follows the text, but no further right than `available`: with a width of 200
    // and an ellipsis of 12, a line of 240 puts it at 188. Text is drawn from its baseline, hence
    // the added ascent.
    const qreal x = qMin(line.naturalTextWidth(), available);
    painter.drawText(QPointF(x, last.y() + QFontMetricsF(m_font).ascent()), ellipsis);
}

// ---- SearchResultRow -------------------------------------------------------------------------

SearchResultRow::SearchResultRow(Kind kind, QWidget* parent) : QWidget(parent), m_kind(kind) {
    setObjectName(u"SearchResultRow"_s);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

// A row without the label answers with an empty text. For rows that draw a coloured name this
// reads the hidden title label, so the result is the same for either kind of row.
QString SearchResultRow::titleText() const {
    return m_title ? m_title->text() : QString();
}

QString SearchResultRow::subtitleText() const {
    return m_subtitle ? m_subtitle->text() : QString();
}

QList<HighlightSpan> SearchResultRow::titleSpans() const {
    return m_title ? m_title->spans() : QList<HighlightSpan>();
}

QList<HighlightSpan> SearchResultRow::subtitleSpans() const {
    return m_subtitle ? m_subtitle->spans() : QList<HighlightSpan>();
}

// None means that the row has no subtitle, which a default colour could not tell apart.
std::optional<QColor> SearchResultRow::subtitleColor() const {
    return m_subtitle ? std::optional<QColor>(m_subtitle->color()) : std::nullopt;
}

void SearchResultRow::mouseReleaseEvent(QMouseEvent* event) {
    // A tap counts on release, and only with the pointer still over the row, so pressing and
    // dragging away cancels it. Other buttons go on to the base class.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT tapped();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SearchResultRow::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void SearchResultRow::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void SearchResultRow::paintEvent(QPaintEvent*) {
    // An unhovered row paints nothing of its own and lets the background behind it show.
    if (m_hovered) {
        QPainter painter(this);
        painter.fillRect(rect(), AppColors::withOpacity(AppColors::textPrimaryFor(this), 0.05));
    }
}

// ---- SearchResultRows ------------------------------------------------------------------------

namespace {

// What a builder hands to `assemble`. `leading` and `name` must be set, since they are added
// without a check; the marks and the time may stay empty.
struct RowParts {
    QWidget* leading = nullptr;
    QWidget* name = nullptr;  // drawn title (a ColoredNameWidget or the title label)
    QList<QWidget*> marks;    // emoji status, VIP badge
    QString time;
};

// Lays out a row: leading picture, the name line with its marks and the time, the subtitle.
void assemble(SearchResultRow* row, const RowParts& parts, HighlightLabel* subtitle) {
    // The layout is installed on the row itself, so this runs once per row, after its child
    // widgets have been made.
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);
    // Aligned to the top, the picture stays beside the name when a message text takes two lines.
    layout->addWidget(parts.leading, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(4);
    // The name alone stretches; marks and time keep their own widths, so in a narrow row it is the
    // name that gets shorter.
    nameLine->addWidget(parts.name, 1);
    for (QWidget* mark : parts.marks) {
        nameLine->addWidget(mark, 0);
    }
    if (!parts.time.isEmpty()) {
        auto* time = new QLabel(parts.time, row);
        time->setObjectName(u"SearchResultTime"_s);
        time->setFont(fontOf(kTimeSize, QFont::Normal));
        tintLabel(time, AppColors::textTertiaryFor(row));
        nameLine->addWidget(time, 0);
    }
    column->addLayout(nameLine);
    if (subtitle) {
        column->addWidget(subtitle);
    }
    column->addStretch(1);
    layout->addLayout(column, 1);
}

HighlightLabel* titleLabel(QList<HighlightSpan> spans, QWidget* parent) {
    return new HighlightLabel(std::move(spans), kTitleSize, QFont::Medium, AppColors::textPrimaryFor(parent),
                              QFont::Bold, AppColors::linkFor(parent), 1, parent);
}

HighlightLabel* subtitleLabel(QList<HighlightSpan> spans, QColor color, int maxLines, QWidget* parent) {
    return new HighlightLabel(std::move(spans), kSubtitleSize, QFont::Normal, std::move(color),
                              QFont::DemiBold, AppColors::linkFor(parent), maxLines, parent);
}

// A name in its nickname colour; the label behind it keeps the text for the row's readers.
QWidget* coloredName(SearchResultRow* row, const QString& name, const std::optional<QString>& color) {
    return new ColoredNameWidget(name, color, kTitleSize, QFont::Medium, AppColors::textPrimaryFor(row), 1,
                                 Qt::ElideRight, row);
}

QList<HighlightSpan> plain(const QString& text) {
    return {HighlightSpan{text, false}};
}

// The item's highlight over `text` when its highlight text is that text.
QList<HighlightSpan> highlightedWhenSame(const GlobalSearchItem& item, const QString& text) {
    // The server's offsets count within its highlight text. If the row shows something else, such
    // as a name that fell back to the username, they would mark unrelated characters, so that text
    // stays plain.
    if (SearchText::safeSearchDisplayText(item.highlightText) == text && !text.isEmpty()) {
        return SearchText::highlightSpans(text, item.highlightStart, item.highlightEnd);
    }
    return plain(text);
}

}  // namespace

SearchResultRows::SearchResultRows(ProviderContainer& container, bool isDesktop)
    : m_container(container), m_isDesktop(isDesktop) {}

// The four name helpers pass the text for an unknown chat or user first, then the name, then the
// username. For server items the title stands in for the name and the subtitle for the username.
QString SearchResultRows::localChatName(const ChatItem& chat) {
    return SearchText::safeSearchName(SearchText::unknownChat(), chat.name, chat.username, true);
}

QString SearchResultRows::remoteChatName(const GlobalSearchItem& item) {
    return SearchText::safeSearchName(SearchText::unknownChat(), item.title, item.subtitle, false);
}

QString SearchResultRows::localContactName(const ContactItem& contact) {
    return SearchText::safeSearchName(SearchText::unknownUser(), contact.name, contact.username, true);
}

QString SearchResultRows::remoteContactName(const GlobalSearchItem& item) {
    return SearchText::safeSearchName(SearchText::unknownUser(), item.title, item.subtitle, true);
}

ChatType SearchResultRows::localChatType(const ChatItem& chat) {
    // Private chats leave the switch and share the return below with any value the cases do not
    // name.
    switch (chat.type) {
        case ChatItemType::group:
            return ChatType::group;
        case ChatItemType::channel:
            return ChatType::channel;
        case ChatItemType::private_:
            break;
    }
    return ChatType::private_;
}

SearchResultRow* SearchResultRows::buildChatItem(const ChatItem& chat, QWidget* parent) const {
    auto* row = new SearchResultRow(SearchResultRow::Kind::localChat, parent);
    const QString name = localChatName(chat);
    const QString username = SearchText::safeSearchDisplayText(chat.username);
    // The avatar of a private chat goes by the other user's id when there is one; groups, channels
    // and private chats without it use the chat's own id. The tap still opens the chat by
    // `chat.id`.
    const QString userId =
        chat.type == ChatItemType::private_ && chat.targetUserId && !chat.targetUserId->isEmpty()
            ? *chat.targetUserId
            : chat.id;
    RowParts parts;
    parts.leading = new AvatarWidget(name, chat.avatar, userId, kAvatarSize, std::nullopt, true, row);
    parts.name = coloredName(row, name, chat.nicknameColor);
    row->m_title = titleLabel(plain(name), row);
    // The label is a child of the row but not part of its layout, so unless hidden it would be
    // drawn over the row's corner. It is there for `titleText()` and `titleSpans()`.
    row->m_title->hide();
    if (chat.emojiAvatar && !chat.emojiAvatar->isEmpty()) {
        parts.marks.append(new EmojiStatusWidget(*chat.emojiAvatar, kEmojiStatusSize, row));
        row->m_hasEmojiStatus = true;
    }
    // A query that starts with @ looks for usernames, so the match is shown in place of the last
    // message. For the query "@an", a chat named "Anna" with the username "anna" shows "@anna"; if
    // the name already is "@anna", the last message is shown instead.
    if (m_query.startsWith(u'@') && !username.isEmpty() && name != u'@' + username) {
        row->m_subtitle = subtitleLabel(plain(u'@' + username), AppColors::linkFor(row), 1, row);
    } else if (const QString preview = chat.lastMessage.value_or(QString()); !preview.isEmpty()) {
        row->m_subtitle = subtitleLabel(plain(preview), AppColors::textSecondaryFor(row), 1, row);
    }
    assemble(row, parts, row->m_subtitle);
    // The handler keeps copies, because `chat` is only a reference and the tap comes later. With
    // the row as context object, the connection ends when the row is destroyed.
    const QString chatId = chat.id;
    const std::optional<QString> avatar = chat.avatar;
    const ChatType type = localChatType(chat);
    QObject::connect(row, &SearchResultRow::tapped, row, [this, chatId, name, avatar, type] {
        openChat(chatId, name, avatar, type, std::nullopt);
    });
    return row;
}

SearchResultRow* SearchResultRows::buildRemoteChatItem(const GlobalSearchItem& item, QWidget* parent) const {
    auto* row = new SearchResultRow(SearchResultRow::Kind::remoteChat, parent);
    const QString name = remoteChatName(item);
    RowParts parts;
    parts.leading = new AvatarWidget(name, item.avatar, item.id, kAvatarSize, std::nullopt, true, row);
    // Server items carry no nickname colour here, so the title label itself is the drawn name and
    // stays visible, unlike in the rows for local chats and contacts.
    row->m_title = titleLabel(highlightedWhenSame(item, name), row);
    parts.name = row->m_title;
    const QString highlight = SearchText::safeSearchDisplayText(item.highlightText);
    // The matching text comes first, and the item's own subtitle is used only without one. In that
    // second case the highlight text is empty, so the subtitle stays plain.
    const QString subtitle =
        highlight.isEmpty() ? SearchText::safeSearchDisplayText(item.subtitle) : highlight;
    if (!subtitle.isEmpty()) {
        row->m_subtitle =
            subtitleLabel(highlightedWhenSame(item, subtitle), AppColors::textSecondaryFor(row), 1, row);
    }
    assemble(row, parts, row->m_subtitle);
    const QString chatId = item.id;
    const std::optional<QString> avatar = item.avatar;
    // For chats the server names the type as a word in `kind`; messages and files carry a code and
    // go through `chatTypeOfCode`.
    const ChatType type = SearchText::chatTypeOfWord(item.kind);
    QObject::connect(row, &SearchResultRow::tapped, row, [this, chatId, name, avatar, type] {
        openChat(chatId, name, avatar, type, std::nullopt);
    });
    return row;
}

SearchResultRow* SearchResultRows::buildContactItem(const ContactItem& contact, QWidget* parent) const {
    auto* row = new SearchResultRow(SearchResultRow::Kind::localContact, parent);
    const QString name = localContactName(contact);
    const QString username = SearchText::safeSearchDisplayText(contact.username);
    RowParts parts;
    parts.leading = new AvatarWidget(name, contact.avatar, contact.id, kAvatarSize, std::nullopt, true, row);
    parts.name = coloredName(row, name, contact.nicknameColor);
    row->m_title = titleLabel(plain(name), row);
    row->m_title->hide();
    if (contact.emojiAvatar && !contact.emojiAvatar->isEmpty()) {
        parts.marks.append(new EmojiStatusWidget(*contact.emojiAvatar, kEmojiStatusSize, row));
        row->m_hasEmojiStatus = true;
    }
    // Both conditions must hold: a level left over on an inactive membership shows no badge, nor
    // does an active one of level 0.
    if (contact.vip.is_active && contact.vip.level > 0) {
        parts.marks.append(new VipBadge(contact.vip.level, contact.vip.badge, contact.vip.badge_icon,
                                        kVipBadgeHeight, true, row));
        row->m_hasVipBadge = true;
    }
    // A contact without a name of its own may already be shown as "@username", and the second line
    // would only repeat it.
    if (!username.isEmpty() && name != u'@' + username) {
        row->m_subtitle = subtitleLabel(plain(u'@' + username), AppColors::textSecondaryFor(row), 1, row);
    }
    assemble(row, parts, row->m_subtitle);
    // The profile is opened by the contact key, while the avatar above goes by `contact.id`.
    const QString userId = SearchText::contactKey(contact);
    const std::optional<QString> avatar = contact.avatar;
    QObject::connect(row, &SearchResultRow::tapped, row,
                     [this, userId, name, avatar] { openUser(userId, name, avatar); });
    return row;
}

SearchResultRow* SearchResultRows::buildRemoteContactItem(const GlobalSearchItem& item,
                                                          QWidget* parent) const {
    auto* row = new SearchResultRow(SearchResultRow::Kind::remoteContact, parent);
    const QString name = remoteContactName(item);
    RowParts parts;
    parts.leading = new AvatarWidget(name, item.avatar, item.id, kAvatarSize, std::nullopt, true, row);
    row->m_title = titleLabel(highlightedWhenSame(item, name), row);
    parts.name = row->m_title;
    if (item.emojiAvatar && !item.emojiAvatar->isEmpty()) {
        parts.marks.append(new EmojiStatusWidget(*item.emojiAvatar, kEmojiStatusSize, row));
        row->m_hasEmojiStatus = true;
    }
    if (item.vip.isActive && item.vip.level > 0) {
        parts.marks.append(
            new VipBadge(item.vip.level, item.vip.badge, item.vip.badgeIcon, kVipBadgeHeight, true, row));
        row->m_hasVipBadge = true;
    }
    const QString highlight = SearchText::safeSearchDisplayText(item.highlightText);
    QString subtitle;
    // The matching text is worth a second line only if it says more than the title; otherwise the
    // username takes its place.
    if (!highlight.isEmpty() && highlight != name) {
        subtitle = highlight;
    } else {
        QString bare = SearchText::safeSearchDisplayText(item.subtitle);
        // Strips every leading @ before adding exactly one, so "anna", "@anna" and "@@anna" all
        // become "@anna". There is no second line if the name is already "anna" or "@anna".
        while (bare.startsWith(u'@')) {
            bare.remove(0, 1);
        }
        if (!bare.isEmpty() && bare != name && u'@' + bare != name) {
            subtitle = u'@' + bare;
        }
    }
    if (!subtitle.isEmpty()) {
        row->m_subtitle =
            subtitleLabel(highlightedWhenSame(item, subtitle), AppColors::textSecondaryFor(row), 1, row);
    }
    assemble(row, parts, row->m_subtitle);
    const QString userId = item.id;
    const std::optional<QString> avatar = item.avatar;
    QObject::connect(row, &SearchResultRow::tapped, row,
                     [this, userId, name, avatar] { openUser(userId, name, avatar); });
    return row;
}

SearchResultRow* SearchResultRows::buildMessageItem(const SearchMessageMap& message, QWidget* parent) const {
    auto* row = new SearchResultRow(SearchResultRow::Kind::message, parent);
    const QString shownName = message.chatName.isEmpty() ? SearchText::unknownChat() : message.chatName;
    RowParts parts;
    parts.leading = new AvatarWidget(shownName, nonEmpty(message.chatAvatar), message.chatUuid, kAvatarSize,
                                     std::nullopt, true, row);
    row->m_title = titleLabel(plain(shownName), row);
    parts.name = row->m_title;
    // The time text is worked out once, against the clock at the moment of building, and does not
    // change while the row exists. The row keeps the same string in `m_time`.
    parts.time = SearchText::messageTimeText(message.createdAt, Clock::current().now());
    row->m_time = parts.time;

    // The highlight text is preferred; without it the `text` entry of the content is shown, which
    // is empty if there is no such entry.
    const QString text = message.highlightText && !message.highlightText->isEmpty()
                             ? *message.highlightText
                             : message.content.value(u"text"_s).toString();
    QList<HighlightSpan> spans;
    // The sender is a separate plain span, so the range found below can count from the start of
    // the message text. Joined into one string, "Anna: " would shift every mark by 6 characters.
    if (!message.senderName.isEmpty()) {
        spans.append({message.senderName + u": "_s, false});
    }
    // The range depends on the query as well as on the stored offsets. When none is found, the
    // text is still shown, just without marks.
    if (const auto range =
            SearchText::messageHighlightRange(text, m_query, message.highlightStart, message.highlightEnd)) {
        spans += SearchText::highlightSpans(text, range->first, range->second);
    } else {
        spans.append({text, false});
    }
    row->m_subtitle = subtitleLabel(spans, AppColors::textSecondaryFor(row), 2, row);
    assemble(row, parts, row->m_subtitle);
    const SearchMessageMap copy = message;
    QObject::connect(row, &SearchResultRow::tapped, row, [this, copy] {
        // A message without a chat id still gets a row, but tapping it does nothing.
        if (copy.chatUuid.isEmpty()) {
            return;
        }
        openChat(copy.chatUuid, copy.chatName, nonEmpty(copy.chatAvatar),
                 SearchText::chatTypeOfCode(copy.chatType), nonEmpty(copy.messageId));
    });
    return row;
}

SearchResultRow* SearchResultRows::buildFileItem(const GlobalSearchItem& item, QWidget* parent) const {
    auto* row = new SearchResultRow(SearchResultRow::Kind::file, parent);
    const QString title =
        item.highlightText && !item.highlightText->isEmpty() ? *item.highlightText : item.title;
    RowParts parts;
    parts.leading = new FileSquare(row);
    row->m_title = titleLabel(SearchText::highlightSpans(title, item.highlightStart, item.highlightEnd), row);
    parts.name = row->m_title;
    // This text has two uses: it is the second line of the row and also the chat name passed to
    // `openChat`.
    const QString subtitle = item.chatName && !item.chatName->isEmpty() ? *item.chatName : item.subtitle;
    if (!subtitle.isEmpty()) {
        row->m_subtitle = subtitleLabel(plain(subtitle), AppColors::textSecondaryFor(row), 1, row);
    }
    assemble(row, parts, row->m_subtitle);
    const std::optional<QString> chatId = nonEmpty(item.chatId);
    const ChatType type = SearchText::chatTypeOfCode(item.chatType);
    // The item's own id stands in only when `messageId` is absent. One that is present but empty
    // gives no message at all, and the chat is then opened without a target.
    const std::optional<QString> messageId =
        nonEmpty(item.messageId ? item.messageId : std::optional(item.id));
    QObject::connect(row, &SearchResultRow::tapped, row, [this, chatId, subtitle, type, messageId] {
        // Without a chat there is nowhere to go, so the tap is ignored.
        if (!chatId) {
            return;
        }
        openChat(*chatId, subtitle, std::nullopt, type, messageId);
    });
    return row;
}

// Puts the empty panel state into the provider that `openUser` fills, which closes whatever the
// panel shows.
void SearchResultRows::closePanel() const {
    m_container.read(desktopProfileProvider).set(noDesktopPanel());
}

void SearchResultRows::openChat(const QString& chatId, const QString& name,
                                const std::optional<QString>& avatar, ChatType type,
                                const std::optional<QString>& messageId) const {
    if (m_isDesktop) {
        // The selection carries no message: the chat opens at its usual place.
        closePanel();
        // The details are set before the id, so code that reacts to the new id already finds the
        // details of the same chat.
        m_container.read(selectedChatInfoProvider).set(makeSelectedChatInfo(chatId, name, avatar, type));
        m_container.read(selectedChatIdProvider).set(chatId);
        return;
    }
    // The location and the router are fetched before the pop. The arguments refer to values held
    // by the tap handler of a row, and popping may take the page and its rows away, so only locals
    // are used afterwards.
    const QString location = SearchText::chatLocation(chatId, name, type, messageId);
    router::Router& router = m_container.read(appRouterProvider);
    // Popping first puts the chat in the place of the search page instead of on top of it. Without
    // a pop function the chat is simply pushed.
    if (m_pop) {
        m_pop();
    }
    router.push(location);
}

void SearchResultRows::openUser(const QString& userId, const QString& name,
                                const std::optional<QString>& avatar) const {
    // On the desktop the profile goes into the panel provider directly, replacing its current
    // content, so no `closePanel()` is needed first. The selected chat stays as it is.
    if (m_isDesktop) {
        m_container.read(desktopProfileProvider)
            .set(makeDesktopProfileInfo(DesktopPanelType::user, userId, name, avatar));
        return;
    }
    // Only the id travels in the location; the name and avatar serve the desktop panel alone. As
    // in `openChat`, everything needed after the pop is fetched before it.
    const QString location = SearchText::userLocation(userId);
    router::Router& router = m_container.read(appRouterProvider);
    if (m_pop) {
        m_pop();
    }
    router.push(location);
}

}  // namespace zuvaro::app

#include "moc_search_result_rows.cpp"
