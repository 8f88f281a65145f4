#include "app/features/group/pages/group_profile_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/keyed_text.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/providers/chat_list_ui_providers.h"
#include "app/features/group/pages/add_member_sheet.h"
#include "app/features/group/pages/group_announcements_page.h"
#include "app/features/group/pages/group_member_cell.h"
#include "app/features/group/pages/group_qr_code_page.h"
#include "app/features/profile/common/group_profile_kit.h"
#include "app/features/profile/common/join_requests_page.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/profile/common/profile_media_openers.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/official_badge.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/router/location.h"
#include "framework/router/router.h"
#include "framework/while_alive.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kTopBarHeight = 56;
constexpr int kAvatarSize = 100;
constexpr int kMemberRowHeight = 64;
constexpr int kDotSize = 10;

QString tableText(QStringView key) {
    return AppLocalizations::current().get(key);
}

QString iconPath(QStringView name) {
    return MediaSourcePolicy::assetFilePath(QString(u"assets/icons/group_profile/"_s + name.toString()));
}

QToolButton* barButton(QWidget* parent, const QString& objectName, ProfileIcon icon, const QColor& color) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(24, 24));
    button->setIcon(QIcon(profileIconPixmap(icon, color, 24, parent->devicePixelRatioF())));
    return button;
}

// The sections of the list sit 16 px from its sides.
QWidget* inset(QWidget* child, QWidget* parent, int top = 0, int bottom = 16) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, top, 16, bottom);
    layout->addWidget(child);
    return box;
}

QString memberSignature(const ChatMember& m) {
    return QStringList{m.userId,
                       m.displayName(),
                       QString::number(m.role),
                       m.isOnline ? u"1"_s : u"0"_s,
                       m.isMuted ? u"1"_s : u"0"_s,
                       m.muteStatusText(),
                       m.avatar.value_or(QString()),
                       m.nicknameColor.value_or(QString()),
                       m.emojiAvatar.value_or(QString()),
                       QString::number(m.vip.level),
                       m.vip.badge,
                       m.vip.badgeIcon,
                       m.vip.isActive ? u"1"_s : u"0"_s}
        .join(QChar(0x1f));
}

// The search field of the members card, which tells its page when it gains or loses focus, so
// that a field built again takes the focus back.
class MemberSearchField : public QLineEdit {
public:
    MemberSearchField(std::function<void(bool)> onFocus, QWidget* parent)
        : QLineEdit(parent), m_onFocus(std::move(onFocus)) {}

protected:
    void focusInEvent(QFocusEvent* event) override {
        QLineEdit::focusInEvent(event);
        if (m_onFocus)
            m_onFocus(true);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        // A row taken away by the list loses the focus too; that is no choice of the user's.
        if (m_onFocus && isVisible())
            m_onFocus(false);
    }

private:
    std::function<void(bool)> m_onFocus;
};

}  // namespace

GroupProfilePage::GroupProfilePage(ProviderContainer& container, const QString& groupId,
                                   const std::optional<QString>& name, const std::optional<QString>& avatar,
                                   bool embedded, QWidget* parent)
    : ChatProfileScreen(container, groupId, name, avatar, embedded, Refusal::keepsLastChat, kTopBarHeight,
                        u"groupProfileList"_s, u"groupTopBar"_s, parent) {
    setObjectName(u"GroupProfilePage"_s);
    m_searchTimer = new ClockTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchDelayMs);
    connect(m_searchTimer, &ClockTimer::timeout, this, [this] { applySearchQuery(m_state.searchText); });

    QHBoxLayout* bar = topBarLayout();
    const QColor ink = groupProfileInkFor(this);
    m_back = barButton(m_topBar, u"groupBack"_s, ProfileIcon::back, ink);
    setAccessibleNameTexts(m_back, u"Back"_s, u"返回"_s, u"返回"_s);
    connect(m_back, &QToolButton::clicked, this, [this] { _onBackPressed(); });
    bar->addWidget(m_back);
    bar->addStretch(1);
    m_more = barButton(m_topBar, u"groupMore"_s, ProfileIcon::more, ink);
    setAccessibleNameTexts(m_more, u"More"_s, u"更多"_s, u"更多"_s);
    connect(m_more, &QToolButton::clicked, this, [this] { _showMoreMenu(); });
    bar->addWidget(m_more);
    m_moreDot = new QWidget(m_more);
    m_moreDot->setObjectName(u"groupMoreDot"_s);
    m_moreDot->setFixedSize(kDotSize, kDotSize);
    m_moreDot->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_moreDot->setStyleSheet(u"background: #F44336; border-radius: 5px;"_s);
    m_moreDot->move(m_more->width() - kDotSize - 4, 4);
    m_moreDot->hide();
    render();
}

