/*
 * Shows one channel's members as a searchable list of painted cards. The page builds its views at
 * once but reads no members until it is first shown; from then on changes of the members' provider
 * and of the query lead to render(), which filters the members, picks one of three stacked pages
 * and hands rows to the lazy list. Filtering works on entries prepared once per member list, and
 * the rows are set again only when the entries or the matching indexes differ from the last time.
 * Each row builds its card on demand, and a tap on a card goes through the page to the router.
 */
#include "app/features/profile/pages/subscriber_list_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/profile/common/join_requests_page.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_icons.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/features/vip/widgets/vip_badge.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "framework/router/location.h"
#include "framework/router/router.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Joins what a card is made from into one string, whose hash prepareEntries() stores as the row's
// revision. A field that the card starts to show has to be added here too, or a change in it alone
// would leave the revision as it was. The separator 0x1f keeps neighbouring fields apart: "ab" and
// "c" would otherwise read the same as "a" and "bc".
QString subscriberRevision(const ChatMember& m) {
    return QStringList{m.userId,
                       m.username,
                       m.nickname,
                       m.avatar.value_or(QString()),
                       QString::number(m.role),
                       QString::number(m.vip.level),
                       m.vip.badge,
                       m.vip.badgeIcon,
                       m.vip.isActive ? u"1"_s : u"0"_s}
        .join(QChar(0x1f));
}

// Measuring and painting both take their fonts from here. The sizes passed for the name and the
// pill must stay equal in placeViews(), pillRect() and paintEvent(), or the badge and the pill no
// longer fit the drawn text.
QFont subscriberFont(int pixelSize, QFont::Weight weight) {
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

constexpr int kSubscriberCardInset = 16;  // the card from the list's sides
constexpr int kSubscriberCardPadding = 12;
// The left edge of both text lines: 16 + 12 + 44 + 12 = 84 pixels.
constexpr int kSubscriberTextLeft =
    kSubscriberCardInset + kSubscriberCardPadding + SubscriberCard::kAvatar + 12;

}  // namespace

// ---- a card ------------------------------------------------------------------------------

SubscriberCard::SubscriberCard(const ChatMember& member, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), m_member(member), m_onTap(std::move(onTap)) {
    setObjectName(u"subscriberCard"_s);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    // For a role other than these two m_role stays empty, and pillRect() then reserves no room.
    // The label is picked once, in the language current at construction.
    if (m_member.role == ChatMember::kRoleOwner)
        m_role = pickText(u"Owner"_s, u"创建者"_s, u"建立者"_s);
    else if (m_member.role == ChatMember::kRoleAdmin)
        m_role = pickText(u"Admin"_s, u"管理员"_s, u"管理員"_s);
    m_avatar = new AvatarWidget(m_member.nickname, m_member.avatar, m_member.userId, kAvatar, std::nullopt,
                                true, this);
    // The child lets the mouse through, so that a tap on the picture still reaches the card's own
    // mouseReleaseEvent(). The badge below does the same.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_member.vip.isActive && m_member.vip.level > 0) {
        m_badge =
            new VipBadge(m_member.vip.level, m_member.vip.badge, m_member.vip.badgeIcon, 18, true, this);
        m_badge->setObjectName(u"subscriberVip"_s);
        m_badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    placeViews();
}

QString SubscriberCard::usernameText() const {
    return u"@"_s + m_member.username;
}

// The role label's box, sized from its text and centred vertically; a null rectangle without a
// role. On a card 400 wide, a label measuring 30 by 15 gives a box of 46 by 19 at x = 400 - 16 -
// 12 - 46 = 326 and y = (68 - 19) / 2 = 24.
QRect SubscriberCard::pillRect() const {
    if (m_role.isEmpty())
        return {};
    const QFontMetrics metrics(subscriberFont(12, QFont::Medium));
    const int w = metrics.horizontalAdvance(m_role) + 16;
    const int h = metrics.height() + 4;
    return {width() - kSubscriberCardInset - kSubscriberCardPadding - w, (height() - h) / 2, w, h};
}

