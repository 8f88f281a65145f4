/*
 * Builds the user profile screen, fills it from the server and redraws it as data comes in. The
 * constructor lays out the views and draws them from the initial state; the first showEvent() runs
 * start(), which begins the loads, listeners and timers. Results go into m_state, mostly through
 * updateState(), and render() then brings the views in line with it. Whether the page shows the
 * signed-in user is settled before building, and parts left out on that ground stay null. Loads
 * resume after a wait, so each goes through whileAlive(), and m_closing stops redraws once
 * destruction has begun.
 */
#include "app/features/profile/pages/user_profile_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/keyed_text.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/api_providers.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/call/services/call_models.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/profile/common/profile_media_openers.h"
#include "app/features/profile/pages/user_profile_header.h"
#include "app/features/vip/widgets/vip_avatar_frame.h"
#include "app/features/vip/widgets/vip_badge.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/avatar/emoji_status_widget.h"
#include "app/shared/widgets/avatar/official_badge.h"
#include "app/shared/widgets/theme_follower.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/json.h"
#include "framework/state/provider_container.h"
#include "framework/timestamp.h"
#include "framework/while_alive.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Matches a top bar button with its margins: 8 above, 40 for the button and 8 below make 56.
constexpr int kTopBarHeight = 56;
// Given to both the avatar and the ring around it, so the two stay in proportion.
constexpr int kAvatarSize = 100;
// The icons of the four media rows, in their order.
constexpr ProfileIcon kMediaIcons[] = {ProfileIcon::photo, ProfileIcon::link, ProfileIcon::file,
                                       ProfileIcon::mic};

// Plain digits without group separators in any locale: 12345 becomes "12345".
QString countText(qint64 count) {
    return QString::number(count);
}

// The height is fixed but the width is left to the content, so the same helper serves the square
// icon buttons and the edit button, which is as wide as its word.
QToolButton* topBarButton(QWidget* parent, const QString& objectName) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(40);
    button->setIconSize(QSize(24, 24));
    return button;
}

}  // namespace

// m_isCurrentUser has to be settled before buildViews(), which reads it to decide on the action
// row, the chat settings and the top bar button.
UserProfilePage::UserProfilePage(ProviderContainer& container, const QString& userId,
                                 const std::optional<QString>& name, const std::optional<QString>& avatar,
                                 const std::optional<QString>& chatId, bool embedded, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_userId(userId)
    , m_name(name)
    , m_avatar(avatar)
    , m_chatId(chatId)
    , m_embedded(embedded) {
    setObjectName(u"UserProfilePage"_s);
    const QString signedIn = container.read(signedInUuidProvider).uuid();
    // Without the test for an empty uuid, a page opened with an empty id while nobody is signed in
    // would count as the user's own profile.
    m_isCurrentUser = !signedIn.isEmpty() && signedIn == userId;
    buildViews();
    new ThemeFollower(this, [this] { render(); });
    // First drawing, from the initial state: the fallback name, zero counts and, for another user,
    // a spinner in the block row. stateRendered() goes out here too, before a caller has had a
    // chance to connect to it.
    render();
}

void UserProfilePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The loads, timers and handlers start once the screen is first shown: a page built and
    // dropped unseen (a route's page made and deleted at once) leaves nothing behind.
    if (!m_started) {
        m_started = true;
        start();
    }
}

UserProfilePage::~UserProfilePage() {
    // Set before anything else, so that a change arriving while the handlers and sheets are taken
    // down finds updateState() and render() closed and touches no view.
    m_closing = true;
    _removeUserStatusListener();
    _removeUserProfileListener();
    closeSheet();
    // The sharing sheets act on this screen: they go with it.
    dismissShareSheet(m_shareSheet);
    dismissShareSheet(m_friendSelector);
    dismissShareSheet(m_qrCard);
}

// ---- names and looks ---------------------------------------------------------------------

QString UserProfilePage::fallbackName() const {
    return fallbackUserName(m_name);
}

QString UserProfilePage::displayName() const {
    // The remark counts for contacts alone, and one made of blanks is passed over: "  Ann " shows
    // as "Ann", while "   " falls through to the nickname.
    if (m_state.isContact && m_state.remark && !m_state.remark->trimmed().isEmpty())
        return m_state.remark->trimmed();
    if (m_state.nickname && !m_state.nickname->isEmpty())
        return *m_state.nickname;
    return fallbackName();
}

QString UserProfilePage::actionUserId() const {
    return m_state.loadedId && !m_state.loadedId->isEmpty() ? *m_state.loadedId : m_userId;
}