GroupProfilePage::~GroupProfilePage() {
    m_closing = true;
    m_searchTimer->stop();
    closeSheet();
    if (m_addSheet)
        m_addSheet->dismiss();
}

bool GroupProfilePage::follows(const ProviderBase* provider) const {
    return provider == m_membersSource;
}

void GroupProfilePage::watchMembers() {
    for (const QMetaObject::Connection& c : std::as_const(m_memberConnections))
        disconnect(c);
    m_memberConnections.clear();
    const QString query = m_state.memberQuery.trimmed();
    const auto changed = [this] { render(); };
    if (query.isEmpty()) {
        const auto& provider = chatMembersProvider(m_chatId);
        m_membersSource = &provider;
        m_membersWatch = m_container.watch(provider);
        m_memberConnections.append(
            connect(&m_container.read(provider), &NotifierBase::stateChanged, this, changed));
    } else {
        const auto& provider = chatMemberSearchProvider(ChatMemberSearchKey{m_chatId, query});
        m_membersSource = &provider;
        m_membersWatch = m_container.watch(provider);
        m_memberConnections.append(
            connect(&m_container.read(provider), &NotifierBase::stateChanged, this, changed));
    }
}

GroupMemberListView GroupProfilePage::memberList() const {
    GroupMemberListView view;
    if (!m_started || !m_membersSource)
        return view;
    const QString query = m_state.memberQuery.trimmed();
    const AsyncValue<QList<ChatMember>>& value =
        query.isEmpty()
            ? m_container.read(chatMembersProvider(m_chatId)).state()
            : m_container.read(chatMemberSearchProvider(ChatMemberSearchKey{m_chatId, query})).state();
    view.loading = value.isLoading();
    view.failed = value.hasError();
    if (value.hasValue())
        view.members = *value.value;
    return view;
}

bool GroupProfilePage::searchTimerActive() const {
    return m_searchTimer->isActive();
}

QStringList GroupProfilePage::membershipTexts() const {
    QStringList texts;
    if (QWidget* section = row(u"membership"_s)) {
        for (PanelCell* cell : section->findChildren<PanelCell*>())
            texts.append(cell->titleText());
    }
    return texts;
}

// ---- showing -----------------------------------------------------------------------------

