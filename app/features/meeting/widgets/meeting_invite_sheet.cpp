/*
 * Builds the sheet on which a user picks group members and reports the pick as one answer. The
 * search text and the selected ids are the state that changes, and a change to either runs one
 * rebuild that rewrites the selected count, the filled button's text and the rows from scratch.
 * Row taps and check box ticks come back as user ids, so the row widgets hold nothing that must
 * survive a rebuild. The three buttons meet in one function that emits the answer once and ignores
 * later presses. Colours, texts and layout variants come from an options value that must be filled
 * in beforehand, because the constructor reads it at once.
 */
#include "app/features/meeting/widgets/meeting_invite_sheet.h"

#include "app/features/meeting/services/meeting_texts.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/glyphs.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// One candidate's row; a tap anywhere but the checkbox toggles it, as a screen reader's press
// on the row does.
class MeetingInviteRow : public QFrame, public AccessibleText {
public:
    // The name, second line and selected flag are a snapshot taken when the row is built. Nothing
    // updates them afterwards: a change of selection replaces the row with a new one.
    MeetingInviteRow(std::function<void()> onTap, QString name, QString secondLine, bool selected,
                     QWidget* parent)
        : QFrame(parent)
        , m_onTap(std::move(onTap))
        , m_name(std::move(name))
        , m_secondLine(std::move(secondLine))
        , m_selected(selected) {
        setCursor(Qt::PointingHandCursor);
    }

    QString accessibleTextName() const override { return m_name; }
    // The selected state is told as part of the description. An unselected row hands over an empty
    // part in its place.
    QString accessibleTextDescription() const override {
        return joinAccessibleParts(
            {m_secondLine, m_selected ? _meetingText(u"Selected"_s, u"已选择"_s, u"已選擇"_s) : QString()});
    }
    Role accessibleTextRole() const override { return Role::button; }
    // Pressable exactly when a tap callback was given, the same condition that guards the press
    // and the mouse release.
    bool accessibleTextPressable() const override { return bool(m_onTap); }
    void accessibleTextPress() override {
        if (m_onTap)
            m_onTap();
    }

protected:
    // Acts on release and only while the pointer is still inside the row, so a press can be called
    // off by sliding away. The text labels leave mouse events unhandled, which is how a click on
    // them reaches the row.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    QString m_name;
    QString m_secondLine;
    bool m_selected = false;
};

// A candidate's check box, drawn in the sheet's own colours: the platform's box takes the window's
// dark greys on a dark theme and all but vanishes on the rows.
class MeetingInviteCheck : public QCheckBox {
public:
    // The border colour outlines an unticked box; the accent fills a ticked one and draws the
    // focus ring.
    MeetingInviteCheck(QColor border, QColor accent, QWidget* parent)
        : QCheckBox(parent), m_border(std::move(border)), m_accent(std::move(accent)) {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kSide, kSide);
    }
    QSize sizeHint() const override { return {kSide, kSide}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // The stock check box takes clicks where the style would put its indicator. This one paints
    // its own square, so the whole square has to count as the hit area.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the pen. In the 20px square the box runs from 1 to 19, and
        // half of the 1.5px outline reaches out to 0.25, still inside the widget, so the edge is
        // not clipped.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_accent);
            painter.drawRoundedRect(box, 5, 5);
            paintGlyph(painter, box.adjusted(3, 3, -3, -3), AppGlyph::check, Qt::white, 3);
        } else {
            painter.setPen(QPen(m_border, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box, 5, 5);
        }
        // The half-pixel inset centres the 1px pen on the outermost pixel, so the ring covers 0 to
        // 1 and lies just outside a filled box, which starts at 1.
        if (hasFocus()) {
            painter.setPen(QPen(m_accent, 1));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
    }

private:
    static constexpr int kSide = 20;
    QColor m_border;
    QColor m_accent;
};

}  // namespace