UserHeaderLook UserProfilePage::headerLook() const {
    return userHeaderLook(m_state.vip, m_state.nicknameColor, m_userId);
}

QString UserProfilePage::statusText() const {
    // The last-seen time is kept as local time, so the current time is turned into local time as
    // well before the two are compared. It comes from Clock rather than straight from Qt, so a
    // replaced clock also governs this text.
    return onlineStatusText(AppLocalizations::currentLanguage(), m_state.loading, m_state.online,
                            m_state.lastSeen, Clock::current().now().toLocalDateTime());
}

QWidget* UserProfilePage::moreButton() const {
    // Null on the signed-in user's own page, where the top bar has the edit button instead.
    return m_more;
}

QWidget* UserProfilePage::editButton() const {
    // Null on the page of another user; the counterpart of moreButton().
    return m_edit;
}

QWidget* UserProfilePage::backButton() const {
    return m_back;
}

// ---- building ----------------------------------------------------------------------------

void UserProfilePage::buildViews() {
    // Sibling widgets stack in the order they are made: the header background first, the scroll
    // area over it and the top bar last. The background is no part of the scrolled content, so it
    // stays in place while the content moves across it.
    m_frame = new QWidget(this);
    m_headerBackground = new UserProfileHeaderBackground(m_frame);
    m_scroll = new QScrollArea(m_frame);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scrollBar = new ProfileScrollBar(Qt::Vertical, m_scroll);
    // The scroll area takes ownership of the bar; m_scrollBar is kept just to reach it by its own
    // type.
    m_scroll->setVerticalScrollBar(m_scrollBar);
    // The viewport, the scroll area and the content are all kept transparent; a filled background
    // in one of them would hide the coloured header behind.
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setStyleSheet(u"QScrollArea { background: transparent; }"_s);

    auto* content = new QWidget;
    content->setObjectName(u"profileContent"_s);
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    // The content starts 56 + 8 = 64 pixels down, so that at the top of the scroll range the
    // avatar is clear of the top bar lying over the scroll area.
    column->setContentsMargins(0, kTopBarHeight + 8, 0, 40);
    column->setSpacing(0);
    column->addWidget(buildIdentity());
    if (!m_isCurrentUser) {
        column->addSpacing(24);
        column->addWidget(buildActionRow());
    }
    column->addSpacing(24);
    m_detailsCard = new ProfileDetailsCard(content);
    connect(m_detailsCard, &ProfileDetailsCard::qrRequested, this, [this] { _showProfileQrCard(); });
    connect(m_detailsCard, &ProfileDetailsCard::usernameTapped, this,
            [this](const QString& text) { _copyToClipboard(text); });
    auto* cardRow = new QHBoxLayout;
    cardRow->setContentsMargins(16, 0, 16, 0);
    cardRow->addWidget(m_detailsCard);
    column->addLayout(cardRow);
    column->addSpacing(16);
    column->addWidget(buildMediaSection());
    column->addSpacing(16);
    column->addWidget(buildCommonGroupsSection());
    if (!m_isCurrentUser) {
        column->addSpacing(16);
        column->addWidget(buildChatSettingsSection());
    }
    column->addStretch(1);
    // Hands the content over to the scroll area, which owns it from here. The layout is complete
    // by now, as setWidget() expects.
    m_scroll->setWidget(content);
    // Has to follow setWidget(), which turns the automatic background on; set earlier, it would be
    // undone and the header would be covered.
    m_scroll->widget()->setAutoFillBackground(false);

    m_topBar = buildTopBar();
    // Needs the top bar and the other views in place, since it sets the geometry of each without
    // testing it for null.
    placeViews();
}

QWidget* UserProfilePage::buildTopBar() {
    auto* bar = new QWidget(m_frame);
    bar->setObjectName(u"profileTopBar"_s);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    m_back = topBarButton(bar, u"profileBack"_s);
    setAccessibleNameTexts(m_back, u"Back"_s, u"返回"_s, u"返回"_s);
    connect(m_back, &QToolButton::clicked, this, [this] { _onBackPressed(); });
    row->addWidget(m_back);
    row->addStretch(1);
    // One of the two buttons is made and the other pointer stays null, which is why renderHeader()
    // tests both before use.
    if (m_isCurrentUser) {
        m_edit = topBarButton(bar, u"profileEdit"_s);
        m_edit->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_edit->setText(AppLocalizations::current().get(u"edit"));
        connect(m_edit, &QToolButton::clicked, this,
                [this] { m_container.read(appRouterProvider).push(u"/settings/profile"_s); });
        row->addWidget(m_edit);
    } else {
        m_more = topBarButton(bar, u"profileMore"_s);
        setAccessibleNameTexts(m_more, u"More"_s, u"更多"_s, u"更多"_s);
        connect(m_more, &QToolButton::clicked, this, [this] { _showMoreOptions(); });
        row->addWidget(m_more);
    }
    return bar;
}

