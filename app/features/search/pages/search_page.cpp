/*
 * Runs the search page: a typed change redraws the page, then looks through the stored messages
 * and asks the service, redrawing as each part arrives. Chats and contacts are matched against the
 * watched lists at every rebuild, while message hits and service lists are kept in members.
 * rebuild throws the rows away and makes them anew from that state, so code that changes the state
 * must call it afterwards. Service answers come back in coroutines, which check that the page
 * still lives, that the query is unchanged and, for further pages, that the list generation is the
 * same before they store anything.
 */
#include "app/features/search/pages/search_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/models/message.h"
#include "app/core/router/app_router.h"
#include "app/core/services/auth/auth_service.h"
#include "app/core/services/chat/chat_service.h"
#include "app/core/services/storage/isar_database.h"
#include "app/core/services/storage/isar_service.h"
#include "app/core/services/storage/isar_service_provider.h"
#include "app/core/services/storage/models/chat_model.h"
#include "app/core/services/storage/models/message_model.h"
#include "app/core/theme/app_colors.h"
#include "app/core/theme/theme_mode_notifier.h"
#include "app/features/chat/providers/chat_list_json_cache.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/chat/utils/system_message_text.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/features/search/pages/search_card_hits.h"
#include "app/features/search/pages/search_page_parts.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/router/router.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The wire type of a stored message's kind, which decides how the chat list previews it.
qint64 wireTypeOfStored(storage::MsgType type) {
    // Some kinds share a wire type: a gif goes as an image and an audio as a voice. Text and poll
    // leave the switch and become text. With no default label, a compiler can warn when a new kind
    // is not listed.
    switch (type) {
        case storage::MsgType::image:
        case storage::MsgType::gif:
            return MessageWireType::image;
        case storage::MsgType::video:
            return MessageWireType::video;
        case storage::MsgType::audio:
        case storage::MsgType::voice:
            return MessageWireType::voice;
        case storage::MsgType::file:
            return MessageWireType::file;
        case storage::MsgType::sticker:
            return MessageWireType::sticker;
        case storage::MsgType::location:
            return MessageWireType::location;
        case storage::MsgType::contact:
            return MessageWireType::contact;
        case storage::MsgType::system:
            return MessageWireType::system;
        case storage::MsgType::call:
            return MessageWireType::call;
        case storage::MsgType::redPacket:
            return MessageWireType::redPacket;
        case storage::MsgType::transfer:
            return MessageWireType::transfer;
        case storage::MsgType::text:
        case storage::MsgType::poll:
            break;
    }
    return MessageWireType::text;
}

// A server hit of a structured message (a system event's payload, a transfer, a red packet, a
// card, a place, a call or a file as its record) shows as the chat list previews it, told from
// the text itself since the hit carries no type; a plain text keeps its highlight as it came.
SearchMessageMap showAsChatPreview(SearchMessageMap map, const std::optional<QString>& accountId) {
    const QString text = map.content.value(u"text"_s).toString();
    const QString shown = normalizeServerChatPreview(text, std::nullopt, accountId);
    bool resolved = false;
    // The preview is compared with the trimmed text, so a plain text that comes back merely
    // without its outer spaces counts as unchanged and keeps its highlight positions.
    if (shown != text.trimmed()) {
        map.content.insert(u"text"_s, shown);
        resolved = true;
    }
    // The highlighted text is converted on its own; a change in either of the two is enough to
    // drop the positions.
    if (map.highlightText) {
        const QString highlight = normalizeServerChatPreview(*map.highlightText, std::nullopt, accountId);
        if (highlight != map.highlightText->trimmed()) {
            map.highlightText = highlight;
            resolved = true;
        }
    }
    if (resolved) {
        // The server's positions are in the payload; the shown text is searched instead.
        map.highlightStart.reset();
        map.highlightEnd.reset();
    }
    return map;
}

// Set by _buildSectionHeader and looked for by sectionTitles, so both must use this one name.
const char* const kSectionHeader = "SearchSectionHeader";

// Reads the language at the moment of the call, so after a language change a rebuild is enough for
// the texts to follow.
QString localized(const LanguageNotifier& language, QStringView key) {
    return AppLocalizations(language.state()).get(key);
}

// Gives a stored chat the number that a SearchMessageMap carries as chatType: 1 for private, 2 for
// group, 3 for channel.
qint64 codeOfStored(storage::ChatType type) {
    switch (type) {
        case storage::ChatType::group:
            return 2;
        case storage::ChatType::channel:
            return 3;
        case storage::ChatType::private_:
            break;
    }
    return 1;
}

}  // namespace

