// Choosing the members to invite to a group meeting.
#include "app/features/chat/pages/chat_detail_meeting_invite_picker.h"

#include "app/core/services/auth/auth_service.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/brightness.h"
#include "app/features/chat/pages/chat_detail_header_icons.h"
#include "app/features/chat/pages/chat_detail_meetings.h"
#include "app/features/chat/pages/chat_detail_page.h"
#include "app/features/chat/pages/chat_detail_texts.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/completion.h"
#include "framework/state/provider_container.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// One candidate's row; a tap anywhere toggles it.
class InviteCandidateRow : public QFrame {
public:
    InviteCandidateRow(std::function<void()> onTap, QWidget* parent)
        : QFrame(parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

QString pickerText(const QString& en, const QString& zhCN, const QString& zhTW) {
    return chat_texts::localized(en, zhCN, zhTW);
}

QPushButton* pickerButton(const QString& name, const QString& text, bool filled, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setFixedHeight(48);
    button->setCursor(Qt::PointingHandCursor);
    const QColor primary = AppColors::primaryFor(parent);
    button->setStyleSheet(
        filled ? u"QPushButton { background: %1; color: white; border: none; border-radius: 12px; "
                 u"font-weight: 600; }"_s.arg(primary.name())
               : u"QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                 u"border-radius: 12px; }"_s.arg(AppColors::textPrimaryFor(parent).name(),
                                                 AppColors::controlBorderFor(parent).name()));
    return button;
}

}  // namespace

MeetingInvitePickerSheet::MeetingInvitePickerSheet(QList<ChatMember> candidates, QWidget* parent)
    : QWidget(parent), m_candidates(std::move(candidates)) {
    setObjectName(u"meeting_invite_picker"_s);
    styleSheetCard(this);
    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    auto* title = new QLabel(pickerText(u"Invite Group Members"_s, u"邀请群成员"_s, u"邀請群成員"_s), this);
    title->setObjectName(u"invite_title"_s);
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::Bold);
    title->setFont(titleFont);
    column->addWidget(title);
    column->addWidget(new QLabel(pickerText(u"Choose members to invite"_s, u"从群成员里选择需要加入的人"_s,
                                            u"從群成員中選擇需要加入的人"_s),
                                 this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(u"invite_search"_s);
    m_search->setPlaceholderText(pickerText(u"Search nickname / username / UUID"_s,
                                            u"搜索昵称 / 用户名 / UUID"_s,
                                            u"搜尋暱稱 / 使用者名稱 / UUID"_s));
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text); });
    column->addWidget(m_search);
    auto* tags = new QHBoxLayout();
    tags->setSpacing(8);
    const QString count = QString::number(m_candidates.size());
    QWidget* available = ChatMeetingController::buildSheetTag(
        dark,
        pickerText(count + u" available"_s, u"可选 "_s + count + u" 人"_s, u"可選 "_s + count + u" 人"_s),
        this);
    available->setObjectName(u"invite_available_tag"_s);
    tags->addWidget(available);
    m_selectedTag = static_cast<QLabel*>(ChatMeetingController::buildSheetTag(dark, QString(), this));
    m_selectedTag->setObjectName(u"invite_selected_tag"_s);
    tags->addWidget(m_selectedTag);
    tags->addStretch(1);
    column->addLayout(tags);
    auto* scroll = new QScrollArea(this);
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
        pickerButton(u"invite_cancel"_s, pickerText(u"Cancel"_s, u"取消"_s, u"取消"_s), false, this);
    QPushButton* skipButton =
        pickerButton(u"invite_skip"_s, pickerText(u"Skip"_s, u"跳过"_s, u"跳過"_s), false, this);
    QPushButton* startButton =
        pickerButton(u"invite_start"_s, pickerText(u"Start"_s, u"发起"_s, u"發起"_s), true, this);
    connect(cancelButton, &QPushButton::clicked, this, &MeetingInvitePickerSheet::cancel);
    connect(skipButton, &QPushButton::clicked, this, &MeetingInvitePickerSheet::skip);
    connect(startButton, &QPushButton::clicked, this, &MeetingInvitePickerSheet::start);
    buttons->addWidget(cancelButton);
    buttons->addWidget(skipButton);
    buttons->addWidget(startButton);
    column->addLayout(buttons);
    rebuildRows();
}