void GroupProfilePage::render() {
    if (m_closing)
        return;
    const std::optional<Chat> shown = chat();
    const qint64 role = myRole();
    const QString look = AppLocalizations::currentLanguage() == AppLanguage::en
                             ? u"en"_s
                             : (AppLocalizations::currentLanguage() == AppLanguage::zhTW ? u"tw"_s : u"cn"_s);
    const QString theme = look + QString::number(int(AppColors::brightnessOf(this)));
    const auto revision = [&theme](const QString& signature) { return quint64(qHash(theme + signature)); };
    const auto make = [this](QWidget* (GroupProfilePage::*builder)(QWidget*)) {
        return [this, builder](QWidget* parent) { return (this->*builder)(parent); };
    };
    const GroupMemberListView members = memberList();
    const bool loadingNoChat = detailLoadingWithoutChat();
    QList<LazyListView::Row> rows;

    const QString countLine = shown           ? groupMemberCountText(shown->memberCount)
                              : loadingNoChat ? tableText(u"loading")
                                              : fallbackGroupName(std::nullopt);
    rows.append({u"identity"_s,
                 revision(QStringList{m_name.value_or(QString()), m_avatar.value_or(QString()), countLine,
                                      m_officialIds.contains(m_chatId) ? u"o"_s : QString()}
                              .join(u'|')),
                 200, make(&GroupProfilePage::buildIdentity)});
    const std::optional<bool> muted = chatListMuted();
    rows.append({u"actions"_s, revision(muted ? (*muted ? u"m"_s : u"u"_s) : u"-"_s), 110,
                 make(&GroupProfilePage::buildQuickActions)});
    rows.append({u"info"_s,
                 revision(QStringList{shown ? shown->description.value_or(QString()) : QString(),
                                      shown ? shown->username.value_or(QString()) : QString(),
                                      shown ? u"c"_s : (loadingNoChat ? u"l"_s : u"n"_s)}
                              .join(u'|')),
                 140, make(&GroupProfilePage::buildInfoSection)});
    const ChatMediaCounts counts = m_mediaCounts.value_or(ChatMediaCounts{});
    rows.append({u"media"_s,
                 revision(QStringList{QString::number(counts.media), QString::number(counts.file),
                                      QString::number(counts.link), QString::number(counts.voice),
                                      shown ? shown->inviteLink.value_or(QString()).trimmed() : QString()}
                              .join(u'|')),
                 330, make(&GroupProfilePage::buildMediaSection)});
    rows.append({u"membersHeader"_s,
                 revision(QStringList{
                     members.loading || members.failed ? QString() : QString::number(members.members.size()),
                     m_state.searching ? u"s"_s : QString()}
                              .join(u'|')),
                 48, make(&GroupProfilePage::buildMembersHeader)});
    // The members card: its rows in order, the first rounded at the top, the last at the bottom.
    QList<LazyListView::Row> card;
    const bool admin = shown && role >= 2;
    if (admin) {
        card.append({u"admin"_s, revision(shown->joinApproval ? u"j"_s : u"-"_s), 120,
                     make(&GroupProfilePage::buildAdminRows)});
    }
    if (m_state.searching)
        card.append({u"search"_s, revision(u"search"_s), 56, make(&GroupProfilePage::buildSearchRow)});
    if (members.loading || members.failed || members.members.isEmpty()) {
        const QString kind = members.loading ? u"loading"_s
                             : members.failed
                                 ? u"failed"_s
                                 : (m_state.memberQuery.trimmed().isEmpty() ? u"none"_s : u"nohit"_s);
        card.append({u"listState"_s, revision(kind), 80, make(&GroupProfilePage::buildListState)});
    }
    const int firstMember = int(card.size());
    for (qsizetype i = 0; i < members.members.size(); ++i) {
        const ChatMember member = members.members.at(i);
        const bool first = card.size() == firstMember && firstMember == 0;
        const bool last = i == members.members.size() - 1;
        card.append(
            {u"member:"_s + member.userId,
             revision(memberSignature(member) + (first ? u"F"_s : QString()) + (last ? u"L"_s : QString())),
             kMemberRowHeight,
             [this, member, first, last](QWidget* parent) -> QWidget* {
                 auto* cell = new MemberCell(
                     member, first, last, [this, member] { tapMember(member); }, parent);
                 cell->setFixedHeight(kMemberRowHeight);
                 return cell;
             },
             true});
    }
    // The card rows other than members learn their ends from the revision too.
    for (qsizetype i = 0; i < card.size(); ++i) {
        LazyListView::Row& entry = card[i];
        if (entry.key.startsWith(u"member:"))
            continue;
        const bool top = i == 0;
        const bool bottom = i == card.size() - 1;
        entry.revision = revision(QString::number(entry.revision) + (top ? u"T"_s : QString()) +
                                  (bottom ? u"B"_s : QString()));
        const auto build = entry.build;
        entry.build = [build, top, bottom](QWidget* parent) -> QWidget* {
            QWidget* content = build(nullptr);
            auto* box = new MembersCardRow(top, bottom, false, parent);
            auto* layout = new QVBoxLayout(box);
            layout->setContentsMargins(16, 0, 16, 0);
            layout->setSpacing(0);
            content->setParent(box);
            layout->addWidget(content);
            return box;
        };
    }
    rows.append(card);
    if (!loadingNoChat || shown) {
        rows.append({u"membership"_s, revision(QString::number(shown ? role : -1)), 80,
                     make(&GroupProfilePage::buildMembershipSection)});
    }
    rows.append({u"gap"_s, 0, 40,
                 [](QWidget* parent) {
                     auto* gap = new QWidget(parent);
                     gap->setFixedHeight(40);
                     return gap;
                 },
                 true});
    m_list->setRows(std::move(rows));
    updateMoreButton();
    refreshSearchRow();
    Q_EMIT rendered();
}

