// Mentions in the composer: the "@" query before the caret, the member picker above the
// composer, inserting a chosen member or a message's sender, and the ids the next text carries.
#include "app/features/chat/pages/chat_composer.h"

#include "app/core/services/auth/auth_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/widgets/chat_input_bar.h"
#include "app/features/vip/widgets/vip_badge.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "framework/state/provider_container.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Text after the "@" longer than this is taken as ordinary writing: 30 characters still search, 31
// close the picker.
constexpr int kMentionQueryLimit = 30;
constexpr int kMentionPickerRows = 8;
constexpr int kMentionPickerMaxHeight = 256;

// One member of the picker; a tap chooses it, and so does a screen reader's press.
class MentionRow : public QWidget, public AccessibleText {
public:
    // The row keeps its own copy of the member, because the candidates it is built from are a
    // local list that ends with refreshMentionPicker.
    MentionRow(const ChatMember& member, std::function<void(const ChatMember&)> onChoose, QWidget* parent)
        : QWidget(parent), m_member(member), m_onChoose(std::move(onChoose)) {
        // mentionRowsOf finds the rows by this name and casts what it finds to MentionRow, so no
        // other direct child of the list may carry it.
        setObjectName(u"mention_row"_s);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(8);
        row->addWidget(new AvatarWidget(member.displayName(), member.avatar, member.userId, 32, std::nullopt,
                                        true, this));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(1);
        auto* nameLine = new QHBoxLayout();
        nameLine->setSpacing(4);
        auto* name = new ColoredNameWidget(member.displayName(), member.nicknameColor, 14, QFont::Medium,
                                           std::nullopt, 1, Qt::ElideRight, this);
        name->setObjectName(u"mention_row_name"_s);
        nameLine->addWidget(name, 1);
        if (member.vip.isActive && member.vip.level > 0)
            nameLine->addWidget(
                new VipBadge(member.vip.level, member.vip.badge, member.vip.badgeIcon, 18, true, this));
        texts->addLayout(nameLine);
        if (!member.username.isEmpty()) {
            auto* handle = new QLabel(u"@"_s + member.username, this);
            handle->setObjectName(u"mention_row_username"_s);
            handle->setTextFormat(Qt::PlainText);
            QFont small = handle->font();
            small.setPixelSize(12);
            handle->setFont(small);
            handle->setStyleSheet(u"color: %1;"_s.arg(AppColors::textSecondaryFor(this).name()));
            texts->addWidget(handle);
        }
        row->addLayout(texts, 1);
        // Compared with >=, so every role ranked at or above admin gets the chip.
        if (member.role >= ChatMember::kRoleAdmin) {
            auto* chip = new QLabel(member.roleName(), this);
            chip->setObjectName(u"mention_row_role"_s);
            chip->setTextFormat(Qt::PlainText);
            const QColor primary = AppColors::primaryFor(this);
            chip->setStyleSheet(
                u"QLabel { color: %1; background: %2; border-radius: 4px; padding: 1px 6px; "
                u"font-size: 11px; }"_s.arg(primary.name(),
                                            AppColors::withOpacity(primary, 0.12).name(QColor::HexArgb)));
            row->addWidget(chip, 0, Qt::AlignVCenter);
        }
    }

    const ChatMember& member() const { return m_member; }
    void choose() { m_onChoose(m_member); }
    // The row the keys move and pick; marked, and read as the focused row.
    void setCurrent(bool current) {
        // setMentionCurrentRow calls this on every row for each move; the early return limits
        // repainting to the row that lost the mark and the one that gained it.
        if (m_current == current)
            return;
        m_current = current;
        update();
    }

    QString accessibleTextName() const override { return m_member.displayName(); }
    QString accessibleTextDescription() const override {
        return joinAccessibleParts(
            {m_member.username.isEmpty() ? QString() : u"@"_s + m_member.username,
             m_member.role >= ChatMember::kRoleAdmin ? m_member.roleName() : QString()});
    }
    Role accessibleTextRole() const override { return Role::button; }
    bool accessibleTextPressable() const override { return true; }
    void accessibleTextPress() override { choose(); }
    // Keyboard focus stays in the text field while the picker is used, so the row reports the mark
    // as its focus instead.
    bool accessibleTextFocused() const override { return m_current; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!m_current)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), AppColors::withOpacity(AppColors::primaryFor(this), 0.1));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A press that is dragged off the row and released elsewhere chooses nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            choose();
        QWidget::mouseReleaseEvent(event);
    }