// Sets what has no default and leaves the layout switches as the struct declares them. The
// selected tint stays unset because rows here are outlined, and only tinted rows read it.
MeetingInviteSheetOptions MeetingInviteSheetOptions::meetingScreen(bool dark) {
    MeetingInviteSheetOptions options;
    options.dark = dark;
    options.objectName = u"meeting_invite_sheet_content"_s;
    options.subtitle = _meetingText(u"Choose members from the group to invite"_s,
                                    u"从群成员里选择需要加入的人"_s, u"從群成員中選擇需要加入的人"_s);
    options.searchHint = _meetingText(u"Search nickname / username / UUID"_s, u"搜索昵称 / 用户名 / UUID"_s,
                                      u"搜尋暱稱 / 用戶名 / UUID"_s);
    options.emptyText =
        _meetingText(u"No members available to invite"_s, u"未找到可邀请成员"_s, u"找不到可邀請成員"_s);
    options.confirmName = u"invite_confirm"_s;
    // Called on each rebuild with the current count, so three selected members give "Invite (3)"
    // and none gives "Invite (0)".
    options.confirmText = [](int selected) {
        const QString count = QString::number(selected);
        return _meetingText(u"Invite ("_s + count + u")"_s, u"邀请("_s + count + u")"_s,
                            u"邀請("_s + count + u")"_s);
    };
    options.card = QColor(dark ? u"#1F2937"_s : u"#FFFFFF"_s);
    options.text = QColor(dark ? u"#F9FAFB"_s : u"#111827"_s);
    options.secondaryText = QColor(dark ? u"#9CA3AF"_s : u"#6B7280"_s);
    options.outlinedText = QColor(dark ? u"#E5E7EB"_s : u"#374151"_s);
    options.outline = QColor(dark ? u"#4B5563"_s : u"#D1D5DB"_s);
    options.rowBorder = QColor(dark ? u"#374151"_s : u"#E5E7EB"_s);
    options.accent = QColor(u"#536DFE"_s);
    options.handle = QColor(dark ? u"#4B5563"_s : u"#D1D5DB"_s);
    // Captures the flag by value, since the options are kept long after this function has
    // returned.
    options.buildTag = [dark](const QString& text, QWidget* parent) {
        return MeetingInviteSheet::buildSheetTag(dark, text, parent);
    };
    return options;
}

MeetingInviteSheet::MeetingInviteSheet(QList<ChatMember> candidates, bool dark, QWidget* parent)
    : MeetingInviteSheet(std::move(candidates), MeetingInviteSheetOptions::meetingScreen(dark), parent) {}

