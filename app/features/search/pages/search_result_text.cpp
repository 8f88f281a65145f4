/*
 * Turns raw search data into what the result rows show and open: display names, highlight ranges,
 * time labels and route locations. It also decides which local chats and contacts match a query.
 * SearchText is a set of static functions without state. SearchMatcher lower-cases the query once,
 * then tests names, usernames and pinyin, taking the pinyin from PinyinCache. The cache and the
 * per-thread ICU transliterator behind it are the state kept between calls.
 */
#include "app/features/search/pages/search_result_text.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/router/chat_location.h"
#include "app/core/services/chat/chat_search_models.h"
#include "app/features/chat/models/chat_item.h"
#include "app/features/contacts/models/contact_item.h"
#include "framework/timestamp.h"

#include <QDateTime>
#include <QSet>
#include <QUrl>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Percent-encoding leaves pure ASCII, so the Latin-1 conversion loses nothing. A "&" in a value
// becomes "%26" and cannot start a new query parameter.
QString component(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// Strips the whole run of "@" signs, so "@@bob" gives "bob" and "@" alone gives an empty string.
QString withoutLeadingAts(QString text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == u'@') {
        ++i;
    }
    return text.mid(i);
}

bool isAscii(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

// Building the transliterator is costly, so each thread keeps its own and tries to create it once;
// after a failure the flag stops further attempts. The thread keeps ownership, so callers must not
// delete the pointer, and must expect null.
icu::Transliterator* pinyinTransliterator() {
    thread_local std::unique_ptr<icu::Transliterator> transliterator;
    thread_local bool failed = false;
    if (!transliterator && !failed) {
        UErrorCode status = U_ZERO_ERROR;
        transliterator.reset(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Han-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        if (U_FAILURE(status)) {
            transliterator.reset();
            failed = true;
        }
    }
    return transliterator.get();
}

}  // namespace

bool SearchText::_isInternalEmojiValue(const QString& text) {
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(u"__custom_emoji__:"_s) || trimmed.startsWith(u"__custom_emoji_url__:"_s);
}

QString SearchText::safeSearchDisplayText(const std::optional<QString>& text) {
    if (!text) {
        return QString();
    }
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty() || _isInternalEmojiValue(trimmed)) {
        return QString();
    }
    return trimmed;
}

// Blank text and internal emoji codes count as missing at both steps. With `prefixSecondary`, a
// secondary of "@@bob" is stripped and then gets one sign back, giving "@bob"; a secondary of just
// "@" is empty after stripping and leads to the fallback.
QString SearchText::safeSearchName(const QString& fallback, const std::optional<QString>& primary,
                                   const std::optional<QString>& secondary, bool prefixSecondary) {
    const QString name = safeSearchDisplayText(primary);
    if (!name.isEmpty()) {
        return name;
    }
    const QString second = withoutLeadingAts(safeSearchDisplayText(secondary));
    if (!second.isEmpty()) {
        return prefixSecondary ? QString(u'@' + second) : second;
    }
    return fallback;
}

QList<HighlightSpan> SearchText::highlightSpans(const QString& text, std::optional<qint64> start,
                                                std::optional<qint64> end) {
    const qint64 length = text.size();
    // An unusable range is not clamped; the text comes back as one plain span, so callers get at
    // least one span even for empty text.
    if (!start || !end || *start < 0 || *start >= *end || *start >= length || *end > length) {
        return {HighlightSpan{text, false}};
    }
    QList<HighlightSpan> spans;
    // The outer pieces are added only when they hold text. "hello" with 1 and 3 gives "h",
    // highlighted "el" and "lo"; with 0 and 5 it gives a single highlighted span.
    if (*start > 0) {
        spans.append({text.left(*start), false});
    }
    spans.append({text.mid(*start, *end - *start), true});
    if (*end < length) {
        spans.append({text.mid(*end), false});
    }
    return spans;
}