private:
    ChatMember m_member;
    std::function<void(const ChatMember&)> m_onChoose;
    bool m_current = false;
};

// The rows of the picker's list in their order (the dividers between them left out).
QList<MentionRow*> mentionRowsOf(const QScrollArea* scroll) {
    QList<MentionRow*> rows;
    // The scroll area holds no list until the first refresh, which gives an empty result here.
    if (!scroll || !scroll->widget())
        return rows;
    // Children come in the order they were created, and the rows are created in candidate order,
    // so an index in this result is also an index in m_mentionPickerIds.
    for (QWidget* child :
         scroll->widget()->findChildren<QWidget*>(u"mention_row"_s, Qt::FindDirectChildrenOnly))
        rows.append(static_cast<MentionRow*>(child));  // only rows carry the name
    return rows;
}

// What a key does while the picker shows.
enum class MentionKey { none, previous, next, pick, close };

MentionKey mentionKeyOf(int key, Qt::KeyboardModifiers modifiers) {
    // The keypad flag is dropped so that Enter on the keypad still picks. Any other modifier
    // leaves the key to the text field: Shift+Return, for example, gives none.
    const Qt::KeyboardModifiers plain = modifiers & ~Qt::KeypadModifier;
    if (plain != Qt::NoModifier)
        return MentionKey::none;
    switch (key) {
        case Qt::Key_Up:
            return MentionKey::previous;
        case Qt::Key_Down:
            return MentionKey::next;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Tab:
            return MentionKey::pick;
        case Qt::Key_Escape:
            return MentionKey::close;
        default:
            return MentionKey::none;
    }
}

}  // namespace

// ---- the picker ----

QWidget* ChatComposer::_buildMentionPicker(QWidget* parent) {
    // A private chat has no picker. _mentionPicker then stays null, which refreshMentionPicker and
    // mentionPickerShown take as nothing to show.
    if (m_chatType == ChatType::private_)
        return nullptr;
    auto* panel = new QFrame(parent);
    panel->setObjectName(u"chat_mention_picker"_s);
    panel->setStyleSheet(u"QFrame#chat_mention_picker { background: %1; border-radius: 12px; }"_s.arg(
        AppColors::cardFor(parent).name()));
    auto* shadow = new QGraphicsDropShadowEffect(panel);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, -2);
    shadow->setColor(QColor(0, 0, 0, 30));
    panel->setGraphicsEffect(shadow);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 4, 0, 4);
    auto* scroll = new QScrollArea(panel);
    scroll->setObjectName(u"chat_mention_scroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"background: transparent;"_s);
    layout->addWidget(scroll);
    panel->setMaximumHeight(kMentionPickerMaxHeight);
    // Stays hidden until a refresh finds at least one candidate.
    panel->hide();
    _mentionPicker = panel;
    return panel;
}

QList<ChatMember> ChatComposer::mentionCandidates() const {
    if (!_mentionQuery || m_chatType == ChatType::private_)
        return {};
    const auto& members = m_container.read(chatMembersProvider(m_chatId)).state();
    // Members that are not loaded yet give no candidates; the watch set up in refreshMentionPicker
    // runs the refresh again when they arrive.
    if (!members.hasValue() || !members.value)
        return {};
    // Without a known account id no member can be recognised as the user, so nobody is left out on
    // that ground.
    const QString me = m_container.read(authServiceProvider).state().accountId();
    const QString query = _mentionQuery->toLower();
    QList<ChatMember> picked;
    for (const ChatMember& member : *members.value) {
        if (!me.isEmpty() && member.userId == me)
            continue;
        // The query may match anywhere in either name, ignoring case: "an" finds the display name
        // "Dana" as well as the username "ANDY". Right after a bare "@" the query is empty and
        // everyone matches.
        if (!query.isEmpty() && !member.displayName().toLower().contains(query) &&
            !member.username.toLower().contains(query))
            continue;
        picked.append(member);
        // Matches keep the order of the member list, so these are the first eight found and not
        // the eight closest.
        if (picked.size() == kMentionPickerRows)
            break;
    }
    return picked;
}

