// The user's own custom emoji: the copy into our folder, the upload and the removal.
#include "app/shared/views/emoji_store_rules.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/emoji_store_session.h"

#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_config.h"
#include "framework/clock.h"
#include "framework/diagnostics.h"
#include "framework/json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUuid>

namespace zuvaro::app {

namespace rules = emoji_store_rules;
using emoji_store_detail::OwnedClient;
using emoji_store_detail::StoreSession;

namespace {

// Compares ASCII ranges by hand, because QChar::isLetterOrNumber() would also accept letters of
// other scripts. An empty suffix fails, which sends copyIntoFolder() to "png".
bool isPlainSuffix(const QString& suffix) {
    return !suffix.isEmpty() && std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
    });
}

qint64 nowMs() {
    return Clock::current().now().millisecondsSinceEpoch();
}

// Copies `source` into `folder` as "emoji_<ms>.<ext>", never over an existing file; the
// extension is the source file name's own when it is letters and digits only, else "png".
QString copyIntoFolder(const QFileInfo& source, const QString& folder) {
    const QString suffix = isPlainSuffix(source.suffix()) ? source.suffix() : QStringLiteral("png");
    const QString stem = folder + QStringLiteral("/emoji_") + QString::number(nowMs());
    // Copies made in the same millisecond get a number: "emoji_1000.png", then "emoji_1000_2.png",
    // up to "_100". After that the copy counts as failed and the result is empty.
    for (int n = 1; n <= 100; ++n) {
        const QString target = (n == 1 ? stem : stem + u'_' + QString::number(n)) + u'.' + suffix;
        if (QFileInfo::exists(target)) {
            continue;
        }
        // QFile::copy never overwrites: a file that appeared meanwhile makes it fail.
        if (QFile::copy(source.filePath(), target)) {
            return target;
        }
        // The copy failed and no file stands at the target, so the name was not the problem and
        // another number would not help. If a file is there now, the next number is tried.
        if (!QFileInfo::exists(target)) {
            return {};
        }
    }
    return {};
}

// Every failure, thrown or returned, comes back as nullopt, so the caller can keep the emoji with
// its local copy alone.
QCoro::Task<std::optional<QString>> uploadCustomEmojiAndGetUrl(StoreSession session, QString target) {
    if (!QFileInfo(target).isFile()) {
        co_return std::nullopt;
    }
    const qsizetype dot = target.lastIndexOf(u'.');
    // The extension is lowered for the upload name only; the local file keeps its spelling, so
    // "emoji_1000.PNG" goes up with the ending ".png".
    const QString extension = dot < 0 ? QStringLiteral("png") : target.mid(dot + 1).toLower();
    const QString name = QStringLiteral("custom_emoji_") + QString::number(nowMs()) + u'.' + extension;
    // MatchExtension decides by the name alone, so the type follows the extension and the file's
    // content is not looked at. The name need not exist on disk.
    const QString contentType = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension).name();
    std::optional<QString> url;
    try {
        const OwnedClient client = co_await session.newAuthedClient();
        if (!client) {
            co_return std::nullopt;
        }
        const api::ApiResponse<QJsonValue> reply = co_await client->upload(
            QStringLiteral("/upload/image"), api::MultipartForm::fromFile(target, name, contentType));
        if (reply.code() == 0 && reply.data() && reply.data()->isObject()) {
            const QJsonValue value = reply.data()->toObject().value(u"url");
            // A "url" that is missing, not a string or blank leaves the result unset, even when
            // the reply code is 0.
            const QString text = value.isString() ? value.toString().trimmed() : QString();
            if (!text.isEmpty()) {
                url = api::ApiConfig::getMediaUrl(text);
            }
        }
    } catch (...) {
        url.reset();
    }
    co_return url;
}

}  // namespace

// Copies the file first, then uploads the copy, then stores the item and syncs. The path is taken
// by value because the coroutine outlives the caller's argument once it suspends.
QCoro::Task<std::optional<CustomEmojiItem>> EmojiStoreService::addCustomEmojiFromPath(QString sourcePath) {
    const StoreSession session = StoreSession::current();
    const QFileInfo source(sourcePath);
    if (!session.isSignedIn() || !source.isFile()) {
        co_return std::nullopt;
    }
    const QString folder = customEmojiFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        debugPrint(QStringLiteral("[Sticker] No custom emoji folder"));
        co_return std::nullopt;
    }
    const QString target = copyIntoFolder(source, folder);
    if (target.isEmpty()) {
        debugPrint(QStringLiteral("[Sticker] Custom emoji copy failed"));
        co_return std::nullopt;
    }
    // The result may be nullopt: the item is then stored without a remote address and shows from
    // its local path.
    const std::optional<QString> remoteUrl = co_await uploadCustomEmojiAndGetUrl(session, target);
    if (!session.isCurrent()) {
        // Another account is signed in now: its store gets nothing of this one's.
        QFile::remove(target);
        co_return std::nullopt;
    }
    CustomEmojiItem item;
    item.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    item.path = target;
    item.remoteUrl = remoteUrl;
    item.createdAt = Clock::current().now();
    // The stored list is read only now, after the upload, so changes made during the wait are
    // kept. No co_await may come between this read and the write below, or such changes could be
    // lost. The new item goes first.
    QList<CustomEmojiItem> items{item};
    items.append(emoji_store_detail::loadCustomEmojis(session));
    emoji_store_detail::writeCustomEmojis(session, items);
    co_await emoji_store_detail::syncRemoteWithCurrentLocal(session);
    const std::optional<CustomEmojiItem> result = item;
    co_return result;
}

QCoro::Task<void> EmojiStoreService::deleteCustomEmojis(QSet<QString> ids) {
    const StoreSession session = StoreSession::current();
    if (ids.isEmpty() || !session.isSignedIn()) {
        co_return;
    }
    QList<CustomEmojiItem> kept;
    QList<CustomEmojiItem> removed;
    for (const CustomEmojiItem& item : emoji_store_detail::loadCustomEmojis(session)) {
        (ids.contains(item.id) ? removed : kept).append(item);
    }
    // The list is written before the files go, so a stop in between leaves an unused file instead
    // of an entry whose image is gone.
    emoji_store_detail::writeCustomEmojis(session, kept);
    const QString folder = customEmojiFolder();
    for (const CustomEmojiItem& item : removed) {
        // A path from the cloud document may name any file of the user: only our own go.
        QString canonical;
        // The file removed is the canonical path that passed the folder test, not the text stored
        // in the item. Items that hold a remote address have no file here to remove.
        if (!item.path.startsWith(u"http://") && !item.path.startsWith(u"https://") &&
            rules::liesInsideFolder(item.path, folder, &canonical)) {
            QFile::remove(canonical);
        }
    }
    // Favorites that point at a deleted emoji go with it; other codes keep their order. The kind
    // of code is tested first, so the id is read only from custom codes.
    QStringList codes = emoji_store_detail::loadLocalOnly(session).favoriteCodes;
    codes.removeIf([&ids](const QString& code) {
        return isCustomFavoriteCode(code) && ids.contains(customIdFromFavoriteCode(code));
    });
    emoji_store_detail::writeFavoriteCodes(session, codes);
    // The first suspension of this method: both lists are written and the files handled by now, so
    // the sync starts from the finished local state.
    co_await emoji_store_detail::syncRemoteWithCurrentLocal(session);
}

}  // namespace zuvaro::app
