// The sticker pack catalog and the send text of a store sticker.
#include "app/shared/views/emoji_store_rules.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/emoji_store_session.h"

#include "app/core/services/api/api_client.h"
#include "framework/json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace zuvaro::app {

namespace rules = emoji_store_rules;
using emoji_store_detail::OwnedClient;
using emoji_store_detail::StoreSession;

namespace {

// Marks a message text as a store sticker. encodeRemoteStickerSend() writes it and
// decodeRemoteStickerSend() matches it exactly, so changing it makes texts already sent unreadable
// as stickers.
const QString kRemoteStickerPrefix = QStringLiteral("__remote_sticker__:");

// Holds no user data, so it serves every account for the rest of the run.
QList<StickerPack>& catalogCache() {
    // An empty list means "not loaded yet": loadPackCatalog() tests for that, and
    // clearPackCatalogCache() goes back to it.
    static QList<StickerPack> cache;
    return cache;
}

using emoji_store_rules::textOf;

// Gives nullopt when there is no client, or when the reply has a nonzero code or no data. A reply
// whose "list" is missing or empty still gives a value, made by the merge with the built-in packs.
// The session comes by value, so the coroutine keeps its own copy while it is suspended.
QCoro::Task<std::optional<QList<StickerPack>>> fetchCatalog(StoreSession session) {
    std::optional<QList<StickerPack>> packs;
    const OwnedClient client = co_await session.newAuthedClient();
    if (!client) {
        co_return packs;
    }
    const api::ApiResponse<QJsonValue> reply =
        co_await client->get<QJsonValue>(QStringLiteral("/user/emoji-store/catalog"));
    if (reply.code() != 0 || !reply.data() || reply.data()->isNull() || reply.data()->isUndefined()) {
        co_return packs;
    }
    QList<StickerPack> catalog;
    for (const QJsonValue& element : reply.data()->toObject().value(u"list").toArray()) {
        if (!element.isObject()) {
            continue;
        }
        // An entry that yields no pack is skipped, so one bad row does not cost the rest of the
        // list.
        if (std::optional<StickerPack> pack = rules::catalogPackFromJson(element.toObject())) {
            catalog.append(*pack);
        }
    }
    packs = rules::mergeBuiltInCatalog(rules::sanitizeCatalogPacks(catalog), BuiltInStickerPacks::all());
    co_return packs;
}

}  // namespace

QCoro::Task<QList<StickerPack>> EmojiStoreService::loadPackCatalog() {
    if (!catalogCache().isEmpty()) {
        const QList<StickerPack> cached = catalogCache();
        co_return cached;
    }
    const StoreSession session = StoreSession::current();
    if (!session.isSignedIn()) {
        // Nobody to ask the service for: the built-in packs, and a later call asks again.
        const QList<StickerPack> builtIn = BuiltInStickerPacks::all();
        co_return builtIn;
    }
    // Anything thrown by the fetch ends up as nullopt, the same as a refused reply, so callers get
    // a list instead of an exception.
    std::optional<QList<StickerPack>> fetched;
    try {
        fetched = co_await fetchCatalog(session);
    } catch (...) {
        fetched.reset();
    }
    // Another call may have filled the cache while this one was suspended. The first result stays
    // and this one is dropped, so both calls return the same list. A failed fetch stores the
    // built-in packs here.
    if (catalogCache().isEmpty()) {
        catalogCache() = fetched ? *fetched : BuiltInStickerPacks::all();
    }
    const QList<StickerPack> result = catalogCache();
    co_return result;
}

void EmojiStoreService::clearPackCatalogCache() {
    catalogCache().clear();
}

// The text is the prefix followed by one JSON object. Nothing is checked here, but
// decodeRemoteStickerSend() turns away an empty pack id, sticker id or url, so pass all three
// filled.
QString EmojiStoreService::encodeRemoteStickerSend(const QString& packId, const QString& stickerId,
                                                   const QString& url) {
    const json::OrderedJson payload = json::OrderedJson::object({
        {QStringLiteral("pack_id"), packId},
        {QStringLiteral("sticker_id"), stickerId},
        {QStringLiteral("url"), canonicalRemoteStickerUrl(url)},
        {QStringLiteral("emoji"), QStringLiteral("gif")},
    });
    return kRemoteStickerPrefix + json::writeJson(payload);
}

std::optional<RemoteStickerPayload> EmojiStoreService::decodeRemoteStickerSend(const QString& text) {
    if (!text.startsWith(kRemoteStickerPrefix)) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(text.mid(kRemoteStickerPrefix.size()).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    RemoteStickerPayload payload;
    payload.packId = textOf(object.value(u"pack_id"));
    payload.stickerId = textOf(object.value(u"sticker_id"));
    // The url is brought to canonical form again, because the text may come from a sender that did
    // not do so.
    payload.url = canonicalRemoteStickerUrl(textOf(object.value(u"url")));
    if (payload.packId.isEmpty() || payload.stickerId.isEmpty() || payload.url.isEmpty()) {
        return std::nullopt;
    }
    // "emoji" is optional: when absent or null the field stays unset and the payload still counts.
    const QJsonValue emoji = object.value(u"emoji");
    if (!emoji.isUndefined() && !emoji.isNull()) {
        payload.emoji = json::asText(emoji);
    }
    return payload;
}

// Backslashes are turned before the prefix test, so " uploads\a.gif " becomes "/uploads/a.gif".
// Other texts only get the trim and the slashes.
QString EmojiStoreService::canonicalRemoteStickerUrl(const QString& urlOrPath) {
    QString text = urlOrPath.trimmed();
    text.replace(u'\\', u'/');
    if (text.startsWith(u"uploads/")) {
        text.prepend(u'/');
    }
    return text;
}

// The id is the last path segment without its final extension: "/uploads/pack/cat.v2.gif?x=1"
// gives "cat.v2", since QUrl::path() leaves out the query. With no segment at all the zero-based
// position stands in, so position 4 gives "005".
QString EmojiStoreService::stickerIdFromFile(const QString& file, int position) {
    QString text = file.trimmed();
    text.replace(u'\\', u'/');
    const QUrl url(text, QUrl::TolerantMode);
    const QString path = url.isValid() ? url.path() : text;
    const QStringList segments = path.split(u'/', Qt::SkipEmptyParts);
    if (segments.isEmpty()) {
        return QStringLiteral("%1").arg(position + 1, 3, 10, QLatin1Char('0'));
    }
    const QString& last = segments.last();
    const qsizetype dot = last.lastIndexOf(u'.');
    // A name without a dot, or with only a leading one such as ".gif", is kept whole, as cutting
    // there would leave an empty id.
    if (dot < 0 || (dot == 0 && last.count(u'.') == 1)) {
        return last;
    }
    return last.left(dot);
}

bool EmojiStoreService::isRemoteStickerFile(const QString& file) {
    const QString text = file.trimmed();
    return text.startsWith(u"http://") || text.startsWith(u"https://") || isUploadRelativeUrl(text);
}

}  // namespace zuvaro::app