MeetingInviteSheet::MeetingInviteSheet(QList<ChatMember> candidates, MeetingInviteSheetOptions options,
                                       QWidget* parent)
    : QWidget(parent), m_candidates(std::move(candidates)), m_options(std::move(options)) {
    // Read the options through the member from here on: the parameter of the same content has been
    // moved from and may be empty.
    const MeetingInviteSheetOptions& o = m_options;
    setObjectName(o.objectName);
    // A plain QWidget subclass paints no style sheet background without this attribute. The
    // selector uses the object name so that the card's background and rounding stay on the sheet
    // and do not spread to its children.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(
        u"QWidget#%1 { background: %2; border-top-left-radius: %3px; "
        u"border-top-right-radius: %3px; }"_s.arg(o.objectName, o.card.name(),
                                                  QString::number(o.cornerRadius)));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, o.dragHandle ? 10 : 12, 16, 16);
    column->setSpacing(10);

    if (o.dragHandle) {
        auto* handle = new QFrame(this);
        handle->setObjectName(u"invite_drag_handle"_s);
        handle->setFixedSize(40, 4);
        handle->setStyleSheet(u"background: %1; border-radius: 2px;"_s.arg(o.handle.name()));
        column->addWidget(handle, 0, Qt::AlignHCenter);
    }

    auto* title = new QLabel(_meetingText(u"Invite Group Members"_s, u"邀请群成员"_s, u"邀請群成員"_s), this);
    title->setObjectName(u"invite_title"_s);
    title->setStyleSheet(u"color: %1; font-size: 17px; font-weight: 700;"_s.arg(o.text.name()));
    column->addWidget(title);
    auto* subtitle = new QLabel(o.subtitle, this);
    subtitle->setObjectName(u"invite_subtitle"_s);
    subtitle->setStyleSheet(o.styledRowTexts ? u"color: %1; font-size: 13px;"_s.arg(o.secondaryText.name())
                                             : u"color: %1;"_s.arg(o.text.name()));
    column->addWidget(subtitle);

    m_search = new QLineEdit(this);
    m_search->setObjectName(u"invite_search"_s);
    m_search->setPlaceholderText(o.searchHint);
    m_search->setAccessibleName(m_search->placeholderText());
    m_search->setClearButtonEnabled(true);
    // Typing and a call to setQuery() from outside take the same path, so the field and the rows
    // cannot show different queries.
    connect(m_search, &QLineEdit::textChanged, this, &MeetingInviteSheet::setQuery);
    column->addWidget(m_search);

    auto* tags = new QHBoxLayout();
    tags->setSpacing(8);
    // Counts all candidates, not the ones the search keeps, and is written once. With 12
    // candidates and a query matching 2, the tag still says 12.
    const QString count = QString::number(m_candidates.size());
    // The tag builder is called without a check, and its label is used right away, so the options
    // must carry one that returns a label. The confirm text, by contrast, may be left out.
    QLabel* available = o.buildTag(
        _meetingText(count + u" available"_s, u"可选 "_s + count + u" 人"_s, u"可選 "_s + count + u" 人"_s),
        this);
    available->setObjectName(u"invite_available_tag"_s);
    tags->addWidget(available);
    // Starts empty; the first rebuild writes the count.
    m_selectedTag = o.buildTag(QString(), this);
    m_selectedTag->setObjectName(u"invite_selected_tag"_s);
    tags->addWidget(m_selectedTag);
    tags->addStretch(1);
    column->addLayout(tags);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"invite_scroll"_s);
    // Lets the rows' container follow the viewport's size. Rows then take its full width, and the
    // stretch below them has spare height to absorb.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_rows = new QWidget(scroll);
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(8);
    scroll->setWidget(m_rows);
    column->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    QPushButton* cancelButton =
        _button(u"invite_cancel"_s, _meetingText(u"Cancel"_s, u"取消"_s, u"取消"_s), false);
    QPushButton* skipButton = _button(u"invite_skip"_s, _meetingText(u"Skip"_s, u"跳过"_s, u"跳過"_s), false);
    // Created without a text, which the rebuild supplies along with the number selected.
    m_confirmButton = _button(o.confirmName, QString(), true);
    connect(cancelButton, &QPushButton::clicked, this, &MeetingInviteSheet::cancel);
    connect(skipButton, &QPushButton::clicked, this, &MeetingInviteSheet::skip);
    connect(m_confirmButton, &QPushButton::clicked, this, &MeetingInviteSheet::confirm);
    const int share = o.equalButtons ? 1 : 0;
    buttons->addWidget(cancelButton, share);
    buttons->addWidget(skipButton, share);
    buttons->addWidget(m_confirmButton, share);
    column->addLayout(buttons);

    // Has to come after the selected tag, the confirm button and the rows' layout exist, because
    // it skips whichever of them is missing and they would stay blank.
    _rebuildRows();
    m_search->setFocus();
}

// Reads its height and colours from the stored options. Qt drops a radius over half the height, so
// the 12px corners need a button at least 24px tall; the default of 46 leaves ample room.
QPushButton* MeetingInviteSheet::_button(const QString& name, const QString& text, bool filled) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(name);
    button->setFixedHeight(m_options.buttonHeight);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        filled ? u"QPushButton { background: %1; color: white; border: none; "
                 u"border-radius: 12px; font-weight: 600; }"_s.arg(m_options.accent.name())
               : u"QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                 u"border-radius: 12px; }"_s.arg(m_options.outlinedText.name(), m_options.outline.name()));
    return button;
}

MeetingInviteSheet::~MeetingInviteSheet() = default;

// Takes the first non-empty of nickname, username and user id. Nothing is trimmed, so a nickname
// made of spaces still counts as a name.
QString MeetingInviteSheet::shownName(const ChatMember& member) {
    if (!member.nickname.isEmpty())
        return member.nickname;
    if (!member.username.isEmpty())
        return member.username;
    return member.userId;
}

// Static, so that meetingScreen() can hand it out as the tag builder before a sheet exists. The
// label belongs to the given parent.
QLabel* MeetingInviteSheet::buildSheetTag(bool dark, const QString& text, QWidget* parent) {
    auto* tag = new QLabel(text, parent);
    // As tall as its rounding: a radius over half the height is dropped, and the chip drawn square.
    tag->setFixedHeight(20);
    tag->setAlignment(Qt::AlignCenter);
    tag->setStyleSheet(
        u"QLabel { background: %1; color: %2; border-radius: 10px; padding: 0 10px; "
        u"font-size: 12px; font-weight: 600; }"_s.arg(dark ? u"#374151"_s : u"#EEF2FF"_s,
                                                      dark ? u"#C7D2FE"_s : u"#3B5BDB"_s));
    return tag;
}

