/*
 * Shows a searchable list of contacts who are not yet in a group chat, lets the user tick several
 * and posts the picks to the chat's members endpoint. Contact changes, member changes, ticks and
 * the delayed search text all end in refresh(), which rebuilds the pool of candidates, filters it
 * and hands rows to a lazy list. Shown entries are indexes into the pool and each pool entry
 * points at a contact held by the pool, so pool, filter and rows have to be renewed in that order.
 * Row widgets are recycled, so binding has to overwrite everything a previous contact left.
 */
#include "app/features/group/pages/add_member_sheet.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_detail_providers.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/profile/common/panel_views.h"
#include "app/features/profile/common/profile_kit.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "app/shared/widgets/avatar/colored_name_widget.h"
#include "app/shared/widgets/avatar/emoji_status_widget.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/while_alive.h"

#include <QAction>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Used both as the fixed height of the widget and as the height given to the list for each row, so
// the two must stay equal.
constexpr int kCandidateHeight = 64;

QColor sheetGrey() {
    return QColor::fromRgba(0xFF9E9E9E);
}

// One contact of the sheet: avatar with its check badge, name and status, "@username", and the
// check circle. A row that left the list is bound again to the contact of a row coming into view.
class CandidateRow : public QWidget, public AccessibleText {
public:
    // Builds the row without a contact; bind() supplies the texts, the picture and the tap, for a
    // new row and for a reused one alike. The badge sits at 28,28 with size 16, which ends exactly
    // at the 44 pixel corner of the avatar box.
    explicit CandidateRow(QWidget* parent) : QWidget(parent) {
        setObjectName(u"addMemberCandidate"_s);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(kCandidateHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(20, 8, 20, 8);
        row->setSpacing(12);
        auto* avatarBox = new QWidget(this);
        avatarBox->setFixedSize(44, 44);
        m_avatar = new AvatarWidget(QString(), std::nullopt, std::nullopt, 44, std::nullopt, true, avatarBox);
        m_badge = new QLabel(avatarBox);
        m_badge->setObjectName(u"candidateBadge"_s);
        m_badge->setFixedSize(16, 16);
        m_badge->move(28, 28);
        m_badge->setStyleSheet(u"background: %1; border: 2px solid %2; border-radius: 8px;"_s.arg(
            groupProfileInkFor(this).name(QColor::HexArgb), AppColors::cardFor(this).name(QColor::HexArgb)));
        m_badge->hide();
        row->addWidget(avatarBox);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        m_title = new QHBoxLayout;
        m_title->setSpacing(6);
        m_name = new ColoredNameWidget(QString(), std::nullopt, 16, QFont::Medium, std::nullopt, 1,
                                       Qt::ElideRight, this);
        m_name->setObjectName(u"candidateName"_s);
        m_title->addWidget(m_name);
        m_title->addStretch(1);
        column->addLayout(m_title);
        m_username = new QLabel(this);
        m_username->setObjectName(u"candidateUsername"_s);
        m_username->setTextFormat(Qt::PlainText);
        setProfileTextColor(m_username, sheetGrey());
        m_username->hide();
        column->addWidget(m_username);
        row->addLayout(column, 1);
        m_circle = new QWidget(this);
        m_circle->setFixedSize(24, 24);
        row->addWidget(m_circle);
        // The whole row is one target: with the children letting mouse events through, the release
        // arrives at the row itself. This covers only children that exist by now, which is why
        // bind() sets the same attribute on the emoji widget it makes later.
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    // Overwrites all state that depends on the contact, including the parts that are absent this
    // time, since the widget may still show somebody else. The key also serves as the avatar's
    // user id.
    void bind(const ContactItem& contact, const QString& key, bool selected, std::function<void()> onTap) {
        m_selected = selected;
        m_onTap = std::move(onTap);
        const QString name = AddMemberSheet::displayNameOf(contact);
        if (m_avatar->avatar() != contact.avatar) {
            // Through none: another contact's picture must not stay while this one's loads.
            m_avatar->setAvatar(std::nullopt);
            m_avatar->setAvatar(contact.avatar);
        }
        m_avatar->setName(name);
        m_avatar->setUserId(key);
        m_badge->setVisible(selected);
        m_name->setName(name);
        m_name->setNameColor(contact.nicknameColor);
        const QString emoji = contact.emojiAvatar.value_or(QString());
        // The emoji widget is made only when a contact first needs one, and is inserted at index
        // 1, between the name and the stretch. After that it is kept and merely hidden for
        // contacts without an emoji.
        if (!emoji.isEmpty() && !m_emoji) {
            m_emoji = new EmojiStatusWidget(emoji, 16, this);
            m_emoji->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_title->insertWidget(1, m_emoji);
        } else if (m_emoji) {
            m_emoji->setValue(emoji);
        }
        if (m_emoji)
            m_emoji->setVisible(!emoji.isEmpty());
        const QString username = contact.username.value_or(QString());
        m_username->setText(username.isEmpty() ? QString() : u"@"_s + username);
        m_username->setVisible(!username.isEmpty());
        // The check circle is painted by the row from m_selected, so a changed selection needs an
        // explicit repaint.
        update();
    }

    bool selected() const { return m_selected; }

    QString accessibleTextName() const override { return m_name->name(); }
    QString accessibleTextDescription() const override {
        return joinAccessibleParts(
            {m_username->text(), m_selected ? pickText(u"Selected"_s, u"已选择"_s, u"已選擇"_s) : QString()});
    }
    Role accessibleTextRole() const override { return Role::button; }
    // A row counts as pressable only while it has a tap handler, the same condition that
    // accessibleTextPress() and the mouse release test.
    bool accessibleTextPressable() const override { return bool(m_onTap); }
    void accessibleTextPress() override {
        if (m_onTap)
            m_onTap();
    }

protected:
    // m_circle is an empty placeholder that gives the layout a 24 pixel square; the row draws into
    // its geometry. Taking 2 off each side leaves a 20 pixel circle: filled with a tick when
    // selected, otherwise a grey outline.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle = QRectF(m_circle->geometry()).adjusted(2, 2, -2, -2);
        const QColor ink = groupProfileInkFor(this);
        if (m_selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawEllipse(circle);
            painter.setPen(QPen(AppColors::cardFor(this), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = circle.center();
            painter.drawPolyline(QPolygonF(
                QList<QPointF>{c + QPointF(-4.5, 0), c + QPointF(-1.5, 3.5), c + QPointF(4.5, -3)}));
        } else {
            painter.setPen(QPen(sheetGrey(), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(circle);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release outside the row does nothing, so a press can be abandoned by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            // The handler is copied because the row may be bound to another contact before the
            // queued call runs; the copy still toggles the contact that was tapped.
            const auto tap = m_onTap;
            // The tap changes the list, which may dispose or rebind this row: leave the event first.
            QMetaObject::invokeMethod(
                this, [tap] { tap(); }, Qt::QueuedConnection);
        }
    }

private:
    bool m_selected = false;
    // Holds the key of the bound contact through its capture, so it has to be replaced on every
    // bind.
    std::function<void()> m_onTap;
    AvatarWidget* m_avatar = nullptr;
    QLabel* m_badge = nullptr;
    QHBoxLayout* m_title = nullptr;
    ColoredNameWidget* m_name = nullptr;
    // Null until a bound contact has an emoji.
    EmojiStatusWidget* m_emoji = nullptr;
    QLabel* m_username = nullptr;
    QWidget* m_circle = nullptr;
};

// Rows kept for use again: about the rows a screen and the list's extent hold.
constexpr qsizetype kSpareRows = 64;

}  // namespace

// Builds the widgets first, then connects the data sources, draws once from whatever is cached and
// only then starts loading. The load ends in refresh(), which touches the header, the list, the
// spinner and the empty view, so all of them must exist before it starts.
AddMemberSheet::AddMemberSheet(ProviderContainer& container, QString chatId, std::function<void()> onAdded,
                               QWidget* parent)
    : QWidget(parent), m_container(container), m_chatId(std::move(chatId)), m_onAdded(std::move(onAdded)) {
    setObjectName(u"AddMemberSheet"_s);
    setAutoFillBackground(true);
    m_searchTimer = new ClockTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchDelayMs);
    connect(m_searchTimer, &ClockTimer::timeout, this, [this] {
        if (m_closing)
            return;
        // The typed text becomes the active query only here, together with the refresh that
        // applies it.
        m_query = m_pendingQuery;
        refresh();
    });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    auto* handle = new QWidget(this);
    handle->setFixedSize(36, 4);
    handle->setStyleSheet(u"background: #BDBDBD; border-radius: 2px;"_s);
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 0, 12, 0);
    auto* cancel = new QPushButton(pickText(u"Cancel"_s, u"取消"_s, u"取消"_s), this);
    cancel->setObjectName(u"addMemberCancel"_s);
    cancel->setFlat(true);
    cancel->setStyleSheet(
        u"QPushButton { color: #9E9E9E; background: transparent; border: none; padding: 6px; }"_s);
    connect(cancel, &QPushButton::clicked, this, [this] { close(); });
    header->addWidget(cancel);
    header->addStretch(1);
    auto* title = new QLabel(pickText(u"Add Members"_s, u"添加成员"_s, u"新增成員"_s), this);
    title->setObjectName(u"addMemberTitle"_s);
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    m_add = new QPushButton(this);
    m_add->setObjectName(u"addMemberConfirm"_s);
    m_add->setFlat(true);
    connect(m_add, &QPushButton::clicked, this, [this] { fireAndForget(_addMembers()); });
    header->addWidget(m_add);
    // Takes the place of the Add button while a request is running; updateHeader() shows one or
    // the other.
    m_addSpinner = new PanelSpinner(16, 2, groupProfileInkFor(this), this);
    m_addSpinner->hide();
    header->addWidget(m_addSpinner);
    column->addLayout(header);

    m_search = new QLineEdit(this);
    m_search->setObjectName(u"addMemberSearch"_s);
    m_search->setPlaceholderText(pickText(u"Search contacts"_s, u"搜索联系人"_s, u"搜尋聯絡人"_s));
    m_search->setAccessibleName(m_search->placeholderText());
    m_search->setClearButtonEnabled(true);
    QAction* lens = m_search->addAction(
        QIcon(profileIconPixmap(ProfileIcon::search, sheetGrey(), 18, devicePixelRatioF())),
        QLineEdit::LeadingPosition);
    markFieldIcon(m_search, lens, u"Search"_s, u"搜索"_s, u"搜尋"_s);
    setAccessibleNameTexts(m_search, u"Search contacts"_s, u"搜索联系人"_s, u"搜尋聯絡人"_s);
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) { _onSearchChanged(text); });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(m_search);
    column->addLayout(searchRow);

