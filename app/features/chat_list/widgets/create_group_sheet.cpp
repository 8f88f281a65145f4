/*
 * Builds the group form, keeps its contact list and selection in step, and sends the finished
 * group to the server. Contacts flow from the contact notifier through rebuildList, which makes
 * the rows and then calls refreshSelection for marks, chips, texts and the create button. Rows and
 * chips only signal clicks; the selection itself lives in m_selected as an ordered list of uuids,
 * so it outlasts the widgets, which are thrown away and rebuilt. Search text waits in
 * m_pendingQuery until a timer moves it to m_query. Loading and creating are coroutines, which
 * check after their awaits that the sheet still exists and is open before touching it.
 */
#include "app/features/chat_list/widgets/create_group_sheet.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/services/settings/system_settings.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat_list/widgets/create_chat_sheet_parts.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/widgets/avatar/avatar_widget.h"
#include "framework/async.h"
#include "framework/clock.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace zuvaro::app {

namespace {

constexpr QRgb kOnlineGreen = 0xFF4FAE4E;
constexpr QRgb kRemoveRed = 0xFFE53935;

QLabel* makeLabel(const QString& text, int pixelSize, const QColor& color, QWidget* parent,
                  QFont::Weight weight = QFont::Normal) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    label->setFont(font);
    // The colour goes in through the style sheet, while size and weight come from the font; the
    // transparent background lets the parent show through.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colorRule(color)));
    return label;
}

QIcon glyphIcon(create_chat_icons::Glyph glyph, const QColor& color, int side) {
    // Twice the pixels at a device pixel ratio of 2 keeps the glyph sharp on dense screens while
    // the painter still works in logical units: side 12 gives a 24 by 24 pixmap painted through a
    // 12 by 12 rectangle.
    QPixmap pixmap(side * 2, side * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    create_chat_icons::paint(painter, QRectF(0, 0, side, side), glyph, color);
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

// ---- contact row -------------------------------------------------------------------------

ContactPickRow::ContactPickRow(const ContactItem& contact, QString uuid, bool selected, QWidget* parent)
    : QWidget(parent), m_uuid(std::move(uuid)), m_selected(selected) {
    setCursor(Qt::PointingHandCursor);
    // The 44-px avatar and the 10-px margins above and below it add up to exactly 64, so changing
    // one of them means changing the others.
    setFixedHeight(64);
    auto* avatar = new AvatarWidget(contact.name, contact.avatar, contact.id, 44, std::nullopt, false, this);
    m_name = makeLabel(contact.name, 16, AppColors::textPrimaryFor(parent), this);
    const QString status = contact.isOnline ? AppLocalizations::current().online()
                                            : AppLocalizations::current().recentlyOnline();
    m_status = makeLabel(
        status, 12, contact.isOnline ? QColor::fromRgba(kOnlineGreen) : AppColors::textSecondaryFor(parent),
        this);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addStretch();
    text->addWidget(m_name);
    text->addWidget(m_status);
    text->addStretch();
    auto* row = new QHBoxLayout(this);
    // Room on the right for the 24-px mark.
    row->setContentsMargins(16, 10, 16 + 24 + 12, 10);
    row->setSpacing(12);
    row->addWidget(avatar);
    row->addLayout(text, 1);
}

QString ContactPickRow::name() const {
    return m_name->text();
}

QString ContactPickRow::statusText() const {
    return m_status->text();
}

void ContactPickRow::setSelected(bool selected) {
    // refreshSelection calls this for each row after any change; leaving early spares the
    // unchanged rows a repaint and keeps screen readers from hearing about them.
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
    announceAccessibleDescriptionChanged(this);
}

// The selection mark is painted rather than being a widget with text, so its state is put into
// words here, beside the status line. An unselected row contributes an empty part.
QString ContactPickRow::accessibleTextDescription() const {
    const QString selected =
        m_selected ? pickText(QStringLiteral("Selected"), QStringLiteral("已选择"), QStringLiteral("已選擇"))
                   : QString();
    return joinAccessibleParts(QStringList{statusText(), selected});
}

void ContactPickRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The mark must stay within the right margin of 52 that the constructor reserves. In a row 360
    // wide and 64 high it covers x 320 to 344 and y 20 to 44, while the text ends at 308, leaving
    // the 12-px gap.
    const QRectF mark(width() - 16 - 24, height() / 2.0 - 12, 24, 24);
    if (m_selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::primaryFor(this));
        painter.drawEllipse(mark);
        create_chat_icons::paint(painter, mark.adjusted(5, 5, -5, -5), create_chat_icons::Glyph::check,
                                 Qt::white, 3);
    } else {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(AppColors::textTertiaryFor(this), 2));
        // A 2-px pen reaches 1 px to each side of its path, so the inset of 1 keeps the ring
        // inside the same 24-px box that the filled circle uses.
        painter.drawEllipse(mark.adjusted(1, 1, -1, -1));
    }
}