QList<ChatMember> MeetingInviteSheet::filterCandidates(const QList<ChatMember>& candidates,
                                                       const QString& query) {
    // Trimming and lower-casing happen once for the query; each field is lower-cased as it is
    // compared. A query of " AnN " therefore searches for "ann", and one of blanks alone keeps
    // everyone.
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return candidates;
    QList<ChatMember> kept;
    for (const ChatMember& member : candidates) {
        const QString name = member.nickname.isEmpty() ? member.username : member.nickname;
        // Matches anywhere in a field, not just at its start. The username is searched even when a
        // nickname hides it: a member shown as "Bob" with the username "ann7" is kept for "ann".
        // The candidates' order is preserved.
        if (name.toLower().contains(needle) || member.username.toLower().contains(needle) ||
            member.userId.toLower().contains(needle))
            kept.append(member);
    }
    return kept;
}

void MeetingInviteSheet::setQuery(const QString& query) {
    if (query == m_query)
        return;
    // Stored before the field is written. Setting the field's text emits textChanged, which
    // re-enters this function with the same query and stops at the check above, so one change
    // costs one rebuild.
    m_query = query;
    if (m_search && m_search->text() != query)
        m_search->setText(query);
    _rebuildRows();
}

// Decides from the selection as it is now, not from what the tapped row was showing when it was
// built.
void MeetingInviteSheet::toggle(const QString& userId) {
    setSelected(userId, !m_selected.contains(userId));
}

void MeetingInviteSheet::setSelected(const QString& userId, bool selected) {
    // Keeps each id in the list at most once and spares a rebuild when nothing changes. The id is
    // stored as given, without a lookup among the candidates.
    if (selected == m_selected.contains(userId))
        return;
    // Appending is what gives the answer its order. Selecting A, then B, then deselecting and
    // reselecting A leaves B, A.
    if (selected)
        m_selected.append(userId);
    else
        m_selected.removeAll(userId);
    _rebuildRows();
}

// Runs the same filter as the rebuild, so the ids come in the order of the rows on screen.
QStringList MeetingInviteSheet::shownIds() const {
    QStringList ids;
    for (const ChatMember& member : filterCandidates(m_candidates, m_query))
        ids.append(member.userId);
    return ids;
}

// Sends no list at all, as opposed to the empty list of Skip, so a receiver must test the optional
// before reading it.
void MeetingInviteSheet::cancel() {
    _answer(std::nullopt);
}

void MeetingInviteSheet::skip() {
    _answer(QStringList());
}

// Sends every selected id, including members the current search hides. With nothing selected the
// list is empty, the same value Skip sends.
void MeetingInviteSheet::confirm() {
    _answer(m_selected);
}

void MeetingInviteSheet::_answer(const std::optional<QStringList>& ids) {
    if (m_answered)
        return;
    // Set before the signal goes out, so a receiver that calls cancel() or another button's
    // function while handling the answer does not cause a second one. The sheet neither hides nor
    // closes itself here.
    m_answered = true;
    Q_EMIT answered(ids);
}