// Makes the fixed widgets first and fills the results last, as rebuild uses the field, the Cancel
// button and the list layout. An initial query is only stored and shown here; its message search
// waits for the first showEvent.
SearchPage::SearchPage(ProviderContainer& container, bool embedded,
                       const std::optional<QString>& initialQuery, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_isDesktop(embedded)
    , m_initialQuery(initialQuery)
    , m_chats(container.watch(chatListProvider))
    , m_contacts(container.watch(contactListProvider))
    , m_language(container.watch(languageProvider))
    , m_theme(container.watch(themeModeProvider))
    , m_rows(container, embedded) {
    setObjectName(u"SearchPage"_s);
    m_rows.setPopHandler([this] {
        router::Router& router = m_container.read(appRouterProvider);
        if (router.canPop()) {
            router.pop();
        }
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The top bar: the field is the title; no back button; Cancel is the one action.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 8, 8);
    bar->setSpacing(8);
    auto* fieldBox = new SearchFieldBox(this);
    ui_.field = fieldBox->field();
    ui_.clear = fieldBox->clearButton();
    bar->addWidget(fieldBox, 1);
    ui_.cancel = new QToolButton(this);
    ui_.cancel->setObjectName(u"SearchCancel"_s);
    ui_.cancel->setAutoRaise(true);
    bar->addWidget(ui_.cancel);
    layout->addLayout(bar);

    ui_.scroll = new QScrollArea(this);
    ui_.scroll->setObjectName(u"SearchResults"_s);
    ui_.scroll->setWidgetResizable(true);
    ui_.scroll->setFrameShape(QFrame::NoFrame);
    ui_.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui_.content = new QWidget(ui_.scroll);
    ui_.list = new QVBoxLayout(ui_.content);
    ui_.list->setContentsMargins(0, 0, 0, 12);
    ui_.list->setSpacing(0);
    ui_.scroll->setWidget(ui_.content);
    // The results lie on the page's own background.
    ui_.scroll->viewport()->setObjectName(u"SearchResultsViewport"_s);
    ui_.content->setObjectName(u"SearchResultsContent"_s);
    // The selectors name these three widgets, so the transparent background does not spread to the
    // result rows inside them.
    ui_.scroll->setStyleSheet(
        u"#SearchResults, #SearchResultsViewport, #SearchResultsContent"
        " { background: transparent; border: none; }"_s);
    layout->addWidget(ui_.scroll, 1);

    const QString initial = m_initialQuery.value_or(QString()).trimmed();
    if (!initial.isEmpty()) {
        // The text is set before textChanged is connected, so it starts no search and m_query must
        // be set by hand. This query is trimmed, while typed text is kept as it is.
        ui_.field->setText(initial);
        m_query = initial;
    }
    ui_.clear->setVisible(!ui_.field->text().isEmpty());
    connect(ui_.field, &QLineEdit::textChanged, this, &SearchPage::_onSearchChanged);
    connect(ui_.clear, &QToolButton::clicked, this, &SearchPage::_clearSearch);
    connect(ui_.cancel, &QToolButton::clicked, this, &SearchPage::cancel);

    watchLists();
    connect(&m_language.get(), &NotifierBase::stateChanged, this, &SearchPage::rebuild);
    // The theme's colours are in place once the change has gone round.
    connect(&m_theme.get(), &NotifierBase::stateChanged, this,
            [this] { QMetaObject::invokeMethod(this, &SearchPage::rebuild, Qt::QueuedConnection); });
    // After an invalidation the container may hand out another notifier, so the lists are watched
    // again. The call is queued so that it runs after the container's signal has been handled.
    connect(&m_container, &ProviderContainer::invalidated, this, [this](const ProviderBase* provider) {
        if (provider == &chatListProvider || provider == &contactListProvider) {
            QMetaObject::invokeMethod(this, &SearchPage::watchLists, Qt::QueuedConnection);
        }
    });
    rebuild();
}

SearchPage::~SearchPage() = default;

// Runs at construction and again after an invalidation. UniqueConnection keeps a notifier that
// comes back the same from being connected twice, which would rebuild the page twice for each
// change.
void SearchPage::watchLists() {
    m_chats = m_container.watch(chatListProvider);
    m_contacts = m_container.watch(contactListProvider);
    connect(&m_chats.get(), &NotifierBase::stateChanged, this, &SearchPage::rebuild, Qt::UniqueConnection);
    connect(&m_contacts.get(), &NotifierBase::stateChanged, this, &SearchPage::rebuild, Qt::UniqueConnection);
    rebuild();
}

void SearchPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show takes the focus and searches for the initial query; a page hidden and
    // shown again keeps its results as they are.
    if (m_focusedOnce) {
        return;
    }
    m_focusedOnce = true;
    // After the first frame.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The page is the context object of this queued call, so the call is dropped if the
            // page is destroyed before it runs.
            ui_.field->setFocus(Qt::OtherFocusReason);
            if (!m_query.isEmpty()) {
                fireAndForget(_searchMessages());
            }
        },
        Qt::QueuedConnection);
}