// Where the texts and the badge must end. At a width of 400 that is 372 without a role, and 314
// when the pill starts at 326.
int SubscriberCard::textRight() const {
    const QRect pill = pillRect();
    return pill.isNull() ? width() - kSubscriberCardInset - kSubscriberCardPadding : pill.left() - 12;
}

// Puts the badge 5 pixels behind the name, or behind the room left for it when the name is longer.
// With the texts ending at 372 and a badge 30 wide, the room is 372 - 84 - 30 - 5 = 253: a name of
// 100 puts the badge at 189, and one of 500 puts it at 342, where it ends exactly at 372.
void SubscriberCard::placeViews() {
    m_avatar->move(kSubscriberCardInset + kSubscriberCardPadding, (kHeight - kAvatar) / 2);
    if (!m_badge)
        return;
    const QFontMetrics metrics(subscriberFont(16, QFont::Medium));
    const int badgeWidth = m_badge->sizeHint().width();
    // A card too narrow for its contents would give a negative room, which is held at zero.
    const int room = std::max(0, textRight() - kSubscriberTextLeft - badgeWidth - 5);
    const int nameWidth = std::min(metrics.horizontalAdvance(m_member.nickname), room);
    m_badge->resize(badgeWidth, m_badge->sizeHint().height());
    m_badge->move(kSubscriberTextLeft + nameWidth + 5, 14 + (metrics.height() - m_badge->height()) / 2);
}

// The constructor places the views for whatever width the widget has at that moment; the badge
// depends on the width, so it is placed again here.
void SubscriberCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeViews();
}

// Paints with the same geometry as placeViews(), so the two have to change together. The
// background is inset by 4 pixels above and below, which leaves 60 of the 68 painted and a gap of
// 8 between neighbouring rows.
void SubscriberCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::cardFor(this));
    painter.drawRoundedRect(QRectF(rect()).adjusted(kSubscriberCardInset, 4, -kSubscriberCardInset, -4), 12,
                            12);
    const int right = textRight();
    const QFont nameFont = subscriberFont(16, QFont::Medium);
    const QFontMetrics nameMetrics(nameFont);
    // The badge has the width placeViews() gave it, so the name is cut to the same room that the
    // badge was positioned by.
    const int badgeRoom = m_badge ? m_badge->width() + 5 : 0;
    painter.setFont(nameFont);
    painter.setPen(AppColors::textPrimaryFor(this));
    const QRect nameRect(kSubscriberTextLeft, 14, std::max(0, right - kSubscriberTextLeft - badgeRoom),
                         nameMetrics.height());
    painter.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(m_member.nickname, Qt::ElideRight, nameRect.width()));
    const QFont userFont = subscriberFont(13, QFont::Normal);
    const QFontMetrics userMetrics(userFont);
    painter.setFont(userFont);
    painter.setPen(AppColors::textTertiaryFor(this));
    // QRect::bottom() is the last row inside the rectangle, so adding 3 leaves two blank rows: a
    // name 19 high covers rows 14 to 32, and the username starts at 35.
    const QRect userRect(kSubscriberTextLeft, nameRect.bottom() + 3, std::max(0, right - kSubscriberTextLeft),
                         userMetrics.height());
    painter.drawText(userRect, Qt::AlignLeft | Qt::AlignVCenter,
                     userMetrics.elidedText(usernameText(), Qt::ElideRight, userRect.width()));
    const QRect pill = pillRect();
    if (!pill.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::withOpacity(AppColors::primaryFor(this), 0.12));
        painter.drawRoundedRect(QRectF(pill), 8, 8);
        painter.setFont(subscriberFont(12, QFont::Medium));
        painter.setPen(AppColors::linkFor(this));
        painter.drawText(pill, Qt::AlignCenter, m_role);
    }
}