// Accepting the press stops it from travelling on to the parent widgets.
void ContactPickRow::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void ContactPickRow::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // A click counts on release and only inside the row, so pressing and then sliding off cancels
    // it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

// ---- member chip -------------------------------------------------------------------------

MemberChip::MemberChip(const ContactItem& contact, QString uuid, QWidget* parent)
    : QWidget(parent), m_uuid(std::move(uuid)), m_remove(new QPushButton(this)) {
    // Children are placed by hand, without a layout. The avatar fills y 4 to 54, the name y 58 to
    // 76, and the remove button covers x 38 to 58 at the top, overlapping the avatar's corner. The
    // height matches the strip's fixed 80.
    setFixedSize(58, 80);
    auto* avatar = new AvatarWidget(contact.name, contact.avatar, contact.id, 50, std::nullopt, false, this);
    avatar->setGeometry(4, 4, 50, 50);
    auto* name = makeLabel(QString(), 11, AppColors::textSecondaryFor(parent), this);
    name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The text is set after the label exists because eliding needs the metrics of its final 11-px
    // font; 50 is the label's width.
    name->setText(name->fontMetrics().elidedText(contact.name, Qt::ElideRight, 50));
    name->setGeometry(4, 58, 50, 18);
    m_remove->setObjectName(QStringLiteral("memberChipRemove"));
    m_remove->setCursor(Qt::PointingHandCursor);
    m_remove->setGeometry(58 - 20, 0, 20, 20);
    m_remove->setIcon(glyphIcon(create_chat_icons::Glyph::close, Qt::white, 12));
    m_remove->setIconSize(QSize(12, 12));
    // A radius of 10 on the 20-px button makes it a full circle.
    m_remove->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; border: none; border-radius: 10px; }")
            .arg(colorRule(QColor::fromRgba(kRemoveRed))));
    // The button was created in the initializer list, before the avatar, and later siblings are
    // stacked on top. Without raise() the avatar would cover the part where they overlap.
    m_remove->raise();
    // The chip does not remove itself: the sheet changes the selection and rebuilds the strip in
    // answer to this signal.
    connect(m_remove, &QPushButton::clicked, this, &MemberChip::removeRequested);
}

// ---- sheet -------------------------------------------------------------------------------