void ChatComposer::refreshMentionPicker() {
    if (!_mentionPicker)
        return;
    // The subscription starts with the first query instead of with the composer, and isActive()
    // keeps later refreshes from subscribing again.
    if (_mentionQuery && !m_membersWatch.isActive()) {
        // The members are read while the picker is in use, also when they are fetched again.
        m_membersWatch = m_container.watch(chatMembersProvider(m_chatId));
        // A change of the member list runs this same method again. The unique connection keeps
        // repeated calls from stacking up.
        connect(&m_container.read(chatMembersProvider(m_chatId)), &NotifierBase::stateChanged, this,
                &ChatComposer::refreshMentionPicker, Qt::UniqueConnection);
    }
    const QList<ChatMember> candidates = mentionCandidates();
    auto* scroll = _mentionPicker->findChild<QScrollArea*>(u"chat_mention_scroll"_s);
    QStringList ids;
    for (const ChatMember& member : candidates)
        ids.append(member.userId);
    // The rows are rebuilt only when the ids or their order change, so typing that leaves the same
    // result keeps the row the user had moved to. A refresh without candidates stores an empty
    // list, so reopening starts afresh. The second test covers the very first call, when both id
    // lists may be empty and there is still no list widget.
    if (ids != m_mentionPickerIds || !scroll->widget()) {
        m_mentionPickerIds = ids;
        m_mentionCurrent = 0;  // a new list starts at its first row
        auto* list = new QWidget();
        list->setObjectName(u"chat_mention_list"_s);
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        for (int i = 0; i < candidates.size(); ++i) {
            if (i > 0) {
                auto* divider = new QFrame(list);
                divider->setFixedHeight(1);
                divider->setStyleSheet(
                    u"background: %1; margin-left: 52px;"_s.arg(AppColors::dividerFor(list).name()));
                column->addWidget(divider);
            }
            column->addWidget(new MentionRow(
                candidates.at(i), [this](const ChatMember& member) { _insertMention(member); }, list));
        }
        column->addStretch(1);
        // The old list goes later: a row's own click handler can lead here, and it still runs.
        if (QWidget* old = scroll->takeWidget()) {
            // takeWidget() gave up ownership, so deleting the old list falls to this code. Left in
            // place, it would be deleted on the spot by setWidget() below.
            old->hide();
            old->deleteLater();
        }
        scroll->setWidget(list);
        // The 8 pixels are the panel's top and bottom margins of 4 each, which leaves 248 for the
        // list. A list 150 high gets 150; one 400 high gets 248 and scrolls.
        const int height = qMin(kMentionPickerMaxHeight - 8, list->sizeHint().height());
        scroll->setFixedHeight(qMax(0, height));
    }
    _mentionPicker->setVisible(!candidates.isEmpty());
    // Marks the current row again, as rebuilt rows start unmarked. It isn't announced, since this
    // is a redraw and not a move by the user.
    setMentionCurrentRow(m_mentionCurrent, false);
}

bool ChatComposer::mentionPickerShown() const {
    // isVisible() is also false when a parent is hidden, so the picker takes no keys from the
    // field while the user cannot see it. The non-empty id list is what handleMentionKey relies on
    // for its wrap-around.
    return _mentionQuery && _mentionPicker && _mentionPicker->isVisible() && !m_mentionPickerIds.isEmpty();
}

int ChatComposer::mentionCurrentRow() const {
    return mentionPickerShown() ? m_mentionCurrent : -1;
}

void ChatComposer::setMentionCurrentRow(int row, bool announce) {
    if (!_mentionPicker)
        return;
    auto* scroll = _mentionPicker->findChild<QScrollArea*>(u"chat_mention_scroll"_s);
    const QList<MentionRow*> rows = mentionRowsOf(scroll);
    if (rows.isEmpty())
        return;
    // The row is clamped, so an index from a longer list lands on the last row instead of outside.
    m_mentionCurrent = qBound(0, row, int(rows.size()) - 1);
    for (int i = 0; i < rows.size(); ++i)
        rows.at(i)->setCurrent(i == m_mentionCurrent);
    MentionRow* current = rows.at(m_mentionCurrent);
    // The list can be taller than its viewport, so a row reached by key is scrolled into view.
    scroll->ensureWidgetVisible(current, 0, 0);
    if (announce)
        announceAccessibleFocus(current);
}

