/*
 * Shows a channel's profile as the rows of a lazy list under a bar with the back and more buttons.
 * render() reads the chat, the role, the mute state and the media counts, then hands the list a
 * set of rows, each with a key, a revision hashed from what it shows, and a builder for its
 * widget. Taps in those widgets lead to the operations further down, which change the subscription
 * or the mute state, copy to the clipboard, or open other pages. Operations that wait for an
 * answer check that the screen is still open before they touch it again, and m_closing turns late
 * calls into no-ops.
 */
#include "app/features/profile/pages/channel_profile_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/profile/common/group_profile_kit.h"
#include "app/features/profile/common/join_requests_page.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/profile/common/profile_media_openers.h"
#include "app/features/profile/pages/subscriber_list_page.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/global_haptics.h"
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
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#ifndef ZUVARO_SHORT_LINK_HOST
// Applies only when the build defines no host of its own. _shareChannel() uses the host only if
// something is left of it after trimming.
#define ZUVARO_SHORT_LINK_HOST ""
#endif

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kChannelTopBar = 56;
constexpr int kChannelAvatar = 100;
constexpr int kChannelDot = 10;
constexpr int kSectionGap = 20;
// The sections already leave 20 under them, so the end row adds just the difference, 40 - 20 = 20.
constexpr int kLastGap = 40;

QString channelTableText(QStringView key) {
    return AppLocalizations::current().get(key);
}

// A section 16 from the list's sides with the gap of 20 under it.
QWidget* channelInset(QWidget* child, QWidget* parent) {
    // Adding the child to the layout also gives it to the box, which is why the builders can
    // create their sections without a parent.
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 0, 16, kSectionGap);
    layout->addWidget(child);
    return box;
}

// The red dot on the more button: 10 × 10 with a 1.5 ring of the surface colour.
class ChannelPendingDot : public QWidget {
public:
    explicit ChannelPendingDot(QWidget* parent) : QWidget(parent) {
        setFixedSize(kChannelDot, kChannelDot);
        // The dot lies on the more button; without this it would swallow the taps that land on it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColors::surfaceFor(this), 1.5));
        painter.setBrush(profileRed());
        // Drawn in by half the pen's width, 1.5 / 2 = 0.75, so the ring stays inside the 10 × 10
        // widget instead of being cut off at its edges.
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
};

}  // namespace

// Shortens a count from 10000 up, to one decimal, and leaves a smaller one as it is. 9999 stays
// "9999" in each language; 12345 becomes "12.3k" in English and "1.2万" otherwise. English has no
// larger unit, so 1500000 reads "1500.0k".
QString formatSubscriberCount(qint64 count, AppLanguage language) {
    if (count < 10000)
        return QString::number(count);
    if (language == AppLanguage::en)
        return QString::number(double(count) / 1000.0, 'f', 1) + u"k"_s;
    return QString::number(double(count) / 10000.0, 'f', 1) + u"万"_s;
}