CreateGroupSheet::CreateGroupSheet(ProviderContainer& container, QWidget* screen, QWidget* parent)
    : CreateChatSheet(container, screen, AppLocalizations::current().createGroup(),
                      AppLocalizations::current().cropGroupAvatar(), parent)
    , m_contacts(container.read(contactListProvider))
    , m_chatList(container.read(chatListProvider))
    , m_contactsWatch(container.watch(contactListProvider))
    , m_searchTimer(new ClockTimer(this)) {
    const AppLocalizations texts = AppLocalizations::current();
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("createGroupScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // Created without a parent; scroll->setWidget(column) below takes ownership.
    auto* column = new QWidget;
    column->setObjectName(QStringLiteral("createGroupColumn"));
    column->setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 12, 0, 24);
    layout->setSpacing(8);

    // 1-2: the avatar well beside the name.
    auto* top = new QHBoxLayout;
    top->setContentsMargins(16, 0, 16, 0);
    top->setSpacing(16);
    auto* avatar = new AvatarPickButton(60, false, create_chat_icons::Glyph::camera, column);
    avatar->setObjectName(QStringLiteral("createSheetAvatar"));
    setAvatarButton(avatar);
    m_name = new QLineEdit(column);
    m_name->setObjectName(QStringLiteral("createSheetName"));
    m_name->setPlaceholderText(texts.groupName());
    m_name->setAccessibleName(m_name->placeholderText());
    m_name->setFrame(false);
    QFont nameFont = m_name->font();
    nameFont.setPixelSize(18);
    m_name->setFont(nameFont);
    m_name->setStyleSheet(QStringLiteral("QLineEdit { border: none; background: transparent; color: %1; }")
                              .arg(colorRule(AppColors::textPrimaryFor(screen))));
    top->addWidget(avatar);
    top->addWidget(m_name, 1);
    layout->addLayout(top);

    // 3: public or private.
    m_publicOption = new GroupTypeOption(create_chat_icons::Glyph::globe, texts.publicGroup(),
                                         texts.anyoneCanJoin(), column);
    m_privateOption =
        new GroupTypeOption(create_chat_icons::Glyph::lock, texts.privateGroup(), texts.inviteOnly(), column);
    layout->addWidget(m_publicOption);
    layout->addWidget(m_privateOption);
    layout->addWidget(makeSheetDivider(screen));

    // 5: the search field.
    m_search = new QLineEdit(column);
    m_search->setObjectName(QStringLiteral("createGroupSearch"));
    m_search->setPlaceholderText(
        pickText(QStringLiteral("Search Friends"), QStringLiteral("搜索好友"), QStringLiteral("搜尋好友")));
    m_search->setAccessibleName(m_search->placeholderText());
    m_search->setFixedHeight(42);
    QAction* lens = m_search->addAction(
        glyphIcon(create_chat_icons::Glyph::search, AppColors::textTertiaryFor(screen), 18),
        QLineEdit::LeadingPosition);
    markFieldIcon(m_search, lens, QStringLiteral("Search"), QStringLiteral("搜索"), QStringLiteral("搜尋"));
    setAccessibleNameTexts(m_search, QStringLiteral("Search Friends"), QStringLiteral("搜索好友"),
                           QStringLiteral("搜尋好友"));
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit { border: none; border-radius: 12px; background: %1; color: %2; "
                       "padding: 0 8px; }")
            .arg(colorRule(AppColors::inputBackgroundFor(screen)),
                 colorRule(AppColors::textPrimaryFor(screen))));
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 4, 16, 0);
    searchRow->addWidget(m_search);
    layout->addLayout(searchRow);

    // 6: the hint with "Refresh Friends".
    m_hint = makeLabel(QString(), 12, AppColors::textSecondaryFor(screen), column);
    m_hint->setWordWrap(true);
    m_refresh = new QPushButton(pickText(QStringLiteral("Refresh Friends"), QStringLiteral("刷新好友"),
                                         QStringLiteral("重新整理好友")),
                                column);
    m_refresh->setObjectName(QStringLiteral("createGroupRefresh"));
    m_refresh->setFlat(true);
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
            .arg(colorRule(AppColors::linkFor(screen))));
    auto* hintRow = new QHBoxLayout;
    hintRow->setContentsMargins(16, 0, 16, 0);
    hintRow->addWidget(m_hint, 1);
    hintRow->addWidget(m_refresh, 0, Qt::AlignVCenter);
    layout->addLayout(hintRow);

    // 7: the strip of selected members.
    m_strip = new QScrollArea(column);
    m_strip->setObjectName(QStringLiteral("createGroupStrip"));
    m_strip->setFixedHeight(80);
    m_strip->setFrameShape(QFrame::NoFrame);
    m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_strip->setWidgetResizable(true);
    // This row is owned by the strip once setWidget is called. Its layout must stay a QHBoxLayout,
    // since refreshSelection casts to that type without checking.
    m_stripRow = new QWidget;
    m_stripRow->setAttribute(Qt::WA_TranslucentBackground);
    auto* chips = new QHBoxLayout(m_stripRow);
    chips->setContentsMargins(12, 0, 12, 0);
    chips->setSpacing(8);
    chips->addStretch();
    m_strip->setWidget(m_stripRow);
    // As with the column around it, the sheet's background shows through: setWidget made the
    // row fill its background, which here would leave it claiming pixels it never paints.
    m_strip->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_strip->viewport()->setAutoFillBackground(false);
    m_stripRow->setAutoFillBackground(false);
    m_stripRow->setAttribute(Qt::WA_OpaquePaintEvent, false);
    layout->addWidget(m_strip);
    // Kept in a field, unlike the divider above, because it is shown and hidden together with the
    // strip.
    m_stripDivider = makeSheetDivider(screen);
    layout->addWidget(m_stripDivider);

    // 8: the label line.
    m_selectTitle = makeLabel(texts.selectMembers(), 14, AppColors::linkFor(screen), column, QFont::DemiBold);
    m_selectedCount = makeLabel(QString(), 14, AppColors::textSecondaryFor(screen), column);
    auto* labelRow = new QHBoxLayout;
    labelRow->setContentsMargins(16, 4, 16, 4);
    labelRow->setSpacing(8);
    labelRow->addWidget(m_selectTitle);
    labelRow->addWidget(m_selectedCount);
    labelRow->addStretch();
    layout->addLayout(labelRow);

    // 9: the list.
    m_list = new QWidget(column);
    m_list->setObjectName(QStringLiteral("createGroupList"));
    // rebuildList casts this layout to QVBoxLayout unchecked, so the type has to stay the same.
    auto* listLayout = new QVBoxLayout(m_list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    layout->addWidget(m_list);
    // Takes up the spare height, so a short list stays at the top instead of being spread out.
    layout->addStretch(1);
    scroll->setWidget(column);
    // The sheet paints its own background; the scrolled column shows it through.
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    bodyLayout()->addWidget(scroll, 1);

    m_searchTimer->setSingleShot(true);
    // This is the one place where m_query changes, so a rebuild for another reason, such as new
    // contacts arriving during the delay, still filters by the last applied text.
    connect(m_searchTimer, &ClockTimer::timeout, this, [this] {
        if (!isOpen())
            return;
        m_query = m_pendingQuery;
        rebuildList();
    });
    connect(m_search, &QLineEdit::textChanged, this, &CreateGroupSheet::onSearchChanged);
    connect(m_name, &QLineEdit::textChanged, this, &CreateGroupSheet::refreshCreateButton);
    connect(m_name, &QLineEdit::returnPressed, this, &CreateGroupSheet::startCreate);
    connect(m_publicOption, &GroupTypeOption::clicked, this, [this] {
        m_isPublic = true;
        refreshSelection();
    });
    connect(m_privateOption, &GroupTypeOption::clicked, this, [this] {
        m_isPublic = false;
        refreshSelection();
    });
    connect(m_refresh, &QPushButton::clicked, this, [this] { fireAndForget(reloadContacts()); });
    // A change that arrives during a load with the spinner up rebuilds the spinner, not the rows,
    // because rebuildList looks at m_loadingContacts first.
    connect(&m_contacts, &ContactListNotifier::stateChanged, this, &CreateGroupSheet::rebuildList);
    // Must come after the widgets are built, as it ends in refreshTexts, which writes to the hint,
    // the refresh button and the count.
    watchSettings();
    // When the settings provider is invalidated, the sheet subscribes afresh and moves its
    // connection to the notifier that the new watch yields. The isOpen() test keeps a closed
    // sheet, which has given up its subscription, from taking a new one.
    connect(&container, &ProviderContainer::invalidated, this, [this](const ProviderBase* provider) {
        if (provider == &systemSettingsProvider && isOpen())
            watchSettings();
    });

    rebuildList();
    refreshCreateButton();
    // Started last, since it rebuilds the list before its first await and so needs the finished
    // widgets.
    fireAndForget(ensureContactsLoaded());
}

