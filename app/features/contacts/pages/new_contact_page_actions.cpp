/*
 * Runs what the user sets off on the add-contact screen and reports the outcome in the shown
 * language. The search methods change the page's state at once, call refresh() and start a
 * coroutine, which asks the service and writes m_results, m_error and m_loading back. A coroutine
 * can outlive the page, so it holds a QPointer and checks it after a wait before touching members.
 * Keyword answers are also matched against m_generation, so that an old one cannot replace a newer
 * one. Users open through a request that creates the chat, while groups and channels open
 * directly.
 */
#include "app/features/contacts/pages/new_contact_page.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "app/core/i18n/pick_text.h"
#include "app/core/i18n/server_message_localizer.h"
#include "app/core/router/app_router.h"
#include "app/core/router/chat_location.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api_providers.h"
#include "app/features/chat/providers/chat_list_provider.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "app/features/home/providers/desktop_selection.h"
#include "app/shared/widgets/plain_snack_bar.h"
#include "engine/method_channel.h"
#include "framework/async.h"
#include "framework/clock.h"
#include "framework/completion.h"
#include "framework/diagnostics.h"

#include <QCborMap>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QUrlQuery>

#include <memory>

using namespace Qt::StringLiterals;

// The add-contact screen's searches and actions: the keyword and nearby searches with the
// position, opening a result, starting a chat and adding a contact; and the screen's texts.
namespace zuvaro::app {

namespace {

// One text under its key in three languages. The pointers refer to string literals, so the table
// needs no setup at start and a QString is made only for the entry that is looked up.
struct ScreenText {
    const char16_t* key;
    const char16_t* en;
    const char16_t* zhCN;
    const char16_t* zhTW;
};

// Searched from top to bottom by text() and fallbacksFor(), so a key entered twice would yield its
// first entry.
constexpr ScreenText kScreenTexts[] = {
    {u"segment_search", u"Search", u"搜索", u"搜尋"},
    {u"segment_nearby", u"Nearby", u"附近的人", u"附近的人"},
    {u"chip_all", u"All", u"全部", u"全部"},
    {u"chip_male", u"Male", u"男生", u"男生"},
    {u"chip_female", u"Female", u"女生", u"女生"},
    {u"chip_true", u"Photo", u"有照片", u"有照片"},
    {u"chip_false", u"No photo", u"没照片", u"沒照片"},
    {u"find_nearby", u"Find nearby people", u"查找附近的人", u"查找附近的人"},
    {u"no_user_found", u"No user found", u"未找到用户", u"未找到使用者"},
    {u"try_another", u"Try another keyword", u"尝试其他关键词", u"嘗試其他關鍵字"},
    {u"search_failed", u"Search failed. Please try again.", u"搜索失败，请重试", u"搜尋失敗，請重試"},
    {u"location_off", u"Please enable location services first.", u"请先开启定位服务", u"請先開啟定位服務"},
    {u"location_permission", u"Allow location permission to search nearby people.",
     u"请允许位置权限后再搜索附近的人", u"請允許位置權限後再搜尋附近的人"},
    {u"nearby_failed", u"Failed to search nearby people. Please try again.", u"搜索附近的人失败，请重试",
     u"搜尋附近的人失敗，請重試"},
    {u"open_chat_failed", u"Failed to open chat. Please try again.", u"打开聊天失败，请重试",
     u"打開聊天失敗，請重試"},
    {u"add_failed", u"Failed to add contact. Please try again.", u"添加失败，请重试", u"添加失敗，請重試"},
};

// Finds the same entry as text() but returns all three languages, because the callers hand the
// whole set to localizeServerMessage without naming a language. A key that is not in the table
// gives empty fallbacks.
ServerMessageFallbacks fallbacksFor(QStringView key) {
    for (const ScreenText& text : kScreenTexts) {
        if (key == text.key) {
            return {QString::fromUtf16(text.en), QString::fromUtf16(text.zhCN),
                    QString::fromUtf16(text.zhTW)};
        }
    }
    return {};
}

QString addedText(AppLanguage language, const QString& name) {
    return pickText(language, u"Added "_s + name + u" to contacts"_s, u"已将 "_s + name + u" 添加到通讯录"_s,
                    u"已將 "_s + name + u" 加入通訊錄"_s);
}

QString alreadyContactText(AppLanguage language, const QString& name) {
    return pickText(language, name + u" is already in your contacts"_s, name + u" 已在联系人中"_s,
                    name + u" 已在聯絡人中"_s);
}

// Lets the time limit and the position request compete for one outcome. Both hold it through a
// shared_ptr, so the slower side still finds a valid object after the waiting coroutine has ended.
struct PositionRace {
    Completion done;
    NearbyPositionOutcome outcome;