// ---- searching -------------------------------------------------------------------------------

void SearchPage::_onSearchChanged(const QString& text) {
    // m_query changes before the rebuild, so chats and contacts match the new text at once. The
    // message hits and service lists still belong to the earlier query until the search below
    // replaces them.
    m_query = text;
    ui_.clear->setVisible(!text.isEmpty());
    rebuild();
    fireAndForget(_searchMessages());
}

// Empties what earlier searches found. Raising the generation makes a further page that is still
// on its way count as outdated, so it cannot refill the lists. m_lastSearchedQuery is left to the
// callers, which clear it too.
void SearchPage::clearResults() {
    m_localMessages.clear();
    m_remoteContacts.clear();
    m_remoteChats.clear();
    m_remoteMessages.clear();
    m_remoteFiles.clear();
    m_remotePage = 1;
    m_hasMoreContacts = m_hasMoreChats = m_hasMoreMessages = m_hasMoreFiles = false;
    m_remoteListsQuery.clear();
    ++m_remoteListsGeneration;
}

// Searches the stored messages and then the service for the query in the field. The part up to the
// co_await runs within the caller, so the stored hits are drawn before the service answers.
QCoro::Task<void> SearchPage::_searchMessages() {
    if (m_query.isEmpty()) {
        clearResults();
        m_lastSearchedQuery.clear();
        rebuild();
        co_return;
    }
    // The same query is not searched twice in a row. When "ab" is changed to "abc" and back, the
    // last one searched is "abc", so "ab" runs again.
    if (m_query == m_lastSearchedQuery) {
        co_return;
    }
    // A copy is needed because m_query can change during the wait. m_lastSearchedQuery is set
    // before the wait, so a second call for the same query meanwhile is turned away.
    const QString runQuery = m_query;
    m_lastSearchedQuery = runQuery;
    const QPointer<SearchPage> self(this);

    const QList<SearchMessageMap> local = _searchLocalMessages(runQuery);
    if (m_query == runQuery) {
        m_localMessages = local;
        rebuild();
    }

    ChatService& chatService = m_container.read(chatServiceProvider);
    const api::ApiResponse<GlobalSearchResult> answer = co_await chatService.globalSearch(runQuery, 1);
    // self is tested first, as the page may have been destroyed during the wait and its members
    // must not be read then. An outdated or failed answer leaves the service lists as they were.
    if (!self || m_query != runQuery || answer.code() != 0 || !answer.data()) {
        co_return;
    }
    // Must come before applyRemote, whose rebuild tests the service's cards against
    // m_remoteListsQuery. The new generation also turns away a further page that was asked for on
    // the basis of the earlier lists.
    m_remoteListsQuery = runQuery;
    ++m_remoteListsGeneration;
    applyRemote(*answer.data(), false);
}

// Stores one page of the service's answer: a first page replaces the four lists, a further one is
// joined to them through appendUniqueGlobalItems. The page number and the flags for more come from
// the newest answer in both cases.
void SearchPage::applyRemote(const GlobalSearchResult& result, bool append) {
    m_remotePage = int(result.page);
    if (append) {
        m_remoteContacts = SearchText::appendUniqueGlobalItems(m_remoteContacts, result.contacts);
        m_remoteChats = SearchText::appendUniqueGlobalItems(m_remoteChats, result.chats);
        m_remoteMessages = SearchText::appendUniqueGlobalItems(m_remoteMessages, result.messages);
        m_remoteFiles = SearchText::appendUniqueGlobalItems(m_remoteFiles, result.files);
    } else {
        m_remoteContacts = result.contacts;
        m_remoteChats = result.chats;
        m_remoteMessages = result.messages;
        m_remoteFiles = result.files;
    }
    m_hasMoreContacts = result.more(u"contacts"_s);
    m_hasMoreChats = result.more(u"chats"_s);
    m_hasMoreMessages = result.more(u"messages"_s);
    m_hasMoreFiles = result.more(u"files"_s);
    rebuild();
}