CreateGroupSheet::~CreateGroupSheet() = default;

void CreateGroupSheet::watchSettings() {
    // The old connection goes first, so repeated calls do not pile up several that each run
    // refreshTexts. On the first call the connection is still empty and disconnecting it does
    // nothing.
    disconnect(m_settingsConnection);
    m_settingsWatch = m_container.watch(systemSettingsProvider);
    m_settingsConnection = connect(&m_settingsWatch.get(), &SystemSettingsNotifier::stateChanged, this,
                                   &CreateGroupSheet::refreshTexts);
    refreshTexts();
}

// Chooses the wording in refreshTexts; the rows are not filtered by it. After onClosed the
// subscription is inactive, and the early return avoids reading state through it.
bool CreateGroupSheet::friendsOnly() const {
    if (!m_settingsWatch.isActive())
        return false;
    // Not friends-only while the settings load or when they failed.
    const SystemSettingsState& state = m_settingsWatch->state();
    // The settings are tested before they are dereferenced, so absent settings give false.
    return state.settings && state.settings->groupInviteRequireFriend();
}

// Stopping the timer drops a search that is still waiting. The subscriptions are released at
// closing rather than at destruction, so code that can run later has to cope with an inactive
// settings watch, as friendsOnly does.
void CreateGroupSheet::onClosed() {
    m_searchTimer->stop();
    m_settingsWatch.reset();
    m_contactsWatch.reset();
}

