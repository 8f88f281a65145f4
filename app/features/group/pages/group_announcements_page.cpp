/*
 * Shows a group's announcements page by page and lets an admin publish, edit and delete them. The
 * first show starts a load and registers three socket handlers; later frames, edits and deletions
 * end in requestRefresh(), which reads page 1 again instead of patching the list.
 * _loadAnnouncements() is the one writer of the list and of the page counters in m_state, and
 * loadRunning keeps two loads from overlapping. render() turns m_state into the visible view and
 * the list's rows. Coroutines and callbacks test m_closing before they touch the page again.
 */
#include "app/features/group/pages/group_announcements_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/realtime/websocket_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_icons.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/profile/common/row_menu.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/views/media_source_policy.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/root_dialog.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/json.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Labels here keep the inherited font family choice, so callers pass size, weight and colour but
// no font.
QLabel* noticeLabel(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color,
                    QWidget* parent) {
    return profileLabel(text, pixelSize, weight, color, parent, ProfileLabelFont::inherited);
}

// The person symbol on a tinted circle, for an author without a picture.
class AuthorPlaceholder : public QWidget {
public:
    // The side is twice the radius, the same size the real avatar gets, so names line up whether
    // or not the author has a picture.
    explicit AuthorPlaceholder(QWidget* parent) : QWidget(parent) {
        setFixedSize(2 * GroupAnnouncementsPage::kAvatarRadius, 2 * GroupAnnouncementsPage::kAvatarRadius);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor primary = AppColors::primaryFor(this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withOpacity(primary, 0.15));
        painter.drawEllipse(QRectF(rect()));
        // The pixmap is made for the screen's pixel ratio but measures 18 logical units, which is
        // why the centring below subtracts 18 and not the pixmap's own width.
        const QPixmap person = profileIconPixmap(ProfileIcon::person, primary, 18, devicePixelRatioF());
        painter.drawPixmap((width() - 18) / 2, (height() - 18) / 2, person);
    }
};

// A rounded card on the page's background.
class AnnouncementCard : public QWidget {
public:
    explicit AnnouncementCard(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(AppColors::dividerFor(this), 1));
        painter.setBrush(AppColors::cardFor(this));
        // A 1 px pen is drawn centred on its path, so the path is pulled in by half a pixel. On a
        // card 300 wide it runs from 0.5 to 299.5 and the stroke covers 0 to 300, with nothing
        // clipped at the edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
};

// Joins what a card shows into one string, to be hashed into its row's revision. The separator
// keeps field borders apart: without it, content "ab" with author "c" would equal content "a" with
// author "bc". A missing name or avatar equals an empty one, which is right because the card draws
// both alike. A newly displayed field must be added here, or a change to it leaves the old card
// standing.
QString announcementSignature(const AnnouncementItem& item) {
    return QStringList{item.content, item.authorName.value_or(QString()),
                       item.authorAvatar.value_or(QString()), item.createdAt.toIso8601Utc()}
        .join(QChar(0x1f));
}

QString postTitle() {
    return pickText(u"Post Announcement"_s, u"发布公告"_s, u"發布公告"_s);
}

}  // namespace

