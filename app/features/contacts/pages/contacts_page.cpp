/*
 * Shows the contacts as a searchable list in letter sections, with a letter bar beside it and
 * entries to groups and channels above. A change of contacts, language, official ids, search text,
 * minute or theme ends in rebuild(), which regroups the contacts and hands LazyListView a new set
 * of row descriptions; the row widgets come from builders stored in them. rebuild() also notes the
 * row at which each section starts, and scrollToLetter relies on that. The first show event starts
 * the first load. On desktop, adding a contact and opening a chat set providers instead of pushing
 * a route.
 */
#include "app/features/contacts/pages/contacts_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
#include "app/core/router/chat_location.h"
#include "app/core/router/page_route.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/settings/system_settings_providers.h"
#include "app/core/theme/app_colors.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/contacts/widgets/alphabet_index_bar.h"
#include "app/features/contacts/widgets/contact_chat_directory_page.h"
#include "app/features/contacts/widgets/contact_rows.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/shared/accessibility/accessible_text.h"
#include "app/shared/views/fancy_refresh_indicator.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/views/visible_lottie.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "app/shared/widgets/glyphs.h"
#include "app/shared/widgets/lazy_list_view.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/router/location.h"

#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The add button: a person-add glyph on a round button, the look of the chat page's header
// buttons (their fill and icon colour, 38 across). Its colours are read as it paints, so it
// follows a theme change.
class RoundIconButton : public QToolButton {
public:
    static constexpr int kSide = 38;

    RoundIconButton(AppGlyph glyph, QWidget* parent) : QToolButton(parent), m_glyph(glyph) {
        setFixedSize(kSide, kSide);
        setCursor(Qt::PointingHandCursor);
        // Focus comes by Tab only, so a click on the button does not take the keyboard focus from
        // the search field.
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    // The base class is not called, so the circle and the glyph are all that is drawn; a press
    // shows only as a darker glyph.
    void paintEvent(QPaintEvent*) override {
        const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 13));
        painter.drawEllipse(QRectF(rect()));
        const QColor ink = dark ? QColor(Qt::white) : QColor(0x42, 0x42, 0x42);
        // The glyph's box is centred by its numbers: 8 + 22 + 8 makes the 38 of kSide.
        paintGlyph(painter, QRectF(QPointF(8, 8), QSizeF(22, 22)), m_glyph, isDown() ? ink.darker(130) : ink);
    }

private:
    AppGlyph m_glyph;
};

constexpr int kHeaderHeight = 30;
constexpr int kEmptyAnimationSize = 100;
constexpr qreal kEmptyBlockShare = 0.42;

}  // namespace

