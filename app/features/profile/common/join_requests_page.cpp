/*
 * Shows the people waiting to join a chat as cards with approve and reject buttons, and the badge
 * that counts them. Loading flag, error text and request list are the page's state; view() ranks
 * them and render() turns the result into one page of a stack. First show, retry, the refresh
 * gesture and a successful review all run _loadRequests(). openJoinRequestsPage() links the page
 * with the shared pending count so that each knows when the other last read the requests, which
 * keeps their reads apart.
 */
#include "app/features/profile/common/join_requests_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/router/page_route.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/theme/app_colors.h"
#include "app/features/profile/common/group_profile_kit.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_icons.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/profile/common/row_menu.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/router/router.h"
#include "framework/state/provider_container.h"
#include "framework/while_alive.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

constexpr int kRequestAvatar = 50;
// The gap belongs to the card widget itself. The frame leaves it unpainted, the card's layout adds
// it to the bottom margin and render() adds it to the row height, so all three must use this
// constant.
constexpr int kRequestCardGap = 12;

// A centred grey icon over a grey text, the page's error and empty states.
QWidget* joinRequestsNotice(ProfileIcon icon, int iconSize, QLabel** text, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setSpacing(12);
    // The matching stretch below is left to the caller, who may first append more widgets, such as
    // the retry button. Without it the content would be pushed to the bottom.
    column->addStretch(1);
    auto* picture = new QLabel(box);
    picture->setPixmap(profileIconPixmap(icon, profileGrey(), iconSize, box->devicePixelRatioF()));
    column->addWidget(picture, 0, Qt::AlignHCenter);
    *text = profileLabel(QString(), 17, QFont::Normal, profileGrey(), box);
    (*text)->setAlignment(Qt::AlignCenter);
    (*text)->setWordWrap(true);
    column->addWidget(*text, 0, Qt::AlignHCenter);
    return box;
}

// A round icon button on a light tint of its colour.
QToolButton* joinReviewButton(ProfileIcon icon, const QColor& color, const QString& objectName,
                              QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    // The side of 36 goes with the radius of 18 in the style sheet: half the side makes the button
    // a circle.
    button->setFixedSize(36, 36);
    button->setIconSize(QSize(20, 20));
    button->setIcon(QIcon(profileIconPixmap(icon, color, 20, parent->devicePixelRatioF())));
    // The HexArgb form keeps the 10% opacity in the colour string; the default form would drop the
    // alpha and give a solid disc.
    button->setStyleSheet(u"QToolButton { border: none; border-radius: 18px; background: %1; }"_s.arg(
        AppColors::withOpacity(color, 0.10).name(QColor::HexArgb)));
    return button;
}

// The card of one request: rounded 12 on the card colour.
class JoinRequestCardFrame : public QWidget {
public:
    explicit JoinRequestCardFrame(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::cardFor(this));
        // The widget spans the whole row, and the card is painted inside it: a 400 x 86 widget
        // shows a card of 368 x 74, inset 16 at each side and ending 12 above the bottom.
        painter.drawRoundedRect(QRectF(rect()).adjusted(16, 0, -16, -kRequestCardGap), 12, 12);
    }
};

}  // namespace

// ---- texts -------------------------------------------------------------------------------

QString formatJoinRequestTime(Timestamp createdAt, Timestamp now) {
    const auto elapsed = now - createdAt;
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(elapsed).count();
    // A creation time ahead of the local clock gives zero or negative minutes and lands here too,
    // so a clock difference shows no negative age.
    if (minutes < 1)
        return pickText(u"Just now"_s, u"刚刚"_s, u"剛剛"_s);
    if (minutes < 60) {
        const QString n = QString::number(minutes);
        return pickText(n + u" min ago"_s, n + u"分钟前"_s, n + u"分鐘前"_s);
    }
    // Each division drops the remainder: 119 minutes read as 1 hour, and 1500 minutes give 25
    // hours, which read as 1 day. Days are therefore full spans of 24 hours, not calendar days.
    const qint64 hours = minutes / 60;
    if (hours < 24) {
        const QString n = QString::number(hours);
        return pickText(n + u" hr ago"_s, n + u"小时前"_s, n + u"小時前"_s);
    }
    const qint64 days = hours / 24;
    if (days < 7) {
        const QString n = QString::number(days);
        return pickText(n + (days == 1 ? u" day ago"_s : u" days ago"_s), n + u"天前"_s, n + u"天前"_s);
    }
    // From seven full days on, the date is shown in local time, month first and without the year,
    // for example 3/9 in English.
    const QDate date = createdAt.toLocalDateTime().date();
    const QString month = QString::number(date.month());
    const QString day = QString::number(date.day());
    return pickText(month + u'/' + day, month + u"月"_s + day + u"日"_s, month + u"月"_s + day + u"日"_s);
}