// A name of spaces alone counts as empty, matching the trimmed name that runCreate sends. The
// selection counts in full, including members whom the current search hides.
bool CreateGroupSheet::canCreate() const {
    return !m_name->text().trimmed().isEmpty() && !m_selected.isEmpty();
}

// Each keystroke replaces the pending text and starts the delay again. Typing "a", "an", "ann" at
// 50-ms intervals therefore rebuilds the list once, with "ann", 120 ms after the last change.
void CreateGroupSheet::onSearchChanged(const QString& text) {
    // Only the latest text is pending.
    m_pendingQuery = text;
    m_searchTimer->start(kSearchDelay);
}

QList<ContactItem> CreateGroupSheet::currentContacts() const {
    return m_contacts.contacts();
}

// New members go to the end, so m_selected keeps the order of selection, which is also the order
// of the chips and of the uuids sent. Toggling A, B, A leaves [B]; toggling A once more gives [B,
// A].
void CreateGroupSheet::toggleMember(const QString& uuid) {
    if (!isOpen() || uuid.isEmpty())
        return;
    if (m_selected.contains(uuid))
        m_selected.removeAll(uuid);
    else
        m_selected.append(uuid);
    refreshSelection();
}

// Throws away the rows, spinner or empty state and builds whichever now applies. Selection
// survives because it is held as uuids in m_selected, not in the rows.
void CreateGroupSheet::rebuildList() {
    auto* layout = static_cast<QVBoxLayout*>(m_list->layout());
    for (ContactPickRow* row : std::as_const(m_rows)) {
        // deleteLater waits for the event loop, so the old row is hidden now to keep it from
        // showing beside the new ones.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    if (m_listSpinner) {
        m_listSpinner->hide();
        m_listSpinner->deleteLater();
        m_listSpinner = nullptr;
    }
    if (m_empty) {
        m_empty->hide();
        m_empty->deleteLater();
        m_empty = nullptr;
        // Both labels are children of m_empty and die with it. They are cleared along with it
        // because refreshTexts and emptyStateTexts take a non-null m_emptyFirst to mean that the
        // empty state is shown.
        m_emptyFirst = nullptr;
        m_emptySecond = nullptr;
    }
    // takeAt hands over the layout item, which has to be deleted here; deleting it leaves its
    // widget alone. This must happen before new widgets are added, or it would take them out as
    // well.
    while (layout->count() > 0)
        delete layout->takeAt(0);

    // While loading, the spinner stands in for the whole list, even if contacts are already known,
    // and the empty state is not shown.
    if (m_loadingContacts) {
        auto* box = new QWidget(m_list);
        auto* row = new QHBoxLayout(box);
        row->setContentsMargins(0, 24, 0, 24);
        auto* spinner = new SheetSpinner(24, box);
        row->addWidget(spinner, 0, Qt::AlignCenter);
        m_listSpinner = box;
        layout->addWidget(box);
    } else {
        const QString query = m_query.trimmed().toLower();
        for (const ContactItem& contact : currentContacts()) {
            // A contact without a uuid, or with a blank one, gets no row: the uuid is what
            // selection and creation work with. Trimming here means that m_selected holds trimmed
            // values, which refreshSelection relies on when it compares.
            const QString uuid = contact.uuid.value_or(QString()).trimmed();
            if (uuid.isEmpty() || !contact.matchesQuery(query))
                continue;
            auto* row = new ContactPickRow(contact, uuid, m_selected.contains(uuid), m_list);
            // The uuid is captured by value, because the loop's variables are gone by the time the
            // row is clicked.
            connect(row, &ContactPickRow::clicked, this, [this, uuid] { toggleMember(uuid); });
            m_rows.append(row);
            layout->addWidget(row);
        }
        // Covers both having no contacts and having none that match. The two labels start blank,
        // and refreshTexts words them according to the query.
        if (m_rows.isEmpty()) {
            m_empty = new QWidget(m_list);
            m_empty->setObjectName(QStringLiteral("createGroupEmpty"));
            auto* column = new QVBoxLayout(m_empty);
            column->setContentsMargins(32, 32, 32, 32);
            column->setSpacing(8);
            auto* icon = new QLabel(m_empty);
            icon->setPixmap(glyphIcon(create_chat_icons::Glyph::group, AppColors::textTertiaryFor(this), 56)
                                .pixmap(QSize(56, 56)));
            icon->setAlignment(Qt::AlignCenter);
            m_emptyFirst = makeLabel(QString(), 16, AppColors::textPrimaryFor(this), m_empty);
            m_emptySecond = makeLabel(QString(), 13, AppColors::textSecondaryFor(this), m_empty);
            for (QLabel* label : {m_emptyFirst, m_emptySecond}) {
                label->setAlignment(Qt::AlignCenter);
                label->setWordWrap(true);
            }
            column->addWidget(icon);
            column->addWidget(m_emptyFirst);
            column->addWidget(m_emptySecond);
            layout->addWidget(m_empty);
        }
    }
    // Always needed at the end: it fills the empty-state labels through refreshTexts and rebuilds
    // the chips, whose names and avatars come from the contacts that may just have changed.
    refreshSelection();
}