// The result is half-open, as highlightSpans expects. "Say Hello" with the query "hello" and no
// start or end gives 4 and 9.
std::optional<std::pair<qint64, qint64>> SearchText::messageHighlightRange(const QString& text,
                                                                           const QString& query,
                                                                           std::optional<qint64> start,
                                                                           std::optional<qint64> end) {
    qint64 from = -1;
    if (start && *start >= 0) {
        from = *start;
    } else if (!query.isEmpty()) {
        from = text.toLower().indexOf(query.toLower());
    }
    if (from < 0) {
        return std::nullopt;
    }
    // An end at or before the start is ignored in favour of the query's length. With an empty
    // query that makes `to` equal `from`, which the next check rejects.
    const qint64 to = end && *end > from ? *end : from + query.size();
    if (to > text.size() || from >= to) {
        return std::nullopt;
    }
    return std::pair{from, to};
}

QString SearchText::messageTimeText(const std::optional<QString>& createdAt, Timestamp now) {
    if (!createdAt) {
        return QString();
    }
    const std::optional<Timestamp> time = Timestamp::parseIso8601(*createdAt);
    if (!time) {
        return QString();
    }
    const QDateTime local = time->toLocalDateTime();
    // Both times are turned into local dates before comparing, so the calendar day decides, not
    // the hours passed: a message from 23:50 yesterday shows its date at 00:10 today.
    const QDate today = now.toLocalDateTime().date();
    if (local.date() == today) {
        return local.toString(u"HH:mm"_s);
    }
    return QString::number(local.date().month()) + u'/' + QString::number(local.date().day());
}

QString SearchText::unknownChat() {
    return pickText(u"Unknown Chat"_s, u"未知聊天"_s, u"未知聊天"_s);
}

QString SearchText::unknownUser() {
    return pickText(u"Unknown User"_s, u"未知用户"_s, u"未知使用者"_s);
}

QString SearchText::typeWord(ChatType type) {
    switch (type) {
        case ChatType::group:
            return u"group"_s;
        case ChatType::channel:
            return u"channel"_s;
        case ChatType::private_:
            break;
    }
    return u"private"_s;
}

// An absent code compares unequal to both numbers and so falls through to private, as unknown
// codes do.
ChatType SearchText::chatTypeOfCode(std::optional<qint64> code) {
    if (code == 2) {
        return ChatType::group;
    }
    if (code == 3) {
        return ChatType::channel;
    }
    return ChatType::private_;
}

ChatType SearchText::chatTypeOfWord(const QString& word) {
    if (word == u"group") {
        return ChatType::group;
    }
    if (word == u"channel") {
        return ChatType::channel;
    }
    return ChatType::private_;
}

// The inverse of chatTypeOfCode for the three types; change the two together.
qint64 SearchText::chatTypeCode(ChatType type) {
    switch (type) {
        case ChatType::group:
            return 2;
        case ChatType::channel:
            return 3;
        case ChatType::private_:
            break;
    }
    return 1;
}

QString SearchText::chatLocation(const QString& chatId, const QString& name, ChatType type,
                                 const std::optional<QString>& messageId) {
    QString location = buildChatLocation(chatId, name, typeWord(type));
    if (messageId && !messageId->isEmpty()) {
        // Appending with "&" relies on buildChatLocation having already started the query part.
        location += u"&messageId="_s + component(*messageId);
    }
    return location;
}

QString SearchText::userLocation(const QString& userId) {
    return u"/user/"_s + component(userId);
}

SearchMessageMap SearchText::globalMessageToMap(const GlobalSearchItem& item) {
    SearchMessageMap map;
    // A missing chat id becomes an empty string, which marks a hit with no chat to open.
    map.chatId = item.chatId.value_or(QString());
    map.chatUuid = map.chatId;
    map.chatName = item.chatName.value_or(item.title);
    map.chatAvatar = item.avatar.value_or(QString());
    map.chatType = item.chatType.value_or(1);
    map.messageId = item.messageId.value_or(item.id);
    // Rows read the message from "text", so an item without content gets an object built around
    // its plain text.
    map.content = item.content.isEmpty() ? QJsonObject{{u"text"_s, item.text()}} : item.content;
    map.highlightText = item.highlightText;
    map.highlightStart = item.highlightStart;
    map.highlightEnd = item.highlightEnd;
    map.senderName = item.subtitle;
    if (item.createdAt) {
        map.createdAt = item.createdAt->toLocalIso8601();
    }
    return map;
}