QString joinRequestName(const JoinRequest& request, JoinRequestsVariant variant) {
    // The group variant passes the nickname through the user-name fallback; the other variant
    // shows it as it came, even when empty.
    return variant == JoinRequestsVariant::group ? fallbackUserName(request.nickname) : request.nickname;
}

QWidget* buildProfileSubPageBar(const QString& title, std::function<void()> back, QWidget* parent) {
    // `parent` must not be null: the bar takes its theme colours and its pixel ratio from it while
    // it is being built.
    auto* bar = new QWidget(parent);
    bar->setObjectName(u"pageBar"_s);
    bar->setFixedHeight(56);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, AppColors::surfaceFor(parent));
    bar->setPalette(palette);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    auto* arrow = new QToolButton(bar);
    arrow->setObjectName(u"pageBack"_s);
    setAccessibleNameTexts(arrow, u"Back"_s, u"返回"_s, u"返回"_s);
    arrow->setAutoRaise(true);
    arrow->setCursor(Qt::PointingHandCursor);
    arrow->setFixedSize(40, 40);
    arrow->setIconSize(QSize(24, 24));
    arrow->setIcon(QIcon(profileIconPixmap(ProfileIcon::back, AppColors::textPrimaryFor(parent), 24,
                                           parent->devicePixelRatioF())));
    // The callback is moved into the connection, which lives as long as the arrow and the bar. An
    // empty callback leaves the arrow without effect.
    QObject::connect(arrow, &QToolButton::clicked, bar, [back = std::move(back)] {
        if (back)
            back();
    });
    row->addWidget(arrow);
    QLabel* label = profileLabel(title, 17, QFont::DemiBold, AppColors::textPrimaryFor(parent), bar);
    label->setObjectName(u"pageTitle"_s);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label, 1);
    // As wide as the arrow, so that the title sits in the middle.
    row->addSpacing(40);
    return bar;
}

// ---- the count badge ---------------------------------------------------------------------