// Brings everything that depends on m_selected and m_isPublic up to date. Call it after changing
// either; the rows are reused, while the chips are rebuilt from scratch.
void CreateGroupSheet::refreshSelection() {
    for (ContactPickRow* row : std::as_const(m_rows))
        row->setSelected(m_selected.contains(row->uuid()));
    m_publicOption->setSelected(m_isPublic);
    m_privateOption->setSelected(!m_isPublic);

    // The strip: each selected uuid that names a current contact, in selection order.
    auto* chips = static_cast<QHBoxLayout*>(m_stripRow->layout());
    for (MemberChip* chip : std::as_const(m_chips)) {
        chip->hide();
        // Deletion has to be deferred: when a chip's remove button is clicked, this runs inside
        // that chip's own signal, and deleting it at once would destroy the sender and the lambda
        // still being executed.
        chip->deleteLater();
    }
    m_chips.clear();
    // This also removes the trailing stretch, which is added again after the new chips so that
    // they stay packed to the left.
    while (chips->count() > 0)
        delete chips->takeAt(0);
    // One copy serves the whole loop, so that the begin and end iterators below belong to the same
    // list.
    const QList<ContactItem> contacts = currentContacts();
    for (const QString& uuid : std::as_const(m_selected)) {
        const auto found =
            std::find_if(contacts.cbegin(), contacts.cend(), [&uuid](const ContactItem& contact) {
                return contact.uuid.value_or(QString()).trimmed() == uuid;
            });
        if (found == contacts.cend())
            continue;  // still selected, and still sent
        auto* chip = new MemberChip(*found, uuid, m_stripRow);
        connect(chip, &MemberChip::removeRequested, this, [this, uuid] {
            if (!isOpen())
                return;
            m_selected.removeAll(uuid);
            refreshSelection();
        });
        m_chips.append(chip);
        chips->addWidget(chip);
    }
    chips->addStretch();
    // Visibility follows the selection and not the chips, since a selected uuid without a current
    // contact has no chip but still counts.
    const bool anySelected = !m_selected.isEmpty();
    m_strip->setVisible(anySelected);
    m_stripDivider->setVisible(anySelected);
    refreshTexts();
    refreshCreateButton();
}