MeetingInvitePickerSheet::~MeetingInvitePickerSheet() = default;

QString MeetingInvitePickerSheet::shownName(const ChatMember& member) {
    if (!member.nickname.isEmpty())
        return member.nickname;
    if (!member.username.isEmpty())
        return member.username;
    return member.userId;
}

QList<ChatMember> MeetingInvitePickerSheet::filterCandidates(const QList<ChatMember>& candidates,
                                                             const QString& query) {
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return candidates;
    QList<ChatMember> kept;
    for (const ChatMember& member : candidates) {
        const QString name = member.nickname.isEmpty() ? member.username : member.nickname;
        if (name.toLower().contains(needle) || member.username.toLower().contains(needle) ||
            member.userId.toLower().contains(needle))
            kept.append(member);
    }
    return kept;
}

void MeetingInvitePickerSheet::setQuery(const QString& query) {
    if (query == m_query)
        return;
    m_query = query;
    if (m_search && m_search->text() != query)
        m_search->setText(query);
    rebuildRows();
}

void MeetingInvitePickerSheet::toggle(const QString& userId) {
    if (m_selected.contains(userId))
        m_selected.removeAll(userId);
    else
        m_selected.append(userId);
    rebuildRows();
}

QStringList MeetingInvitePickerSheet::shownIds() const {
    QStringList ids;
    for (const ChatMember& member : filterCandidates(m_candidates, m_query))
        ids.append(member.userId);
    return ids;
}

void MeetingInvitePickerSheet::cancel() {
    answer(std::nullopt);
}

void MeetingInvitePickerSheet::skip() {
    answer(QStringList());
}

void MeetingInvitePickerSheet::start() {
    answer(m_selected);
}

void MeetingInvitePickerSheet::answer(const std::optional<QStringList>& ids) {
    if (m_answered)
        return;
    m_answered = true;
    Q_EMIT answered(ids);
}