JoinRequestCountBadge::JoinRequestCountBadge(PendingJoinRequestCount* count, QWidget* parent)
    : QWidget(parent), m_count(count) {
    setObjectName(u"joinRequestCountBadge"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_pill = new QLabel(this);
    m_pill->setObjectName(u"joinRequestPill"_s);
    m_pill->setTextFormat(Qt::PlainText);
    m_pill->setAlignment(Qt::AlignCenter);
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    m_pill->setFont(font);
    // The corner radius of 10 is half the fixed height. The minimum width of 20 keeps a single
    // digit from making the pill narrower than its two round ends.
    m_pill->setMinimumWidth(20);
    m_pill->setFixedHeight(20);
    m_pill->setStyleSheet(
        u"QLabel { color: white; background: #F44336; border-radius: 10px; padding: 0 6px; }"_s);
    row->addWidget(m_pill);
    auto* chevron = new QLabel(this);
    chevron->setPixmap(profileIconPixmap(ProfileIcon::chevron, profileGrey(), 20, devicePixelRatioF()));
    row->addWidget(chevron);
    // Without a count the badge still works as a plain chevron, because update() then hides the
    // pill.
    if (m_count)
        connect(m_count, &PendingJoinRequestCount::changed, this, [this] { update(); });
    update();
}

QString JoinRequestCountBadge::pillTextFor(std::optional<int> count) {
    // None, 0 and negative counts give an empty text, which update() turns into a hidden pill; 99
    // stays "99" and 100 becomes "99+".
    if (!count || *count < 1)
        return {};
    return *count >= 100 ? u"99+"_s : QString::number(*count);
}

QString JoinRequestCountBadge::pillText() const {
    // isHidden() reports what update() set on the pill itself. isVisible() would also be false
    // while the badge's window is not on screen.
    return m_pill->isHidden() ? QString() : m_pill->text();
}

// This hides QWidget::update(): a call on a badge refreshes the pill and does not just schedule a
// repaint. While the count loads, the pill is hidden, even if an earlier number is still stored.
void JoinRequestCountBadge::update() {
    const QString text = m_count && !m_count->isLoading() ? pillTextFor(m_count->count()) : QString();
    m_pill->setText(text);
    m_pill->setVisible(!text.isEmpty());
}

// ---- the page ----------------------------------------------------------------------------

JoinRequestsPage::JoinRequestsPage(ProviderContainer& container, QString chatId, JoinRequestsVariant variant,
                                   std::function<void()> close, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_chatId(std::move(chatId))
    , m_variant(variant)
    , m_close(std::move(close)) {
    setObjectName(u"JoinRequestsPage"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildProfileSubPageBar(
        title(),
        [this] {
            if (m_close)
                m_close();
        },
        this));
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);

    // The order of the addWidget() calls on the stack fixes the indices that render() uses: 0
    // loading, 1 error, 2 empty, 3 list. A new view must go at the end, or the numbers there must
    // change too.
    auto* loading = new QWidget(m_stack);
    auto* loadingColumn = new QVBoxLayout(loading);
    auto* spinner = new PanelSpinner(28, 3, AppColors::primaryFor(this), loading);
    spinner->setObjectName(u"requestsSpinner"_s);
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(loading);

    QLabel* errorText = nullptr;
    QWidget* error = joinRequestsNotice(ProfileIcon::alertCircle, 48, &errorText, m_stack);
    m_errorText = errorText;
    m_errorText->setObjectName(u"requestsError"_s);
    m_retry = new QPushButton(AppLocalizations::current().get(u"retry"), error);
    m_retry->setObjectName(u"retry"_s);
    m_retry->setFlat(true);
    m_retry->setCursor(Qt::PointingHandCursor);
    connect(m_retry, &QPushButton::clicked, this, [this] { fireAndForget(_loadRequests()); });
    // The cast relies on joinRequestsNotice() giving its box a QVBoxLayout. The button goes in
    // before the closing stretch so that it stays right under the text.
    static_cast<QVBoxLayout*>(error->layout())->addWidget(m_retry, 0, Qt::AlignHCenter);
    static_cast<QVBoxLayout*>(error->layout())->addStretch(1);
    m_stack->addWidget(error);

    QLabel* emptyText = nullptr;
    QWidget* empty = joinRequestsNotice(ProfileIcon::checkCircle, 64, &emptyText, m_stack);
    emptyText->setObjectName(u"requestsEmpty"_s);
    emptyText->setText(pickText(u"No pending requests"_s, u"暂无待审批的请求"_s, u"暫無待審批的請求"_s));
    static_cast<QVBoxLayout*>(empty->layout())->addStretch(1);
    m_stack->addWidget(empty);

    m_list = new LazyListView(600);
    m_list->setObjectName(u"requestsList"_s);
    setAccessibleNameTexts(m_list, u"Join Requests"_s, u"入群申请"_s, u"入群申請"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    // The refresh indicator, not the bare list, becomes the stack's fourth page. Its gesture runs
    // the same load as the retry button.
    m_refresh = new FancyRefreshIndicator(
        m_list, [this]() -> QCoro::Task<void> { return _loadRequests(); }, 12, m_stack);
    m_stack->addWidget(m_refresh);
    render();
}

JoinRequestsPage::~JoinRequestsPage() {
    // This body runs before QWidget's destructor deletes the child views. From here on render()
    // returns at once, and a load or review that passes its check leaves without touching them.
    m_closing = true;
}

QString JoinRequestsPage::title() const {
    return m_variant == JoinRequestsVariant::group
               ? AppLocalizations::current().get(u"join_requests")
               : pickText(u"Subscription Requests"_s, u"订阅请求"_s, u"訂閱請求"_s);
}

JoinRequestsPage::View JoinRequestsPage::view() const {
    // The order of the tests is the rule: loading hides an earlier error or list, and an error
    // hides requests kept from an earlier answer. Empty is reported only after both are ruled out.
    if (m_loading)
        return View::loading;
    if (m_error)
        return View::error;
    return m_requests.isEmpty() ? View::empty : View::list;
}

QWidget* JoinRequestsPage::card(const QString& requestId) const {
    // The key must match the one render() gives the row, "request:" followed by the id.
    return m_list->builtWidget(u"request:"_s + requestId);
}

void JoinRequestsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show loads. Hiding the page and showing it again keeps the list it has.
    if (!m_started) {
        m_started = true;
        fireAndForget(_loadRequests());
    }
}

void JoinRequestsPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::backgroundFor(this));
}