// Writes into existing widgets without rebuilding any, so a settings change can call it directly
// and leave rows and chips in place.
void CreateGroupSheet::refreshTexts() {
    const bool friends = friendsOnly();
    m_hint->setText(
        friends ? pickText(QStringLiteral("The admin has enabled \"Friends only for group invites\", so only "
                                          "friends are shown here"),
                           QStringLiteral("后台已开启“非好友不可拉群”，这里只显示好友联系人"),
                           QStringLiteral("後台已開啟「非好友不可拉群」，這裡只顯示好友聯絡人"))
                : pickText(QStringLiteral("Search friends by nickname, remark, or username and invite them "
                                          "to the group"),
                           QStringLiteral("按昵称、备注或用户名搜索好友并邀请入群"),
                           QStringLiteral("按暱稱、備註或用戶名搜尋好友並邀請入群")));
    // Hidden during a load that shows the spinner, so the button cannot start another reload
    // meanwhile.
    m_refresh->setVisible(!m_loadingContacts);
    m_selectedCount->setVisible(!m_selected.isEmpty());
    // The count covers the whole selection, so with three members selected it stays at 3 while a
    // search shows just one of them.
    m_selectedCount->setText(AppLocalizations::current().selectedCount() + u' ' +
                             QString::number(m_selected.size()));
    // The two labels are created and cleared together, so one test covers both. The wording goes
    // by the applied m_query rather than the field's text, and so agrees with the rows on screen
    // during the search delay.
    if (m_emptyFirst) {
        m_emptyFirst->setText(
            m_query.trimmed().isEmpty()
                ? pickText(QStringLiteral("No friends available to invite"),
                           QStringLiteral("暂无可邀请的好友成员"), QStringLiteral("暫無可邀請的好友成員"))
                : pickText(QStringLiteral("No matching friends found"), QStringLiteral("未找到匹配的好友"),
                           QStringLiteral("找不到符合的好友")));
        m_emptySecond->setText(
            friends
                ? pickText(
                      QStringLiteral("The current admin policy only allows inviting friends to groups. Add "
                                     "friends first before creating the group"),
                      QStringLiteral("当前后台限制为仅可邀请好友入群，请先添加好友后再创建群聊"),
                      QStringLiteral("目前後台限制為僅可邀請好友入群，請先新增好友後再建立群聊"))
                : pickText(
                      QStringLiteral("Add friends first, or pull down to refresh the contact list and try "
                                     "again"),
                      QStringLiteral("请先添加好友，或下拉刷新联系人列表后重试"),
                      QStringLiteral("請先新增好友，或下拉重新整理聯絡人列表後再試")));
    }
}