// The badges, level and emoji get neutral starting values here; renderHeader() gives them the real
// ones. The views are children of the block or nested in one another, so they go with the page.
QWidget* UserProfilePage::buildIdentity() {
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(16, 0, 16, 0);
    column->setSpacing(12);
    m_avatarWidget = new AvatarWidget(displayName(), m_avatar, m_userId, kAvatarSize, std::nullopt, true);
    m_avatarWidget->setObjectName(u"avatar_"_s + m_userId);
    m_avatarRing = new UserProfileAvatarRing(m_avatarWidget, kAvatarSize);
    connect(m_avatarRing, &UserProfileAvatarRing::tapped, this, [this] { _showAvatarFullScreen(); });
    // The views nest from the inside out: the avatar in the ring, the ring in the frame. The frame
    // takes its size from the finished ring, so the ring has to be made first.
    m_avatarFrame =
        new VipAvatarFrame(0, m_avatarRing->width(), m_avatarRing, std::nullopt, std::nullopt, true, block);
    column->addWidget(m_avatarFrame, 0, Qt::AlignHCenter);

    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    // Equal stretches at both ends keep the name and its badges centred as a group. A hidden badge
    // takes no room in the layout, so the name moves to the middle by itself.
    nameRow->addStretch(1);
    m_nameWidget = new ColoredNameWidget(displayName(), std::nullopt, 24, QFont::DemiBold, QColor(Qt::white),
                                         1, Qt::ElideRight, block);
    nameRow->addWidget(m_nameWidget);
    m_vipBadge = new VipProfileBadge(0, 22, block);
    nameRow->addWidget(m_vipBadge);
    m_emojiStatus = new EmojiStatusWidget(QString(), 26, block);
    nameRow->addWidget(m_emojiStatus);
    m_officialBadge = new OfficialBadge(22, block);
    nameRow->addWidget(m_officialBadge);
    nameRow->addStretch(1);
    column->addLayout(nameRow);

    m_status = new QLabel(block);
    m_status->setObjectName(u"profileStatus"_s);
    // Keeps characters such as "<" as they are instead of letting the label read them as rich
    // text.
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignHCenter);
    QFont statusFont = m_status->font();
    statusFont.setPixelSize(15);
    m_status->setFont(statusFont);
    column->addWidget(m_status);
    return block;
}

QWidget* UserProfilePage::buildActionRow() {
    auto* row = new QWidget;
    row->setObjectName(u"profileActions"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 16, 0);
    const AppLocalizations texts = AppLocalizations::current();
    // The key has two uses: it looks up the label and ends the object name, so "call" gives
    // "action_call". A renamed key therefore changes the name by which the button is found.
    struct Action {
        ProfileIcon icon;
        const char16_t* key;
        std::function<void()> run;
    };
    // The message action has to stay first: render() shows the busy state on the first button of
    // m_actionButtons.
    const QList<Action> actions{
        {ProfileIcon::chat, u"message", [this] { fireAndForget(_startChat()); }},
        {ProfileIcon::phone, u"call", [this] { fireAndForget(_startCall(CallType::voice)); }},
        {ProfileIcon::videoCamera, u"video", [this] { fireAndForget(_startCall(CallType::video)); }},
        {ProfileIcon::search, u"search",
         [this] { openSearchMessages(m_container, ProfileCopy::user, m_userId, fallbackName()); }},
    };
    // A stretch before the first button and one after each button, five for four buttons, spread
    // them evenly over the width.
    layout->addStretch(1);
    for (const Action& action : actions) {
        PanelActionButton::Options options;
        options.icon = action.icon;
        options.label = texts.get(QStringView(action.key));
        options.onTap = action.run;
        options.color = Qt::white;
        auto* button = new PanelActionButton(ProfileListStyle::user, options, row);
        button->setObjectName(u"action_"_s + QString::fromUtf16(action.key));
        m_actionButtons.append(button);
        layout->addWidget(button);
        layout->addStretch(1);
    }
    return row;
}

