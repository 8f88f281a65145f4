// The emoji store against the account's cloud document: the cloud snapshot, loadAll and the
// sync with its one merge after a conflict.
#include "app/shared/views/emoji_store_rules.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/emoji_store_session.h"

#include "app/core/services/api/api_client.h"
#include "framework/diagnostics.h"
#include "framework/json.h"

namespace zuvaro::app {

namespace rules = emoji_store_rules;

namespace emoji_store_detail {

namespace {

const QString kCloudPath = QStringLiteral("/user/emoji-store");
// Reply code that leads to a merge and a second PUT; other non-zero codes end the sync.
constexpr qint64 kConflict = 409;

// Gives nullopt for a missing client, a non-zero code, data that is not an object, a changed
// account or an exception, so loadAll has one failure case to handle. The session is taken by
// value because the coroutine frame must own it across the awaits.
QCoro::Task<std::optional<EmojiStoreData>> fetchRemoteData(StoreSession session) {
    OwnedClient client;
    std::optional<EmojiStoreData> result;
    try {
        client = co_await session.newAuthedClient();
        if (!client) {
            co_return std::nullopt;
        }
        const api::ApiResponse<QJsonValue> reply = co_await client->get<QJsonValue>(kCloudPath);
        // The account is checked again after the request, before anything is read or combined
        // under it.
        if (reply.code() != 0 || !reply.data() || !reply.data()->isObject() || !session.isCurrent()) {
            co_return std::nullopt;
        }
        const rules::CloudDocument server = rules::readCloudDocument(reply.data()->toObject());
        // Read after the reply rather than before the request, so custom emojis saved while
        // waiting take part in the merge.
        const EmojiStoreData local = loadLocalOnly(session);
        EmojiStoreData data;
        // Installed packs and favourites come from the server alone and replace the local ones;
        // custom emojis are merged from both sides. Recent emojis are taken from the local
        // snapshot.
        data.installedPackIds =
            rules::withDefaultInstalledPackIds(rules::sanitizeInstalledPackIds(server.installedPackIds));
        data.favoriteCodes = rules::sanitizeFavoriteCodes(server.favoriteCodes);
        data.customEmojis = rules::mergeCustomEmojis(local.customEmojis, server.customEmojis);
        data.recentEmojis = local.recentEmojis;
        // Without a server stamp the local one is kept, so a reply lacking it does not lose the
        // stamp the next PUT sends.
        data.cloudUpdatedAt = server.updatedAt ? server.updatedAt : local.cloudUpdatedAt;
        result = data;
    } catch (...) {
        debugPrint(QString(QStringLiteral("[Sticker] Emoji store fetch failed: ") +
                           exceptionText(std::current_exception())));
        result.reset();
    }
    co_return result;
}

// Sends the lists with one PUT and, on a conflict, once more after merging. With attempt 0 a 409
// carrying a document leads to a merge and a call with attempt 1; a second 409 then stops at the
// attempt check, so there are at most two PUTs. The client is borrowed and must outlive both
// awaits; syncRemote owns it.
QCoro::Task<void> syncRemoteWithRetry(StoreSession session, api::ApiClient* client,
                                      QList<CustomEmojiItem> customEmojis, QStringList favoriteCodes,
                                      QStringList installedPackIds, int attempt) {
    if (!session.isCurrent()) {
        co_return;
    }
    // The stamp is read from the preferences at this point, so the second attempt sends the one
    // stored after the conflict.
    const json::OrderedJson body =
        rules::cloudDocumentBody(installedPackIds, favoriteCodes, customEmojis, cloudUpdatedAt(session));
    const api::ApiResponse<QJsonValue> reply =
        co_await client->put<QJsonValue>(kCloudPath, body.toJsonValue());
    // If the account changed during the PUT, neither the stamp nor a merge may follow from this
    // reply.
    if (!session.isCurrent()) {
        co_return;
    }
    const std::optional<QJsonValue> data = reply.data();
    if (reply.code() == 0) {
        if (data && data->isObject()) {
            // Keeps the server's new stamp for the next PUT to send.
            setCloudUpdatedAt(session, json::asText(data->toObject().value(u"updated_at")));
        }
        co_return;
    }
    // A conflict can be merged only when the reply carries the server's document.
    if (reply.code() != kConflict || attempt != 0 || !data || !data->isObject()) {
        co_return;
    }
    const rules::CloudDocument server = rules::readCloudDocument(data->toObject());
    // The merge uses the lists passed in, not the stored ones, so a local edit made during the PUT
    // waits for a later sync.
    const QStringList mergedIds = rules::mergeAndSanitizeStringList(
        server.installedPackIds, installedPackIds, rules::kMaxInstalledPackIds, rules::kMaxPackIdLength);
    const QStringList mergedCodes =
        rules::mergeAndSanitizeStringList(server.favoriteCodes, favoriteCodes, rules::kMaxFavoriteCodes,
                                          rules::kMaxFavoriteCodeLength, rules::isFavoriteCode);
    const QList<CustomEmojiItem> mergedEmojis =
        rules::mergeCustomEmojis(customEmojis, server.customEmojis, rules::CustomEmojiOrder::ofLocal);
    if (server.updatedAt) {
        // Must happen before the second attempt, which builds its body from the stored stamp;
        // otherwise it would repeat the stamp that was just refused.
        setCloudUpdatedAt(session, *server.updatedAt);
    }
    // The merged lists go to the service only; the next loadAll brings them back.
    co_await syncRemoteWithRetry(session, client, mergedEmojis, mergedCodes, mergedIds, attempt + 1);
}

// Sanitises the lists, then owns the client for the whole exchange. Exceptions end in the log, so
// awaiting callers carry on and the local lists stay as they are.
QCoro::Task<void> syncRemote(StoreSession session, QList<CustomEmojiItem> customEmojis,
                             QStringList favoriteCodes, QStringList installedPackIds) {
    const QList<CustomEmojiItem> emojis = rules::sanitizeCustomEmojis(customEmojis);
    const QStringList codes = rules::sanitizeFavoriteCodes(favoriteCodes);
    const QStringList ids = rules::sanitizeInstalledPackIds(installedPackIds);
    OwnedClient client;
    try {
        client = co_await session.newAuthedClient();
        if (client) {
            co_await syncRemoteWithRetry(session, client.get(), emojis, codes, ids, 0);
        }
    } catch (...) {
        debugPrint(QString(QStringLiteral("[Sticker] Emoji store sync failed: ") +
                           exceptionText(std::current_exception())));
    }
}

}  // namespace

// Takes the local snapshot first, so there is an answer when nobody is signed in or the fetch
// fails. After a successful fetch the cloud result replaces the stored lists and is returned.
// Recent emojis are not written back, since they came from local storage.
QCoro::Task<EmojiStoreData> loadAll(StoreSession session) {
    const EmojiStoreData local = loadLocalOnly(session);
    if (!session.isSignedIn()) {
        co_return local;
    }
    const std::optional<EmojiStoreData> remote = co_await fetchRemoteData(session);
    if (!remote) {
        co_return local;
    }
    // Writes are dropped by the session itself when the account changed meanwhile.
    writeInstalledPackIds(session, remote->installedPackIds);
    writeFavoriteCodes(session, remote->favoriteCodes);
    writeCustomEmojis(session, remote->customEmojis);
    if (remote->cloudUpdatedAt) {
        setCloudUpdatedAt(session, *remote->cloudUpdatedAt);
    }
    const EmojiStoreData result = *remote;
    co_return result;
}

// Reads the stored lists at the time of the call, so a change has to be written locally before
// this is called to be part of the PUT.
QCoro::Task<void> syncRemoteWithCurrentLocal(StoreSession session) {
    if (!session.isCurrent()) {
        co_return;
    }
    const EmojiStoreData local = loadLocalOnly(session);
    co_await syncRemote(session, local.customEmojis, local.favoriteCodes, local.installedPackIds);
}

}  // namespace emoji_store_detail

// The account is fixed here, at the start of the load, and stays with it through the awaits.
QCoro::Task<EmojiStoreData> EmojiStoreService::loadAll() {
    co_return co_await emoji_store_detail::loadAll(emoji_store_detail::StoreSession::current());
}

}  // namespace zuvaro::app