QString CreateGroupSheet::hintText() const {
    return m_hint->text();
}

QString CreateGroupSheet::labelText() const {
    // With nothing selected the count label is hidden but still holds text ending in 0, so the
    // selection is tested to return what the user sees.
    if (m_selected.isEmpty())
        return m_selectTitle->text();
    return m_selectTitle->text() + u' ' + m_selectedCount->text();
}

QStringList CreateGroupSheet::emptyStateTexts() const {
    if (!m_emptyFirst)
        return {};
    return {m_emptyFirst->text(), m_emptySecond->text()};
}

bool CreateGroupSheet::isListSpinnerShown() const {
    return m_listSpinner != nullptr;
}

// ---- loading -----------------------------------------------------------------------------

QCoro::Task<void> CreateGroupSheet::ensureContactsLoaded() {
    // The sheet may be destroyed during an await. The guarded pointer detects that, and the local
    // reference to the notifier lets the coroutine go on without reading a member through a dead
    // `this`.
    const QPointer<CreateGroupSheet> self(this);
    ContactListNotifier& contacts = m_contacts;
    // A spinner only when there is nothing to show yet.
    m_loadingContacts = contacts.contacts().isEmpty();
    rebuildList();
    co_await contacts.initialize();
    // A server load follows only if the notifier asks for one after initializing. Whether the
    // sheet is still there is checked after that, so closing it does not cut the load short.
    if (contacts.shouldRefresh())
        co_await contacts.loadFromServer();
    // The pointer is tested first because isOpen() may not be called on a destroyed sheet.
    if (!self || !self->isOpen())
        co_return;
    // The flag must be cleared before the rebuild, which would otherwise draw the spinner again.
    m_loadingContacts = false;
    rebuildList();
}

// Unlike the first load, this shows the spinner even when contacts are present and goes to the
// server without asking shouldRefresh(). The same check follows the await.
QCoro::Task<void> CreateGroupSheet::reloadContacts() {
    const QPointer<CreateGroupSheet> self(this);
    ContactListNotifier& contacts = m_contacts;
    m_loadingContacts = true;
    rebuildList();
    co_await contacts.loadFromServer(true);
    if (!self || !self->isOpen())
        co_return;
    m_loadingContacts = false;
    rebuildList();
}

// ---- create ------------------------------------------------------------------------------

QCoro::Task<void> CreateGroupSheet::runCreate() {
    const QPointer<CreateGroupSheet> self(this);
    ChatListNotifier& chatList = m_chatList;
    // Name, members and visibility are copied before the first await, so the request carries what
    // the form held when creation began, and it needs nothing from the sheet if that is destroyed
    // meanwhile.
    const QString name = m_name->text().trimmed();
    const QStringList members = m_selected;
    const bool isPublic = m_isPublic;
    bool uploadFailed = false;
    // The flag lives in the coroutine's frame, which outlasts the await, so passing its address is
    // valid. A failed upload does not stop the creation; it is reported to finishCreate together
    // with the result.
    const std::optional<QString> avatar = co_await uploadPickedAvatar(&uploadFailed);
    const ChatListNotifier::CreateChatResult result =
        co_await chatList.createGroupFromServer(name, members, avatar, isPublic);
    // There is no such check between the upload and the request, so closing the sheet during the
    // upload does not cancel the group; just the handling of the result is skipped.
    if (!self || !isOpen())
        co_return;
    finishCreate(result, uploadFailed, ChatType::group, AppLocalizations::current().createGroupFailed());
}

}  // namespace zuvaro::app

#include "moc_create_group_sheet.cpp"