QWidget* UserProfilePage::buildMediaSection() {
    const AppLocalizations texts = AppLocalizations::current();
    struct Row {
        ProfileIcon icon;
        const char16_t* key;
        const char16_t* kind;
    };
    // The order is shared with kMediaIcons and with the values array in render(), which match rows
    // by index. Moving a row here alone would put the wrong icon and count beside its title.
    const QList<Row> rows{
        {kMediaIcons[0], u"photos_and_videos", u"media"},
        {kMediaIcons[1], u"shared_links", u"link"},
        {kMediaIcons[2], u"files", u"file"},
        {kMediaIcons[3], u"voice_messages", u"voice"},
    };
    QList<QWidget*> cells;
    for (const Row& row : rows) {
        PanelCell::Options options;
        options.icon = row.icon;
        options.iconColor = AppColors::primaryFor(this);
        options.title = texts.get(QStringView(row.key));
        // A placeholder: render() looks below the cell for a label named "countText" and writes
        // the count into it.
        options.trailing = buildCountTrailing(u"0"_s);
        const QString title = options.title;
        const QString kind = QString::fromUtf16(row.kind);
        // The title and kind are captured by value, since the loop variables are gone by the time
        // the row is tapped.
        options.onTap = [this, title, kind] { _showMediaList(title, kind); };
        auto* cell = new PanelCell(ProfileListStyle::user, options);
        cell->setObjectName(u"media_"_s + kind);
        m_mediaCells.append(cell);
        cells.append(cell);
    }
    return new PanelSection(ProfileListStyle::user, cells, QColor(), QColor());
}

QWidget* UserProfilePage::buildCommonGroupsSection() {
    // No title is set here, because it contains the number of groups; render() puts it together.
    PanelCell::Options options;
    options.icon = ProfileIcon::group;
    options.iconColor = profileGreen();
    options.trailing = buildArrowTrailing();
    options.onTap = [this] { _showCommonGroups(); };
    m_commonGroupsCell = new PanelCell(ProfileListStyle::user, options);
    m_commonGroupsCell->setObjectName(u"commonGroups"_s);
    return new PanelSection(ProfileListStyle::user, {m_commonGroupsCell}, QColor(), QColor());
}

QWidget* UserProfilePage::buildChatSettingsSection() {
    const AppLocalizations texts = AppLocalizations::current();
    PanelCell::Options mute;
    mute.icon = ProfileIcon::bell;
    mute.iconColor = AppColors::primaryFor(this);
    mute.title = pickText(u"Mute Notifications"_s, u"消息免打扰"_s, u"訊息免打擾"_s);
    m_muteSwitch = new PanelSwitch;
    m_muteSwitch->setObjectName(u"muteSwitch"_s);
    // The switch and the row around it both lead to _toggleMute(). What the switch shows comes
    // from m_state.muted at the next render, so the state decides, not the click.
    connect(m_muteSwitch, &PanelSwitch::clicked, this, [this] { fireAndForget(_toggleMute()); });
    mute.trailing = m_muteSwitch;
    mute.onTap = [this] { fireAndForget(_toggleMute()); };
    m_muteCell = new PanelCell(ProfileListStyle::user, mute);
    m_muteCell->setObjectName(u"muteRow"_s);

    PanelCell::Options clear;
    clear.icon = ProfileIcon::sweep;
    clear.iconColor = profileOrange();
    clear.titleColor = profileOrange();
    clear.title =
        keyedText(u"clear_chat_history"_s, u"Clear Chat History"_s, u"清空聊天记录"_s, u"清空聊天記錄"_s);
    clear.trailing = buildArrowTrailing();
    clear.onTap = [this] { _showClearChatDialog(); };
    m_clearCell = new PanelCell(ProfileListStyle::user, clear);
    m_clearCell->setObjectName(u"clearRow"_s);

    // The title and its colour are left out, as they depend on whether the user is blocked;
    // renderChatSettings() sets them.
    PanelCell::Options block;
    block.icon = ProfileIcon::block;
    block.onTap = [this] {
        // The flag is true from the start, so taps are dropped until the block status is in.
        // Before that, `blocked` holds its initial false and a toggle could start from the wrong
        // side.
        if (!m_state.blockStatusLoading)
            fireAndForget(_toggleBlock());
    };
    m_blockCell = new PanelCell(ProfileListStyle::user, block);
    m_blockCell->setObjectName(u"blockRow"_s);

    PanelCell::Options report;
    report.icon = ProfileIcon::report;
    report.iconColor = profileRed();
    report.titleColor = profileRed();
    report.title = texts.get(u"report");
    report.onTap = [this] { _showReportPage(); };
    m_reportCell = new PanelCell(ProfileListStyle::user, report);
    m_reportCell->setObjectName(u"reportRow"_s);
    return new PanelSection(ProfileListStyle::user, {m_muteCell, m_clearCell, m_blockCell, m_reportCell},
                            QColor(), QColor());
}