// Sets up the two bar buttons without icons and with the more button hidden. render() comes last
// because it draws the icons and decides what is visible, for which both buttons and the dot must
// exist.
ChannelProfilePage::ChannelProfilePage(ProviderContainer& container, const QString& channelId,
                                       const std::optional<QString>& name,
                                       const std::optional<QString>& avatar, bool embedded, QWidget* parent)
    : ChatProfileScreen(container, channelId, name, avatar, embedded, Refusal::clearsChat, kChannelTopBar,
                        u"channelProfileList"_s, u"channelTopBar"_s, parent)
    , m_shortLinkHost(QStringLiteral(ZUVARO_SHORT_LINK_HOST)) {
    setObjectName(u"ChannelProfilePage"_s);
    QHBoxLayout* bar = topBarLayout();
    m_back = new QToolButton(m_topBar);
    m_back->setObjectName(u"channelBack"_s);
    setAccessibleNameTexts(m_back, u"Back"_s, u"返回"_s, u"返回"_s);
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setFixedSize(40, 40);
    m_back->setIconSize(QSize(24, 24));
    connect(m_back, &QToolButton::clicked, this, [this] { _onBackPressed(); });
    bar->addWidget(m_back);
    bar->addStretch(1);
    m_more = new QToolButton(m_topBar);
    m_more->setObjectName(u"channelMore"_s);
    setAccessibleNameTexts(m_more, u"More"_s, u"更多"_s, u"更多"_s);
    m_more->setAutoRaise(true);
    m_more->setCursor(Qt::PointingHandCursor);
    m_more->setFixedSize(40, 40);
    m_more->setIconSize(QSize(24, 24));
    connect(m_more, &QToolButton::clicked, this, [this] { _showMoreMenu(); });
    bar->addWidget(m_more);
    m_moreDot = new ChannelPendingDot(m_more);
    m_moreDot->setObjectName(u"channelMoreDot"_s);
    // The button's fixed size is in force already, so the dot lands at x = 40 - 10 - 10 = 20 and y
    // = 10, on the upper right of the 24 px icon.
    m_moreDot->move(m_more->width() - kChannelDot - 10, 10);
    m_moreDot->hide();
    m_more->hide();
    render();
}

// Calls that still reach the screen's methods during teardown find the flag set and return.
ChannelProfilePage::~ChannelProfilePage() {
    m_closing = true;
}

// ---- what the screen reads ---------------------------------------------------------------

QString ChannelProfilePage::displayName() const {
    return m_name ? *m_name : pickText(u"Channel"_s, u"频道"_s, u"頻道"_s);
}

// Read back from the list itself, so this is the order of the last render().
QStringList ChannelProfilePage::rowKeys() const {
    QStringList keys;
    for (int i = 0; i < m_list->rowCount(); ++i)
        keys.append(m_list->row(i).key);
    return keys;
}

// ---- showing -----------------------------------------------------------------------------