void GroupProfilePage::updateMoreButton() {
    if (m_closing)
        return;
    const std::optional<Chat> shown = chat();
    const qint64 role = myRole();
    m_more->setVisible(shown && role >= 1);
    const std::optional<int> pending = m_pendingCount->count();
    m_moreDot->setVisible(shown && role >= 2 && shown->joinApproval && pending && *pending > 0);
}

void GroupProfilePage::refreshSearchRow() {
    QWidget* search = row(u"search"_s);
    if (!search)
        return;
    if (auto* clear = search->findChild<QToolButton*>(u"memberSearchClear"_s))
        clear->setVisible(!m_state.memberQuery.isEmpty());
}

QWidget* GroupProfilePage::buildIdentity(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 8, 16, 20);
    column->setSpacing(10);
    const QString shownName =
        m_name && !m_name->trimmed().isEmpty() ? *m_name : fallbackGroupName(std::nullopt);
    auto* avatar = new AvatarWidget(shownName, m_avatar, m_chatId, kAvatarSize, std::nullopt, true, box);
    avatar->setObjectName(u"groupAvatar"_s);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addStretch(1);
    QLabel* name = profileLabel(shownName, 24, QFont::Bold, groupProfileInkFor(box), box);
    name->setObjectName(u"groupName"_s);
    nameRow->addWidget(name);
    if (m_officialIds.contains(m_chatId)) {
        auto* badge = new OfficialBadge(20, box);
        badge->setObjectName(u"groupVerified"_s);
        nameRow->addWidget(badge);
    }
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    const std::optional<Chat> shown = chat();
    const QString countLine = shown                        ? groupMemberCountText(shown->memberCount)
                              : detailLoadingWithoutChat() ? tableText(u"loading")
                                                           : fallbackGroupName(std::nullopt);
    QLabel* count = profileLabel(countLine, 15, QFont::Normal, groupProfileSubtleInkFor(box), box);
    count->setObjectName(u"groupCountLine"_s);
    column->addWidget(count, 0, Qt::AlignHCenter);
    return box;
}

QWidget* GroupProfilePage::buildQuickActions(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 0, 16, 20);
    row->setSpacing(12);
    const QColor ink = groupProfileInkFor(box);
    const bool muted = chatListMuted().value_or(false);
    PanelActionButton::Options mute;
    mute.assetPath = iconPath(u"lucide_bell_off.svg");
    mute.label = tableText(muted ? u"unmute" : u"mute");
    mute.on = muted;
    mute.toggleName = tableText(u"mute");
    mute.color = ink;
    if (muted)
        mute.gradient = {AppColors::withOpacity(ink, 0.18), AppColors::withOpacity(ink, 0.10)};
    mute.onTap = [this] { toggleGroupMute(); };
    auto* muteButton = new PanelActionButton(ProfileListStyle::group, mute, box);
    muteButton->setObjectName(u"groupMuteAction"_s);
    row->addWidget(muteButton, 1);
    PanelActionButton::Options search;
    search.assetPath = iconPath(u"lucide_search.svg");
    search.label = tableText(u"search");
    search.color = ink;
    search.onTap = [this] {
        openSearchMessages(m_container, ProfileCopy::group, m_chatId, fallbackGroupName(m_name));
    };
    auto* searchButton = new PanelActionButton(ProfileListStyle::group, search, box);
    searchButton->setObjectName(u"groupSearchAction"_s);
    row->addWidget(searchButton, 1);
    PanelActionButton::Options notices;
    notices.assetPath = iconPath(u"lucide_megaphone.svg");
    notices.label = pickText(u"Announcements"_s, u"公告"_s, u"公告"_s);
    notices.color = ink;
    notices.onTap = [this] { _openAnnouncements(); };
    auto* noticeButton = new PanelActionButton(ProfileListStyle::group, notices, box);
    noticeButton->setObjectName(u"groupAnnouncementsAction"_s);
    row->addWidget(noticeButton, 1);
    return box;
}