void UserProfilePage::placeViews() {
    // A resize can reach this only usefully once the views exist; before that there is nothing to
    // place.
    if (!m_frame)
        return;
    // In the side panel the views take the full width; otherwise they stop at 600 and are centred.
    // A window 1000 wide gives a frame 600 wide at x = (1000 - 600) / 2 = 200.
    const int width = m_embedded ? this->width() : std::min(this->width(), kMaxWidth);
    m_frame->setGeometry((this->width() - width) / 2, 0, width, height());
    m_headerBackground->setGeometry(0, 0, width, kHeaderHeight);
    m_scroll->setGeometry(0, 0, width, height());
    m_topBar->setGeometry(0, 0, width, kTopBarHeight);
    // Keeps the bar above the scroll area, which covers the same strip and would otherwise take
    // its clicks.
    m_topBar->raise();
}

void UserProfilePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeViews();
}

void UserProfilePage::paintEvent(QPaintEvent*) {
    // Fills the whole page, including the strips left and right of the frame when the window is
    // wider than 600.
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::backgroundFor(this));
}

void UserProfilePage::changeEvent(QEvent* event) {
    // Colours and texts are read afresh at each render, so drawing again is enough to follow both
    // changes. render() should not change the palette of the page itself, since that would lead
    // back here.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange)
        render();
    QWidget::changeEvent(event);
}

// ---- showing the state -------------------------------------------------------------------

void UserProfilePage::updateState(const std::function<void(UserProfileState&)>& change) {
    // A load may finish while the page is being taken down; its result is then dropped.
    if (m_closing)
        return;
    // Runs before updateState() returns, so callers may capture their locals by reference. One
    // redraw follows per call, so fields that belong together should change in the same call.
    change(m_state);
    render();
}

// Sets the views from m_state without relying on what they showed before, so it may be called at
// any time and any number of times. The guard covers calls before the views are built and during
// destruction.
void UserProfilePage::render() {
    if (!m_frame || m_closing)
        return;
    renderHeader();
    const AppLocalizations texts = AppLocalizations::current();
    m_detailsCard->setDetails(m_state.bio.value_or(QString()), m_state.username);
    // Counts that have not loaded, or failed to load, show as zero.
    const ChatMediaCounts counts = m_state.mediaCounts.value_or(ChatMediaCounts{});
    // In the order of the rows made by buildMediaSection().
    const qint64 values[] = {counts.media, counts.link, counts.file, counts.voice};
    for (int i = 0; i < m_mediaCells.size(); ++i) {
        // The icons again, in the colours of the theme at the time.
        m_mediaCells.at(i)->setIcon(kMediaIcons[i], AppColors::primaryFor(this));
        if (auto* label = m_mediaCells.at(i)->findChild<QLabel*>(u"countText"_s))
            label->setText(countText(values[i]));
    }
    // "1 个 共同群组", "1 Group in Common": English has no counting word, and one blank stands
    // between the parts there are.
    const qsizetype groups = m_state.commonGroups.size();
    QStringList title{QString::number(groups)};
    if (const QString suffix = texts.get(u"count_suffix"); !suffix.isEmpty())
        title.append(suffix);
    title.append(texts.get(AppLocalizations::countKey(u"common_groups", groups)));
    m_commonGroupsCell->setTitle(title.join(u' '));
    if (!m_isCurrentUser) {
        // The first button is the message action; the list is tested because first() on an empty
        // one is not allowed.
        if (!m_actionButtons.isEmpty())
            m_actionButtons.first()->setBusy(m_state.busy);
        renderChatSettings();
    }
    // Sent after every completed redraw, also one for a theme change with the state untouched. A
    // slot that calls updateState() would start another redraw from inside this one.
    Q_EMIT stateRendered();
}