    m_list = new LazyListView(400, this);
    m_list->setObjectName(u"addMemberList"_s);
    setAccessibleNameTexts(m_list, u"Contacts"_s, u"联系人"_s, u"聯絡人"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A filter moves other contacts into view: their rows are bound into widgets that left it.
    m_list->setRecycler([this](QWidget* row) {
        // Accepts at most kSpareRows widgets and only real candidate rows. The type test here is
        // what makes the static_cast in buildRow() valid, so nothing else may be put into
        // m_spareRows.
        if (m_closing || m_spareRows.size() >= kSpareRows || !dynamic_cast<CandidateRow*>(row))
            return false;
        m_spareRows.append(row);
        return true;
    });
    column->addWidget(m_list, 1);
    // The spinner, the list and the empty view share the space below the search field; refresh()
    // leaves exactly one of them shown.
    m_spinner = new PanelSpinner(28, 3, AppColors::primaryFor(this), this);
    m_spinner->setObjectName(u"addMemberSpinner"_s);
    column->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_empty = new QWidget(this);
    auto* emptyColumn = new QVBoxLayout(m_empty);
    auto* icon = new QLabel(m_empty);
    icon->setPixmap(profileIconPixmap(ProfileIcon::person, sheetGrey(), 64, devicePixelRatioF()));
    emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setObjectName(u"addMemberEmpty"_s);
    setProfileTextColor(m_emptyText, sheetGrey());
    emptyColumn->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    column->addWidget(m_empty, 1);

    ContactListNotifier& contacts = m_container.read(contactListProvider);
    connect(&contacts, &NotifierBase::stateChanged, this, [this] { refresh(); });
    watchMembers();
    // An invalidated provider calls for a new subscription, since the connection made earlier
    // belongs to the notifier read at that time. Providers are told apart by address, so other
    // chats' member lists are ignored.
    connect(&m_container, &ProviderContainer::invalidated, this, [this](const ProviderBase* provider) {
        if (provider != &chatMembersProvider(m_chatId))
            return;
        // Queued so that the member list is read again after the invalidation signal has returned,
        // not from within it. The closing flag is tested when the call runs, as the state may have
        // changed in between.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_closing) {
                    watchMembers();
                    refresh();
                }
            },
            Qt::QueuedConnection);
    });
    // With cached contacts the list appears at once and the load updates it in the background; the
    // spinner is only for a start with nothing to show.
    m_loading = !_hasCachedContacts();
    refresh();
    fireAndForget(_loadContacts());
}