// Builds the spinner, the empty view, the error view and the list once, all in the same body;
// render() then only switches which of them is visible. No request is made here, since loading
// waits for the first showEvent().
GroupAnnouncementsPage::GroupAnnouncementsPage(ProviderContainer& container, QString chatId, QWidget* parent)
    : QWidget(parent), m_container(container), m_chatId(std::move(chatId)) {
    setObjectName(u"GroupAnnouncementsPage"_s);
    m_refreshTimer = new ClockTimer(this);
    // Single shot, so several frames that arrive within one delay lead to one refresh and not to
    // one request each.
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kRefreshDelayMs);
    connect(m_refreshTimer, &ClockTimer::timeout, this, [this] {
        if (!m_closing)
            requestRefresh();
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const PanelAddBar barParts =
        buildPanelAddBar(u"announcements"_s, pickText(u"Announcements"_s, u"群公告"_s, u"群公告"_s), this);
    QWidget* bar = barParts.bar;
    m_back = barParts.back;
    m_title = barParts.title;
    m_add = barParts.add;
    connect(m_back, &QToolButton::clicked, this, [this] { _onBackPressed(); });
    connect(m_add, &QToolButton::clicked, this, [this] { fireAndForget(_createOrEditAnnouncement()); });
    // Keeps its place in the bar while hidden, so that the title stays centred.
    QSizePolicy keep = m_add->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_add->setSizePolicy(keep);
    column->addWidget(bar);

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_spinner = new PanelSpinner(28, 3, AppColors::primaryFor(this), body);
    m_spinner->setObjectName(u"announcementsSpinner"_s);
    bodyLayout->addWidget(m_spinner, 0, Qt::AlignCenter);

    m_empty = new QWidget(body);
    m_empty->setObjectName(u"announcementsEmpty"_s);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setSpacing(14);
    emptyColumn->addStretch(1);
    auto* megaphone = new GroupProfileAssetIcon(
        MediaSourcePolicy::assetFilePath(u"assets/icons/group_profile/lucide_megaphone.svg"), 64,
        AppColors::textTertiaryFor(this), m_empty);
    megaphone->setObjectName(u"announcementsEmptyIcon"_s);
    emptyColumn->addWidget(megaphone, 0, Qt::AlignHCenter);
    QLabel* emptyText = noticeLabel(pickText(u"No announcements yet"_s, u"暂无群公告"_s, u"暫無群公告"_s), 15,
                                    QFont::Normal, AppColors::textSecondaryFor(this), m_empty);
    emptyText->setObjectName(u"announcementsEmptyText"_s);
    emptyColumn->addWidget(emptyText, 0, Qt::AlignHCenter);
    auto* post = new QPushButton(postTitle(), m_empty);
    post->setObjectName(u"announcementsEmptyPost"_s);
    post->setCursor(Qt::PointingHandCursor);
    // Without an argument the editor opens for a new announcement; the bar's add button takes the
    // same path.
    connect(post, &QPushButton::clicked, this, [this] { fireAndForget(_createOrEditAnnouncement()); });
    m_emptyPost = post;
    emptyColumn->addWidget(post, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(2);
    bodyLayout->addWidget(m_empty, 1);

    m_error = new QWidget(body);
    m_error->setObjectName(u"announcementsError"_s);
    auto* errorColumn = new QVBoxLayout(m_error);
    errorColumn->setSpacing(12);
    errorColumn->addStretch(1);
    QLabel* errorText = noticeLabel(AppLocalizations::current().get(u"loading_failed"), 15, QFont::Normal,
                                    AppColors::textSecondaryFor(this), m_error);
    errorText->setObjectName(u"announcementsErrorText"_s);
    errorColumn->addWidget(errorText, 0, Qt::AlignHCenter);
    auto* retry = new QPushButton(AppLocalizations::current().get(u"retry"), m_error);
    retry->setObjectName(u"announcementsRetry"_s);
    retry->setCursor(Qt::PointingHandCursor);
    // A plain load, not a refresh: it asks for nextPage, which is still the page that failed
    // because only a successful reply moves it on.
    connect(retry, &QPushButton::clicked, this, [this] { fireAndForget(_loadAnnouncements()); });
    errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(2);
    bodyLayout->addWidget(m_error, 1);

    m_list = new LazyListView(300, body);
    m_list->setObjectName(u"announcementsList"_s);
    setAccessibleNameTexts(m_list, u"Announcements"_s, u"群公告"_s, u"群公告"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the scroll area stay unpainted so that the background filled in
    // paintEvent() shows between the cards.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    // A pull awaits the load itself, so the indicator has a task that ends with the reply. If
    // another load is already running, that task returns at once.
    m_refresh = new FancyRefreshIndicator(
        m_list, [this]() -> QCoro::Task<void> { return _loadAnnouncements(true); }, 16, body);
    bodyLayout->addWidget(m_refresh, 1);
    column->addWidget(body, 1);
    // Must come last: render() uses the bar's buttons, the four views and the list without null
    // checks.
    render();
}

GroupAnnouncementsPage::~GroupAnnouncementsPage() {
    // Set before anything is torn down, so that callbacks reached during destruction return early.
    m_closing = true;
    m_refreshTimer->stop();
    // Only what this page registered; the registry may already be gone.
    m_createdHandler.reset();
    m_updatedHandler.reset();
    m_deletedHandler.reset();
}

void GroupAnnouncementsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget is shown again each time it returns from being hidden; the flag keeps the load and
    // the handler registration to the first time.
    if (!m_started) {
        m_started = true;
        start();
    }
}

void GroupAnnouncementsPage::start() {
    fireAndForget(_loadAnnouncements());
    _setupWsListeners();
}

bool GroupAnnouncementsPage::refreshTimerActive() const {
    return m_refreshTimer->isActive();
}

// The order is fixed: created, updated, deleted.
QStringList GroupAnnouncementsPage::registrationIds() const {
    return {m_createdHandler.id(), m_updatedHandler.id(), m_deletedHandler.id()};
}

QString GroupAnnouncementsPage::titleText() const {
    return m_title->text();
}

QWidget* GroupAnnouncementsPage::row(const QString& key) const {
    // The list builds rows lazily, so a caller has to be ready for null, as showCardMenu() is.
    return m_list->builtWidget(key);
}

QWidget* GroupAnnouncementsPage::card(qint64 announcementId) const {
    // The key must be spelled exactly as in render(); id 42 gives "announcement:42".
    return row(u"announcement:"_s + QString::number(announcementId));
}

// ---- realtime ----------------------------------------------------------------------------

void GroupAnnouncementsPage::_setupWsListeners() {
    WebSocketService& socket = m_container.read(webSocketServiceProvider);
    // The handlers are held by the socket service, so they capture a guarded pointer and do
    // nothing once the page is gone.
    const QPointer<GroupAnnouncementsPage> self(this);
    // One handler serves all three events, because the reaction is the same: the frame's content
    // is not used beyond its chat id, and the list is read again.
    const auto handler = [self](const QJsonObject& frame) {
        if (self)
            self->onAnnouncementFrame(frame);
    };
    m_createdHandler = socket.registerHandler(u"chat_announcement"_s, handler);
    m_updatedHandler = socket.registerHandler(u"chat_announcement_updated"_s, handler);
    m_deletedHandler = socket.registerHandler(u"chat_announcement_deleted"_s, handler);
}

void GroupAnnouncementsPage::onAnnouncementFrame(const QJsonObject& frame) {
    if (m_closing)
        return;
    // The frame names its chat at the top; a number matches the same digits.
    if (json::asText(frame.value(u"chat_id")) != m_chatId)
        return;
    _debouncedRefresh();
}

void GroupAnnouncementsPage::_debouncedRefresh() {
    if (!m_closing)
        m_refreshTimer->start();
}

// ---- loading -----------------------------------------------------------------------------

void GroupAnnouncementsPage::requestRefresh() {
    if (m_closing)
        return;
    // A change seen while a load runs would be lost behind it: it runs once that load ends.
    if (m_state.loadRunning) {
        // A flag and not a counter: any number of changes during one load need just one more read
        // afterwards.
        m_state.refreshPending = true;
        return;
    }
    fireAndForget(_loadAnnouncements(true));
}

// Loads one page: page 1 on a refresh, otherwise nextPage. Returns at once while another load
// runs, so a caller whose request must not be dropped goes through requestRefresh(). A failed load
// leaves the shown items as they are and only sets lastLoadFailed.
QCoro::Task<void> GroupAnnouncementsPage::_loadAnnouncements(bool refresh) {
    if (m_closing || m_state.loadRunning)
        co_return;
    // Set before the first co_await; the event loop runs while this coroutine is suspended, and a
    // second call must already find the flag.
    m_state.loadRunning = true;
    if (refresh) {
        // Reset before the request, not after it. If the refresh fails, a retry then starts at
        // page 1 and replaces the list, instead of appending a later page to outdated items.
        m_state.nextPage = 1;
        m_state.morePages = true;
    }
    m_state.loading = true;
    // Shows the spinner when the list is empty; with items on screen they stay visible during the
    // load.
    render();
    const int page = refresh ? 1 : m_state.nextPage;
    // The time of the last read is kept per page number, so reading page 2 is not measured against
    // an earlier read of page 1.
    const bool spaced = co_await spaceRepeatedRead(this, &m_lastReadUs[page]);
    if (!spaced)
        co_return;
    ChatService& service = m_container.read(chatServiceProvider);
    bool loaded = false;
    try {
        QCoro::Task<api::ApiResponse<AnnouncementListResult>> request =
            service.getAnnouncements(m_chatId, page, kPageSize);
        const api::ApiResponse<AnnouncementListResult> reply = co_await whileAlive(this, std::move(request));
        // A non-zero code or a reply without data is treated like a thrown request: loaded stays
        // false and the list is not touched.
        if (!m_closing && reply.code() == 0 && reply.data()) {
            // Page 1 replaces the list even without a refresh; appending it after a retry would
            // show its items twice.
            if (refresh || page == 1)
                m_state.announcements = reply.data()->items;
            else
                m_state.announcements.append(reply.data()->items);
            // The server's total decides whether to go on. With pages of 20 and a total of 45, the
            // list grows to 20, 40 and 45; after the third page 45 < 45 is false and the loading
            // row disappears.
            m_state.morePages = m_state.announcements.size() < reply.data()->total;
            m_state.nextPage = page + 1;
            loaded = true;
        }
    } catch (...) {
        loaded = false;
    }
    if (m_closing)
        co_return;
    m_state.loading = false;
    m_state.lastLoadFailed = !loaded;
    // Cleared before the pending refresh below is started, which would otherwise return at its own
    // guard.
    m_state.loadRunning = false;
    // Goes into the revision of the trailing row. After each finished load that row counts as
    // changed and is built again, and building it is what asks for the next page.
    ++m_loadSerial;
    // No render() is needed on this path, as the new load renders when it starts. The flag is
    // cleared first, so that a change arriving during that load can set it again.
    if (m_state.refreshPending) {
        m_state.refreshPending = false;
        fireAndForget(_loadAnnouncements(true));
        co_return;
    }
    render();
}

bool GroupAnnouncementsPage::_canManage() const {
    // Read as it stands now, without following it: no value yet manages nothing.
    const auto& detail = chatDetailProvider(m_chatId);
    if (!m_container.exists(detail))
        return false;
    const AsyncValue<std::optional<Chat>>& value = m_container.read(detail).state();
    // The provider can have a value that holds no chat, hence the second test. Roles compare as
    // numbers, so every role from admin upwards may manage.
    return value.hasValue() && *value.value && (*value.value)->myRole >= ChatMember::kRoleAdmin;
}

// ---- showing -----------------------------------------------------------------------------

void GroupAnnouncementsPage::render() {
    if (m_closing)
        return;
    const bool canManage = _canManage();
    const QColor ink = AppColors::textPrimaryFor(this);
    m_back->setIcon(QIcon(profileIconPixmap(ProfileIcon::back, ink, 24, devicePixelRatioF())));
    setProfileTextColor(m_title, ink);
    m_add->setVisible(canManage);
    m_emptyPost->setVisible(canManage);
    // Exactly one of the four views is visible. Items win over the rest: a failed refresh keeps
    // the list, while the error view needs an empty list and a failed load.
    const bool listed = !m_state.announcements.isEmpty();
    const bool spinning = m_state.loading && !listed;
    const bool failed = !spinning && !listed && m_state.lastLoadFailed;
    m_spinner->setVisible(spinning);
    m_error->setVisible(failed);
    m_refresh->setVisible(listed);
    m_empty->setVisible(!spinning && !failed && !listed);

    // What changes every card without changing its data: language, brightness, and whether the
    // menu button is there. Mixed into each revision, it makes the rows rebuild when one of them
    // changes.
    const QString look = QString::number(int(AppLocalizations::currentLanguage())) +
                         QString::number(int(AppColors::brightnessOf(this))) +
                         (canManage ? u"m"_s : QString());
    const auto revision = [&look](const QString& signature) { return quint64(qHash(look + signature)); };
    QList<LazyListView::Row> rows;
    rows.reserve(m_state.announcements.size() + 1);
    for (const AnnouncementItem& item : std::as_const(m_state.announcements)) {
        // The id is the row's identity and the revision its look, so an edited announcement keeps
        // its key but gets a new card. The builder holds a copy of the item because it can run
        // later, when the list in m_state has been replaced.
        rows.append({u"announcement:"_s + QString::number(item.id), revision(announcementSignature(item)),
                     120, [this, item, canManage](QWidget* parent) {
                         return _buildAnnouncementCard(item, canManage, parent);
                     }});
    }
    if (listed && m_state.morePages) {
        // After a failure the loading row gives way to a button; otherwise the row, rebuilt after
        // each failed load, would repeat the request without end.
        if (m_state.lastLoadFailed) {
            rows.append({u"retry"_s, revision(u"retry"_s + QString::number(m_loadSerial)), 64,
                         [this](QWidget* parent) { return buildRetryRow(parent); }});
        } else {
            rows.append({u"more"_s, revision(u"more"_s + QString::number(m_loadSerial)), 64,
                         [this](QWidget* parent) { return buildLoadingRow(parent); }});
        }
    }
    m_list->setRows(std::move(rows));
}

// Builds the spinner row and, as a side effect, asks for the next page. While a load runs it asks
// for nothing; the end of that load changes the row's revision and brings it back here.
QWidget* GroupAnnouncementsPage::buildLoadingRow(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(u"announcementsMore"_s);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 16, 0, 16);
    layout->addWidget(new PanelSpinner(24, 2.5, AppColors::primaryFor(box), box), 0, Qt::AlignHCenter);
    // The end of the list came into view: the next page, right after this event.
    if (!m_state.loadRunning) {
        // Queued because the list is in the middle of building rows, and a load calls render(),
        // which sets the rows anew.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Tested again, since a refresh may have started or the last page arrived between
                // posting and running.
                if (!m_closing && !m_state.loadRunning && m_state.morePages && !m_state.lastLoadFailed)
                    fireAndForget(_loadAnnouncements());
            },
            Qt::QueuedConnection);
    }
    return box;
}