void ChannelProfilePage::render() {
    if (m_closing)
        return;
    // Read once here, so that the rows decided on below agree with each other about the chat and
    // the role.
    const std::optional<Chat> shown = chat();
    const bool loaded = chatLoaded();
    const bool loading = detailLoading();
    const qint64 role = myRole();
    const AppLanguage language = AppLocalizations::currentLanguage();
    // Goes into the revision of each row that shows text or colour. Both are fixed when a row's
    // widget is built, so a switch of language or of light and dark must give the row a new
    // revision even if its data is the same.
    const QString theme =
        QString::number(int(language)) + QString::number(int(AppColors::brightnessOf(this)));
    const auto revision = [&theme](const QString& signature) { return quint64(qHash(theme + signature)); };
    // Turns a builder method into the function a row carries. The method pointer is captured by
    // value because the row outlives this call.
    const auto make = [this](QWidget* (ChannelProfilePage::*builder)(QWidget*)) {
        return [this, builder](QWidget* parent) { return (this->*builder)(parent); };
    };
    // One letter for a chat that is there, a load under way, a failed load, or none of these.
    // Without it the header's revision would be the same for all three cases that have no chat,
    // since the count is 0 in each, although the line under the name differs.
    const QString state = shown ? u"c"_s : (loading ? u"l"_s : (detailFailed() ? u"f"_s : u"n"_s));
    QList<LazyListView::Row> rows;
    // A channel with 1200 subscribers and the official badge gives "c|1200|o" as its signature.
    rows.append({u"header"_s,
                 revision(QStringList{state, QString::number(shown ? shown->memberCount : 0),
                                      m_officialIds.contains(m_chatId) ? u"o"_s : QString()}
                              .join(u'|')),
                 200, make(&ChannelProfilePage::buildHeader)});
    const std::optional<bool> muted = chatListMuted();
    // An unknown mute state has a sign of its own, though the row draws it like an unmuted chat.
    rows.append({u"actions"_s, revision(muted ? (*muted ? u"m"_s : u"u"_s) : u"-"_s), 100,
                 make(&ChannelProfilePage::buildActions)});
    // Joined with a control character and not with a bar, because the description is free text.
    // With bars, "a|b" and "c" would make the same signature as "a" and "b|c", and the change from
    // one to the other would go unnoticed.
    rows.append({u"info"_s,
                 revision(QStringList{state, shown ? shown->description.value_or(QString()) : QString(),
                                      shown ? shown->username.value_or(QString()) : QString()}
                              .join(QChar(0x1f))),
                 140, make(&ChannelProfilePage::buildInfoSection)});
    // A default set of counts stands in until the real ones arrive; buildMediaSection() does the
    // same, so the revision and the widget agree.
    const ChatMediaCounts counts = m_mediaCounts.value_or(ChatMediaCounts{});
    rows.append({u"media"_s,
                 revision(QStringList{QString::number(counts.media), QString::number(counts.file),
                                      QString::number(counts.link), QString::number(counts.voice)}
                              .join(u'|')),
                 240, make(&ChannelProfilePage::buildMediaSection)});
    // The approval setting is part of the revision because it adds a second line to the card.
    if (shown && role >= 2) {
        rows.append({u"admin"_s,
                     revision(QString::number(shown->memberCount) + (shown->joinApproval ? u"j"_s : u"-"_s)),
                     120, make(&ChannelProfilePage::buildAdminSection)});
    }
    rows.append({u"share"_s, revision(u"share"_s), 120, make(&ChannelProfilePage::buildShareSection)});
    // Waits for the load to finish, so that a subscriber does not see the offer to subscribe while
    // the role is still unknown.
    if (loaded && (!shown || role < 1))
        rows.append(
            {u"subscribe"_s, revision(u"subscribe"_s), 70, make(&ChannelProfilePage::buildSubscribeSection)});
    // Sections leave 20 under them; the last one 40.
    rows.append({u"end"_s, 0, kLastGap - kSectionGap,
                 [](QWidget* parent) {
                     auto* gap = new QWidget(parent);
                     gap->setFixedHeight(kLastGap - kSectionGap);
                     return gap;
                 },
                 true});
    // The order of the rows is the order on the screen. The bar is brought up to date before
    // rendered() goes out, so its listeners find both in the same state.
    m_list->setRows(std::move(rows));
    updateMoreButton();
    Q_EMIT rendered();
}

// Redraws both bar icons and decides whether the more button and its dot show.
void ChannelProfilePage::updateMoreButton() {
    if (m_closing)
        return;
    const std::optional<Chat> shown = chat();
    const qint64 role = myRole();
    const QColor primary = AppColors::primaryFor(this);
    // The icons are pixmaps painted in a theme colour at the screen's pixel ratio, so they do not
    // change with the theme by themselves and are drawn again here.
    m_back->setIcon(QIcon(
        profileIconPixmap(ProfileIcon::back, AppColors::textPrimaryFor(this), 24, devicePixelRatioF())));
    m_more->setIcon(QIcon(profileIconPixmap(ProfileIcon::more, primary, 24, devicePixelRatioF())));
    // The same limit as in the menu, which has nothing to offer a role below 1.
    m_more->setVisible(shown && role >= 1);
    const std::optional<int> pending = m_pendingCount->count();
    // The dot needs a manager's role, a channel that asks for approval, and a known count above 0.
    // It stays hidden while a count is being fetched, so an outdated number does not light it.
    m_moreDot->setVisible(shown && role >= 2 && shown->joinApproval && !m_pendingCount->isLoading() &&
                          pending && *pending > 0);
}

