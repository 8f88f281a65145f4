/*
 * Keeps one JSON document per user plus a shared catalog and serves them over three signed-in
 * routes. The GET reads a user's document, the PUT replaces it under a compare-and-set rule on its
 * "updated_at" stamp, and the catalog GET hands out the list as it stands. The state sits in the
 * service's EmojiStoreState and is looked up inside each handler, so what a test seeds between
 * requests takes effect. requireAuth runs first, which is why the handlers dereference
 * request.userId unchecked.
 */
#include "tests/support/fake_emoji_store_routes.h"

#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QDateTime>

namespace zuvaro::testing {

namespace {

// The description is built from the name, so "Space" gives "Space stickers".
QJsonObject pack(const QString& id, const QString& name, const QJsonArray& files) {
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("description"), QString(name + QStringLiteral(" stickers"))},
                       {QStringLiteral("preview_emoji"), QStringLiteral("\u2B50")},
                       {QStringLiteral("preview_file"), QString()},
                       {QStringLiteral("sticker_files"), files},
                       {QStringLiteral("is_built_in"), false}};
}

// Two stamps name the same moment when both read as date-times, whatever their form.
bool sameStamp(const QString& a, const QString& b) {
    // Compares instants, not text: "2026-03-01T08:00:01.000Z" and "2026-03-01T09:00:01.000+01:00"
    // are equal here.
    const QDateTime left = QDateTime::fromString(a, Qt::ISODateWithMs);
    const QDateTime right = QDateTime::fromString(b, Qt::ISODateWithMs);
    if (left.isValid() && right.isValid()) {
        return left.toMSecsSinceEpoch() == right.toMSecsSinceEpoch();
    }
    // If either side does not parse, the texts must be identical, so a missing base stamp, read as
    // an empty string, cannot equal a stored one.
    return a == b;
}

// Has no "updated_at", which is how a client tells that nothing was saved yet. The PUT also starts
// from it, so a stored document has all three lists.
QJsonObject emptyDocument() {
    return QJsonObject{{QStringLiteral("installed_pack_ids"), QJsonArray()},
                       {QStringLiteral("favorite_codes"), QJsonArray()},
                       {QStringLiteral("custom_emojis"), QJsonArray()}};
}

}  // namespace

QJsonArray defaultEmojiStoreCatalog() {
    return QJsonArray{
        pack(QStringLiteral("space"), QStringLiteral("Space"),
             {QStringLiteral("/uploads/stickers/space/rocket.webp"),
              QStringLiteral("/uploads/stickers/space/moon.webp")}),
        pack(QStringLiteral("duck"), QStringLiteral("Store Duck"),
             {QStringLiteral("/uploads/stickers/duck/d1.webp")}),
        pack(QString(), QStringLiteral("No id"), {QStringLiteral("/uploads/stickers/x/a.webp")}),
        pack(QStringLiteral("empty"), QStringLiteral("No files"), QJsonArray()),
        pack(QStringLiteral("space"), QStringLiteral("Space again"),
             {QStringLiteral("/uploads/stickers/space/b.webp")}),
        pack(QStringLiteral("cats"), QStringLiteral("Cats"),
             {QStringLiteral("https://cdn.example.test/cats/1.webp")}),
    };
}

QString EmojiStoreState::nextStamp() {
    // A fixed base and a counter make stamps predictable. The increment comes first, so the first
    // stamp reads 08:00:01.000Z and the third 08:00:03.000Z; users share the counter.
    const QDateTime base(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
    return base.addSecs(++stamps).toString(Qt::ISODateWithMs);
}

// GET /api/v1/user/emoji-store: the caller's cloud document (empty lists and no stamp before
// the first PUT).
// PUT /api/v1/user/emoji-store: {"installed_pack_ids","favorite_codes","custom_emojis",
// "base_updated_at"?}. Once a document has a stamp, a PUT whose "base_updated_at" is missing or
// names another moment answers code 409 with the current document; otherwise the document is
// replaced, stamped anew, and the answer is {"updated_at"}.
// GET /api/v1/user/emoji-store/catalog: {"list": state.catalog}.
void registerEmojiStoreRoutes(FakeService& service) {
    service.registerRoute("GET", QStringLiteral("/api/v1/user/emoji-store"),
                          requireAuth([&service](const FakeRequest& request) {
                              const auto& documents = service.familyState<EmojiStoreState>().documents;
                              // The fallback is returned without being stored, so reading leaves
                              // the user without a document.
                              return FakeReply::ok(documents.value(*request.userId, emptyDocument()));
                          }));
    service.registerRoute(
        "PUT", QStringLiteral("/api/v1/user/emoji-store"),
        requireAuth([&service](const FakeRequest& request) {
            if (!request.json.isObject()) {
                return FakeReply::failure(400, QStringLiteral("body must be an object"), 400);
            }
            EmojiStoreState& state = service.familyState<EmojiStoreState>();
            const QJsonObject body = request.json.toObject();
            const auto current = state.documents.constFind(*request.userId);
            // Empty when the user has no document or a seeded one lacks "updated_at"; the PUT is
            // then accepted without a base stamp.
            const QString stamp = current == state.documents.cend()
                                      ? QString()
                                      : current->value(QStringLiteral("updated_at")).toString();
            if (!stamp.isEmpty() &&
                !sameStamp(body.value(QStringLiteral("base_updated_at")).toString(), stamp)) {
                FakeReply conflict = FakeReply::failure(409, QStringLiteral("emoji store changed"));
                // Sends the whole current document along, so the client can merge and retry with
                // its stamp. Nothing was written yet, so the iterator is still good.
                conflict.data = *current;
                return conflict;
            }
            // Replaces rather than merges: a list that is absent from the body, or is not an
            // array, ends up empty.
            QJsonObject document = emptyDocument();
            for (const QString& key : {QStringLiteral("installed_pack_ids"), QStringLiteral("favorite_codes"),
                                       QStringLiteral("custom_emojis")}) {
                if (body.value(key).isArray()) {
                    document.insert(key, body.value(key));
                }
            }
            document.insert(QStringLiteral("updated_at"), state.nextStamp());
            state.documents.insert(*request.userId, document);
            return FakeReply::ok(
                QJsonObject{{QStringLiteral("updated_at"), document.value(QStringLiteral("updated_at"))}});
        }));
    service.registerRoute("GET", QStringLiteral("/api/v1/user/emoji-store/catalog"),
                          requireAuth([&service](const FakeRequest&) {
                              return FakeReply::ok(QJsonObject{
                                  {QStringLiteral("list"), service.familyState<EmojiStoreState>().catalog}});
                          }));
}

}  // namespace zuvaro::testing