QWidget* GroupAnnouncementsPage::buildRetryRow(QWidget* parent) {
    // A failed page is asked for again on a tap, not on every rebuild.
    auto* box = new QWidget(parent);
    box->setObjectName(u"announcementsRetryRow"_s);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 12, 0, 12);
    auto* retry = new QPushButton(AppLocalizations::current().get(u"retry"), box);
    retry->setObjectName(u"announcementsRetryMore"_s);
    retry->setCursor(Qt::PointingHandCursor);
    connect(retry, &QPushButton::clicked, this, [this] {
        // Queued so that the click is finished first: the load renders at once, and that may
        // replace the row that holds this button.
        QMetaObject::invokeMethod(
            this, [this] { fireAndForget(_loadAnnouncements()); }, Qt::QueuedConnection);
    });
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    return box;
}

// The outer widget carries the spacing between cards as margins, and the inner one paints the
// card. The menu button exists only for those who can manage, which is why canManage is part of
// the row's revision.
QWidget* GroupAnnouncementsPage::_buildAnnouncementCard(const AnnouncementItem& announcement, bool canManage,
                                                        QWidget* parent) {
    auto* outer = new QWidget(parent);
    auto* outerLayout = new QVBoxLayout(outer);
    outerLayout->setContentsMargins(16, 6, 16, 6);
    auto* card = new AnnouncementCard(outer);
    card->setObjectName(u"announcementCard"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 6, 14);
    column->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    const QString trimmedName = announcement.authorName.value_or(QString()).trimmed();
    // A name of only blanks counts as missing and falls back to the localized word for admin.
    const QString name = trimmedName.isEmpty() ? pickText(u"Admin"_s, u"管理员"_s, u"管理員"_s) : trimmedName;
    if (announcement.authorAvatar && !announcement.authorAvatar->isEmpty()) {
        auto* avatar = new AvatarWidget(name, announcement.authorAvatar, std::nullopt, 2 * kAvatarRadius,
                                        std::nullopt, true, card);
        avatar->setObjectName(u"announcementAvatar"_s);
        top->addWidget(avatar);
    } else {
        auto* placeholder = new AuthorPlaceholder(card);
        placeholder->setObjectName(u"announcementAvatarPlaceholder"_s);
        top->addWidget(placeholder);
    }
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    QLabel* author = noticeLabel(name, 15, QFont::DemiBold, AppColors::textPrimaryFor(outer), card);
    author->setObjectName(u"announcementAuthor"_s);
    names->addWidget(author);
    // Shown in the device's time zone: 23:30 UTC reads 07:30 on the next day at UTC+8.
    QLabel* time = noticeLabel(announcement.createdAt.toLocalDateTime().toString(u"yyyy-MM-dd HH:mm"_s), 12,
                               QFont::Normal, AppColors::textTertiaryFor(outer), card);
    time->setObjectName(u"announcementTime"_s);
    names->addWidget(time);
    top->addLayout(names, 1);
    if (canManage) {
        auto* more = new QToolButton(card);
        setAccessibleNameTexts(more, u"More"_s, u"更多"_s, u"更多"_s);
        more->setObjectName(u"announcementMore"_s);
        more->setAutoRaise(true);
        more->setIconSize(QSize(20, 20));
        more->setIcon(QIcon(profileIconPixmap(ProfileIcon::more, AppColors::textSecondaryFor(outer), 20,
                                              outer->devicePixelRatioF())));
        more->setCursor(Qt::PointingHandCursor);
        // Only the id is kept; showCardMenu() looks the item up at the click, so the menu works on
        // the current text.
        const qint64 id = announcement.id;
        connect(more, &QToolButton::clicked, this, [this, id] { showCardMenu(id); });
        top->addWidget(more, 0, Qt::AlignTop);
    }
    column->addLayout(top);
    QLabel* content =
        noticeLabel(announcement.content, 15, QFont::Normal, AppColors::textPrimaryFor(outer), card);
    content->setObjectName(u"announcementContent"_s);
    content->setWordWrap(true);
    content->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(content);
    outerLayout->addWidget(card);
    return outer;
}