AddMemberSheet::~AddMemberSheet() {
    // Set before anything is torn down: refresh(), toggle(), close() and the recycler all do
    // nothing once it is true.
    m_closing = true;
    m_searchTimer->stop();
    disconnect(&m_container, nullptr, this, nullptr);
}

// Can be called repeatedly: it drops the previous connection first, so one change of the members
// leads to one refresh. On the first call there is no connection yet and the disconnect has no
// effect.
void AddMemberSheet::watchMembers() {
    disconnect(m_membersConnection);
    const auto& provider = chatMembersProvider(m_chatId);
    m_membersWatch = m_container.watch(provider);
    m_membersConnection =
        connect(&m_container.read(provider), &NotifierBase::stateChanged, this, [this] { refresh(); });
}

bool AddMemberSheet::_hasCachedContacts() const {
    return !m_container.read(contactListProvider).contacts().isEmpty();
}

// Initializes the contact notifier, then asks the server only if the notifier says a refresh is
// due. The closing flag is tested after each wait, before members are used again. m_loading falls
// only after both steps, so an empty first result does not show the empty view too early.
QCoro::Task<void> AddMemberSheet::_loadContacts() {
    ContactListNotifier& contacts = m_container.read(contactListProvider);
    co_await whileAlive(this, contacts.initialize());
    if (m_closing)
        co_return;
    if (contacts.shouldRefresh()) {
        co_await whileAlive(this, contacts.loadFromServer());
        if (m_closing)
            co_return;
    }
    m_loading = false;
    refresh();
}