// Makes the lasting widgets from top to bottom and leaves the translated texts and the rows to
// rebuild(). That call comes last because it uses the title, the search field, the list, the
// letter bar and the overlay.
ContactsPage::ContactsPage(ProviderContainer& container, bool isDesktop, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_isDesktop(isDesktop)
    , m_contacts(container.watch(contactListProvider))
    , m_language(container.watch(languageProvider))
    , m_officials(container.watch(officialUsersProvider)) {
    setObjectName(u"ContactsPage"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 8, 16, 8);
    ui_.title = new QLabel(this);
    ui_.title->setObjectName(u"ContactsTitle"_s);
    QFont titleFont = ui_.title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    ui_.title->setFont(titleFont);
    bar->addWidget(ui_.title, 1);
    auto* add = new RoundIconButton(AppGlyph::personAdd, this);
    add->setObjectName(u"AddContactButton"_s);
    ui_.add = add;
    connect(add, &QToolButton::clicked, this, &ContactsPage::onAddPressed);
    bar->addWidget(add, 0, Qt::AlignVCenter);
    layout->addLayout(bar);

    ui_.search = new QLineEdit(this);
    ui_.search->setObjectName(u"ContactsSearch"_s);
    ui_.search->setClearButtonEnabled(true);  // shown only while there is text
    // textChanged also comes when the clear button empties the field, so the full list returns by
    // the same path as typing.
    connect(ui_.search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_searchQuery = text;
        rebuild();
    });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 8);
    searchRow->addWidget(ui_.search);
    layout->addLayout(searchRow);

    ui_.scroll = new LazyListView(kListCacheExtent, this);
    ui_.scroll->setObjectName(u"ContactsList"_s);
    setAccessibleNameTexts(ui_.scroll, u"Contacts"_s, u"联系人"_s, u"聯絡人"_s);
    // Pulling the list down reloads it; failures are the list state's (logged, the list stays).
    ui_.refresh = new FancyRefreshIndicator(
        ui_.scroll, [this] { return m_contacts->refresh(); }, 10, this);
    layout->addWidget(ui_.refresh, 1);
    // The bar and the overlay are not rows but widgets laid over the list, so they are raised
    // again after rows are built. The lambda reads both pointers when the signal comes, which is
    // why it can be connected before they are made.
    connect(ui_.scroll, &LazyListView::rowsBuilt, this, [this] {
        ui_.indexBar->raise();
        ui_.overlay->raise();
    });

    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    // Starts without letters; rebuild() gives it those of the present sections.
    ui_.indexBar = new AlphabetIndexBar({}, dark, this);
    connect(ui_.indexBar, &AlphabetIndexBar::letterSelected, this, &ContactsPage::scrollToLetter);
    // Highlighting only shows the large letter; the scrolling hangs on letterSelected above. The
    // overlay stays until the bar reports its release.
    connect(ui_.indexBar, &AlphabetIndexBar::letterHighlighted, this, [this](const QString& letter) {
        m_overlayLetter = letter;
        ui_.overlay->setText(letter);
        ui_.overlay->show();
        ui_.overlay->raise();
    });
    connect(ui_.indexBar, &AlphabetIndexBar::released, this, [this] {
        m_overlayLetter.reset();
        ui_.overlay->hide();
    });
    ui_.overlay = new QLabel(this);
    ui_.overlay->setObjectName(u"OverlayLetter"_s);
    ui_.overlay->setAlignment(Qt::AlignCenter);
    ui_.overlay->setFixedSize(64, 64);
    QFont overlayFont = ui_.overlay->font();
    overlayFont.setPixelSize(32);
    overlayFont.setWeight(QFont::Bold);
    ui_.overlay->setFont(overlayFont);
    ui_.overlay->setStyleSheet(u"background: rgba(0,0,0,0.55); color: white; border-radius: 12px;"_s);
    ui_.overlay->hide();
    ui_.scroll->viewport()->installEventFilter(this);  // once the overlays it places exist

    connect(&m_contacts.get(), &NotifierBase::stateChanged, this, &ContactsPage::rebuild);
    connect(&m_language.get(), &NotifierBase::stateChanged, this, &ContactsPage::rebuild);
    connect(&m_officials.get(), &NotifierBase::stateChanged, this, &ContactsPage::rebuild);

    // The last-seen texts move on with the minutes.
    m_minuteTimer = new ClockTimer(this);
    m_minuteTimer->setInterval(kMinuteTick);
    connect(m_minuteTimer, &ClockTimer::timeout, this, &ContactsPage::rebuild);
    m_minuteTimer->start();
    rebuild();
}

// The header labels in m_letterKeys belong to the list's widgets, so the entries are dropped here
// and not deleted.
ContactsPage::~ContactsPage() {
    m_minuteTimer->stop();
    m_letterKeys.clear();
}

// Only the first show event goes past the flag; coming back to the page later does not load again
// from here.
void ContactsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) {
        return;
    }
    m_started = true;
    // After the first frame: the first load, when someone is signed in.
    const QPointer<ContactsPage> self(this);
    // Queued, so it runs from the event loop after the show event has returned. The sign-in state
    // is read at that later moment, not when the page is shown.
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) {
                return;
            }
            if (self->m_container.read(authServiceProvider).state().status == AuthStatus::authenticated) {
                fireAndForget(self->m_contacts->initialize());
            }
        },
        Qt::QueuedConnection);
}