bool ChatComposer::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::KeyPress;
    // Qt first offers a key as ShortcutOverride; accepting that makes it arrive as an ordinary
    // KeyPress instead of triggering a shortcut. Both events therefore have to be caught, and only
    // those of the editor itself.
    if ((press || event->type() == QEvent::ShortcutOverride) && _inputBar && watched == _inputBar->editor()) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (handleMentionKey(key->key(), key->modifiers(), press)) {
            // Claimed before any shortcut of the page and before the field's own Return and Tab.
            event->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool ChatComposer::handleMentionKey(int key, Qt::KeyboardModifiers modifiers, bool press) {
    if (!mentionPickerShown())
        return false;
    const MentionKey action = mentionKeyOf(key, modifiers);
    // For a ShortcutOverride the key is only claimed; the action waits for the KeyPress. Acting on
    // both would move two rows for one press.
    if (action == MentionKey::none || !press)
        return action != MentionKey::none;
    // At least 1, because mentionPickerShown() requires rows, so the remainders below never divide
    // by zero.
    const int count = int(m_mentionPickerIds.size());
    switch (action) {
        case MentionKey::previous:
            // Adding count first keeps the value from going negative, since -1 % 5 is -1 in C++.
            // With 5 rows, Up on row 0 gives (0 + 5 - 1) % 5 = 4, the last row.
            setMentionCurrentRow((m_mentionCurrent + count - 1) % count, true);
            break;
        case MentionKey::next:
            // Wraps the other way: with 5 rows, Down on row 4 gives 5 % 5 = 0.
            setMentionCurrentRow((m_mentionCurrent + 1) % count, true);
            break;
        case MentionKey::pick: {
            // The same as a click on the row.
            const QList<MentionRow*> rows =
                mentionRowsOf(_mentionPicker->findChild<QScrollArea*>(u"chat_mention_scroll"_s));
            // Choosing leads to _insertMention and can replace the list, so the row pointers are
            // not used after this call.
            if (m_mentionCurrent >= 0 && m_mentionCurrent < rows.size())
                rows.at(m_mentionCurrent)->choose();
            break;
        }
        case MentionKey::close:
            // The text stays; this "@" opens no picker again until it is typed anew.
            m_mentionDismissedAt = _mentionStartIndex;
            // The index of the "@" has to be saved before this step, which sets it back to -1.
            _updateState([this] {
                _mentionQuery.reset();
                _mentionStartIndex = -1;
            });
            break;
        case MentionKey::none:
            break;
    }
    return true;
}

// ---- detection ----

void ChatComposer::_detectMentionQuery() {
    if (!m_active || !_inputBar)
        return;
    const QString text = _messageController->toPlainText();
    // anchor() is the fixed end of a selection and equals the caret when nothing is selected. The
    // insertion methods read the same end, so their positions agree with the index stored here.
    const int caret = _inputBar->editor()->textCursor().anchor();
    if (caret < 0 || caret > text.size())
        return;
    const auto close = [this] {
        // With no picker open this does nothing, so ordinary typing without an "@" causes no state
        // change.
        if (_mentionQuery || _mentionStartIndex != -1) {
            _updateState([this] {
                _mentionQuery.reset();
                _mentionStartIndex = -1;
            });
        }
    };
    // Looks back from the character before the caret. At position 0 the search must be skipped,
    // because lastIndexOf reads a start of -1 as the last character and would find an "@" behind
    // the caret.
    const int at = caret == 0 ? -1 : int(text.lastIndexOf(u'@', caret - 1));
    if (at < 0) {
        m_mentionDismissedAt = -1;
        close();
        return;
    }
    // For "hi @an" with the caret at 6, the "@" is at 3 and the query is the 2 characters from 4
    // on, "an".
    const QString query = text.mid(at + 1, caret - at - 1);
    // A space or line break ends the query, so the space that follows an inserted name also closes
    // the picker. Leaving the query this way forgets an earlier Escape too.
    if (query.contains(u' ') || query.contains(u'\n') || query.contains(QChar::ParagraphSeparator) ||
        query.size() > kMentionQueryLimit) {
        m_mentionDismissedAt = -1;
        close();
        return;
    }
    // The "@" closed with Escape is recognised by its index, and typing further behind it keeps
    // the picker closed.
    if (at == m_mentionDismissedAt) {
        close();
        return;
    }
    m_mentionDismissedAt = -1;
    // Caret events that change neither the query nor its "@" stop here, without a redraw.
    if (_mentionQuery == query && _mentionStartIndex == at)
        return;
    // Index and query change together in one step, so no redraw sees a new query with an old
    // position.
    _updateState([this, at, query] {
        _mentionStartIndex = at;
        _mentionQuery = query;
    });
}

// ---- insertion ----

void ChatComposer::rememberMention(const QString& userId, const QString& mentionText) {
    // Without an id there is nobody to notify; the callers have already inserted the name, which
    // then stays plain text.
    if (userId.isEmpty())
        return;
    if (!_mentionedUserIds.contains(userId))
        _mentionedUserIds.append(userId);
    // A repeated mention keeps its single id, while the text is replaced by the latest one
    // inserted.
    m_mentionTexts.insert(userId, mentionText);
}

void ChatComposer::_insertMention(const ChatMember& member) {
    if (!m_active || !_inputBar)
        return;
    QPlainTextEdit* editor = _inputBar->editor();
    const QString text = _messageController->toPlainText();
    // A position outside the text falls back to its end, so the insertion below always has a valid
    // place.
    int caret = editor->textCursor().anchor();
    if (caret < 0 || caret > text.size())
        caret = int(text.size());
    // With a stored "@" at or before the caret, everything from it to the caret is replaced: in
    // "hi @an", start 3 and caret 6 with the name "Anna" give "hi @Anna ". Otherwise start equals
    // the caret and the mention is inserted without replacing anything.
    const int start = _mentionStartIndex >= 0 && _mentionStartIndex <= caret ? _mentionStartIndex : caret;
    const QString name = member.displayName();
    const QString mention = u"@"_s + name + u" "_s;
    QTextCursor cursor(_messageController);
    cursor.setPosition(start);
    cursor.setPosition(caret, QTextCursor::KeepAnchor);
    cursor.insertText(mention);
    // The cursor now stands behind the trailing space; handing it to the editor moves the visible
    // caret there.
    editor->setTextCursor(cursor);
    // Remembered without the trailing space, so the mention still counts if the user deletes that
    // space or puts a comma in its place.
    rememberMention(member.userId, u"@"_s + name);
    _updateState([this] {
        _mentionQuery.reset();
        _mentionStartIndex = -1;
    });
    _inputFocusNode.requestFocus();
}

void ChatComposer::_mentionUser(const QString& userId, const QString& name) {
    if (!m_active || !_inputBar)
        return;
    QPlainTextEdit* editor = _inputBar->editor();
    const int length = int(_messageController->toPlainText().size());
    int caret = editor->textCursor().anchor();
    if (caret < 0 || caret > length)
        caret = length;
    QTextCursor cursor(_messageController);
    // Set without keeping an anchor, so this cursor selects nothing and the insertion overwrites
    // no text, even if the editor has a selection.
    cursor.setPosition(caret);
    cursor.insertText(u"@"_s + name + u" "_s);
    editor->setTextCursor(cursor);
    rememberMention(userId, u"@"_s + name);
    _inputFocusNode.requestFocus();
}

void ChatComposer::mentionUser(const QString& userId, const QString& name) {
    _mentionUser(userId, name);
}

void ChatComposer::insertMention(const ChatMember& member) {
    _insertMention(member);
}

std::optional<QStringList> ChatComposer::takeMentions() {
    // Only the mentions whose text is still in the composer notify their member.
    const QString text = _messageController->toPlainText();
    QStringList kept;
    // An id with no remembered text cannot be checked against the composer and is kept. One whose
    // "@" and name were deleted or altered is dropped.
    for (const QString& id : std::as_const(_mentionedUserIds)) {
        const auto known = m_mentionTexts.constFind(id);
        if (known == m_mentionTexts.cend() || text.contains(*known))
            kept.append(id);
    }
    // The ids belong to one text only, so the next one starts without any. As the check above
    // reads the composer, this method has to run before the text is cleared.
    _mentionedUserIds.clear();
    m_mentionTexts.clear();
    _updateState([this] {
        _mentionQuery.reset();
        _mentionStartIndex = -1;
    });
    // No remaining mention is reported as no value, not as an empty list.
    if (kept.isEmpty())
        return std::nullopt;
    return kept;
}

}  // namespace zuvaro::app