// Finds stored messages by the text they are shown with, newest first and at most
// kLocalMessageLimit of them. Without an account or an open database the result is empty.
QList<SearchMessageMap> SearchPage::_searchLocalMessages(const QString& query) const {
    const QString account = m_container.read(authServiceProvider).state().accountId();
    if (account.isEmpty()) {
        return {};
    }
    storage::IsarDatabase* database = m_container.read(isarServiceProvider).isarOrNull();
    if (!database) {
        return {};
    }
    // What a card shows holds the query in its content or file name, or in its kind's label,
    // which no column holds: each source is read newest first until it gives the limit of
    // hits, as a hit on a raw value only is dropped.
    // Burn-after-reading texts show only inside their reveal, never in a search.
    const auto messages = [database, &account] {
        return database->messageModels().filter().accountIdEqualTo(account).burnAfterReadEqualTo(false);
    };
    // Each source is a function that makes a fresh query, as the loop below needs one per page
    // with its own offset. The functions refer to messages and query, so they must not outlive
    // this call.
    QList<std::function<storage::MessageQuery()>> sources{
        [&] { return messages().contentContains(query); },
        [&] { return messages().fileNameContains(query); },
    };
    for (const storage::MsgType type : cardTypesLabelled(query)) {
        // type is copied because the loop variable is gone by the time the source runs.
        sources.append([&messages, type] { return messages().typeEqualTo(type); });
    }
    // listed keeps pointers into this list, so the list must stay alive and unchanged until the
    // hits are built. If an id occurs twice, the first chat wins.
    const QList<ChatItem> chats = m_chats->state().allChats();
    QHash<QString, const ChatItem*> listed;
    for (const ChatItem& chat : chats) {
        if (!listed.contains(chat.id)) {
            listed.insert(chat.id, &chat);
        }
    }
    // Remembers each chat's code, so a chat with many hits is looked up only once.
    QHash<QString, qint64> typeCodes;
    QList<std::pair<Timestamp, SearchMessageMap>> hits;
    QSet<QString> seen;
    for (const auto& source : sources) {
        int taken = 0;
        // The limit is both the page size and the number of hits wanted from a source. With a
        // limit of 3 and a first page that gives 2 hits, the next page is read from offset 3 and
        // its first hit completes the count.
        for (qint64 offset = 0; taken < kLocalMessageLimit; offset += kLocalMessageLimit) {
            storage::StorageResult<QList<storage::MessageModel>> found =
                source().sortByCreatedAtDesc().offset(offset).limit(kLocalMessageLimit).findAll();
            // A failure in one source ends the whole local search with an empty result, even if
            // earlier sources gave hits.
            if (!found) {
                debugPrint(QString(u"[Search] Local message search failed: "_s + found.error()));
                return {};
            }
            for (const storage::MessageModel& record : found.value()) {
                std::optional<QString> shown = _localHitText(record, query, account);
                if (!shown || taken >= kLocalMessageLimit) {
                    continue;
                }
                // Counted before the check for repeats, because a message that an earlier source
                // gave is still one of this source's newest hits. Each source thus contributes its
                // own newest ones up to the limit, which is enough for the newest of all to be
                // among them after merging.
                ++taken;
                if (seen.contains(record.id)) {
                    continue;
                }
                seen.insert(record.id);
                SearchMessageMap map;
                map.chatId = record.chatId;
                map.chatUuid = record.chatId;
                const ChatItem* chat = listed.value(record.chatId, nullptr);
                map.chatName = chat ? chat->name : QString();
                map.chatAvatar = chat ? chat->avatar.value_or(QString()) : QString();
                auto code = typeCodes.constFind(record.chatId);
                if (code == typeCodes.cend()) {
                    code = typeCodes.insert(record.chatId, _chatTypeCode(record.chatId, listed));
                }
                map.chatType = *code;
                map.messageId = record.id;
                map.content = QJsonObject{{u"text"_s, *shown}};
                map.senderId = record.senderId;
                map.senderName = record.senderName;
                map.createdAt = record.createdAt.toLocalIso8601();
                hits.append({record.createdAt, map});
            }
            // A page that is not full was the source's last.
            if (found.value().size() < kLocalMessageLimit) {
                break;
            }
        }
    }
    // The hits stand in source order, so they are merged by time here. With a limit of 2, content
    // hits from 10:00 and 08:00 and a file name hit from 09:00 leave 10:00 and 09:00. Hits of
    // equal time keep their source order.
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<SearchMessageMap> newest;
    for (qsizetype i = 0; i < hits.size() && i < kLocalMessageLimit; ++i) {
        newest.append(hits.at(i).second);
    }
    return newest;
}