// Builds the avatar, the name with its badge and the count line on the surface colour.
QWidget* ChannelProfilePage::buildHeader(QWidget* parent) {
    auto* box = new QWidget(parent);
    // Without this the box would not paint the window colour set in its palette below.
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, AppColors::surfaceFor(this));
    box->setPalette(palette);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(16, 12, 16, 20);
    column->setSpacing(10);
    const QString shownName = displayName();
    auto* avatar = new AvatarWidget(shownName, m_avatar, m_chatId, kChannelAvatar, 25.0, false, box);
    avatar->setObjectName(u"channelAvatar"_s);
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    // Equal stretches on both sides keep the name and the badge together in the middle.
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    nameRow->addStretch(1);
    QLabel* name = profileLabel(shownName, 24, QFont::DemiBold, AppColors::textPrimaryFor(box), box);
    name->setObjectName(u"channelName"_s);
    nameRow->addWidget(name);
    if (m_officialIds.contains(m_chatId)) {
        auto* badge = new OfficialBadge(22, box);
        badge->setObjectName(u"channelOfficial"_s);
        nameRow->addWidget(badge);
    }
    nameRow->addStretch(1);
    column->addLayout(nameRow);
    const std::optional<Chat> shown = chat();
    // A number if there is a chat, or 0 if the load ended without failure but brought none; the
    // loading text while the load runs; otherwise, as after a failure, just the word for a
    // channel.
    QString countLine;
    if (shown || (chatLoaded() && !detailFailed()))
        countLine =
            formatSubscriberCount(shown ? shown->memberCount : 0, AppLocalizations::currentLanguage());
    else if (detailLoading())
        countLine = channelTableText(u"loading");
    else
        countLine = pickText(u"Channel"_s, u"频道"_s, u"頻道"_s);
    QLabel* count = profileLabel(countLine, 15, QFont::Normal, AppColors::textSecondaryFor(box), box);
    count->setObjectName(u"channelCountLine"_s);
    column->addWidget(count, 0, Qt::AlignHCenter);
    // The gap belongs to an outer widget, so that the header's surface colour ends at the box and
    // does not fill the 20 under it.
    auto* outer = new QWidget(parent);
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(0, 0, 0, kSectionGap);
    box->setParent(outer);
    outerLayout->addWidget(box);
    return outer;
}

QWidget* ChannelProfilePage::buildActions(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 0, 16, kSectionGap);
    row->setSpacing(12);
    // Not yet known counts as not muted.
    const bool muted = chatListMuted().value_or(false);
    PanelActionButton::Options mute;
    // Icon and label name what a tap will do, so a muted chat shows the bell and "unmute". The
    // toggle name stays "mute" in both states, with `on` saying whether it applies.
    mute.icon = muted ? ProfileIcon::bell : ProfileIcon::bellOff;
    mute.label = channelTableText(muted ? u"unmute" : u"mute");
    mute.on = muted;
    mute.toggleName = channelTableText(u"mute");
    mute.onTap = [this] { toggleChannelMute(); };
    auto* muteButton = new PanelActionButton(ProfileListStyle::channel, mute, box);
    muteButton->setObjectName(u"channelMuteAction"_s);
    row->addWidget(muteButton, 1);
    PanelActionButton::Options search;
    search.icon = ProfileIcon::search;
    search.label = channelTableText(u"search");
    search.onTap = [this] { _searchMessages(); };
    auto* searchButton = new PanelActionButton(ProfileListStyle::channel, search, box);
    searchButton->setObjectName(u"channelSearchAction"_s);
    row->addWidget(searchButton, 1);
    return box;
}

// The public id and its neighbours come as ready cells; what this screen adds is the title, the
// link colour and what a tap on the id copies.
QWidget* ChannelProfilePage::buildInfoSection(QWidget* parent) {
    const QList<QWidget*> cells = infoCells(u"channel"_s, pickText(u"Channel ID"_s, u"频道号"_s, u"頻道號"_s),
                                            AppColors::linkFor(parent), [this] { copyChannelId(); });
    return channelInset(new PanelSection(ProfileListStyle::channel, cells), parent);
}