// Brings the page in line with the present state in one pass: set the texts, filter by the search
// text, group by first letter, describe the rows and hand them over. It can be called at any time
// after construction, since it replaces the rows and the section data as a whole.
void ContactsPage::rebuild() {
    const AppLanguage language = m_language->state();
    const AppLocalizations texts(language);
    ui_.title->setText(texts.get(u"tab_contacts"));
    // The button shows no text; its name says what it does.
    ui_.add->setToolTip(texts.get(u"add_contact"));
    ui_.add->setAccessibleName(texts.get(u"add_contact"));
    ui_.search->setPlaceholderText(texts.get(u"search"));

    const QList<ContactItem> shown = filterContactsForScreen(m_contacts->contacts(), m_searchQuery);
    m_sections = groupContactsByFirstLetter(shown);
    // While no ids are there, the list is empty and no contact is marked official; the provider's
    // next state change rebuilds the rows.
    const QStringList officials = m_officials->state().ids.value_or(QStringList());

    // Every rebuild makes new rows (texts follow the minute and the language), as before the
    // list was keyed; the keys only tell the rows apart.
    ++m_generation;
    const quint64 generation = m_generation;
    QList<LazyListView::Row> entries;
    // The list keeps the builder and may call it after this function has returned. Builders passed
    // in must therefore capture by value: a reference to a local or to an element of m_sections
    // could dangle by then.
    const auto add = [&entries, generation](const QString& key, int height, auto build) {
        entries.append({key, generation, height, std::function<QWidget*(QWidget*)>(std::move(build)), true});
    };
    // The key takes the divider's own row index, which keeps it unique: after the Groups tile in
    // row 0 comes "divider_1", after the Channels tile in row 2 comes "divider_3".
    const auto addDivider = [&entries, &add](int indent) {
        add(u"divider_"_s + QString::number(entries.size()), 1,
            [indent](QWidget* parent) -> QWidget* { return new ContactDivider(indent, parent); });
    };
    // The two tiles stand above the contacts only while the search field is empty. They shift the
    // later rows, which is why section starts are taken from entries.size() and not counted from
    // the contacts.
    if (m_searchQuery.isEmpty()) {
        const struct {
            bool groups;
            QString label;
            QString name;
        } tiles[] = {{true, pickText(language, u"Groups"_s, u"群聊"_s, u"群聊"_s), u"GroupsEntry"_s},
                     {false, pickText(language, u"Channels"_s, u"频道"_s, u"頻道"_s), u"ChannelsEntry"_s}};
        for (const auto& tile : tiles) {
            // Copied out of the tile because the array ends with this block, while the builder
            // below lives on in the list.
            const bool groups = tile.groups;
            const QString label = tile.label;
            const QString name = tile.name;
            add(name, PanelActionTile::kHeight, [this, groups, label, name](QWidget* parent) {
                auto* button = new PanelActionTile(
                    groups ? PanelActionTile::Icon::groups : PanelActionTile::Icon::campaign, label, parent);
                button->setObjectName(name);
                connect(button, &PanelActionTile::clicked, this, [this, groups] {
                    GlobalHaptics::selection();
                    openChatDirectory(groups);
                });
                return static_cast<QWidget*>(button);
            });
            addDivider(PanelActionTile::kLabelStart);
        }
    }

    // Without a section, one block takes the place of the contacts. The tiles already in entries
    // stay above it, so an empty contact list still leads to groups and channels.
    if (m_sections.isEmpty()) {
        const bool searching = !m_searchQuery.isEmpty();
        const QString emptyText = texts.get(searching ? u"no_contacts_found" : u"no_contacts_yet");
        // The hint to add friends belongs to an empty contact list, not to a search without a
        // match; an empty text here makes the builder leave the label out.
        const QString hintText = searching ? QString() : texts.get(u"click_to_add_friends");
        // A share of the window's height, but at least 160 to leave 60 beyond the animation: a
        // window 1000 high gives 420, one 300 high would give 126 and gets 160.
        const int height = qMax(kEmptyAnimationSize + 60, int(window()->height() * kEmptyBlockShare));
        add(u"empty"_s, height, [emptyText, hintText](QWidget* parent) -> QWidget* {
            auto* empty = new QWidget(parent);
            empty->setObjectName(u"ContactsEmpty"_s);
            auto* column = new QVBoxLayout(empty);
            column->addStretch(1);
            auto* chick = new VisibleLottie(u"assets/emoji/lottie/baby_chick.json"_s, kEmptyAnimationSize,
                                            kEmptyAnimationSize, empty);
            chick->setObjectName(u"EmptyAnimation"_s);
            column->addWidget(chick, 0, Qt::AlignHCenter);
            auto* text = new QLabel(emptyText, empty);
            text->setObjectName(u"EmptyText"_s);
            text->setAlignment(Qt::AlignCenter);
            column->addWidget(text);
            if (!hintText.isEmpty()) {
                auto* hint = new QLabel(hintText, empty);
                hint->setObjectName(u"EmptyHint"_s);
                hint->setAlignment(Qt::AlignCenter);
                column->addWidget(hint);
            }
            column->addStretch(1);
            return empty;
        });
        m_letterKeys.clear();
        // The old starts must go too, or scrollToLetter would find rows that are no longer in the
        // list.
        m_sectionEntries.clear();
        ui_.scroll->setRows(std::move(entries));
        ui_.indexBar->setLetters({});
        ui_.indexBar->hide();
        return;
    }

    // Read once for the whole rebuild, so last-seen texts agree between rows built now and rows
    // built later while scrolling. The next minute tick brings a new value.
    const Timestamp now = Clock::current().now();
    QStringList letters;
    m_sectionEntries.clear();
    for (const ContactSection& section : std::as_const(m_sections)) {
        letters.append(section.letter);
        // Taken before the header is added, so it is the header's own row. With two tiles and
        // their two dividers the first section starts at 4; if it has three contacts, they and the
        // two dividers between them fill rows 5 to 9, and the next header is row 10. During a
        // search the first section starts at 0.
        m_sectionEntries.insert(section.letter, int(entries.size()));
        const QString letter = section.letter;
        add(u"header_"_s + letter, kHeaderHeight, [this, letter](QWidget* parent) {
            auto* header = new QLabel(letter, parent);
            header->setObjectName(u"SectionHeader_"_s + letter);
            header->setContentsMargins(16, 0, 0, 0);
            // Entered when the header is built, not when its row is described, so the map knows
            // only sections whose header has been made.
            m_letterKeys.insert(letter, header);
            return static_cast<QWidget*>(header);
        });
        for (qsizetype i = 0; i < section.contacts.size(); ++i) {
            const ContactItem& contact = section.contacts.at(i);
            // A contact without a uuid is never official, whatever its id.
            const bool official = contact.uuid && officials.contains(*contact.uuid);
            // The row holds its own copy of the contact, because the next rebuild() replaces
            // m_sections. The tap handlers copy it once more and so act on the contact that the
            // row shows.
            add(u"contact_"_s + contact.id, ContactListItem::kHeight,
                [this, contact, official, now, language](QWidget* parent) {
                    const ContactStatusLine status = contactStatusLine(contact, now, language);
                    auto* row = new ContactListItem(contact, official, status.text, status.online, parent);
                    connect(row, &ContactListItem::tapped, this, [this, contact] { openChat(contact); });
                    connect(row, &ContactListItem::avatarTapped, this, [this, contact] {
                        GlobalHaptics::selection();
                        openProfile(contact);
                    });
                    return static_cast<QWidget*>(row);
                });
            // Dividers stand only between contacts of one section; the last contact is followed by
            // the next header or the end of the list.
            if (i + 1 < section.contacts.size()) {
                addDivider(ContactListItem::kTextStart);
            }
        }
    }
    // Emptied before the rows are handed over, because the new header builders fill it again;
    // clearing it afterwards could drop headers just made.
    m_letterKeys.clear();
    ui_.scroll->setRows(std::move(entries));
    ui_.indexBar->setLetters(letters);
    ui_.indexBar->show();
    // The empty branch above returns without this step, as its letter bar is hidden; the bar has
    // to be put in place when it shows again.
    placeOverlays();
}