// Falls back to a name made from the username when the contact's own name is empty, so the row and
// its hash use the same text.
QString AddMemberSheet::displayNameOf(const ContactItem& contact) {
    if (!contact.name.isEmpty())
        return contact.name;
    return fallbackUserName(contact.username);
}

// The identity used for selection, list rows and the ids sent to the server. A contact with uuid
// "u7" and id "42" gives "u7"; with a missing or empty uuid it gives "42".
QString AddMemberSheet::keyOf(const ContactItem& contact) {
    return contact.uuid && !contact.uuid->isEmpty() ? *contact.uuid : contact.id;
}

// Returns copies of the contacts that pass the current filter, so the result stays valid after the
// pool is rebuilt.
QList<ContactItem> AddMemberSheet::candidates() const {
    QList<ContactItem> result;
    result.reserve(m_shown.size());
    for (const int entry : m_shown)
        result.append(*m_pool.entries.at(entry).contact);
    return result;
}

// Rebuilds the list of contacts who can be added, or returns early when neither source has
// changed. Entries hold pointers into m_pool.contacts, so that list must not be modified or
// detached while they are in use.
void AddMemberSheet::updatePool() {
    const QList<ContactItem>& contacts = m_container.read(contactListProvider).contacts();
    const AsyncValue<QList<ChatMember>>& members = m_container.read(chatMembersProvider(m_chatId)).state();
    // A member list not loaded yet leaves out nobody.
    const bool membersLoaded = members.hasValue();
    const QList<ChatMember> current = membersLoaded ? *members.value : QList<ChatMember>();
    // Compares buffers by address and size instead of comparing elements. This works because the
    // pool keeps its own share of both lists: a buffer it holds cannot be freed and reused, and a
    // writer elsewhere detaches to a new address. membersLoaded is compared too, as an empty
    // loaded list and one not loaded yet look alike otherwise.
    if (m_pool.made && contacts.constData() == m_pool.contacts.constData() &&
        contacts.size() == m_pool.contacts.size() && membersLoaded == m_pool.membersLoaded &&
        current.constData() == m_pool.members.constData() && current.size() == m_pool.members.size())
        return;
    m_pool.made = true;
    m_pool.contacts = contacts;
    m_pool.members = current;
    m_pool.membersLoaded = membersLoaded;
    QSet<QString> memberIds;
    memberIds.reserve(current.size());
    for (const ChatMember& member : current)
        memberIds.insert(member.userId);
    m_pool.entries.clear();
    m_pool.entries.reserve(m_pool.contacts.size());
    // as_const keeps the loop from detaching the shared list, which would move the buffer and make
    // the address comparison above fail next time.
    for (const ContactItem& contact : std::as_const(m_pool.contacts)) {
        // Members are named by uuid; a service that names them by numeric id is understood too.
        if ((contact.uuid && memberIds.contains(*contact.uuid)) || memberIds.contains(contact.id))
            continue;
        // What the row shows, hashed field by field (no joined text made for each row).
        const size_t look =
            qHashMulti(0, displayNameOf(contact), contact.username.value_or(QString()),
                       contact.avatar.value_or(QString()), contact.nicknameColor.value_or(QString()),
                       contact.emojiAvatar.value_or(QString()));
        // The pointer refers to the pool's own list, not to the notifier's, so it outlives later
        // changes there.
        m_pool.entries.append({&contact, keyOf(contact), contact.searchText(), look});
    }
}

