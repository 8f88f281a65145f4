#include "app/features/contacts/pages/contacts_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/router/app_router.h"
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
#include "app/shared/views/clock_animation.h"
#include "app/shared/views/global_haptics.h"
#include "app/shared/widgets/app_snack_bar.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

QString component(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    return line;
}

QWidget* actionTile(const QString& label, const QString& objectName, QWidget* parent) {
    auto* tile = new QToolButton(parent);
    tile->setObjectName(objectName);
    tile->setText(label);
    tile->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tile->setFixedHeight(54);
    tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tile->setAutoRaise(true);
    return tile;
}

}  // namespace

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
    bar->setContentsMargins(16, 8, 8, 8);
    ui_.title = new QLabel(this);
    ui_.title->setObjectName(u"ContactsTitle"_s);
    QFont titleFont = ui_.title->font();
    titleFont.setPixelSize(20);
    titleFont.setWeight(QFont::DemiBold);
    ui_.title->setFont(titleFont);
    bar->addWidget(ui_.title, 1);
    auto* add = new QToolButton(this);
    add->setObjectName(u"AddContactButton"_s);
    add->setText(u"+"_s);
    connect(add, &QToolButton::clicked, this, &ContactsPage::onAddPressed);
    bar->addWidget(add);
    layout->addLayout(bar);

    ui_.search = new QLineEdit(this);
    ui_.search->setObjectName(u"ContactsSearch"_s);
    ui_.search->setClearButtonEnabled(true);  // shown only while there is text
    connect(ui_.search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_searchQuery = text;
        rebuild();
    });
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 8);
    searchRow->addWidget(ui_.search);
    layout->addLayout(searchRow);

    ui_.scroll = new QScrollArea(this);
    ui_.scroll->setObjectName(u"ContactsList"_s);
    ui_.scroll->setWidgetResizable(true);
    ui_.scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(ui_.scroll);
    ui_.rows = new QVBoxLayout(content);
    ui_.rows->setContentsMargins(0, 0, 0, 0);
    ui_.rows->setSpacing(0);
    ui_.scroll->setWidget(content);
    layout->addWidget(ui_.scroll, 1);

    const bool dark = AppColors::brightnessOf(this) == Brightness::dark;
    ui_.indexBar = new AlphabetIndexBar({}, dark, this);
    connect(ui_.indexBar, &AlphabetIndexBar::letterSelected, this, &ContactsPage::scrollToLetter);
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

    m_scroll = new ClockAnimation(kScrollDuration, QEasingCurve::OutCubic, this);
    connect(m_scroll, &ClockAnimation::valueChanged, this, [this](qreal t) {
        ui_.scroll->verticalScrollBar()->setValue(int(m_scrollFrom + (m_scrollTo - m_scrollFrom) * t));
    });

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

ContactsPage::~ContactsPage() {
    m_minuteTimer->stop();
    m_letterKeys.clear();
}

void ContactsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) {
        return;
    }
    m_started = true;
    // After the first frame: the first load, when someone is signed in.
    const QPointer<ContactsPage> self(this);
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