QScrollArea* ContactsPage::scrollArea() const {
    return ui_.scroll;
}

void ContactsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

// Lays the letter bar and the large letter over the list by hand, since neither is in the layout.
// Both follow the viewport and not the page, so this has to run again whenever one of the two
// changes size.
void ContactsPage::placeOverlays() {
    // Over the list's rows, beside its scroll bar while that shows.
    const QWidget* viewport = ui_.scroll->viewport();
    const QRect list(viewport->mapTo(this, QPoint(0, 0)), viewport->size());
    // QRect::right() is the last pixel inside, not the edge after it. For a viewport 400 wide at x
    // 0 it is 399, so the bar ends at pixel 396 and three pixels stay free beside it.
    ui_.indexBar->setGeometry(list.right() - AlphabetIndexBar::kCellWidth - 2, list.top(),
                              AlphabetIndexBar::kCellWidth, list.height());
    ui_.indexBar->raise();
    // Takes half the overlay's size off the centre point, 32 each way for its fixed 64 by 64.
    ui_.overlay->move(list.center() - QPoint(ui_.overlay->width() / 2, ui_.overlay->height() / 2));
    ui_.overlay->raise();
}

// The viewport can change width while the page keeps its size, and then resizeEvent does not come.
// The event is only watched and goes on to the base class.
bool ContactsPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui_.scroll->viewport() && event->type() == QEvent::Resize) {
        placeOverlays();  // the scroll bar came or went
    }
    return QWidget::eventFilter(watched, event);
}

void ContactsPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange && event->type() != QEvent::StyleChange) {
        return;
    }
    // A new theme: the rows take their colours when they are made, so they are made again.
    // Later, not inside the change: Qt is still handing it to every widget, the rows among them.
    if (m_themeRefreshPending) {
        // One theme switch can bring both a palette and a style change, and the first has already
        // queued the work; the flag folds them into one rebuild.
        return;
    }
    m_themeRefreshPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the work, so a change that arrives during rebuild() can queue another
            // round.
            m_themeRefreshPending = false;
            ui_.indexBar->setDark(AppColors::brightnessOf(this) == Brightness::dark);
            rebuild();
        },
        Qt::QueuedConnection);
}

void ContactsPage::mousePressEvent(QMouseEvent* event) {
    // A tap outside the field lets go of the keyboard focus.
    ui_.search->clearFocus();
    QWidget::mousePressEvent(event);
}

void ContactsPage::onAddPressed() {
    // On desktop the search opens through the profile provider and no route is pushed.
    if (m_isDesktop) {
        m_container.read(desktopProfileProvider)
            .set(makeDesktopProfileInfo(DesktopPanelType::searchUsers, u"search_users"_s));
        return;
    }
    debugPrint(u"[Contacts] Add button pressed, pushing /search-users");
    m_container.read(appRouterProvider).push(u"/search-users"_s);
}

QString ContactsPage::chatLocation(const QString& chatId, const ContactItem& contact) {
    return buildChatLocation(chatId, contact.name, u"private", contact.avatar);
}

QString ContactsPage::profileLocation(const ContactItem& contact) {
    // The uuid goes first and the id stands in when there is none. The value is encoded because it
    // has to stay one path segment, even if it holds a slash.
    return u"/user/"_s + router::encodePathSegment(contact.uuid.value_or(contact.id));
}

void ContactsPage::openChat(const ContactItem& contact) {
    fireAndForget(openChatTask(contact));
}

// Takes the contact by value: the caller does not wait, so a reference could dangle once the
// coroutine is suspended at co_await.
QCoro::Task<void> ContactsPage::openChatTask(ContactItem contact) {
    const QPointer<ContactsPage> self(this);
    ChatListNotifier& chats = m_container.read(chatListProvider);
    const std::optional<ChatItem> chat =
        co_await chats.createPrivateChatFromServer(contact.avatar, contact.id, contact.name);
    // The page may have been destroyed during the wait, so this test comes before any use of its
    // members. The steps below then run without another wait, which is why one test is enough.
    if (!self) {
        co_return;
    }
    // No chat means nothing to open: the page stays where it is and only shows the message.
    if (!chat) {
        AppSnackBar::error(this, pickText(m_language->state(), u"Unable to open chat"_s, u"无法打开聊天"_s,
                                          u"無法打開聊天"_s));
        co_return;
    }
    if (m_isDesktop) {
        // An open right-hand panel stays.
        m_container.read(selectedChatInfoProvider)
            .set(makeSelectedChatInfo(chat->id, contact.name, contact.avatar, ChatType::private_));
        // Set after the chat's info, so whoever reacts to the new id finds the name and avatar of
        // the same chat.
        m_container.read(selectedChatIdProvider).set(chat->id);
        co_return;
    }
    m_container.read(appRouterProvider).push(chatLocation(chat->id, contact));
}

void ContactsPage::openProfile(const ContactItem& contact) {
    m_container.read(appRouterProvider).push(profileLocation(contact));
}

void ContactsPage::openChatDirectory(bool groups) {
    // The route's builder captures the container and the kind but not the page, so it does not
    // depend on this page still being there when it runs. The container must outlive the route.
    ProviderContainer* container = &m_container;
    const ChatItemType kind = groups ? ChatItemType::group : ChatItemType::channel;
    pushPageRoute(m_container.read(appRouterProvider), groups ? u"contactGroups"_s : u"contactChannels"_s,
                  [container, kind] { return new ContactChatDirectoryPage(*container, kind); });
}

void ContactsPage::scrollToLetter(const QString& letter) {
    // Rows have fixed heights, so every section has its place in the list even while its rows
    // are not built; a letter without a section does nothing.
    const auto section = m_sectionEntries.constFind(letter);
    if (section == m_sectionEntries.cend()) {
        return;
    }
    // The row number fits because each rebuild() renews the section starts together with the rows.
    // The haptic tick follows only a letter that was found.
    ui_.scroll->scrollToIndex(*section, 0.0, int(kScrollDuration.count()), QEasingCurve::OutCubic);
    GlobalHaptics::selection();
}

}  // namespace zuvaro::app

#include "moc_contacts_page.cpp"