// Updates the counts first, ahead of the early returns, so they are right even when no row is left
// to show.
void MeetingInviteSheet::_rebuildRows() {
    const MeetingInviteSheetOptions& o = m_options;
    const QString count = QString::number(m_selected.size());
    if (m_selectedTag)
        m_selectedTag->setText(_meetingText(count + u" selected"_s, u"已选 "_s + count + u" 人"_s,
                                            u"已選 "_s + count + u" 人"_s));
    if (m_confirmButton && o.confirmText)
        m_confirmButton->setText(o.confirmText(int(m_selected.size())));
    if (!m_rowsLayout)
        return;
    // Empties the layout from the front until takeAt() returns null. Old widgets are hidden at
    // once so they do not show beside the new rows, but deleted later, because the tap that led
    // here may still be running inside one of them. The layout items are ours after takeAt(); the
    // trailing stretch is one without a widget.
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const QList<ChatMember> shown = filterCandidates(m_candidates, m_query);
    // Covers both a group without candidates and a query that matches nobody.
    if (shown.isEmpty()) {
        auto* empty = new QLabel(o.emptyText, m_rows);
        empty->setObjectName(u"invite_empty"_s);
        empty->setAlignment(Qt::AlignCenter);
        m_rowsLayout->addWidget(empty, 1);
        return;
    }
    for (const ChatMember& member : shown) {
        // A copy for the callbacks below, which outlive this loop; the member itself lives in a
        // local list that is gone when the function returns.
        const QString userId = member.userId;
        const bool selected = m_selected.contains(userId);
        // With a nickname "Bob" and username "ann7" the row reads "Bob" over "ann7"; without a
        // username the id takes the second line.
        const QString secondLine = member.username.isEmpty() ? member.userId : member.username;
        auto* row = new MeetingInviteRow([this, userId] { toggle(userId); }, shownName(member), secondLine,
                                         selected, m_rows);
        // The style sheets below select by this name. Labels are QFrames too, so a selector by
        // class alone would draw the border or tint on the row's texts as well.
        row->setObjectName(u"invite_row_"_s + userId);
        row->setProperty("selected", selected);
        // The tint is written with its alpha, which a translucent colour needs; the border colours
        // use the short form, which drops it.
        if (o.outlineSelected)
            row->setStyleSheet(u"QFrame#%1 { border: 1px solid %2; border-radius: 12px; }"_s.arg(
                row->objectName(), selected ? o.accent.name() : o.rowBorder.name()));
        else
            row->setStyleSheet(u"QFrame#%1 { background: %2; border-radius: 10px; }"_s.arg(
                row->objectName(), selected ? o.selectedTint.name(QColor::HexArgb) : u"transparent"_s));
        auto* line = new QHBoxLayout(row);
        if (o.outlineSelected)
            line->setContentsMargins(10, 8, 10, 8);
        else
            line->setContentsMargins(8, 6, 8, 6);
        line->setSpacing(10);
        // Unlike shownName(), this does not fall back to the user id, which the avatar receives as
        // a separate argument.
        const QString avatarName = member.nickname.isEmpty() ? member.username : member.nickname;
        line->addWidget(new AvatarWidget(avatarName, member.avatar, member.userId, 34, std::nullopt,
                                         o.circleAvatars, row));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(o.styledRowTexts ? 1 : 0);
        auto* name = new QLabel(shownName(member), row);
        name->setObjectName(u"invite_row_name"_s);
        name->setStyleSheet(o.styledRowTexts ? u"color: %1; font-weight: 700;"_s.arg(o.text.name())
                                             : u"color: %1;"_s.arg(o.text.name()));
        texts->addWidget(name);
        auto* second = new QLabel(secondLine, row);
        second->setObjectName(u"invite_row_sub"_s);
        second->setStyleSheet(
            u"color: %1; font-size: 12px;"_s.arg((o.styledRowTexts ? o.secondaryText : o.text).name()));
        texts->addWidget(second);
        line->addLayout(texts, 1);
        auto* check = new MeetingInviteCheck(o.secondaryText, o.accent, row);
        check->setObjectName(u"invite_row_check"_s);
        check->setAccessibleName(shownName(member));
        // Done before connecting, or each rebuild would queue a needless setSelected() for every
        // member already selected.
        check->setChecked(selected);
        // Passes on the wanted state, not a flip. If the selection has already reached that state
        // when the queued call runs, setSelected() finds nothing to do; if the sheet is destroyed
        // first, Qt drops the call.
        connect(check, &QCheckBox::toggled, this, [this, userId](bool ticked) {
            // Later: the box belongs to the rows the change rebuilds.
            QMetaObject::invokeMethod(
                this, [this, userId, ticked] { setSelected(userId, ticked); }, Qt::QueuedConnection);
        });
        line->addWidget(check);
        m_rowsLayout->addWidget(row);
    }
    // Takes up the spare height, so a few rows stay at the top at their own height and are not
    // spread over the area.
    m_rowsLayout->addStretch(1);
}

}  // namespace zuvaro::app

#include "moc_meeting_invite_sheet.cpp"