QWidget* GroupProfilePage::buildInfoSection(QWidget* parent) {
    const QList<QWidget*> cells = infoCells(u"group"_s, pickText(u"Group ID"_s, u"群组号"_s, u"群組號"_s),
                                            std::nullopt, [this] { copyGroupId(); });
    return inset(new PanelSection(ProfileListStyle::group, cells), parent);
}

QWidget* GroupProfilePage::buildMediaSection(QWidget* parent) {
    const ChatMediaCounts counts = m_mediaCounts.value_or(ChatMediaCounts{});
    const QColor ink = groupProfileInkFor(parent);
    struct MediaRow {
        const char16_t* key;
        const char16_t* icon;
        qint64 count;
        const char16_t* kind;
    };
    const MediaRow mediaRows[] = {
        {u"photos_and_videos", u"lucide_image.svg", counts.media, media_kind::media},
        {u"file", u"lucide_file.svg", counts.file, media_kind::file},
        {u"shared_links", u"lucide_link.svg", counts.link, media_kind::link},
        {u"voice_messages", u"lucide_mic.svg", counts.voice, media_kind::voice},
    };
    QList<QWidget*> cells;
    for (const MediaRow& media : mediaRows) {
        PanelCell::Options options;
        options.assetPath = iconPath(media.icon);
        options.iconColor = ink;
        options.title = tableText(media.key);
        options.trailing = buildCountTrailing(QString::number(media.count), ProfileListStyle::group);
        options.onTap = [this, title = options.title, kind = QString::fromUtf16(media.kind)] {
            openMediaList(m_container, ProfileCopy::group, m_chatId, kind, title);
        };
        auto* cell = new PanelCell(ProfileListStyle::group, options);
        cell->setObjectName(u"media_"_s + QString::fromUtf16(media.key));
        cells.append(cell);
    }
    const std::optional<Chat> shown = chat();
    if (shown && !shown->inviteLink.value_or(QString()).trimmed().isEmpty()) {
        PanelCell::Options options;
        options.assetPath = iconPath(u"lucide_qr_code.svg");
        options.iconColor = ink;
        options.title = pickText(u"Group QR Code"_s, u"群二维码"_s, u"群二維碼"_s);
        options.trailing = buildArrowTrailing();
        options.onTap = [this] { _showGroupQrCode(); };
        auto* cell = new PanelCell(ProfileListStyle::group, options);
        cell->setObjectName(u"groupQrRow"_s);
        cells.append(cell);
    }
    return inset(new PanelSection(ProfileListStyle::group, cells), parent);
}

QWidget* GroupProfilePage::buildMembersHeader(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(20, 4, 16, 8);
    row->setSpacing(8);
    const QColor subtle = groupProfileSubtleInkFor(box);
    row->addWidget(profileLabel(tableText(u"members"), 15, QFont::DemiBold, subtle, box));
    row->addStretch(1);
    const GroupMemberListView members = memberList();
    QLabel* count =
        profileLabel(members.loading || members.failed ? QString() : QString::number(members.members.size()),
                     15, QFont::Normal, subtle, box);
    count->setObjectName(u"memberCount"_s);
    row->addWidget(count);
    auto* toggle = new QToolButton(box);
    toggle->setObjectName(u"memberSearchToggle"_s);
    setAccessibleNameTexts(toggle, u"Search members"_s, u"搜索成员"_s, u"搜尋成員"_s);
    toggle->setAutoRaise(true);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setIconSize(QSize(20, 20));
    if (m_state.searching) {
        toggle->setText(u"✕"_s);
        toggle->setToolButtonStyle(Qt::ToolButtonTextOnly);
    } else {
        toggle->setIcon(QIcon(profileIconPixmap(ProfileIcon::search, subtle, 20, box->devicePixelRatioF())));
    }
    connect(toggle, &QToolButton::clicked, this, [this] {
        // The toggle's row is built again by the change: leave the click first.
        QMetaObject::invokeMethod(
            this, [this] { toggleSearching(); }, Qt::QueuedConnection);
    });
    row->addWidget(toggle);
    return box;
}