QCoro::Task<void> JoinRequestsPage::_loadRequests() {
    if (m_closing)
        co_return;
    // The spinner is put up before the first wait, so it also covers the time spent holding back a
    // repeated read. Clearing the old error here lets a retry leave the error view.
    m_loading = true;
    m_error.reset();
    render();
    const bool spaced = co_await spaceRepeatedRead(this, &m_lastReadUs);
    if (!spaced || m_closing)
        co_return;
    // Announced after the wait, so that the linked count records when this read really starts and
    // spaces its own next read from there. The dereference relies on the successful wait having
    // left a start time.
    Q_EMIT readStarted(*m_lastReadUs);
    ChatService& service = m_container.read(chatServiceProvider);
    std::optional<api::ApiResponse<QList<JoinRequest>>> reply;
    bool failed = false;
    try {
        reply = co_await whileAlive(this, service.getJoinRequests(m_chatId));
    } catch (...) {
        // A thrown failure is kept as a flag, so the code below still ends the loading state and
        // renders the error with its retry button.
        failed = true;
    }
    if (m_closing)
        co_return;
    m_loading = false;
    if (failed) {
        m_error = pickText(u"Loading failed"_s, u"加载失败"_s, u"載入失敗"_s);
    } else if (!reply->isSuccess() || !reply->data()) {
        // A refusal, or a success without data, shows the service's message through the localizer.
        // The group variant supplies a fallback for each of the three languages, the other variant
        // just the first.
        const ServerMessageFallbacks fallbacks =
            m_variant == JoinRequestsVariant::group
                ? ServerMessageFallbacks{u"Loading failed"_s, u"加载失败"_s, u"載入失敗"_s}
                : ServerMessageFallbacks{u"Loading failed"_s, std::nullopt, std::nullopt};
        m_error = localizeServerMessage(reply->message(), fallbacks);
    } else {
        // The answer replaces the whole list. The two error branches leave m_requests as it was.
        m_requests = *reply->data();
    }
    render();
}

// The request is taken by value because the coroutine outlives the click: a reload during the wait
// can replace m_requests and the cards, and a reference into them would dangle.
QCoro::Task<void> JoinRequestsPage::_reviewRequest(JoinRequest request, bool approve) {
    if (m_closing)
        co_return;
    ChatService& service = m_container.read(chatServiceProvider);
    std::optional<api::ApiResponse<QJsonValue>> reply;
    try {
        reply = co_await whileAlive(this, service.reviewJoinRequest(m_chatId, request.id, approve));
    } catch (...) {
        // An empty reply stands for a thrown failure and takes the same path as a refusal below,
        // with no server message to show.
        reply.reset();
    }
    if (m_closing)
        co_return;
    if (!reply || !reply->isSuccess()) {
        const QString failed = AppLocalizations::current().get(u"failed");
        const ServerMessageFallbacks fallbacks =
            m_variant == JoinRequestsVariant::group
                ? ServerMessageFallbacks{failed, u"操作失败"_s, u"操作失敗"_s}
                : ServerMessageFallbacks{failed, std::nullopt, std::nullopt};
        showBar(localizeServerMessage(reply ? reply->message() : std::optional<QString>(), fallbacks), true);
        // The list is not reloaded after a failure, so the card stays and the request can be
        // reviewed again.
        co_return;
    }
    showBar(approve ? pickText(u"Request approved"_s, u"已通过申请"_s, u"已通過申請"_s)
                    : pickText(u"Request rejected"_s, u"已拒绝申请"_s, u"已拒絕申請"_s),
            false);
    // The reviewed request is not removed from m_requests here; its card goes when the service's
    // fresh answer no longer contains it.
    co_await _loadRequests();
}

void JoinRequestsPage::render() {
    if (m_closing)
        return;
    switch (view()) {
        case View::loading:
            m_stack->setCurrentIndex(0);
            return;
        case View::error:
            // view() returns error only while m_error is set, so there is a text to dereference.
            m_errorText->setText(*m_error);
            m_stack->setCurrentIndex(1);
            return;
        case View::empty:
            m_stack->setCurrentIndex(2);
            return;
        case View::list:
            break;
    }
    QList<LazyListView::Row> rows;
    // The space above the first card is a row of its own, so it scrolls away with the list. Its
    // revision stays 0 because its content does not change.
    rows.append({u"top"_s, 0, 12,
                 [](QWidget* parent) {
                     auto* gap = new QWidget(parent);
                     gap->setFixedHeight(12);
                     return gap;
                 },
                 true});
    for (const JoinRequest& request : std::as_const(m_requests)) {
        // A card is built afresh with each answer: its relative time moves on.
        const quint64 revision = qHash(QStringList{
            request.nickname, request.username.value_or(QString()), request.avatar.value_or(QString()),
            QString::number(request.createdAt.microsecondsSinceEpoch()),
            formatJoinRequestTime(request.createdAt, Clock::current().now())}
                                           .join(QChar(0x1f)));
        // The height is the 50 px avatar with 12 px above and below, 74, plus the gap of 12, which
        // makes 86. The builder keeps its own copy of the request because it can run after this
        // loop has ended.
        rows.append({u"request:"_s + request.id, revision, 74 + kRequestCardGap,
                     [this, request](QWidget* parent) { return _buildRequestCard(request, parent); }});
    }
    m_list->setRows(std::move(rows));
    m_stack->setCurrentIndex(3);
}