    // The first caller wins and later ones are ignored. The outcome is stored before done
    // completes, because the waiting coroutine reads it as soon as it resumes.
    void settle(NearbyPositionOutcome value) {
        if (done.isDone()) {
            return;
        }
        outcome = std::move(value);
        done.complete();
    }
};

// Takes its arguments by value because it is started without being awaited: the coroutine keeps
// its own copies while the platform answers.
QCoro::Task<void> askPosition(std::shared_ptr<PositionRace> race, QString failed) {
    const QCborMap arguments{{u"highAccuracy"_s, true}};
    const engine::MethodResult result =
        co_await engine::MethodChannel(u"geolocation"_s).invokeMethod(u"getCurrentPosition"_s, arguments);
    const QCborMap position = result.value().toMap();
    const QCborValue latitude = position.value(u"latitude"_s);
    const QCborValue longitude = position.value(u"longitude"_s);
    if (!result.isSuccess() || !(latitude.isDouble() || latitude.isInteger()) ||
        !(longitude.isDouble() || longitude.isInteger())) {
        race->settle({std::nullopt, failed});
        co_return;
    }
    race->settle({NearbyPosition{latitude.toDouble(), longitude.toDouble()}, {}});
}

QCoro::Task<engine::MethodResult> invokeLocation(QString method) {
    co_return co_await engine::MethodChannel(u"geolocation"_s).invokeMethod(method);
}

}  // namespace

// Looks in this screen's own table first and asks the app-wide localizations only for keys the
// table does not hold.
QString NewContactPage::text(AppLanguage language, QStringView key) {
    for (const ScreenText& entry : kScreenTexts) {
        if (key == entry.key) {
            return pickText(language, QString::fromUtf16(entry.en), QString::fromUtf16(entry.zhCN),
                            QString::fromUtf16(entry.zhTW));
        }
    }
    return AppLocalizations(language).get(key);
}

// Trims first, so that an @ after leading spaces is still found, and removes just one: " @ann "
// becomes "ann" and "@@ann" becomes "@ann". A lone "@" becomes empty, which search() treats as a
// cleared field.
QString NewContactPage::cleanKeyword(const QString& text) {
    QString keyword = text.trimmed();
    if (keyword.startsWith(u'@')) {
        keyword.remove(0, 1);
    }
    return keyword;
}

// Recognises the case by the wording of the message. The English test ignores case and word order,
// so "Already in contacts" and "Contact already exists" both match, while "already" alone does
// not.
bool NewContactPage::isAlreadyContactMessage(const QString& message) {
    if (message.contains(u"已经是联系人"_s) || message.contains(u"已是联系人"_s)) {
        return true;
    }
    const QString lower = message.toLower();
    return lower.contains(u"already"_s) && lower.contains(u"contact"_s);
}

void NewContactPage::search(const QString& text) {
    // Enter and the pause after typing end in one search: whichever comes first cancels the
    // other, and a keyword whose answer is showing (or on its way) is not asked again.
    ++m_debounceTicket;
    const QString keyword = cleanKeyword(text);
    // A shown error lets the same keyword through again, which makes a retry possible. After a
    // nearby search the keyword is asked anew, since the list then holds nearby people.
    if (!keyword.isEmpty() && !m_nearby && m_shownKeyword == keyword && !m_error) {
        return;
    }
    // Raised only after the early return above: raising it for a repeated keyword would make
    // searchTask() discard the answer that is still on its way.
    const quint64 generation = ++m_generation;
    // An emptied field needs no request. The raised generation already keeps a pending answer from
    // filling the list again.
    if (keyword.isEmpty()) {
        m_shownKeyword.reset();
        m_results.clear();
        ++m_resultsRevision;
        m_error.reset();
        m_loading = false;
        rebuildResults();
        refresh();
        return;
    }
    // Set before the answer arrives, so that the repeat test above also covers a search still
    // running.
    m_shownKeyword = keyword;
    m_loading = true;
    m_error.reset();
    m_nearby = false;
    refresh();
    fireAndForget(searchTask(keyword, generation));
}

QCoro::Task<void> NewContactPage::searchTask(QString keyword, quint64 generation) {
    const QPointer<NewContactPage> self(this);
    api::ApiClient& api = m_container.read(apiClientProvider);
    QUrlQuery query;
    query.addQueryItem(u"keyword"_s, keyword);
    query.addQueryItem(u"type"_s, u"all"_s);
    const api::ApiResponse<QJsonValue> response = co_await api.get(u"/user/search-all"_s, query);
    // The page may be gone, or a newer search may have started during the wait. In both cases
    // nothing may be written, not even m_loading, which now belongs to the newer search.
    if (!self || generation != m_generation) {
        co_return;
    }
    const AppLanguage lang = language();
    if (!response.isSuccess() || !response.data()) {
        // A failed request leaves m_results as they were; only an answer that came but cannot be
        // read empties them.
        m_error = localizeServerMessage(response.message(), fallbacksFor(u"search_failed"));
    } else {
        QString error;
        const std::optional<QList<SearchResult>> results =
            SearchResult::listFromData(*response.data(), &error);
        if (results) {
            m_results = *results;
        } else {
            warningPrint(u"[NewContact] Search answer unreadable: "_s + error);
            m_results.clear();
            m_error = text(lang, u"search_failed");
        }
        ++m_resultsRevision;
        rebuildResults();
    }
    m_loading = false;
    refresh();
}

// Forgets the shown keyword and raises the loading mark before the position is asked for, because
// the permission question and the position can take a while.
void NewContactPage::searchNearby() {
    m_shownKeyword.reset();
    m_nearby = true;
    m_loading = true;
    m_error.reset();
    refresh();
    fireAndForget(nearbyTask());
}

// Asks in a fixed order: is the location service on, is there permission, where is the device.
// Each step that fails ends with its own text, so the user learns what to change. The texts use
// the language shown when the search began.
QCoro::Task<NearbyPositionOutcome> NewContactPage::_getCurrentPosition() {
    const QPointer<NewContactPage> self(this);
    const AppLanguage lang = language();
    const QString failed = text(lang, u"nearby_failed");
    const engine::MethodResult enabled = co_await invokeLocation(u"isLocationServiceEnabled"_s);
    if (!self) {
        // The page is gone, so the empty outcome is never shown: nearbyTask() checks its own
        // pointer before it reads the outcome.
        co_return NearbyPositionOutcome{};
    }
    if (!enabled.isSuccess()) {
        co_return NearbyPositionOutcome{std::nullopt, failed};
    }
    if (!enabled.value().toBool()) {
        co_return NearbyPositionOutcome{std::nullopt, text(lang, u"location_off")};
    }
    engine::MethodResult permission = co_await invokeLocation(u"checkPermission"_s);
    if (!self) {
        co_return NearbyPositionOutcome{};
    }
    // Only a plain "denied" leads to the system question. "deniedForever" skips it and ends in the
    // permission text below, as does a second "denied" after the question.
    if (permission.isSuccess() && permission.value().toString() == u"denied") {
        permission = co_await invokeLocation(u"requestPermission"_s);
        if (!self) {
            co_return NearbyPositionOutcome{};
        }
    }
    if (!permission.isSuccess()) {
        co_return NearbyPositionOutcome{std::nullopt, failed};
    }
    const QString answer = permission.value().toString();
    if (answer == u"denied" || answer == u"deniedForever") {
        co_return NearbyPositionOutcome{std::nullopt, text(lang, u"location_permission")};
    }
    // The position, or the nearby failure once it has not come in time.
    auto race = std::make_shared<PositionRace>();
    // Started before the request, so that the limit also covers the time the request itself takes
    // to get going. The lambda holds the race and a copy of the text and needs nothing from the
    // page.
    ClockTimer::singleShot(kPositionTimeout, this, [race, failed] {
        debugPrint(u"[NewContact] No position in time"_s);
        race->settle({std::nullopt, failed});
    });
    fireAndForget(askPosition(race, failed));
    // The request may have settled the race before fireAndForget returned, and then there is
    // nothing to wait for. After the wait only the local race is read, so no check of the page is
    // needed here.
    if (!race->done.isDone()) {
        Completion::Awaiter done = race->done.wait();
        co_await done;
    }
    co_return race->outcome;
}

// Gets the position, reports it to the service, then asks for the people around it. The page is
// checked after each of the three waits.
QCoro::Task<void> NewContactPage::nearbyTask() {
    const QPointer<NewContactPage> self(this);
    const NearbyPositionOutcome outcome = co_await _getCurrentPosition();
    if (!self) {
        co_return;
    }
    if (!outcome.position) {
        m_error = outcome.error;
        m_loading = false;
        refresh();
        co_return;
    }
    api::ApiClient& api = m_container.read(apiClientProvider);
    const NearbyPosition position = *outcome.position;
    const QJsonObject body{{u"latitude"_s, position.latitude},
                           {u"longitude"_s, position.longitude},
                           {u"nearby_visible"_s, true}};
    // Awaited so that the report has finished before the query below goes out. Its answer is not
    // looked at, so the search goes on even when the report fails.
    co_await api.put(u"/user/nearby-location"_s, body);
    if (!self) {
        co_return;
    }
    QUrlQuery query;
    // Seventeen significant digits carry a double over without loss. The default of six would turn
    // 121.473701 into 121.474.
    query.addQueryItem(u"latitude"_s, QString::number(position.latitude, 'g', 17));
    query.addQueryItem(u"longitude"_s, QString::number(position.longitude, 'g', 17));
    query.addQueryItem(u"radius_km"_s, QString::number(m_radius));
    // "all" stands for no filter, so the parameter is left out rather than sent. The photo filter
    // below works the same way.
    if (m_gender != u"all") {
        query.addQueryItem(u"gender"_s, m_gender);
    }
    if (m_photo != u"all") {
        query.addQueryItem(u"has_avatar"_s, m_photo);
    }
    const api::ApiResponse<QJsonValue> response = co_await api.get(u"/user/nearby"_s, query);
    if (!self) {
        co_return;
    }
    if (!response.isSuccess() || !response.data()) {
        m_error = localizeServerMessage(response.message(), fallbacksFor(u"nearby_failed"));
    } else {
        QString error;
        const std::optional<QList<SearchResult>> results =
            SearchResult::listFromData(*response.data(), &error);
        if (results) {
            m_results = *results;
        } else {
            warningPrint(u"[NewContact] Nearby answer unreadable: "_s + error);
            m_results.clear();
            m_error = text(language(), u"nearby_failed");
        }
        ++m_resultsRevision;
        rebuildResults();
    }
    m_loading = false;
    refresh();
}

// A user has no chat id yet and must go through startChat(). For the others the result's id is the
// chat id, and whatever is neither user nor group opens as a channel.
void NewContactPage::openResult(const SearchResult& result) {
    debugPrint(u"[NewContact] Opening result: "_s + result.name + u", type: "_s + result.type);
    if (result.isUser()) {
        startChat(result);
        return;
    }
    pushChat(result.id, result, result.isGroup() ? u"group" : u"channel");
}

void NewContactPage::pushChat(const QString& chatId, const SearchResult& result, QStringView type) {
    // A full page over the shell, from the desktop panel too.
    m_container.read(appRouterProvider).push(buildChatLocation(chatId, result.name, type, result.avatar));
}

void NewContactPage::startChat(const SearchResult& result) {
    fireAndForget(startChatTask(result));
}

// Takes the result by value, because the list it came from may be replaced while the request runs.
QCoro::Task<void> NewContactPage::startChatTask(SearchResult result) {
    const QPointer<NewContactPage> self(this);
    api::ApiClient& api = m_container.read(apiClientProvider);
    const QJsonObject body{{u"type"_s, 1}, {u"member_ids"_s, QJsonArray{result.id}}};
    api::ApiRequestOptions options;
    // A request that timed out may still have been carried out, so sending it again could create
    // the chat twice.
    options.repeatAfterTimeout = false;
    const api::ApiResponse<QJsonValue> response =
        co_await api.post<QJsonValue>(u"/chat/create"_s, body, {}, options);
    if (!self) {
        co_return;
    }
    // Stays null without data and undefined when the data is no object or lacks the key. Neither
    // is a string, so a success without a usable uuid ends in the failure bar.
    const QJsonValue uuid = response.data() ? response.data()->toObject().value(u"uuid") : QJsonValue();
    if (response.isSuccess() && uuid.isString()) {
        // Not awaited: the chat opens at once while the list catches up behind it.
        fireAndForget(m_container.read(chatListProvider).refresh());
        pushChat(uuid.toString(), result, u"private");
        co_return;
    }
    showBar(localizeServerMessage(response.message(), fallbacksFor(u"open_chat_failed")), false);
}

void NewContactPage::addContact(const SearchResult& result) {
    fireAndForget(addContactTask(result));
}

// Two answers count as success: the contact was added, or the message says it was there before.
// Both reload the contact list, since the local one may lack the contact.
QCoro::Task<void> NewContactPage::addContactTask(SearchResult result) {
    const QPointer<NewContactPage> self(this);
    api::ApiClient& api = m_container.read(apiClientProvider);
    const QJsonObject body{{u"user_id"_s, result.id}};
    api::ApiRequestOptions options;
    options.repeatAfterTimeout = false;
    const api::ApiResponse<QJsonValue> response =
        co_await api.post<QJsonValue>(u"/contact/add"_s, body, {}, options);
    if (!self) {
        co_return;
    }
    const AppLanguage lang = language();
    // Forced: a list loaded moments ago counts as fresh and would skip the new contact.
    if (response.isSuccess()) {
        fireAndForget(m_container.read(contactListProvider).loadFromServer(true));
        showBar(addedText(lang, result.name), true);
        co_return;
    }
    // Tested only after success is ruled out, because it reads the wording of a refusal. The user
    // gets the success colour, as the wanted state is already reached.
    if (isAlreadyContactMessage(response.message())) {
        fireAndForget(m_container.read(contactListProvider).loadFromServer(true));
        showBar(alreadyContactText(lang, result.name), true);
        co_return;
    }
    showBar(localizeServerMessage(response.message(), fallbacksFor(u"add_failed")), false);
}

void NewContactPage::showBar(const QString& text, bool success) {
    PlainSnackBar::Options options;
    options.background = success ? PlainSnackBar::successBackground() : PlainSnackBar::failureBackground();
    PlainSnackBar::show(this, text, options);
}

void NewContactPage::closePanel() {
    m_container.read(desktopProfileProvider).set(noDesktopPanel());
}

}  // namespace zuvaro::app
