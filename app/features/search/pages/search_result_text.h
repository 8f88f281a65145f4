#pragma once

#include "app/core/models/chat.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace zuvaro {
class Timestamp;
}

namespace zuvaro::app {

struct ChatItem;
struct ContactItem;
struct GlobalSearchItem;

// One message hit as the search shows it, local or from the server.
struct SearchMessageMap {
    QString chatId;    // "chat_id"
    QString chatUuid;  // "chat_uuid": the same chat id; empty means no chat to open
    QString chatName;
    QString chatAvatar;   // empty when there is none
    qint64 chatType = 1;  // 1 private, 2 group, 3 channel
    QString messageId;
    QJsonObject content;  // its "text" is the message text
    QString senderName;
    std::optional<QString> senderId;   // local hits only
    std::optional<QString> createdAt;  // ISO-8601
    std::optional<QString> highlightText;
    std::optional<qint64> highlightStart;
    std::optional<qint64> highlightEnd;

    friend bool operator==(const SearchMessageMap&, const SearchMessageMap&) = default;
};

// A piece of a highlighted text.
struct HighlightSpan {
    QString text;
    bool highlighted = false;

    friend bool operator==(const HighlightSpan&, const HighlightSpan&) = default;
};

// The text rules of the search results: no internal custom-emoji code ever shows as a name,
// highlights are UTF-16 ranges, and every id that goes into a location is percent-encoded.
class SearchText {
public:
    // Trimmed; empty for no text or an internal emoji code.
    static QString safeSearchDisplayText(const std::optional<QString>& text);
    // The primary's display text, else the secondary's without its leading "@" (with one "@"
    // in front when `prefixSecondary`), else the fallback.
    static QString safeSearchName(const QString& fallback, const std::optional<QString>& primary,
                                  const std::optional<QString>& secondary, bool prefixSecondary = false);
    // Before, highlighted and after when 0 <= start < end <= length and start < length;
    // otherwise the whole text plain.
    static QList<HighlightSpan> highlightSpans(const QString& text, std::optional<qint64> start,
                                               std::optional<qint64> end);
    // The range a message row highlights in `text` for `query`: the given start (when not
    // negative), else where the lower-cased query first occurs; the given end when past the
    // start, else start plus the query's length. None when it does not fit.
    static std::optional<std::pair<qint64, qint64>> messageHighlightRange(const QString& text,
                                                                          const QString& query,
                                                                          std::optional<qint64> start,
                                                                          std::optional<qint64> end);
    // "HH:mm" on today's local date, else "<month>/<day>"; empty when absent or unreadable.
    static QString messageTimeText(const std::optional<QString>& createdAt, Timestamp now);

    // Fallback names in the current language.
    static QString unknownChat();
    static QString unknownUser();

    // Route words and types.
    static QString typeWord(ChatType type);
    static ChatType chatTypeOfCode(std::optional<qint64> code);  // 2 group, 3 channel, else private
    static ChatType chatTypeOfWord(const QString& word);         // "group", "channel", else private
    static qint64 chatTypeCode(ChatType type);                   // 1, 2, 3

    // "/chat/<id>?name=<name>&type=<word>[&messageId=<id>]", every part percent-encoded.
    static QString chatLocation(const QString& chatId, const QString& name, ChatType type,
                                const std::optional<QString>& messageId = std::nullopt);
    // "/user/<id>", the id percent-encoded.
    static QString userLocation(const QString& userId);

    // A server message in the shape of a hit.
    static SearchMessageMap globalMessageToMap(const GlobalSearchItem& item);
    // The existing items, then each incoming one whose key (message id, else id) is new.
    static QList<GlobalSearchItem> appendUniqueGlobalItems(const QList<GlobalSearchItem>& existing,
                                                           const QList<GlobalSearchItem>& incoming);
    // The key of a contact in the local list: its trimmed uuid when not blank, else its id.
    static QString contactKey(const ContactItem& contact);

private:
    // Whether the trimmed text starts with a custom emoji's internal code.
    static bool _isInternalEmojiValue(const QString& text);
};

// A name's pinyin, lower case: the syllables joined, and their first letters.
struct PinyinForms {
    QString full;
    QString initials;
};

// Pinyin by name text. The search recomputes its local sections on every rebuild, so each
// distinct name is transliterated once. UI thread only.
class PinyinCache {
public:
    static constexpr qsizetype kMaxEntries = 20000;

    static PinyinCache& shared();

    const PinyinForms& forms(const QString& name);
    // Transliterates without the cache.
    static PinyinForms compute(const QString& name);
    void clear() { m_entries.clear(); }

private:
    QHash<QString, PinyinForms> m_entries;
};

// Local matching of chats and contacts: q is the query lower-cased as typed, q' q without one
// leading "@" (for the username only).
class SearchMatcher {
public:
    explicit SearchMatcher(const QString& query, PinyinCache* cache = &PinyinCache::shared());

    bool matches(const ChatItem& chat) const;
    bool matches(const ContactItem& contact) const;

private:
    bool matchesName(const QString& name, const std::optional<QString>& username) const;

    QString m_query;
    QString m_usernameQuery;
    PinyinCache* m_cache;
};

}  // namespace zuvaro::app