void AddMemberSheet::filterPool() {
    // ContactItem::matchesQuery's rule, over the texts made once for the pool.
    const QString needle = m_query.trimmed().toLower();
    // Stores indexes into m_pool.entries, which are meaningful only for the pool they were made
    // from; updatePool() therefore has to run first.
    m_shown.clear();
    m_shown.reserve(m_pool.entries.size());
    for (int i = 0; i < m_pool.entries.size(); ++i) {
        // The needle is trimmed and lower-cased while contains() is case-sensitive, so searchText
        // has to be lower case to match. Typing " Ann " looks for "ann"; blanks alone count as no
        // query and keep every entry.
        if (needle.isEmpty() || m_pool.entries[i].searchText.contains(needle))
            m_shown.append(i);
    }
}

// Called by the list when it needs a row's widget. It prefers a spare row and creates one only
// when none is left.
QWidget* AddMemberSheet::buildRow(int entry, QWidget* parent) {
    if (entry < 0 || entry >= m_pool.entries.size())
        return nullptr;
    const Candidate& candidate = m_pool.entries[entry];
    CandidateRow* row = nullptr;
    // Spare rows may have been destroyed since they were stored and then read as null, so the loop
    // skips on to the next one.
    while (!row && !m_spareRows.isEmpty())
        row = static_cast<CandidateRow*>(m_spareRows.takeLast().data());
    if (!row)
        row = new CandidateRow(parent);
    // Copied for the tap handler, which can outlive this pool entry; a reference to the candidate
    // would dangle after a rebuild.
    const QString key = candidate.key;
    row->bind(*candidate.contact, key, m_selection.contains(key), [this, key] { toggle(key); });
    return row;
}