// Gives the text a hit is shown with, or nullopt when the query matched only something the user
// does not see. A text without a structured record passes without a further test, and so does a
// known system event's payload.
std::optional<QString> SearchPage::_localHitText(const storage::MessageModel& record, const QString& query,
                                                 const QString& account) {
    // A card reads as its label and its own words.
    if (const std::optional<MessageCardText> card = storedCardText(record)) {
        const QString shown = card->joined();
        // A match in a column only makes the card a candidate: a query found in its raw content
        // but not in its label or words gives no hit.
        return shown.contains(query, Qt::CaseInsensitive) ? std::optional<QString>(shown) : std::nullopt;
    }
    // Shown as the chat list previews its kind: a system event's payload as its sentence,
    // a picture as "[Photo]", never the stored payload itself.
    const QString shown = normalizeServerChatPreview(record.content, wireTypeOfStored(record.type), account);
    // Any other record (a call, ...) is found by what it reads as, never by a word inside its
    // keys or raw values.
    if (structuredRecordWireType(record.content) && !isKnownSystemEventPayload(record.content) &&
        !shown.contains(query, Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    return shown;
}

// Looks in the chat list first and in storage second. A chat found in neither gets 3, the number
// codeOfStored gives to a channel.
qint64 SearchPage::_chatTypeCode(const QString& chatId, const QHash<QString, const ChatItem*>& listed) const {
    if (const ChatItem* chat = listed.value(chatId, nullptr)) {
        return SearchText::chatTypeCode(SearchResultRows::localChatType(*chat));
    }
    // A chat that left the list is still known to this account's stored chats.
    const QString account = m_container.read(authServiceProvider).state().accountId();
    if (storage::IsarDatabase* database = m_container.read(isarServiceProvider).isarOrNull();
        database && !account.isEmpty()) {
        // The id is looked up together with the account, so a chat stored under another account
        // with the same id is not used.
        auto stored = database->chatModels().filter().accountIdEqualTo(account).idEqualTo(chatId).findFirst();
        if (stored && stored.value()) {
            return codeOfStored(stored.value()->type);
        }
    }
    return 3;
}

// Asks the service for the page after the last one stored and adds it to the lists.
// m_isLoadingMore lets one such request run at a time; it is lowered after the wait on success,
// failure and exception alike, as long as the page lives.
QCoro::Task<void> SearchPage::loadMoreRemoteResults() {
    const QString trimmed = m_query.trimmed();
    if (trimmed.isEmpty() || m_isLoadingMore || !hasMoreRemote()) {
        co_return;
    }
    // Only the lists of the query in the field are extended.
    if (m_remoteListsQuery.trimmed() != trimmed) {
        co_return;
    }
    // Both are remembered, since the text alone does not tell: clearing the field and typing the
    // same query again brings back equal text but a higher generation.
    const QString queryAtStart = m_query;
    const quint64 generation = m_remoteListsGeneration;
    const int nextPage = m_remotePage + 1;
    // Raised before the rebuild, which hands the flag to the new button.
    m_isLoadingMore = true;
    rebuild();
    const QPointer<SearchPage> self(this);
    ChatService& chatService = m_container.read(chatServiceProvider);
    std::optional<api::ApiResponse<GlobalSearchResult>> answer;
    try {
        answer = co_await chatService.globalSearch(trimmed, nextPage);
    } catch (...) {
        // The flag must be lowered here too, or no further page could be loaded. The exception
        // then goes on to whoever awaits the task.
        if (self) {
            m_isLoadingMore = false;
            rebuild();
        }
        throw;
    }
    if (!self) {
        co_return;
    }
    m_isLoadingMore = false;
    // A failed answer does not move m_remotePage: with page 2 stored, a failed request for page 3
    // leaves it at 2, and the next press asks for page 3 again.
    if (m_query == queryAtStart && generation == m_remoteListsGeneration && answer->code() == 0 &&
        answer->data()) {
        applyRemote(*answer->data(), true);
        co_return;
    }
    // applyRemote redraws by itself; this rebuild takes the loading state off the button when
    // nothing was added.
    rebuild();
}

void SearchPage::_clearSearch() {
    {
        // The blocked signal keeps _onSearchChanged from running, so the clear button, the query
        // and the results are reset by hand below. A first page still awaited then finds m_query
        // changed and is dropped.
        const QSignalBlocker blocker(ui_.field);
        ui_.field->clear();
    }
    ui_.clear->setVisible(false);
    m_query.clear();
    m_lastSearchedQuery.clear();
    clearResults();
    rebuild();
}

// An embedded page has its panel closed through the rows; otherwise the route is popped, if the
// router has one to pop.
void SearchPage::cancel() {
    if (m_isDesktop) {
        m_rows.closePanel();
        return;
    }
    router::Router& router = m_container.read(appRouterProvider);
    if (router.canPop()) {
        router.pop();
    }
}

// ---- sections --------------------------------------------------------------------------------

QList<ChatItem> SearchPage::localChatHits() const {
    QList<ChatItem> hits;
    if (m_query.isEmpty()) {
        return hits;
    }
    // Every match is returned; rebuild applies kLocalSectionLimit when it draws them.
    const SearchMatcher matcher(m_query);
    for (const ChatItem& chat : m_chats->state().allChats()) {
        if (matcher.matches(chat)) {
            hits.append(chat);
        }
    }
    return hits;
}

QList<ContactItem> SearchPage::localContactHits() const {
    QList<ContactItem> hits;
    if (m_query.isEmpty()) {
        return hits;
    }
    const SearchMatcher matcher(m_query);
    for (const ContactItem& contact : m_contacts->contacts()) {
        if (matcher.matches(contact)) {
            hits.append(contact);
        }
    }
    return hits;
}

// Leaves out the service's chats that are in the chat list at all, whether or not they match
// there, so a listed chat appears only through localChatHits.
QList<GlobalSearchItem> SearchPage::shownRemoteChats() const {
    QSet<QString> listed;
    for (const ChatItem& chat : m_chats->state().allChats()) {
        listed.insert(chat.id);
    }
    QList<GlobalSearchItem> shown;
    for (const GlobalSearchItem& item : m_remoteChats) {
        if (!listed.contains(item.id)) {
            shown.append(item);
        }
    }
    return shown;
}

// Works as shownRemoteChats does, but a listed contact is known by SearchText::contactKey, which
// is what the service's id is compared with.
QList<GlobalSearchItem> SearchPage::shownRemoteContacts() const {
    QSet<QString> keys;
    for (const ContactItem& contact : m_contacts->contacts()) {
        keys.insert(SearchText::contactKey(contact));
    }
    QList<GlobalSearchItem> shown;
    for (const GlobalSearchItem& item : m_remoteContacts) {
        if (!keys.contains(item.id)) {
            shown.append(item);
        }
    }
    return shown;
}

// Puts the stored hits first, then the service's hits whose message id is not among them, so a
// message found by both is shown as the stored one. The two parts are not sorted together.
QList<SearchMessageMap> SearchPage::shownMessages() const {
    QList<SearchMessageMap> shown = m_localMessages;
    QSet<QString> localIds;
    for (const SearchMessageMap& hit : m_localMessages) {
        localIds.insert(hit.messageId);
    }
    const QString account = m_container.read(authServiceProvider).state().accountId();
    const std::optional<QString> accountId =
        account.isEmpty() ? std::nullopt : std::optional<QString>(account);
    for (const GlobalSearchItem& item : m_remoteMessages) {
        if (localIds.contains(item.messageId.value_or(QString()))) {
            continue;
        }
        // A card is shown as its label and its own words, and only when those hold the query:
        // the service may have matched a label of another language.
        if (const std::optional<MessageCardText> card = remoteCardText(item)) {
            const QString text = card->joined();
            // Tested against m_remoteListsQuery and not m_query, as these hits answer that one:
            // when the field goes from "ab" to "abc", the old hits stay on show until the new
            // answer comes and still have to hold "ab".
            if (!text.contains(m_remoteListsQuery.trimmed(), Qt::CaseInsensitive)) {
                continue;
            }
            SearchMessageMap map = SearchText::globalMessageToMap(item);
            map.content.insert(u"text"_s, text);
            // The service's highlight belongs to the content as it came, so its positions would
            // mark the wrong letters in the card's text.
            map.highlightText.reset();
            map.highlightStart.reset();
            map.highlightEnd.reset();
            shown.append(map);
            continue;
        }
        shown.append(showAsChatPreview(SearchText::globalMessageToMap(item), accountId));
    }
    return shown;
}

// Draws the whole page from the current state. Typing, arriving answers and changes of the lists,
// the language or the theme all end here, so the texts and colours of the top bar are renewed as
// well.
void SearchPage::rebuild() {
    ui_.field->setPlaceholderText(localized(*m_language, u"search"));
    ui_.field->setAccessibleName(ui_.field->placeholderText());
    ui_.cancel->setText(localized(*m_language, u"cancel"));
    applyFieldStyle();
    // The rows get the query from here, so it must be set before the first of them is built.
    m_rows.setQuery(m_query);

    const bool hadFocus = ui_.field->hasFocus();
    // Holds back painting while the old rows are taken out and the new ones added. Each way out
    // must switch updates on again, as the early return for an empty query does.
    ui_.content->setUpdatesEnabled(false);
    while (QLayoutItem* item = ui_.list->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // rebuild can run inside a click on one of these widgets: the load more button starts
            // loadMoreRemoteResults, which rebuilds at once. Deleting the button directly would
            // destroy the sender during its own signal, so it is hidden now and deleted later.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands the layout item over to the caller; deleting the item does not delete its
        // widget.
        delete item;
    }
    QWidget* content = ui_.content;
    if (m_query.isEmpty()) {
        ui_.list->addWidget(_buildEmptyState(), 1);
        ui_.content->setUpdatesEnabled(true);
        return;
    }
    const QList<ChatItem> localChats = localChatHits();
    const QList<GlobalSearchItem> remoteChats = shownRemoteChats();
    const QList<ContactItem> localContacts = localContactHits();
    const QList<GlobalSearchItem> remoteContacts = shownRemoteContacts();
    const QList<SearchMessageMap> messages = shownMessages();

    if (!localChats.isEmpty() || !remoteChats.isEmpty()) {
        ui_.list->addWidget(_buildSectionHeader(localized(*m_language, u"tab_chat")));
        // The limit cuts only the local rows; the service's chats are all added after them.
        for (qsizetype i = 0; i < localChats.size() && i < kLocalSectionLimit; ++i) {
            ui_.list->addWidget(m_rows.buildChatItem(localChats.at(i), content));
        }
        for (const GlobalSearchItem& item : remoteChats) {
            ui_.list->addWidget(m_rows.buildRemoteChatItem(item, content));
        }
    }
    if (!localContacts.isEmpty() || !remoteContacts.isEmpty()) {
        ui_.list->addWidget(_buildSectionHeader(localized(*m_language, u"tab_contacts")));
        for (qsizetype i = 0; i < localContacts.size() && i < kLocalSectionLimit; ++i) {
            ui_.list->addWidget(m_rows.buildContactItem(localContacts.at(i), content));
        }
        for (const GlobalSearchItem& item : remoteContacts) {
            ui_.list->addWidget(m_rows.buildRemoteContactItem(item, content));
        }
    }
    if (!messages.isEmpty()) {
        ui_.list->addWidget(_buildSectionHeader(localized(*m_language, u"chat_history")));
        for (const SearchMessageMap& message : messages) {
            ui_.list->addWidget(m_rows.buildMessageItem(message, content));
        }
    }
    if (!m_remoteFiles.isEmpty()) {
        ui_.list->addWidget(
            _buildSectionHeader(pickText(m_language->state(), u"Files"_s, u"文件"_s, u"檔案"_s)));
        for (const GlobalSearchItem& item : m_remoteFiles) {
            ui_.list->addWidget(m_rows.buildFileItem(item, content));
        }
    }
    // Decided apart from the no results view, so both can appear: the service may have more pages
    // while shownMessages left out each card of this one.
    if (hasMoreRemote()) {
        ui_.list->addWidget(_buildLoadMoreRemoteButton());
    }
    if (localChats.isEmpty() && remoteChats.isEmpty() && localContacts.isEmpty() &&
        remoteContacts.isEmpty() && messages.isEmpty() && m_remoteFiles.isEmpty()) {
        ui_.list->addWidget(_buildNoResults());
    }
    // Takes up the spare height, so that a few rows stay at the top instead of being spread over
    // the page.
    ui_.list->addStretch(1);
    ui_.content->setUpdatesEnabled(true);
    // Gives the field its focus back if the rebuild took it away, so typing can go on.
    if (hadFocus && !ui_.field->hasFocus()) {
        ui_.field->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* SearchPage::_buildSectionHeader(const QString& title) {
    auto* header = new QLabel(title, ui_.content);
    header->setObjectName(QString::fromLatin1(kSectionHeader));
    header->setContentsMargins(16, 14, 16, 6);
    QFont font = header->font();
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    header->setFont(font);
    // The colour is fixed when the label is made, so a theme change reaches it through the next
    // rebuild.
    tintLabel(header, AppColors::textSecondaryFor(this));
    return header;
}

QWidget* SearchPage::_buildEmptyState() {
    return new SearchStateView(SearchStateView::Kind::empty,
                               localized(*m_language, u"search_chats_contacts_messages"), ui_.content);
}

QWidget* SearchPage::_buildNoResults() {
    return new SearchStateView(SearchStateView::Kind::noResults, localized(*m_language, u"no_search_results"),
                               ui_.content);
}

// The stretches on both sides centre the button in its box. The box carries the name that
// loadMoreButton looks for.
QWidget* SearchPage::_buildLoadMoreRemoteButton() {
    auto* box = new QWidget(ui_.content);
    box->setObjectName(u"SearchLoadMoreBox"_s);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 8, 16, 8);
    auto* button = new LoadMoreButton(
        pickText(m_language->state(), u"Load more"_s, u"加载更多"_s, u"載入更多"_s), m_isLoadingMore, box);
    connect(button, &QToolButton::clicked, this, [this] { fireAndForget(loadMoreRemoteResults()); });
    row->addStretch(1);
    row->addWidget(button);
    row->addStretch(1);
    return box;
}

// Called on every rebuild, so the Cancel button follows the theme. The palette is copied and only
// its text colour replaced, which keeps the other colours.
void SearchPage::applyFieldStyle() {
    QPalette palette = ui_.cancel->palette();
    palette.setColor(QPalette::ButtonText, AppColors::linkFor(this));
    ui_.cancel->setPalette(palette);
}

// ---- readers for the views' tests ----------------------------------------------------------

QList<SearchResultRow*> SearchPage::rows() const {
    // Goes through the layout and not through the child widgets, since rows taken out by rebuild
    // stay children until their delayed deletion. The stretch at the end has no widget, and
    // qobject_cast gives null for it.
    QList<SearchResultRow*> rows;
    for (int i = 0; i < ui_.list->count(); ++i) {
        if (auto* row = qobject_cast<SearchResultRow*>(ui_.list->itemAt(i)->widget())) {
            rows.append(row);
        }
    }
    return rows;
}

QStringList SearchPage::sectionTitles() const {
    QStringList titles;
    for (int i = 0; i < ui_.list->count(); ++i) {
        QWidget* widget = ui_.list->itemAt(i)->widget();
        if (widget && widget->objectName() == QLatin1StringView(kSectionHeader)) {
            // The cast relies on the name, which _buildSectionHeader gives to a QLabel.
            titles.append(static_cast<QLabel*>(widget)->text());
        }
    }
    return titles;
}

QToolButton* SearchPage::loadMoreButton() const {
    for (int i = 0; i < ui_.list->count(); ++i) {
        QWidget* widget = ui_.list->itemAt(i)->widget();
        if (widget && widget->objectName() == u"SearchLoadMoreBox") {
            // The name is on the box, so the button is fetched from inside it.
            return widget->findChild<QToolButton*>();
        }
    }
    // Null when the last rebuild drew no such button, as with an empty query.
    return nullptr;
}

bool SearchPage::showsEmptyState() const {
    for (int i = 0; i < ui_.list->count(); ++i) {
        auto* view = qobject_cast<SearchStateView*>(ui_.list->itemAt(i)->widget());
        // The kind must be tested too, as the no results view is of the same class.
        if (view && view->kind() == SearchStateView::Kind::empty) {
            return true;
        }
    }
    return false;
}

bool SearchPage::showsNoResults() const {
    for (int i = 0; i < ui_.list->count(); ++i) {
        auto* view = qobject_cast<SearchStateView*>(ui_.list->itemAt(i)->widget());
        // Unlike the empty state, this view is drawn only when there is a query.
        if (view && view->kind() == SearchStateView::Kind::noResults) {
            return true;
        }
    }
    return false;
}

}  // namespace zuvaro::app

#include "moc_search_page.cpp"