QWidget* ChannelProfilePage::buildMediaSection(QWidget* parent) {
    const ChatMediaCounts counts = m_mediaCounts.value_or(ChatMediaCounts{});
    const QColor primary = AppColors::primaryFor(parent);
    // `key` picks the title from the text table and names the cell; `kind` is what the media list
    // is opened with. The two can differ, as in "photos_and_videos" and "media".
    struct MediaRow {
        const char16_t* key;
        const char16_t* kind;
        ProfileIcon icon;
        qint64 count;
    };
    const MediaRow mediaRows[] = {
        {u"photos_and_videos", u"media", ProfileIcon::photo, counts.media},
        {u"file", u"file", ProfileIcon::file, counts.file},
        {u"shared_links", u"link", ProfileIcon::link, counts.link},
        {u"voice_messages", u"voice", ProfileIcon::mic, counts.voice},
    };
    QList<QWidget*> cells;
    for (const MediaRow& media : mediaRows) {
        PanelCell::Options options;
        options.icon = media.icon;
        options.iconColor = primary;
        options.title = channelTableText(media.key);
        options.trailing = buildCountTrailing(QString::number(media.count));
        // The tap handler keeps its own strings, since the table of rows is gone when this method
        // returns.
        const QString title = options.title;
        const QString kind = QString::fromUtf16(media.kind);
        options.onTap = [this, title, kind] { _showMediaList(title, kind); };
        auto* cell = new PanelCell(ProfileListStyle::channel, options);
        cell->setObjectName(u"media_"_s + QString::fromUtf16(media.key));
        cells.append(cell);
    }
    return channelInset(new PanelSection(ProfileListStyle::channel, cells), parent);
}

// Puts the subscribers row, and the requests row where there is one, into a single card with a
// divider of its own, and passes that card to the section as one cell.
QWidget* ChannelProfilePage::buildAdminSection(QWidget* parent) {
    const std::optional<Chat> shown = chat();
    auto* card = new QWidget;
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    PanelCell::Options subscribers;
    subscribers.icon = ProfileIcon::group;
    subscribers.iconColor = profileGreen();
    subscribers.title = pickText(u"Subscribers"_s, u"订阅者"_s, u"訂閱者"_s);
    // Shortened in the same way as the header's line, so both show the same figure.
    subscribers.trailing = buildCountTrailing(
        formatSubscriberCount(shown ? shown->memberCount : 0, AppLocalizations::currentLanguage()));
    subscribers.onTap = [this] { _showSubscriberList(); };
    auto* subscribersCell = new PanelCell(ProfileListStyle::channel, subscribers, card);
    subscribersCell->setObjectName(u"subscribersRow"_s);
    column->addWidget(subscribersCell);
    if (shown && shown->joinApproval) {
        // The divider starts under the row's text, 56 in.
        auto* divider = new QWidget(card);
        divider->setObjectName(u"requestsDivider"_s);
        divider->setFixedHeight(1);
        auto* dividerRow = new QHBoxLayout;
        dividerRow->setContentsMargins(56, 0, 0, 0);
        divider->setStyleSheet(u"background: %1;"_s.arg(AppColors::dividerFor(parent).name(QColor::HexArgb)));
        dividerRow->addWidget(divider);
        column->addLayout(dividerRow);
        PanelCell::Options requests;
        requests.icon = ProfileIcon::personCheck;
        requests.iconColor = profileOrange();
        requests.title = pickText(u"Subscription Requests"_s, u"订阅请求"_s, u"訂閱請求"_s);
        // Given the count object and not a number: the pending count is not part of this row's
        // revision, so a new count alone would not have the row rebuilt.
        requests.trailing = new JoinRequestCountBadge(m_pendingCount);
        requests.onTap = [this] { fireAndForget(_showJoinRequests()); };
        auto* requestsCell = new PanelCell(ProfileListStyle::channel, requests, card);
        requestsCell->setObjectName(u"requestsRow"_s);
        column->addWidget(requestsCell);
    }
    return channelInset(new PanelSection(ProfileListStyle::channel, {card}), parent);
}