QWidget* JoinRequestsPage::_buildRequestCard(const JoinRequest& request, QWidget* parent) {
    auto* card = new JoinRequestCardFrame(parent);
    card->setObjectName(u"requestCard"_s);
    auto* row = new QHBoxLayout(card);
    // Each side takes the 16 px that the frame leaves unpainted plus 12 px of padding inside the
    // card; the bottom takes 12 px of padding plus the unpainted gap.
    row->setContentsMargins(16 + 12, 12, 16 + 12, 12 + kRequestCardGap);
    row->setSpacing(12);
    const QString name = joinRequestName(request, m_variant);
    auto* avatar =
        new AvatarWidget(name, request.avatar, std::nullopt, kRequestAvatar, std::nullopt, true, card);
    avatar->setObjectName(u"requestAvatar"_s);
    row->addWidget(avatar);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    QLabel* nameLabel = profileLabel(name, 16, QFont::DemiBold, AppColors::textPrimaryFor(card), card);
    nameLabel->setObjectName(u"requestName"_s);
    column->addWidget(nameLabel);
    if (request.username && !request.username->isEmpty()) {
        QLabel* username =
            profileLabel(u"@"_s + *request.username, 14, QFont::Normal, AppColors::linkFor(card), card);
        username->setObjectName(u"requestUsername"_s);
        column->addWidget(username);
    }
    QLabel* time = profileLabel(formatJoinRequestTime(request.createdAt, Clock::current().now()), 13,
                                QFont::Normal, AppColors::textTertiaryFor(card), card);
    time->setObjectName(u"requestTime"_s);
    column->addWidget(time);
    row->addLayout(column, 1);
    QToolButton* reject = joinReviewButton(ProfileIcon::cross, profileRed(), u"rejectRequest"_s, card);
    // The handler holds a copy of the request, so the click does not depend on m_requests still
    // containing it.
    connect(reject, &QToolButton::clicked, this,
            [this, request] { fireAndForget(_reviewRequest(request, false)); });
    row->addWidget(reject);
    // The layout adds its own spacing of 12 as well, so 8 - 12 = -4 is inserted to bring the two
    // buttons 8 px apart.
    row->addSpacing(8 - row->spacing());
    QToolButton* approve = joinReviewButton(ProfileIcon::check, profileGreen(), u"approveRequest"_s, card);
    connect(approve, &QToolButton::clicked, this,
            [this, request] { fireAndForget(_reviewRequest(request, true)); });
    row->addWidget(approve);
    return card;
}

void JoinRequestsPage::showBar(const QString& text, bool red) {
    PlainSnackBar::Options options;
    // Without the red flag the bar keeps the default background of its options, as the two success
    // messages do.
    if (red)
        options.background = PlainSnackBar::failureBackground();
    options.behavior = PlainSnackBar::Behavior::fixed;
    PlainSnackBar::show(this, text, options);
}

// ---- opening -----------------------------------------------------------------------------

QCoro::Task<void> openJoinRequestsPage(ProviderContainer& container, QString chatId,
                                       JoinRequestsVariant variant, QPointer<PendingJoinRequestCount> count) {
    router::Router& router = container.read(appRouterProvider);
    // The builder captures a pointer and copies, since it must not refer to this function's
    // parameters. The container itself has to outlive the page.
    ProviderContainer* source = &container;
    auto builder = [source, chatId, variant, count](PageCloser close) -> QWidget* {
        auto* page = new JoinRequestsPage(*source, chatId, variant, [close] { close(std::nullopt); });
        // The link works both ways: the page starts with the count's last read time, so its first
        // load waits out a recent read by the count, and each read of the page is noted in the
        // count. With the count gone, the page spaces its own reads alone.
        if (count) {
            page->setLastReadStartUs(count->lastReadStartUs());
            QObject::connect(page, &JoinRequestsPage::readStarted, count.data(),
                             &PendingJoinRequestCount::noteReadStart);
        }
        return page;
    };
    co_await pushPageForResult(router, u"joinRequests"_s, builder);
}

}  // namespace zuvaro::app

#include "moc_join_requests_page.cpp"