// The tap counts on release and only inside the card, so sliding off before letting go cancels it.
void SubscriberCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

SubscriberListPage::SubscriberListPage(ProviderContainer& container, QString chatId,
                                       std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_container(container), m_chatId(std::move(chatId)), m_close(std::move(close)) {
    setObjectName(u"SubscriberListPage"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildProfileSubPageBar(
        pickText(u"Subscribers"_s, u"订阅者"_s, u"訂閱者"_s),
        [this] {
            if (m_close)
                m_close();
        },
        this));

    auto* searchBox = new QWidget(this);
    searchBox->setAutoFillBackground(true);
    QPalette palette = searchBox->palette();
    palette.setColor(QPalette::Window, AppColors::surfaceFor(this));
    searchBox->setPalette(palette);
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(16, 4, 16, 10);
    auto* field = new QWidget(searchBox);
    field->setObjectName(u"subscriberSearchBox"_s);
    // The selector names this one widget, so the background and the rounded corners are not passed
    // on to the magnifier and the input inside it.
    field->setStyleSheet(u"#subscriberSearchBox { background: %1; border-radius: 10px; }"_s.arg(
        AppColors::inputBackgroundFor(this).name(QColor::HexArgb)));
    auto* fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(10, 6, 10, 6);
    fieldRow->setSpacing(8);
    auto* magnifier = new QLabel(field);
    magnifier->setPixmap(
        profileIconPixmap(ProfileIcon::search, AppColors::textTertiaryFor(this), 18, devicePixelRatioF()));
    fieldRow->addWidget(magnifier);
    m_search = new QLineEdit(field);
    m_search->setObjectName(u"subscriberSearch"_s);
    m_search->setFrame(false);
    m_search->setStyleSheet(u"QLineEdit { background: transparent; border: none; }"_s);
    m_search->setPlaceholderText(pickText(u"Search subscribers"_s, u"搜索订阅者"_s, u"搜尋訂閱者"_s));
    m_search->setAccessibleName(m_search->placeholderText());
    // textChanged also fires when code sets the field's text, so typing and setText() filter
    // alike.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { setQuery(text); });
    fieldRow->addWidget(m_search, 1);
    searchRow->addWidget(field);
    column->addWidget(searchBox);

    // The order in which pages are added is fixed by render() and noticeText(), which use the
    // numbers: 0 is loading, 1 the notice, 2 the list.
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);
    auto* loading = new QWidget(m_stack);
    auto* loadingColumn = new QVBoxLayout(loading);
    loadingColumn->addWidget(new PanelSpinner(28, 3, AppColors::primaryFor(this), loading), 0,
                             Qt::AlignCenter);
    m_stack->addWidget(loading);

    auto* notice = new QWidget(m_stack);
    auto* noticeColumn = new QVBoxLayout(notice);
    noticeColumn->setSpacing(12);
    noticeColumn->addStretch(1);
    m_noticeIcon = new QLabel(notice);
    noticeColumn->addWidget(m_noticeIcon, 0, Qt::AlignHCenter);
    m_notice = profileLabel(QString(), 17, QFont::Normal, profileGrey(), notice);
    m_notice->setObjectName(u"subscriberNotice"_s);
    noticeColumn->addWidget(m_notice, 0, Qt::AlignHCenter);
    m_retry = new QPushButton(AppLocalizations::current().get(u"retry"), notice);
    m_retry->setObjectName(u"retry"_s);
    m_retry->setFlat(true);
    m_retry->setCursor(Qt::PointingHandCursor);
    connect(m_retry, &QPushButton::clicked, this, [this] { retry(); });
    noticeColumn->addWidget(m_retry, 0, Qt::AlignHCenter);
    noticeColumn->addStretch(1);
    m_stack->addWidget(notice);

    m_list = new LazyListView(600, m_stack);
    m_list->setObjectName(u"subscriberList"_s);
    setAccessibleNameTexts(m_list, u"Subscribers"_s, u"订阅者"_s, u"訂閱者"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list and its viewport stay unfilled, so that the background from paintEvent() shows
    // between the cards.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QScrollArea { background: transparent; }"_s);
    m_stack->addWidget(m_list);
}

// The flag goes up first, so a render() or a tap arriving during destruction returns at once. The
// notifier's connections are not cut here: they end with the QObject.
SubscriberListPage::~SubscriberListPage() {
    m_closing = true;
    disconnect(&m_container, nullptr, this, nullptr);
}

// A widget can be shown many times; the subscription is set up on the first one only.
void SubscriberListPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    connect(&m_container, &ProviderContainer::invalidated, this, [this](const ProviderBase* provider) {
        // Providers are compared by address, which relies on chatMembersProvider() giving the same
        // object for the same chat id.
        if (provider != &chatMembersProvider(m_chatId))
            return;
        // Queued, so that the provider is read again from the event loop and not while the
        // container is still emitting. Qt drops the call if the page is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_closing)
                    return;
                watchMembers();
                render();
            },
            Qt::QueuedConnection);
    });
    watchMembers();
    render();
}

void SubscriberListPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::backgroundFor(this));
}

// Subscribes to the provider's present notifier. The old connections go first: a lambda connection
// cannot be made unique, so keeping them would run render() several times for one change.
void SubscriberListPage::watchMembers() {
    for (const QMetaObject::Connection& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    const auto& provider = chatMembersProvider(m_chatId);
    m_watch = m_container.watch(provider);
    m_connections.append(
        connect(&m_container.read(provider), &NotifierBase::stateChanged, this, [this] { render(); }));
}

// Loading is tested before an error, and an error before emptiness. The last test reads
// m_shownIndexes, so render() has to fill it before calling this.
SubscriberListPage::View SubscriberListPage::view() const {
    if (!m_started)
        return View::loading;
    const AsyncValue<QList<ChatMember>>& members = m_container.read(chatMembersProvider(m_chatId)).state();
    if (members.isLoading())
        return View::loading;
    if (members.hasError())
        return View::failed;
    return m_shownIndexes.isEmpty() ? View::empty : View::list;
}

QList<ChatMember> SubscriberListPage::shown() const {
    QList<ChatMember> members;
    if (!m_entries)
        return members;
    members.reserve(m_shownIndexes.size());
    for (const int index : m_shownIndexes)
        members.append(m_entries->at(index).member);
    return members;
}

// Lower-cases the names and hashes the revisions once per list instead of at each keystroke. The
// test for m_entries matters for an empty list, which could otherwise pass for the empty initial
// source.
void SubscriberListPage::prepareEntries(const QList<ChatMember>& members) {
    // The same list as before (a keystroke): the entries stand.
    if (m_entries && m_entriesSource.constData() == members.constData() &&
        m_entriesSource.size() == members.size())
        return;
    auto entries = std::make_shared<QList<Entry>>();
    entries->reserve(members.size());
    for (const ChatMember& member : members) {
        entries->append({member, member.nickname.toLower(), member.username.toLower(),
                         u"member:"_s + member.userId, quint64(qHash(subscriberRevision(member)))});
    }
    // A new object each time, never an edit in place: render() notices the change by comparing
    // pointers, and m_rowsEntries keeps the former object alive, so its address cannot be reused.
    m_entries = std::move(entries);
    m_entriesSource = members;
}

QString SubscriberListPage::noticeText() const {
    return m_stack->currentIndex() == 1 ? m_notice->text() : QString();
}

SubscriberCard* SubscriberListPage::card(const QString& userId) const {
    return qobject_cast<SubscriberCard*>(m_list->builtWidget(u"member:"_s + userId));
}

// Before the first show this only stores the query, and the first render() applies it. "AN"
// becomes "an" and finds "Joanna".
void SubscriberListPage::setQuery(const QString& text) {
    m_query = text.toLower();
    render();
}

// Nothing is rendered here; that is left to the handler which showEvent() connects to the
// container's signal.
void SubscriberListPage::retry() {
    if (!m_closing)
        invalidateChatMembers(m_container, m_chatId);
}

// The id and the nickname are encoded separately, since one is a path segment and the other a
// query value.
void SubscriberListPage::tapMember(const ChatMember& member) {
    if (m_closing)
        return;
    m_container.read(appRouterProvider)
        .push(u"/user/"_s + router::encodePathSegment(member.userId) + u"?name="_s +
              router::encodeUriComponent(member.nickname));
}

void SubscriberListPage::render() {
    if (m_closing || !m_started)
        return;
    const AsyncValue<QList<ChatMember>>& members = m_container.read(chatMembersProvider(m_chatId)).state();
    m_shownIndexes.clear();
    if (members.hasValue()) {
        prepareEntries(*members.value);
        // The nickname, failing that the username, in lower case holds the query.
        for (qsizetype i = 0; i < m_entries->size(); ++i) {
            const Entry& entry = m_entries->at(i);
            if (m_query.isEmpty() || entry.nickname.contains(m_query) || entry.username.contains(m_query))
                m_shownIndexes.append(int(i));
        }
    } else {
        // Without a value the entries are dropped, so the comparison below also empties rows left
        // from an earlier list.
        m_entries.reset();
        m_entriesSource = {};
    }
    const View shownView = view();
    if (shownView == View::loading) {
        m_stack->setCurrentIndex(0);
    } else if (shownView == View::failed || shownView == View::empty) {
        const bool failed = shownView == View::failed;
        m_noticeIcon->setPixmap(profileIconPixmap(failed ? ProfileIcon::alertCircle : ProfileIcon::group,
                                                  profileGrey(), 64, devicePixelRatioF()));
        if (failed)
            m_notice->setText(pickText(u"Load failed"_s, u"加载失败"_s, u"載入失敗"_s));
        else if (!m_query.isEmpty())
            m_notice->setText(pickText(u"No matching subscribers found"_s, u"未找到匹配的订阅者"_s,
                                       u"未找到匹配的訂閱者"_s));
        else
            m_notice->setText(pickText(u"No subscribers"_s, u"暂无订阅者"_s, u"暫無訂閱者"_s));
        m_retry->setVisible(failed);
        m_stack->setCurrentIndex(1);
    } else {
        m_stack->setCurrentIndex(2);
    }
    // A keystroke that keeps the same members (most letters of a word do) leaves the rows be.
    if (m_entries == m_rowsEntries && m_shownIndexes == m_rowsIndexes) {
        // Listeners hear of this render too, although no rows were set. If "a" matches members 0
        // and 3 and "an" matches the same two, the page stops here; "ann", matching only 3, goes
        // on to new rows.
        Q_EMIT rendered();
        return;
    }
    m_rowsEntries = m_entries;
    m_rowsIndexes = m_shownIndexes;
    QList<LazyListView::Row> rows;
    rows.reserve(m_shownIndexes.size());
    for (const int index : std::as_const(m_shownIndexes)) {
        const Entry& entry = m_entries->at(index);
        // The rows are set again whenever the entries change, so an index always names the
        // entries in force; a small capture keeps the builder free of allocations.
        rows.append(
            {entry.key, entry.revision, SubscriberCard::kHeight,
             [this, index](QWidget* parent) { return buildCard(m_entries->at(index).member, parent); },
             true});
    }
    m_list->setRows(std::move(rows));
    Q_EMIT rendered();
}

// The tap handler holds its own copy of the member, so it does not depend on the entries that the
// card was built from.
QWidget* SubscriberListPage::buildCard(const ChatMember& member, QWidget* parent) {
    return new SubscriberCard(
        member, [this, member] { tapMember(member); }, parent);
}

}  // namespace zuvaro::app

#include "moc_subscriber_list_page.cpp"