void UserProfilePage::renderHeader() {
    const UserHeaderLook look = headerLook();
    m_headerBackground->setLook(look.gradient, look.foreground, look.patternOpacity);
    // Icons are drawn for the pixel density of the current screen, so they stay sharp on scaled
    // displays.
    const qreal ratio = devicePixelRatioF();
    m_back->setIcon(QIcon(profileIconPixmap(ProfileIcon::back, look.foreground, 24, ratio)));
    if (m_more)
        m_more->setIcon(QIcon(profileIconPixmap(ProfileIcon::more, look.foreground, 24, ratio)));
    if (m_edit)
        m_edit->setStyleSheet(
            u"QToolButton { color: %1; font-size: 16px; }"_s.arg(look.foreground.name(QColor::HexArgb)));
    const QString name = displayName();
    m_avatarWidget->setName(name);
    // The test is whether an avatar was loaded, not whether it has text: a loaded empty value
    // replaces the one given to the page, while a missing one leaves that in use.
    m_avatarWidget->setAvatar(m_state.avatar ? m_state.avatar : m_avatar);
    // The ring and the frame follow the effective level of the look, whereas the badge below
    // follows the VIP summary itself.
    m_avatarRing->setVip(look.effectiveLevel > 0);
    m_avatarFrame->setLevel(look.effectiveLevel);
    m_nameWidget->setName(name);
    m_nameWidget->setNameColor(m_state.nicknameColor);
    m_nameWidget->setDefaultColor(look.foreground);
    // An inactive membership counts as level 0: level 3 with is_active false gives 0 and a hidden
    // badge.
    m_vipBadge->setLevel(m_state.vip.is_active && m_state.vip.level > 0 ? m_state.vip.level : 0);
    m_vipBadge->setVisible(m_state.vip.is_active && m_state.vip.level > 0);
    const QString emoji = m_state.emojiStatus.value_or(QString());
    m_emojiStatus->setValue(emoji);
    m_emojiStatus->setVisible(!emoji.isEmpty());
    const QString officialId = m_state.loadedId.value_or(m_userId);
    m_officialBadge->setVisible(m_officialIds.contains(officialId));
    m_status->setText(statusText());
    // Online takes the stronger header colour, any other status the secondary one.
    setProfileTextColor(m_status, m_state.online ? look.foreground : look.secondary);
    // std::as_const keeps the loop from detaching the shared list. On the user's own page the list
    // is empty and nothing happens.
    for (PanelActionButton* button : std::as_const(m_actionButtons))
        button->setColor(look.foreground);
}

// For the page of another user only: the cells used here are null on the user's own page, and
// render() makes that test before calling.
void UserProfilePage::renderChatSettings() {
    const AppLocalizations texts = AppLocalizations::current();
    m_muteSwitch->setChecked(m_state.muted);
    m_muteCell->setIcon(m_state.muted ? ProfileIcon::bellOff : ProfileIcon::bell,
                        AppColors::primaryFor(this));
    // Both branches set the icon, title and colour, since the same cell is reused and would
    // otherwise keep parts of the other look.
    if (m_state.blocked) {
        m_blockCell->setIcon(ProfileIcon::lockOpen, profileOrange());
        m_blockCell->setTitle(texts.get(u"unblock_user"));
        m_blockCell->setTitleColor(profileOrange());
    } else {
        m_blockCell->setIcon(ProfileIcon::block, profileRed());
        m_blockCell->setTitle(texts.get(u"block_user"));
        m_blockCell->setTitleColor(profileRed());
    }
    // The type of the trailing view tells whether a spinner is already there, so redraws during
    // the load keep the running one instead of replacing it each time.
    const bool spinnerShown = qobject_cast<PanelSpinner*>(m_blockCell->trailing()) != nullptr;
    if (m_state.blockStatusLoading && !spinnerShown)
        m_blockCell->setTrailing(new PanelSpinner(16, 2, AppColors::primaryFor(this)));
    else if (!m_state.blockStatusLoading && spinnerShown)
        m_blockCell->setTrailing(nullptr);
}

// ---- start-up ----------------------------------------------------------------------------