QWidget* GroupProfilePage::buildAdminRows(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QColor ink = groupProfileInkFor(box);
    PanelCell::Options add;
    add.icon = ProfileIcon::person;
    add.iconColor = ink;
    add.title = tableText(u"add_members");
    add.onTap = [this] { _showAddMemberSheet(); };
    auto* addCell = new PanelCell(ProfileListStyle::group, add, box);
    addCell->setObjectName(u"addMembersRow"_s);
    column->addWidget(addCell);
    auto* divider = new QWidget(box);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: %1;"_s.arg(AppColors::dividerFor(box).name(QColor::HexArgb)));
    column->addWidget(divider);
    const std::optional<Chat> shown = chat();
    if (shown && shown->joinApproval) {
        PanelCell::Options requests;
        requests.icon = ProfileIcon::person;
        requests.iconColor = ink;
        requests.title = tableText(u"join_requests");
        requests.trailing = new JoinRequestCountBadge(m_pendingCount);
        requests.onTap = [this] { fireAndForget(_showJoinRequests()); };
        auto* requestsCell = new PanelCell(ProfileListStyle::group, requests, box);
        requestsCell->setObjectName(u"joinRequestsRow"_s);
        column->addWidget(requestsCell);
        auto* second = new QWidget(box);
        second->setFixedHeight(1);
        second->setStyleSheet(divider->styleSheet());
        column->addWidget(second);
    }
    return box;
}

QWidget* GroupProfilePage::buildSearchRow(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 8, 8, 8);
    row->setSpacing(8);
    const QColor subtle = groupProfileSubtleInkFor(box);
    auto* icon = new QLabel(box);
    icon->setPixmap(profileIconPixmap(ProfileIcon::search, subtle, 18, box->devicePixelRatioF()));
    row->addWidget(icon);
    QPointer<GroupProfilePage> page(this);
    auto* field = new MemberSearchField(
        [page](bool focused) {
            if (page)
                page->m_searchFocused = focused;
        },
        box);
    field->setObjectName(u"memberSearchField"_s);
    field->setFrame(false);
    field->setPlaceholderText(pickText(u"Search member nickname or username"_s, u"搜索成员昵称或用户名"_s,
                                       u"搜尋成員暱稱或使用者名稱"_s));
    field->setAccessibleName(field->placeholderText());
    field->setText(m_state.searchText);
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_state.searchText = text;
        _onMemberSearchChanged(text);
    });
    row->addWidget(field, 1);
    auto* clear = new QToolButton(box);
    clear->setObjectName(u"memberSearchClear"_s);
    clear->setAutoRaise(true);
    clear->setText(u"✕"_s);
    clear->setVisible(!m_state.memberQuery.isEmpty());
    connect(clear, &QToolButton::clicked, this, [this] {
        QMetaObject::invokeMethod(
            this, [this] { clearMemberSearch(); }, Qt::QueuedConnection);
    });
    row->addWidget(clear);
    if (m_searchFocused)
        QMetaObject::invokeMethod(
            field, [field] { field->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    return box;
}

QWidget* GroupProfilePage::buildListState(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 20, 16, 20);
    column->setSpacing(10);
    const GroupMemberListView members = memberList();
    if (members.loading) {
        auto* spinner = new PanelSpinner(24, 2.5, AppColors::primaryFor(box), box);
        spinner->setObjectName(u"memberSpinner"_s);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        return box;
    }
    QString text;
    if (members.failed)
        text = tableText(u"loading_failed");
    else if (!m_state.memberQuery.trimmed().isEmpty())
        text = pickText(u"No members found"_s, u"未找到成员"_s, u"未找到成員"_s);
    else
        text = pickText(u"No members"_s, u"暂无成员"_s, u"暫無成員"_s);
    QLabel* label = profileLabel(text, 15, QFont::Normal, groupProfileSubtleInkFor(box), box);
    label->setObjectName(u"memberListText"_s);
    column->addWidget(label, 0, Qt::AlignHCenter);
    if (members.failed) {
        auto* retry = new QPushButton(tableText(u"retry"), box);
        retry->setObjectName(u"memberRetry"_s);
        retry->setCursor(Qt::PointingHandCursor);
        connect(retry, &QPushButton::clicked, this, [this] {
            QMetaObject::invokeMethod(
                this, [this] { retryMemberList(); }, Qt::QueuedConnection);
        });
        column->addWidget(retry, 0, Qt::AlignHCenter);
    }
    return box;
}