// The role is tested again here, because the card may have been built while the user still had the
// right to manage.
void GroupAnnouncementsPage::showCardMenu(qint64 announcementId) {
    if (m_closing || !_canManage())
        return;
    const auto found =
        std::find_if(m_state.announcements.cbegin(), m_state.announcements.cend(),
                     [announcementId](const AnnouncementItem& item) { return item.id == announcementId; });
    // A refresh may have removed the announcement since its card was built; then no menu opens.
    if (found == m_state.announcements.cend())
        return;
    // Copied, because the menu's answer comes later and the list may be replaced by then, leaving
    // the iterator invalid.
    const AnnouncementItem item = *found;
    QWidget* built = card(announcementId);
    // If the card or its button is not built, the menu is anchored to the page itself.
    QWidget* anchor = built ? built->findChild<QToolButton*>(u"announcementMore"_s) : nullptr;
    const QList<RowMenuEntry> entries{{u"edit"_s, pickText(u"Edit"_s, u"编辑"_s, u"編輯"_s)},
                                      {u"delete"_s, pickText(u"Delete"_s, u"删除"_s, u"刪除"_s), true}};
    const QPointer<GroupAnnouncementsPage> self(this);
    showRowMenu(anchor ? anchor : this, entries, [self, item](const QString& value) {
        if (!self || self->m_closing)
            return;
        if (value == u"edit")
            fireAndForget(self->_createOrEditAnnouncement(item));
        else if (value == u"delete")
            fireAndForget(self->_deleteAnnouncement(item));
    });
}