// isVisibleTo() asks whether the view would be visible if the sheet were, so the answer does not
// depend on the sheet being on screen.
QString AddMemberSheet::emptyText() const {
    return m_empty->isVisibleTo(this) ? m_emptyText->text() : QString();
}

bool AddMemberSheet::spinnerShown() const {
    return m_spinner->isVisibleTo(this);
}

// Brings the whole sheet in line with the current state and can be called at any time. The header
// comes first because it depends only on the selection and m_adding, not on the pool.
void AddMemberSheet::refresh() {
    if (m_closing)
        return;
    updateHeader();
    updatePool();
    filterPool();
    if (m_loading) {
        // The rows would name entries of an older pool.
        m_list->setRows({});
        m_spinner->show();
        m_list->hide();
        m_empty->hide();
        return;
    }
    m_spinner->hide();
    if (m_shown.isEmpty()) {
        // Cleared as well as hidden, so that no row builder keeps an index into entries that no
        // longer match.
        m_list->setRows({});
        m_list->hide();
        m_emptyText->setText(m_query.trimmed().isEmpty()
                                 ? pickText(u"No contacts available to add"_s, u"没有可添加的联系人"_s,
                                            u"沒有可新增的聯絡人"_s)
                                 : pickText(u"No contacts found"_s, u"未找到联系人"_s, u"找不到聯絡人"_s));
        m_empty->show();
        return;
    }
    m_empty->hide();
    m_list->show();
    // Rows name their pool entry, not a copy of the contact: the pool is replaced only here,
    // and the rows with it.
    QList<LazyListView::Row> rows;
    rows.reserve(m_shown.size());
    for (const int entry : std::as_const(m_shown)) {
        const Candidate& candidate = m_pool.entries[entry];
        // The emptiness test saves a lookup for each row in the common case of no picks.
        const bool selected = !m_selection.isEmpty() && m_selection.contains(candidate.key);
        // The hash covers both the look and the tick, so a toggled contact or a changed name gives
        // the row a different value under the same key. The builder captures just the index, which
        // is valid because these rows are replaced whenever the pool is.
        rows.append({candidate.key, quint64(qHashMulti(candidate.look, selected)), kCandidateHeight,
                     [this, entry](QWidget* parent) -> QWidget* { return buildRow(entry, parent); }, true});
    }
    m_list->setRows(std::move(rows));
}

void AddMemberSheet::updateHeader() {
    // Counts all picks, including those the current search hides: with three ticked, the label
    // reads "Add (3)" even if the filter shows none of them.
    const qsizetype picked = m_selection.size();
    const QString label = picked == 0 ? pickText(u"Add"_s, u"添加"_s, u"新增"_s)
                                      : pickText(u"Add (%1)"_s, u"添加(%1)"_s, u"新增(%1)"_s).arg(picked);
    m_add->setText(label);
    // Disabled without picks and during a request, matching the test at the start of
    // _addMembers().
    m_add->setEnabled(picked > 0 && !m_adding);
    const QColor color = picked == 0 ? sheetGrey() : groupProfileInkFor(this);
    // A style sheet set again restyles the button even when it is the same: each filter runs this.
    const QString style =
        u"QPushButton { color: %1; background: transparent; border: none; padding: 6px; font-weight: 600; }"_s
            .arg(color.name(QColor::HexArgb));
    if (m_add->styleSheet() != style)
        m_add->setStyleSheet(style);
    m_add->setVisible(!m_adding);
    m_addSpinner->setVisible(m_adding);
}