QWidget* GroupProfilePage::buildMembershipSection(QWidget* parent) {
    const std::optional<Chat> shown = chat();
    const qint64 role = myRole();
    const auto cell = [](const QString& objectName, const QString& title, bool red,
                         std::function<void()> tap) {
        PanelCell::Options options;
        options.title = title;
        if (red)
            options.titleColor = profileRed();
        options.onTap = std::move(tap);
        auto* made = new PanelCell(ProfileListStyle::group, options);
        made->setObjectName(objectName);
        return made;
    };
    QList<QWidget*> cells;
    if (shown && role == ChatMember::kRoleOwner) {
        cells.append(cell(u"clearGroupRow"_s,
                          pickText(u"Clear group messages"_s, u"清空群消息"_s, u"清空群訊息"_s), true,
                          [this] { _showClearGroupMessagesDialog(); }));
        cells.append(
            cell(u"deleteGroupRow"_s, tableText(u"delete_group"), true, [this] { _showDissolveDialog(); }));
    } else if (shown && role >= 1) {
        cells.append(
            cell(u"leaveGroupRow"_s, tableText(u"leave_group"), true, [this] { _showLeaveDialog(); }));
    } else {
        cells.append(cell(u"joinGroupRow"_s, tableText(u"join_group"), false,
                          [this] { fireAndForget(_joinGroup()); }));
    }
    return inset(new PanelSection(ProfileListStyle::group, cells), parent, 16);
}

// ---- the screen's operations -------------------------------------------------------------

void GroupProfilePage::_onMemberSearchChanged(const QString& text) {
    m_state.searchText = text;
    m_searchTimer->start();
}

void GroupProfilePage::applySearchQuery(const QString& text) {
    if (m_closing)
        return;
    const bool sourceChanges = text.trimmed() != m_state.memberQuery.trimmed();
    m_state.memberQuery = text;
    if (sourceChanges && m_started)
        watchMembers();
    render();
}

void GroupProfilePage::toggleSearching() {
    if (m_closing)
        return;
    m_state.searching = !m_state.searching;
    if (m_state.searching) {
        m_searchFocused = true;
        render();
        return;
    }
    m_searchFocused = false;
    m_searchTimer->stop();
    m_state.searchText.clear();
    applySearchQuery(QString());
}

void GroupProfilePage::clearMemberSearch() {
    if (m_closing)
        return;
    m_searchTimer->stop();
    m_state.searchText.clear();
    if (QWidget* search = row(u"search"_s)) {
        if (auto* field = search->findChild<QLineEdit*>(u"memberSearchField"_s))
            field->clear();
    }
    applySearchQuery(QString());
}

void GroupProfilePage::retryMemberList() {
    if (m_closing || !m_membersSource)
        return;
    const QString query = m_state.memberQuery.trimmed();
    if (query.isEmpty())
        invalidateChatMembers(m_container, m_chatId);
    else
        m_container.invalidate(chatMemberSearchProvider(ChatMemberSearchKey{m_chatId, query}));
}

void GroupProfilePage::toggleGroupMute() {
    toggleChatMute();
}