void ContactsPage::rebuild() {
    const AppLanguage language = m_language->state();
    const AppLocalizations texts(language);
    ui_.title->setText(texts.get(u"tab_contacts"));
    ui_.search->setPlaceholderText(texts.get(u"search"));

    while (QLayoutItem* item = ui_.rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_letterKeys.clear();
    const QList<ContactItem> shown = filterContactsForScreen(m_contacts->contacts(), m_searchQuery);
    m_sections = groupContactsByFirstLetter(shown);
    const QStringList officials = m_officials->state().ids.value_or(QStringList());

    if (m_searchQuery.isEmpty()) {
        const struct {
            bool groups;
            QString label;
            QString name;
        } entries[] = {{true, pickText(language, u"Groups"_s, u"群聊"_s, u"群聊"_s), u"GroupsEntry"_s},
                       {false, pickText(language, u"Channels"_s, u"频道"_s, u"頻道"_s), u"ChannelsEntry"_s}};
        for (const auto& entry : entries) {
            auto* tile = static_cast<QToolButton*>(actionTile(entry.label, entry.name, this));
            const bool groups = entry.groups;
            connect(tile, &QToolButton::clicked, this, [this, groups] {
                GlobalHaptics::selection();
                openChatDirectory(groups);
            });
            ui_.rows->addWidget(tile);
            ui_.rows->addWidget(divider(this));
        }
    }

    if (m_sections.isEmpty()) {
        auto* empty = new QWidget(this);
        empty->setObjectName(u"ContactsEmpty"_s);
        empty->setMinimumHeight(int(window()->height() * 0.42));
        auto* column = new QVBoxLayout(empty);
        auto* text =
            new QLabel(texts.get(m_searchQuery.isEmpty() ? u"no_contacts_yet" : u"no_contacts_found"), empty);
        text->setObjectName(u"EmptyText"_s);
        text->setAlignment(Qt::AlignCenter);
        column->addStretch(1);
        column->addWidget(text);
        if (m_searchQuery.isEmpty()) {
            auto* hint = new QLabel(texts.get(u"click_to_add_friends"), empty);
            hint->setObjectName(u"EmptyHint"_s);
            hint->setAlignment(Qt::AlignCenter);
            column->addWidget(hint);
        }
        column->addStretch(1);
        ui_.rows->addWidget(empty);
        ui_.rows->addStretch(1);
        ui_.indexBar->setLetters({});
        ui_.indexBar->hide();
        return;
    }

    const Timestamp now = Clock::current().now();
    QStringList letters;
    for (const ContactSection& section : m_sections) {
        letters.append(section.letter);
        auto* header = new QLabel(section.letter, this);
        header->setObjectName(u"SectionHeader_"_s + section.letter);
        header->setFixedHeight(30);
        header->setContentsMargins(16, 0, 0, 0);
        ui_.rows->addWidget(header);
        m_letterKeys.insert(section.letter, header);
        for (qsizetype i = 0; i < section.contacts.size(); ++i) {
            const ContactItem& contact = section.contacts.at(i);
            const bool official = contact.uuid && officials.contains(*contact.uuid);
            const ContactStatusLine status = contactStatusLine(contact, now, language);
            auto* row = new ContactListItem(contact, official, status.text, status.online, this);
            connect(row, &ContactListItem::tapped, this, [this, contact] { openChat(contact); });
            connect(row, &ContactListItem::avatarTapped, this, [this, contact] {
                GlobalHaptics::selection();
                openProfile(contact);
            });
            ui_.rows->addWidget(row);
            if (i + 1 < section.contacts.size()) {
                ui_.rows->addWidget(divider(this));
            }
        }
    }
    ui_.rows->addStretch(1);
    ui_.indexBar->setLetters(letters);
    ui_.indexBar->show();
    placeOverlays();
}

void ContactsPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

void ContactsPage::placeOverlays() {
    const QRect list = ui_.scroll->geometry();
    ui_.indexBar->setGeometry(list.right() - AlphabetIndexBar::kCellWidth - 2, list.top(),
                              AlphabetIndexBar::kCellWidth, list.height());
    ui_.indexBar->raise();
    ui_.overlay->move(list.center() - QPoint(ui_.overlay->width() / 2, ui_.overlay->height() / 2));
    ui_.overlay->raise();
}

void ContactsPage::mousePressEvent(QMouseEvent* event) {
    // A tap outside the field lets go of the keyboard focus.
    ui_.search->clearFocus();
    QWidget::mousePressEvent(event);
}

void ContactsPage::onAddPressed() {
    if (m_isDesktop) {
        m_container.read(desktopProfileProvider)
            .set(makeDesktopProfileInfo(DesktopPanelType::searchUsers, u"search_users"_s));
        return;
    }
    debugPrint(u"[Contacts] Add button pressed, pushing /search-users");
    m_container.read(appRouterProvider).push(u"/search-users"_s);
}

QString ContactsPage::chatLocation(const QString& chatId, const ContactItem& contact) {
    QString location =
        u"/chat/"_s + component(chatId) + u"?name="_s + component(contact.name) + u"&type=private"_s;
    if (contact.avatar && !contact.avatar->isEmpty()) {
        location += u"&avatar="_s + component(*contact.avatar);
    }
    return location;
}

QString ContactsPage::profileLocation(const ContactItem& contact) {
    return u"/user/"_s + component(contact.uuid.value_or(contact.id));
}

void ContactsPage::openChat(const ContactItem& contact) {
    fireAndForget(openChatTask(contact));
}

QCoro::Task<void> ContactsPage::openChatTask(ContactItem contact) {
    const QPointer<ContactsPage> self(this);
    ChatListNotifier& chats = m_container.read(chatListProvider);
    const std::optional<ChatItem> chat =
        co_await chats.createPrivateChatFromServer(contact.avatar, contact.id, contact.name);
    if (!self) {
        co_return;
    }
    if (!chat) {
        AppSnackBar::error(this, pickText(m_language->state(), u"Unable to open chat"_s, u"无法打开聊天"_s,
                                          u"無法打開聊天"_s));
        co_return;
    }
    if (m_isDesktop) {
        // An open right-hand panel stays.
        m_container.read(selectedChatInfoProvider)
            .set(makeSelectedChatInfo(chat->id, contact.name, contact.avatar, ChatType::private_));
        m_container.read(selectedChatIdProvider).set(chat->id);
        co_return;
    }
    m_container.read(appRouterProvider).push(chatLocation(chat->id, contact));
}

void ContactsPage::openProfile(const ContactItem& contact) {
    m_container.read(appRouterProvider).push(profileLocation(contact));
}

void ContactsPage::openChatDirectory(bool groups) {
    ProviderContainer* container = &m_container;
    const ChatItemType kind = groups ? ChatItemType::group : ChatItemType::channel;
    pushPageRoute(m_container.read(appRouterProvider), groups ? u"contactGroups"_s : u"contactChannels"_s,
                  [container, kind] { return new ContactChatDirectoryPage(*container, kind); });
}

void ContactsPage::scrollToLetter(const QString& letter) {
    const QPointer<QWidget> header = m_letterKeys.value(letter);
    if (!header) {
        return;
    }
    m_scrollFrom = ui_.scroll->verticalScrollBar()->value();
    m_scrollTo = qMin(header->y(), ui_.scroll->verticalScrollBar()->maximum());
    m_scroll->setValue(0);
    m_scroll->animateTo(1);
    GlobalHaptics::selection();
}

}  // namespace zuvaro::app