void UserProfilePage::start() {
    followOfficialIds(this, m_container.read(officialUsersProvider), m_officialIds, [this] { render(); });
    _checkIsContact();
    // A background refresh of the contacts, right after this step.
    QPointer<ContactListNotifier> contacts = &m_container.read(contactListProvider);
    m_contacts = contacts;
    // Queued, so the refresh starts after start() has returned and the connection below is in
    // place to hear its result. The page is the context object, so the call is dropped if the page
    // goes first; the QPointer covers the notifier going first.
    QMetaObject::invokeMethod(
        this,
        [contacts] {
            if (contacts)
                fireAndForget(contacts->silentRefresh());
        },
        Qt::QueuedConnection);
    connect(contacts.data(), &NotifierBase::stateChanged, this, [this] { onContactListChanged(); });
    fireAndForget(_loadUserInfo());
    fireAndForget(_loadBlockStatus());
    _setupUserStatusListener();
    _setupUserProfileListener();
    _loadMuteStatus();
    // The less urgent loads are spread out at 600, 700 and 900 ms, leaving the profile and block
    // status to go first. Until the last one runs, m_state.privateChatId is normally still empty.
    ClockTimer::singleShot(std::chrono::milliseconds(kCommonGroupsDelayMs), this,
                           [this] { fireAndForget(_loadCommonGroups()); });
    ClockTimer::singleShot(std::chrono::milliseconds(kCommonInfoDelayMs), this,
                           [this] { fireAndForget(_loadCommonInfo()); });
    ClockTimer::singleShot(std::chrono::milliseconds(kPrivateChatDelayMs), this,
                           [this] { _findPrivateChatAndLoadCounts(); });
}

std::optional<ContactItem> UserProfilePage::findContact() const {
    // Null before start() has run, and again if the notifier is destroyed while the page is open.
    if (!m_contacts)
        return std::nullopt;
    for (const ContactItem& contact : m_contacts->contacts()) {
        // The first match is returned as a copy, so it stays valid when the contact list changes
        // afterwards.
        if (contact.isNamedBy(m_userId))
            return contact;
    }
    return std::nullopt;
}

QCoro::Task<void> UserProfilePage::_loadUserInfo() {
    api::ApiClient& client = m_container.read(apiClientProvider);
    const QString path = u"/user/"_s + api::pathSegment(m_userId);
    api::ApiResponse<QJsonValue> response;
    try {
        response = co_await whileAlive(this, client.get(path));
    } catch (const std::exception&) {
        // A failed load just ends the loading state. The name and avatar given to the page stay in
        // use, and no message is shown.
        updateState([](UserProfileState& s) { s.loading = false; });
        co_return;
    }
    // A success without a JSON object is treated like a failure, so that the code below can read
    // fields without further tests.
    if (!response.isSuccess() || !response.data() || !response.data()->isObject()) {
        updateState([](UserProfileState& s) { s.loading = false; });
        co_return;
    }
    const QJsonObject data = response.data()->toObject();
    std::optional<QString> avatar = profileTextOf(data, u"avatar"_s);
    if (avatar && !avatar->isEmpty())
        avatar = api::ApiConfig::getMediaUrl(*avatar);
    // Looked up after the wait, so contacts that arrived while the request was running are taken
    // into account.
    const std::optional<ContactItem> contact = findContact();
    std::optional<QString> remark;
    if (contact) {
        remark = contact->remark;
        const QString nickname = profileTextOf(data, u"nickname"_s).value_or(QString()).trimmed();
        const QString contactName = contact->name.trimmed();
        // Without a remark of its own, the contact's name stands in for it if it differs from the
        // nickname. Name "Ann Work" with nickname "Ann" gives the remark "Ann Work"; name "Ann"
        // leaves it blank, and displayName() shows the nickname.
        if ((!remark || remark->trimmed().isEmpty()) && !contactName.isEmpty() && contactName != nickname)
            remark = contactName;
    }
    std::optional<QDateTime> lastSeen;
    // Tells a missing key from an unusable value: without "last_seen" the known time is kept,
    // while null or text that cannot be parsed clears it.
    bool hasLastSeen = false;
    if (data.contains(u"last_seen"_s)) {
        hasLastSeen = true;
        const QJsonValue value = data.value(u"last_seen"_s);
        if (value.isString()) {
            if (const std::optional<Timestamp> parsed = Timestamp::parseIso8601(value.toString()))
                lastSeen = parsed->toLocalDateTime();
        }
    }
    updateState([&](UserProfileState& s) {
        s.username = profileTextOf(data, u"username"_s);
        s.nickname = profileTextOf(data, u"nickname"_s);
        s.bio = profileTextOf(data, u"bio"_s);
        s.avatar = avatar;
        s.nicknameColor = profileTextOf(data, u"nickname_color"_s);
        s.emojiStatus = profileTextOf(data, u"emoji_avatar"_s);
        // A "vip" key in the answer wins, then the contact's summary; with neither, the earlier
        // value stays.
        if (data.contains(u"vip"_s))
            s.vip = VipProfileSummary::fromJson(data.value(u"vip"_s));
        else if (contact)
            s.vip = contact->vip;
        // From here on actionUserId() returns this id instead of the page's own, provided it is
        // not empty.
        s.loadedId = profileTextOf(data, u"id"_s);
        // isContact is not touched here, and displayName() uses the remark only while that flag is
        // set.
        s.remark = remark;
        const QJsonValue status = data.value(u"status"_s);
        // Only the number 1 means online; true, the text "1" or a missing key count as offline.
        s.online = status.isDouble() && status.toDouble() == 1;
        if (hasLastSeen)
            s.lastSeen = lastSeen;
        s.loading = false;
    });
}