QWidget* ChannelProfilePage::buildShareSection(QWidget* parent) {
    QList<QWidget*> cells;
    PanelCell::Options share;
    share.icon = ProfileIcon::share;
    share.iconColor = AppColors::primaryFor(parent);
    share.title = channelTableText(u"share_channel");
    // The link is worked out at the tap, so this row needs nothing from the chat, and its revision
    // changes only with language and theme.
    share.onTap = [this] { _shareChannel(); };
    auto* shareCell = new PanelCell(ProfileListStyle::channel, share);
    shareCell->setObjectName(u"shareRow"_s);
    cells.append(shareCell);
    PanelCell::Options report;
    report.icon = ProfileIcon::report;
    report.iconColor = profileRed();
    report.title = channelTableText(u"report");
    report.titleColor = profileRed();
    report.onTap = [this] { _showReportDialog(); };
    auto* reportCell = new PanelCell(ProfileListStyle::channel, report);
    reportCell->setObjectName(u"reportRow"_s);
    cells.append(reportCell);
    return channelInset(new PanelSection(ProfileListStyle::channel, cells), parent);
}

// Built only for a user who is not subscribed; see the condition in render().
QWidget* ChannelProfilePage::buildSubscribeSection(QWidget* parent) {
    PanelCell::Options subscribe;
    subscribe.title = channelTableText(u"subscribe_channel");
    subscribe.titleColor = AppColors::linkFor(parent);
    subscribe.onTap = [this] { fireAndForget(_subscribeChannel()); };
    auto* cell = new PanelCell(ProfileListStyle::channel, subscribe);
    cell->setObjectName(u"subscribeRow"_s);
    return channelInset(new PanelSection(ProfileListStyle::channel, {cell}), parent);
}

// ---- the screen's operations -------------------------------------------------------------

void ChannelProfilePage::toggleChannelMute() {
    toggleChatMute();
}

void ChannelProfilePage::copyChannelId() {
    copyPublicId(pickText(u"Channel ID copied"_s, u"频道号已复制"_s, u"頻道號已複製"_s));
}

// Joins the channel and ends in one of three ways: a refusal shows its error, a channel with
// approval shows that the request was sent, and a completed join opens the conversation and has
// the details read again.
QCoro::Task<void> ChannelProfilePage::_subscribeChannel() {
    // A second tap while the join runs sends nothing, so no error of its own follows a success.
    if (m_closing || m_subscribing)
        co_return;
    m_subscribing = true;
    ChatListNotifier& chats = m_container.read(chatListProvider);
    const ChatListNotifier::JoinChatResult result =
        co_await whileAlive(this, chats.joinChatFromServer(m_chatId));
    // Cleared ahead of the returns below, so that after a refusal or a pending request the row
    // answers to a tap again.
    m_subscribing = false;
    if (m_closing)
        co_return;
    if (!result.success) {
        // A refusal that brings no text shows no bar.
        if (result.error)
            showBar(*result.error, true);
        co_return;
    }
    if (result.requiresApproval) {
        // The service's own word as it sent it, in the user's language.
        PlainSnackBar::Options options;
        options.behavior = PlainSnackBar::Behavior::fixed;
        PlainSnackBar::show(
            this,
            localizeServerMessage(result.serverMessage,
                                  {u"Subscription request submitted. Please wait for approval."_s,
                                   u"已提交订阅申请，请等待审批"_s, u"已提交訂閱申請，請等待審批"_s}),
            options);
        co_return;
    }
    // With id "c1" and name "News" this is "/chat/c1?name=News&type=channel". The values are
    // encoded because an "&" in a name would otherwise start another parameter. A missing name is
    // sent empty, while a missing avatar leaves its parameter out.
    QString location = u"/chat/"_s + router::encodePathSegment(m_chatId) + u"?name="_s +
                       router::encodeUriComponent(m_name.value_or(QString())) + u"&type=channel"_s;
    if (m_avatar)
        location += u"&avatar="_s + router::encodeUriComponent(*m_avatar);
    m_container.read(appRouterProvider).push(location);
    // Only the container and a copy of the id from here: the details are read again even when
    // the screen has closed.
    co_await reloadChatDetailAfterJoin(m_container, m_chatId);
}