QList<GlobalSearchItem> SearchText::appendUniqueGlobalItems(const QList<GlobalSearchItem>& existing,
                                                            const QList<GlobalSearchItem>& incoming) {
    // An empty message id counts as absent, otherwise all such items would share one key and
    // collapse into one.
    const auto keyOf = [](const GlobalSearchItem& item) {
        return item.messageId && !item.messageId->isEmpty() ? *item.messageId : item.id;
    };
    QList<GlobalSearchItem> merged = existing;
    QSet<QString> keys;
    for (const GlobalSearchItem& item : existing) {
        keys.insert(keyOf(item));
    }
    // Keys are recorded as items are added, so repeats within `incoming` are dropped too: existing
    // a, b with incoming b, c, c gives a, b, c. Existing items keep their order and are not
    // deduplicated.
    for (const GlobalSearchItem& item : incoming) {
        const QString key = keyOf(item);
        if (!keys.contains(key)) {
            keys.insert(key);
            merged.append(item);
        }
    }
    return merged;
}

QString SearchText::contactKey(const ContactItem& contact) {
    const QString uuid = contact.uuid.value_or(QString()).trimmed();
    return uuid.isEmpty() ? contact.id : uuid;
}

// ---- pinyin ----------------------------------------------------------------------------------

PinyinCache& PinyinCache::shared() {
    static PinyinCache cache;
    return cache;
}

// The reference points into the hash, so use it before the next call, which may insert and move
// entries or clear them.
const PinyinForms& PinyinCache::forms(const QString& name) {
    if (const auto it = m_entries.constFind(name); it != m_entries.cend()) {
        return *it;
    }
    // A full cache is emptied at once instead of tracking which entries are old; names still in
    // use are computed again when next asked for.
    if (m_entries.size() >= kMaxEntries) {
        m_entries.clear();
    }
    return *m_entries.insert(name, compute(name));
}

PinyinForms PinyinCache::compute(const QString& name) {
    QString latin;
    if (isAscii(name)) {
        // Both transliterations leave ASCII as it is.
        latin = name;
    } else if (icu::Transliterator* transliterator = pinyinTransliterator()) {
        // This constructor copies the characters, so transliterating in place leaves `name`
        // untouched.
        icu::UnicodeString text(reinterpret_cast<const UChar*>(name.utf16()), int32_t(name.size()));
        transliterator->transliterate(text);
        // The buffer need not end in a null character, so the length is passed; QString copies the
        // data before `text` is destroyed.
        latin = QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
    } else {
        latin = name;
    }
    // Spaces separate the syllables: they are left out of both forms, and the next character goes
    // into the initials. "zhang san" gives "zhangsan" and "zs".
    PinyinForms forms;
    bool atWordStart = true;
    for (const QChar c : latin) {
        if (c.isSpace()) {
            atWordStart = true;
            continue;
        }
        const QChar lower = c.toLower();
        forms.full += lower;
        if (atWordStart) {
            forms.initials += lower;
            atWordStart = false;
        }
    }
    return forms;
}

// ---- matching --------------------------------------------------------------------------------

SearchMatcher::SearchMatcher(const QString& query, PinyinCache* cache)
    : m_query(query.toLower()), m_usernameQuery(m_query), m_cache(cache) {
    // For "@Bob" the name query stays "@bob" while the username query becomes "bob". The
    // initialiser copies m_query, so m_query must stay declared before m_usernameQuery.
    if (m_usernameQuery.startsWith(u'@')) {
        m_usernameQuery.remove(0, 1);
    }
}

// The pinyin test comes last, so names that already matched by plain text cost no transliteration.
// An empty query matches everything, since every string contains the empty one.
bool SearchMatcher::matchesName(const QString& name, const std::optional<QString>& username) const {
    if (name.toLower().contains(m_query)) {
        return true;
    }
    if (username.value_or(QString()).toLower().contains(m_usernameQuery)) {
        return true;
    }
    const PinyinForms& pinyin = m_cache->forms(name);
    return pinyin.full.contains(m_query) || pinyin.initials.contains(m_query);
}

bool SearchMatcher::matches(const ChatItem& chat) const {
    return matchesName(chat.name, chat.username);
}

// The bio is searched with the query as typed, so a leading "@" must appear there too.
bool SearchMatcher::matches(const ContactItem& contact) const {
    return matchesName(contact.name, contact.username) ||
           contact.bio.value_or(QString()).toLower().contains(m_query);
}

}  // namespace zuvaro::app