void GroupProfilePage::copyGroupId() {
    copyPublicId(pickText(u"Group ID copied"_s, u"群组号已复制"_s, u"群組號已複製"_s));
}

void GroupProfilePage::tapMember(const ChatMember& member) {
    if (m_closing)
        return;
    const qint64 role = myRole();
    if (role >= ChatMember::kRoleAdmin) {
        _showMemberActions(member, role);
        return;
    }
    _viewProfile(member);
}

void GroupProfilePage::_showGroupQrCode() {
    const std::optional<Chat> shown = chat();
    if (!shown)
        return;
    const QString link = shown->inviteLink.value_or(QString()).trimmed();
    if (link.isEmpty())
        return;
    QString name = shown->name.value_or(QString());
    if (name.isEmpty())
        name = m_name.value_or(QString());
    if (name.isEmpty())
        name = fallbackGroupName(std::nullopt);
    std::optional<QString> avatar = shown->avatar && !shown->avatar->isEmpty() ? shown->avatar : m_avatar;
    const qint64 count = shown->memberCount;
    router::Router& router = m_container.read(appRouterProvider);
    const QPointer<router::Router> guard(&router);
    pushPageRoute(router, u"groupQrCode"_s, [name, avatar, count, link, guard] {
        return new GroupQrCodePage(name, avatar, count, link, [guard] {
            if (guard)
                guard->pop();
        });
    });
}

void GroupProfilePage::_openAnnouncements() {
    if (m_closing)
        return;
    ProviderContainer* container = &m_container;
    const QString groupId = m_chatId;
    pushPageRoute(m_container.read(appRouterProvider), u"groupAnnouncements"_s,
                  [container, groupId] { return new GroupAnnouncementsPage(*container, groupId); });
}

void GroupProfilePage::_showAddMemberSheet() {
    if (m_closing || !window())
        return;
    if (m_addSheet)
        m_addSheet->dismiss();
    ProviderContainer* container = &m_container;
    const QString groupId = m_chatId;
    auto* sheet = new AddMemberSheet(m_container, m_chatId, [container, groupId] {
        invalidateChatMembers(*container, groupId);
        invalidateChatDetail(*container, groupId);
    });
    ModalBottomSheet::Options options;
    options.initialFraction = AddMemberSheet::kHeightFraction;
    options.minFraction = 0.3;
    options.maxFraction = AddMemberSheet::kHeightFraction;
    auto* bottom = new ModalBottomSheet(window(), sheet, options);
    sheet->setCloser([guard = QPointer<ModalBottomSheet>(bottom)] {
        if (guard)
            guard->dismiss();
    });
    m_addSheet = bottom;
    bottom->open();
}

QCoro::Task<void> GroupProfilePage::_showJoinRequests() {
    if (m_closing)
        co_return;
    const QPointer<GroupProfilePage> self(this);
    ProviderContainer* container = &m_container;
    const QString groupId = m_chatId;
    co_await openJoinRequestsPage(*container, groupId, JoinRequestsVariant::group, m_pendingCount);
    // Back on the screen: the details and the pending count that follows them are fetched again.
    if (self && !self->m_closing)
        invalidateChatDetail(*container, groupId);
}

// ---- sheets and bars ---------------------------------------------------------------------

QWidget* GroupProfilePage::openAddMemberSheet() const {
    return m_addSheet.data();
}

void GroupProfilePage::showBar(const QString& text, bool red) {
    if (m_closing)
        return;
    PlainSnackBar::Options options;
    options.background = red ? PlainSnackBar::failureBackground() : QColor::fromRgba(0xFF4FAE4E);
    options.behavior = PlainSnackBar::Behavior::fixed;
    PlainSnackBar::show(this, text, options);
}

void GroupProfilePage::showPlainBar(const QString& text) {
    if (m_closing)
        return;
    PlainSnackBar::Options options;
    options.behavior = PlainSnackBar::Behavior::fixed;
    PlainSnackBar::show(this, text, options);
}

}  // namespace zuvaro::app

#include "moc_group_profile_page.cpp"