QCoro::Task<void> UserProfilePage::_loadCommonGroups() {
    api::ApiClient& client = m_container.read(apiClientProvider);
    const QString path = u"/user/"_s + api::pathSegment(m_userId) + u"/common-groups"_s;
    api::ApiResponse<QJsonValue> response;
    try {
        response = co_await whileAlive(this, client.get(path));
    } catch (const std::exception&) {
        // The groups are left as they were, but the redraw still sends stateRendered(), so a
        // listener learns that this load has ended.
        render();
        co_return;
    }
    if (!response.isSuccess() || !response.data()) {
        render();
        co_return;
    }
    QList<QJsonObject> groups;
    // Looking up a key in something that is not an object gives an undefined value, so a reply of
    // another shape ends as an empty list and a count of 0. Entries that are not objects are left
    // out and not counted.
    const QJsonValue list = response.data()->toObject().value(u"groups"_s);
    if (list.isArray()) {
        for (const QJsonValue& group : list.toArray()) {
            if (group.isObject())
                groups.append(group.toObject());
        }
    }
    updateState([&](UserProfileState& s) { s.commonGroups = groups; });
}

QCoro::Task<void> UserProfilePage::_loadCommonInfo() {
    api::ApiClient& client = m_container.read(apiClientProvider);
    const QString path = u"/user/"_s + api::pathSegment(m_userId) + u"/common-info"_s;
    try {
        const api::ApiResponse<QJsonValue> response = co_await whileAlive(this, client.get(path));
        if (response.isSuccess())
            render();
    } catch (const std::exception&) {
    }
}

void UserProfilePage::_findPrivateChatAndLoadCounts() {
    // A chat id given by the opener is used as it is, without searching the list; the mute state
    // is then read for that chat.
    if (m_chatId && !m_chatId->isEmpty()) {
        // Has to be set before _loadMediaCounts(), which returns at once without it. It is written
        // straight into the state because no view shows it.
        m_state.privateChatId = m_chatId;
        fireAndForget(_loadMediaCounts());
        _loadMuteStatusFromChat();
        return;
    }
    const QList<ChatItem> chats = m_container.read(chatListProvider).state().allChats();
    for (const ChatItem& chat : chats) {
        // Group and other chats are passed over, so one whose id happens to equal the page's id is
        // not taken for the private chat.
        if (chat.type != ChatItemType::private_)
            continue;
        // The page may have been opened with the user's id, the uuid or the id of the chat, so all
        // three are tried. The first match ends the search; with none, no counts are requested and
        // the rows stay at zero.
        if (chat.targetUserId == m_userId || chat.targetUserUuid == m_userId || chat.id == m_userId) {
            const bool muted = chat.isMuted;
            m_state.privateChatId = chat.id;
            updateState([muted](UserProfileState& s) { s.muted = muted; });
            fireAndForget(_loadMediaCounts());
            return;
        }
    }
}

QCoro::Task<void> UserProfilePage::_loadMediaCounts() {
    if (!m_state.privateChatId || m_state.privateChatId->isEmpty())
        co_return;
    ChatService& chats = m_container.read(chatServiceProvider);
    try {
        const api::ApiResponse<ChatMediaCounts> response =
            co_await whileAlive(this, chats.getChatMediaCounts(*m_state.privateChatId));
        // On failure mediaCounts keeps what it had, so counts shown earlier do not drop to zero.
        if (response.isSuccess() && response.data()) {
            const ChatMediaCounts counts = *response.data();
            updateState([counts](UserProfileState& s) { s.mediaCounts = counts; });
        }
    } catch (const std::exception&) {
    }
}

// Packs the plain arguments into the look that showProfileBar() takes. The duration is in
// milliseconds; the default of 4000 is four seconds.
void UserProfilePage::showBar(const QString& text, bool red, bool floating, int durationMs) {
    ProfileBar look;
    look.red = red;
    look.floating = floating;
    look.duration = std::chrono::milliseconds(durationMs);
    showProfileBar(this, text, look);
}

}  // namespace zuvaro::app

#include "moc_user_profile_page.cpp"