// Copies a link to the channel. The short form is preferred and needs both a host and a username;
// otherwise the chat's invite link is used.
void ChannelProfilePage::_shareChannel() {
    const std::optional<Chat> shown = chat();
    QString link;
    const QString username = shown ? shown->username.value_or(QString()) : QString();
    QString host = m_shortLinkHost.trimmed();
    // Trailing slashes go, so that exactly one stands before the username: "host//" and "news"
    // give "host/news".
    while (host.endsWith(u'/'))
        host.chop(1);
    if (!username.isEmpty() && !host.isEmpty())
        link = host + u'/' + username;
    else if (shown)
        link = shown->inviteLink.value_or(QString()).trimmed();
    // Reached with no chat loaded, or with a chat whose invite link is missing or blank.
    if (link.isEmpty()) {
        // Nothing to share: the clipboard keeps what it holds.
        showBar(pickText(u"This channel has no link to share yet."_s, u"该频道暂无可分享的链接"_s,
                         u"該頻道暫無可分享的連結"_s),
                true);
        return;
    }
    QGuiApplication::clipboard()->setText(link);
    PlainSnackBar::Options options;
    options.behavior = PlainSnackBar::Behavior::fixed;
    PlainSnackBar::show(this,
                        pickText(u"Link copied. Share it with your contacts."_s,
                                 u"链接已复制，可以分享给好友"_s, u"連結已複製，可以分享給好友"_s),
                        options);
}

// Opens the requests page and waits until it is done. The screen may be destroyed in that time, so
// the container and the id are taken beforehand and the screen itself is held through a guarded
// pointer.
QCoro::Task<void> ChannelProfilePage::_showJoinRequests() {
    if (m_closing)
        co_return;
    const QPointer<ChannelProfilePage> self(this);
    ProviderContainer* container = &m_container;
    const QString channelId = m_chatId;
    co_await openJoinRequestsPage(*container, channelId, JoinRequestsVariant::channel, m_pendingCount);
    // Back on the screen: the details and the counts that follow them are fetched again.
    if (self && !self->m_closing)
        invalidateChatDetail(*container, channelId);
}

void ChannelProfilePage::_showSubscriberList() {
    if (m_closing)
        return;
    router::Router& router = m_container.read(appRouterProvider);
    // The list's close callback may be called after the router is gone; it then does nothing.
    const QPointer<router::Router> guard(&router);
    ProviderContainer* container = &m_container;
    const QString channelId = m_chatId;
    // The factory and the callback hold no pointer to this screen, so the list page does not
    // depend on it.
    pushPageRoute(router, u"channelSubscribers"_s, [container, channelId, guard] {
        return new SubscriberListPage(*container, channelId, [guard] {
            if (guard)
                guard->pop();
        });
    });
}

void ChannelProfilePage::_searchMessages() {
    if (m_closing)
        return;
    openSearchMessages(m_container, ProfileCopy::channel, m_chatId, displayName());
}

// The title is the one on the tapped row, so the page opens under the same words.
void ChannelProfilePage::_showMediaList(const QString& title, const QString& kind) {
    if (m_closing)
        return;
    openMediaList(m_container, ProfileCopy::channel, m_chatId, kind, title);
}

// ---- sheets and bars ---------------------------------------------------------------------

void ChannelProfilePage::showBar(const QString& text, bool red) {
    // A bar for a closing screen is dropped here, so a caller that resumes after a wait only has
    // to make sure that the object still exists.
    if (m_closing)
        return;
    showProfileBar(this, text, ProfileBar{.red = red});
}

}  // namespace zuvaro::app

#include "moc_channel_profile_page.cpp"