void MeetingInvitePickerSheet::rebuildRows() {
    if (m_selectedTag) {
        const QString count = QString::number(m_selected.size());
        m_selectedTag->setText(
            pickerText(count + u" selected"_s, u"已选 "_s + count + u" 人"_s, u"已選 "_s + count + u" 人"_s));
    }
    if (!m_rowsLayout)
        return;
    while (QLayoutItem* item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<ChatMember> shown = filterCandidates(m_candidates, m_query);
    if (shown.isEmpty()) {
        auto* empty = new QLabel(
            pickerText(u"No members available to invite"_s, u"未找到可邀请成员"_s, u"未找到可邀請成員"_s),
            m_rows);
        empty->setObjectName(u"invite_empty"_s);
        empty->setAlignment(Qt::AlignCenter);
        m_rowsLayout->addWidget(empty);
        m_rowsLayout->addStretch(1);
        return;
    }
    const QColor highlight = AppColors::primaryWithOpacity(this, 0.10);
    for (const ChatMember& member : shown) {
        const QString userId = member.userId;
        const bool selected = m_selected.contains(userId);
        auto* row = new InviteCandidateRow([this, userId] { toggle(userId); }, m_rows);
        row->setObjectName(u"invite_row_"_s + userId);
        row->setProperty("selected", selected);
        row->setStyleSheet(u"QFrame#%1 { background: %2; border-radius: 10px; }"_s.arg(
            row->objectName(), selected ? highlight.name(QColor::HexArgb) : u"transparent"_s));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        line->setSpacing(10);
        line->addWidget(new AvatarWidget(shownName(member), member.avatar, member.userId, 34));
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        texts->addWidget(new QLabel(shownName(member), row));
        auto* second = new QLabel(member.username.isEmpty() ? member.userId : member.username, row);
        QFont small = second->font();
        small.setPixelSize(12);
        second->setFont(small);
        texts->addWidget(second);
        line->addLayout(texts, 1);
        auto* check = new QCheckBox(row);
        check->setChecked(selected);
        connect(check, &QCheckBox::toggled, this, [this, userId](bool ticked) {
            if (ticked != m_selected.contains(userId))
                QMetaObject::invokeMethod(
                    this, [this, userId] { toggle(userId); }, Qt::QueuedConnection);
        });
        line->addWidget(check);
        m_rowsLayout->addWidget(row);
    }
    m_rowsLayout->addStretch(1);
}

// ---- the meetings' side ----

QCoro::Task<std::optional<QStringList>> ChatMeetingController::_showMeetingInvitePickerCompact() {
    const QPointer<ChatMeetingController> self(this);
    ProviderContainer& container = m_container;
    const QString chatId = m_page.chatId();
    ProviderSubscription watch = container.watch(chatMembersProvider(chatId));
    std::optional<QList<ChatMember>> members;
    for (;;) {
        if (!self || !self->m_mounted)
            co_return std::nullopt;
        ChatMembersNotifier& notifier = container.read(chatMembersProvider(chatId));
        const AsyncValue<QList<ChatMember>>& value = notifier.state();
        if (value.hasValue()) {
            members = *value.value;
            break;
        }
        if (value.hasError()) {
            Q_EMIT self->noticeRequested(chat_texts::localized(u"Failed to load group members"_s,
                                                               u"加载群成员失败"_s, u"載入群成員失敗"_s),
                                         true);
            co_return std::nullopt;
        }
        auto done = std::make_shared<Completion>();
        QObject context;
        QObject::connect(&notifier, &NotifierBase::stateChanged, &context, [done] { done->complete(); });
        QObject::connect(&notifier, &QObject::destroyed, &context, [done] { done->complete(); });
        QObject::connect(self.data(), &QObject::destroyed, &context, [done] { done->complete(); });
        Completion::Awaiter waiter = done->wait();
        co_await waiter;
    }
    const QString me = container.read(authServiceProvider).state().accountId();
    QList<ChatMember> candidates;
    for (const ChatMember& member : std::as_const(*members)) {
        if (!member.userId.isEmpty() && member.userId != me)
            candidates.append(member);
    }
    if (candidates.isEmpty())
        co_return QStringList();

    QWidget* host = self->m_page.window();
    auto* picker = new MeetingInvitePickerSheet(candidates);
    ModalBottomSheet::Options options;
    options.initialFraction = 0.82;
    options.minFraction = 0.82;
    options.maxFraction = 0.82;
    auto* sheet = new ModalBottomSheet(host, picker, options);
    sheet->setObjectName(u"meeting_invite_sheet"_s);
    auto answer = std::make_shared<std::optional<QStringList>>();
    auto done = std::make_shared<Completion>();
    const QPointer<ModalBottomSheet> guard(sheet);
    QObject::connect(picker, &MeetingInvitePickerSheet::answered, sheet,
                     [answer, guard](const std::optional<QStringList>& ids) {
                         *answer = ids;
                         if (guard)
                             guard->dismiss();
                     });
    QObject::connect(sheet, &ModalBottomSheet::closed, self.data(), [done] { done->complete(); });
    QObject::connect(self.data(), &QObject::destroyed, sheet, [done] { done->complete(); });
    sheet->open();
    Completion::Awaiter waiter = done->wait();
    co_await waiter;
    if (!self || !self->m_mounted)
        co_return std::nullopt;
    co_return *answer;
}

}  // namespace zuvaro::app

#include "moc_chat_detail_meeting_invite_picker.cpp"