// ---- changes -----------------------------------------------------------------------------

QCoro::Task<void> GroupAnnouncementsPage::_createOrEditAnnouncement(
    std::optional<AnnouncementItem> existing) {
    if (m_closing)
        co_return;
    auto field = new QPlainTextEdit;
    field->setObjectName(u"announcementField"_s);
    field->setPlaceholderText(
        pickText(u"Enter announcement content..."_s, u"输入公告内容..."_s, u"輸入公告內容..."_s));
    field->setAccessibleName(field->placeholderText());
    if (existing)
        field->setPlainText(existing->content);
    // The field is between 3 and 8 text lines high. With a line spacing of 20, a frame width of 1
    // and a document margin of 4, the frame adds 10, which gives 70 to 170 pixels.
    const int line = field->fontMetrics().lineSpacing();
    const int frame = 2 * (field->frameWidth() + int(field->document()->documentMargin()));
    field->setMinimumHeight(3 * line + frame);
    field->setMaximumHeight(8 * line + frame);
    field->setMinimumWidth(300);
    // Shared between the click handler and this coroutine. The dialog deletes itself on closing,
    // so the text is copied out at the click and not read from the field afterwards.
    auto text = std::make_shared<QString>();
    const QPointer<QPlainTextEdit> guard(field);
    QPointer<RootDialog> dialog;
    QList<RootDialog::Button> buttons{
        {u"cancel"_s, pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), {}},
        {u"publish"_s, pickText(u"Publish"_s, u"发布"_s, u"發布"_s), {}, false}};
    dialog = new RootDialog(
        existing ? pickText(u"Edit Announcement"_s, u"编辑公告"_s, u"編輯公告"_s) : postTitle(), QString(),
        buttons, true, this);
    dialog->setObjectName(u"announcementEditor"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setContent(field);
    if (QPushButton* publishButton = dialog->button(u"publish"_s)) {
        const QPointer<RootDialog> weakDialog = dialog;
        // This handler decides about closing: it stores the trimmed text first and then closes
        // with "publish", so whoever sees that result also finds the text.
        connect(publishButton, &QPushButton::clicked, dialog, [text, guard, weakDialog] {
            // Only blanks: the dialog stays open and nothing is sent.
            const QString trimmed = guard ? guard->toPlainText().trimmed() : QString();
            if (trimmed.isEmpty() || !weakDialog)
                return;
            *text = trimmed;
            weakDialog->closeWith(u"publish"_s);
        });
    }
    m_editor = dialog;
    dialog->open();
    field->setFocus(Qt::OtherFocusReason);
    QCoro::Task<QString> closing = dialog->waitClosed();
    const QString chosen = co_await whileAlive(this, std::move(closing));
    if (m_closing || chosen != u"publish" || text->isEmpty())
        co_return;
    ChatService& service = m_container.read(chatServiceProvider);
    try {
        // Both requests give the same reply type, so the handling of errors and success below is
        // shared.
        api::ApiResponse<QJsonValue> reply;
        if (existing) {
            reply = co_await whileAlive(this, service.updateAnnouncement(m_chatId, existing->id, *text));
        } else {
            reply = co_await whileAlive(this, service.createAnnouncement(m_chatId, *text));
        }
        if (m_closing)
            co_return;
        if (reply.code() != 0) {
            showBar(
                localizeServerMessage(reply.message(), ServerMessageFallbacks{u"Operation failed"_s,
                                                                              u"操作失败"_s, u"操作失敗"_s}),
                true);
            co_return;
        }
        showBar(existing ? pickText(u"Announcement updated"_s, u"公告已更新"_s, u"公告已更新"_s)
                         : pickText(u"Announcement published"_s, u"公告已发布"_s, u"公告已發布"_s),
                false);
        // The new text is not put into the list by hand; page 1 is read again. If a load is
        // running, the refresh is remembered and follows it.
        requestRefresh();
    } catch (...) {
        if (!m_closing)
            showBar(pickText(u"Operation failed. Please try again."_s, u"操作失败，请重试"_s,
                             u"操作失敗，請重試"_s),
                    true);
    }
}