// Adds the key or takes it out, then refreshes so the label and the row's tick follow. New picks
// go to the end, so the request lists them in the order they were ticked.
void AddMemberSheet::toggle(const QString& key) {
    if (m_closing)
        return;
    if (m_selection.contains(key))
        m_selection.removeAll(key);
    else
        m_selection.append(key);
    refresh();
}

void AddMemberSheet::_onSearchChanged(const QString& text) {
    // Kept apart from m_query until the timer fires, so a refresh caused by something else in the
    // meantime still filters by the query already applied.
    m_pendingQuery = text;
    m_searchTimer->start();
}

void AddMemberSheet::close() {
    if (m_closing)
        return;
    // Stopped so that a pending search does not refresh a sheet on its way out.
    m_searchTimer->stop();
    if (m_close)
        m_close();
}

// Sends the picks and reports the outcome in a snack bar. On failure the sheet stays open with its
// selection, so pressing Add again retries the same contacts; on success it notifies the owner and
// closes.
QCoro::Task<void> AddMemberSheet::_addMembers() {
    if (m_selection.isEmpty() || m_adding)
        co_return;
    // Set before the first wait, so a second click returns at the guard above; the header then
    // swaps the button for the spinner.
    m_adding = true;
    updateHeader();
    // Rows can still be toggled during the request, so the ids sent and the count reported both
    // come from this copy.
    const QStringList picked = m_selection;
    QJsonArray ids;
    for (const QString& id : picked)
        ids.append(id);
    const QJsonValue body = QJsonObject{{u"user_ids"_s, ids}};
    const QString path = u"/chat/"_s + api::pathSegment(m_chatId) + u"/members"_s;
    api::ApiClient& api = m_container.read(apiClientProvider);
    // Only an initial value, needed because the result is assigned inside the try block and read
    // after it.
    api::ApiResponse<QJsonValue> reply = api::ApiResponse<QJsonValue>::failure(-1, QString());
    bool failed = false;
    try {
        reply = co_await whileAlive(this, api.post(path, body));
    } catch (...) {
        // Recorded as a flag so that the closing test below comes before any message is shown, for
        // thrown and returned failures alike.
        failed = true;
    }
    if (m_closing)
        co_return;
    PlainSnackBar::Options bar;
    bar.behavior = PlainSnackBar::Behavior::fixed;
    if (failed) {
        bar.background = PlainSnackBar::failureBackground();
        PlainSnackBar::show(this,
                            pickText(u"Failed to add members. Please try again."_s, u"添加失败，请重试"_s,
                                     u"新增失敗，請重試"_s),
                            bar);
    } else if (!reply.isSuccess()) {
        bar.background = PlainSnackBar::failureBackground();
        PlainSnackBar::show(this,
                            localizeServerMessage(reply.message(),
                                                  {u"Failed to add members"_s, u"添加失败"_s, u"新增失敗"_s}),
                            bar);
    } else {
        // The bar goes to the window's page area, so it stays once the sheet has gone.
        QWidget* host = PlainSnackBar::defaultHost(this);
        // Selects the English wording: 1 gives "Added 1 member", 3 gives "Added 3 members".
        const qsizetype count = picked.size();
        const auto onAdded = m_onAdded;
        // Cleared before the callback, so a refresh that the callback sets off draws the header as
        // idle.
        m_adding = false;
        if (onAdded)
            onAdded();
        // The close callback may dispose of the sheet, so the code after it uses only locals: the
        // host found beforehand, the count and the bar options.
        close();
        bar.background = QColor::fromRgba(0xFF4FAE4E);
        bar.host = host;
        PlainSnackBar::show(host,
                            pickText(count == 1 ? u"Added %1 member"_s : u"Added %1 members"_s,
                                     u"已添加 %1 位成员"_s, u"已新增 %1 位成員"_s)
                                .arg(count),
                            bar);
        co_return;
    }
    // Both failure branches end here, bringing the Add button back in place of the spinner.
    m_adding = false;
    updateHeader();
}

}  // namespace zuvaro::app

#include "moc_add_member_sheet.cpp"