// The item is taken by value so that the coroutine owns it: the list may be replaced while the
// question is open or the request runs, and a reference into it would dangle.
QCoro::Task<void> GroupAnnouncementsPage::_deleteAnnouncement(AnnouncementItem announcement) {
    if (m_closing)
        co_return;
    const QString cancelText = pickText(u"Cancel"_s, u"取消"_s, u"取消"_s);
    QCoro::Task<bool> asking = confirmProfileAction(
        this, pickText(u"Delete Announcement"_s, u"删除公告"_s, u"刪除公告"_s),
        pickText(u"Delete this announcement?"_s, u"确定要删除这条公告吗？"_s, u"確定要刪除這條公告嗎？"_s),
        cancelText, pickText(u"Delete"_s, u"删除"_s, u"刪除"_s), profileRed());
    const bool confirmed = co_await whileAlive(this, std::move(asking));
    if (!confirmed || m_closing)
        co_return;
    ChatService& service = m_container.read(chatServiceProvider);
    try {
        const api::ApiResponse<QJsonValue> reply =
            co_await whileAlive(this, service.deleteAnnouncement(m_chatId, announcement.id));
        if (m_closing)
            co_return;
        // A refused deletion leaves the list alone; the card goes away only through the refresh
        // after a success.
        if (reply.code() != 0) {
            showBar(
                localizeServerMessage(reply.message(), ServerMessageFallbacks{u"Failed to delete"_s,
                                                                              u"删除失败"_s, u"刪除失敗"_s}),
                true);
            co_return;
        }
        showBar(pickText(u"Announcement deleted"_s, u"公告已删除"_s, u"公告已刪除"_s), false);
        requestRefresh();
    } catch (...) {
        if (!m_closing)
            showBar(pickText(u"Failed to delete. Please try again."_s, u"删除失败，请重试"_s,
                             u"刪除失敗，請重試"_s),
                    true);
    }
}

void GroupAnnouncementsPage::showBar(const QString& text, bool red) {
    if (!m_closing)
        showNoticeBar(this, text, red ? NoticeLook::failure : NoticeLook::success);
}

void GroupAnnouncementsPage::_onBackPressed() {
    m_container.read(appRouterProvider).pop();
}

void GroupAnnouncementsPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::backgroundFor(this));
}

void GroupAnnouncementsPage::changeEvent(QEvent* event) {
    // Colours and texts are fixed when a card is built. render() computes new revisions from the
    // brightness and language, which gets the cards built again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LanguageChange)
        render();
    QWidget::changeEvent(event);
}

}  // namespace zuvaro::app

#include "moc_group_announcements_page.cpp"
