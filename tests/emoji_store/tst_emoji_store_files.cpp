// The emoji store's files and catalog against the service double over HTTP: custom emoji copied
// into the documents folder, uploaded and saved; deletion that never reaches outside that
// folder; the sticker pack catalog with its built-in merge and its cache.

#include "app/core/services/api/api_config.h"
#include "app/shared/views/emoji_store_service.h"
#include "app/shared/views/sticker_pack.h"
#include "framework/preferences.h"
#include "tests/support/emoji_store_world.h"
#include "tests/support/fake_routes.h"
#include "tests/support/test_class_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUuid>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Creates the parent folders first, because opening a file for writing does not, and the custom
// emoji folder may not exist yet. A failed QVERIFY returns from this helper alone: the test is
// marked as failed, but its function goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so comparing with known content also checks that
// the file is still there.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList ids(const QList<CustomEmojiItem>& items) {
    QStringList list;
    for (const CustomEmojiItem& item : items) {
        list.append(item.id);
    }
    return list;
}

QStringList packIds(const QList<StickerPack>& packs) {
    QStringList list;
    for (const StickerPack& pack : packs) {
        list.append(pack.id);
    }
    return list;
}

}  // namespace

// Covers the parts of the store that touch files and the pack catalog. The tests write source
// files below the world's home or in a temporary folder, run the store task, and then check the
// file on disk, the saved list, and the requests or the cloud document at the double. Byte
// contents are compared as well as paths, because a copy or a deletion that hits the wrong file
// could leave the lists looking right.
class EmojiStoreFilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void addCopiesUploadsSavesAndSyncs_data();
    void addCopiesUploadsSavesAndSyncs();
    void addNeverOverwritesAnEarlierCopy();
    void failedUploadKeepsTheLocalCopy();
    void addWithoutAFileOrAnAccountDoesNothing();
    void deleteRemovesOnlyOurFilesAndTheirFavouriteCodes();
    void catalogReplacesBuiltInPacksAndDropsBadOnes();
    void failedCatalogGivesTheBuiltInPacksForTheRun();

private:
    // Needs no signed-in account: one test asks for the folder before anyone has signed in.
    QString folder() const { return EmojiStoreService::customEmojiFolder(); }

    std::unique_ptr<StoreWorld> m_world;
};

void EmojiStoreFilesTest::init() {
    m_world = std::make_unique<StoreWorld>();
    QVERIFY(m_world->start());
    // The catalog is kept for the whole run and outlives the world, so a result left by an earlier
    // test would otherwise answer in place of this test's double.
    EmojiStoreService::clearPackCatalogCache();
}

void EmojiStoreFilesTest::cleanup() {
    m_world.reset();
    EmojiStoreService::clearPackCatalogCache();
}

// Each row gives a source file and the extension expected on the copy in the custom emoji folder.
void EmojiStoreFilesTest::addCopiesUploadsSavesAndSyncs_data() {
    QTest::addColumn<QString>("source");  // below the test's own home folder
    QTest::addColumn<QString>("extension");
    // The copy keeps the capitals of "GIF"; the name used for the upload is put in lower case.
    QTest::newRow("own suffix") << u"Pictures/cat.GIF"_s << u"GIF"_s;
    // The folder's dot is not the file's extension.
    QTest::newRow("dot in the folder only") << u"Pictures/my.album/picture"_s << u"png"_s;
    // A suffix with a character such as "%" is not taken over into the new file name, and "png"
    // stands in for it.
    QTest::newRow("suffix with other characters") << u"Pictures/odd.p%g"_s << u"png"_s;
}

void EmojiStoreFilesTest::addCopiesUploadsSavesAndSyncs() {
    QFETCH(QString, source);
    QFETCH(QString, extension);
    m_world->signIn(u"ana"_s);
    // Saved without a sync, so the cloud learns of this item with the add below. That makes the
    // later count of two show that the sync sends the full list and not just the new item.
    m_world->run(EmojiStoreService::saveCustomEmojis(
        {CustomEmojiItem{u"older"_s, u"https://cdn.test/older.png"_s, u"https://cdn.test/older.png"_s,
                         Timestamp::fromMillisecondsSinceEpoch(1000), true}},
        false));
    const QString sourcePath = m_world->home.filePath(source);
    writeFile(sourcePath, QByteArrayLiteral("image bytes"));
    // The virtual clock stands still during the add, so this one value predicts both the name of
    // the copy and the name of the upload.
    const qint64 ms = m_world->env.clock.now().millisecondsSinceEpoch();

    const std::optional<CustomEmojiItem> added =
        m_world->run(EmojiStoreService::addCustomEmojiFromPath(sourcePath));
    QVERIFY(added);
    QCOMPARE(added->path, folder() + u"/emoji_%1.%2"_s.arg(ms).arg(extension));
    QCOMPARE(readFile(added->path), QByteArrayLiteral("image bytes"));
    // The path shown has its links resolved, so the expected one must be resolved too; a temporary
    // folder may itself lie behind a link.
    QCOMPARE(added->displayPath(), QFileInfo(added->path).canonicalFilePath());
    // The id is a random UUID. Text that is no UUID parses to a null one, whose version differs,
    // so it fails here too.
    QCOMPARE(QUuid::fromString(added->id).version(), QUuid::Random);

    const QList<testing::RecordedRequest> uploads =
        m_world->service().requestsTo(u"/api/v1/upload/image"_s, "POST");
    QCOMPARE(uploads.size(), 1);
    // The boundary between the parts is given in the Content-Type header, so the body cannot be
    // split without it.
    const QList<testing::MultipartPart> parts =
        testing::parseMultipart(uploads.at(0).header("Content-Type"), uploads.at(0).body);
    QCOMPARE(parts.size(), 1);
    QCOMPARE(parts.at(0).name, u"file"_s);
    // For "cat.GIF" the copy is "emoji_<ms>.GIF" while the upload is named
    // "custom_emoji_<ms>.gif".
    const QString uploadName = u"custom_emoji_%1.%2"_s.arg(ms).arg(extension.toLower());
    QCOMPARE(parts.at(0).fileName, uploadName);
    // The upload's answer names a path on the server; the item must hold the full address that
    // getMediaUrl() makes of it, since a bare upload path does not count as an address.
    QCOMPARE(added->remoteUrl, api::ApiConfig::getMediaUrl(u"/uploads/image/"_s + uploadName));

    // At the head of the list, and in the cloud document.
    QCOMPARE(ids(EmojiStoreService::loadCustomEmojis()), (QStringList{added->id, u"older"_s}));
    const QJsonArray cloud = m_world->cloudDocument(u"ana"_s).value(u"custom_emojis"_s).toArray();
    QCOMPARE(cloud.size(), 2);
    // The path on this device goes to the cloud along with the address, and another device keeps
    // it as it came.
    QCOMPARE(cloud.at(0).toObject().value(u"path"_s).toString(), added->path);
    QCOMPARE(cloud.at(0).toObject().value(u"remote_url"_s).toString(), *added->remoteUrl);
}

void EmojiStoreFilesTest::addNeverOverwritesAnEarlierCopy() {
    m_world->signIn(u"ana"_s);
    const QString first = m_world->home.filePath(u"a.png"_s);
    const QString second = m_world->home.filePath(u"b.png"_s);
    writeFile(first, QByteArrayLiteral("first"));
    writeFile(second, QByteArrayLiteral("second"));
    // The virtual clock stands still: both copies are made in the same millisecond.
    const auto one = m_world->run(EmojiStoreService::addCustomEmojiFromPath(first));
    const auto two = m_world->run(EmojiStoreService::addCustomEmojiFromPath(second));
    QVERIFY(one && two);
    // A name made of the millisecond alone would be the same for both, so the second copy has to
    // be given another one.
    QVERIFY(one->path != two->path);
    QCOMPARE(readFile(one->path), QByteArrayLiteral("first"));
    QCOMPARE(readFile(two->path), QByteArrayLiteral("second"));
    // Each new item goes to the head of the list, so the later one comes first.
    QCOMPARE(ids(EmojiStoreService::loadCustomEmojis()), (QStringList{two->id, one->id}));
}

// The upload is not a condition for adding: when it fails, the copy and the list entry stay, and
// the item simply has no address.
void EmojiStoreFilesTest::failedUploadKeepsTheLocalCopy() {
    m_world->signIn(u"ana"_s);
    m_world->goOffline();
    const QString source = m_world->home.filePath(u"c.webp"_s);
    writeFile(source, QByteArrayLiteral("webp"));
    const std::optional<CustomEmojiItem> added =
        m_world->run(EmojiStoreService::addCustomEmojiFromPath(source));
    QVERIFY(added);
    // Unset, not an empty string: items are compared as a whole, and the two would differ.
    QCOMPARE(added->remoteUrl, std::nullopt);
    QVERIFY(QFileInfo::exists(added->path));
    QCOMPARE(EmojiStoreService::loadCustomEmojis(), QList<CustomEmojiItem>{*added});
}

void EmojiStoreFilesTest::addWithoutAFileOrAnAccountDoesNothing() {
    const QString source = m_world->home.filePath(u"d.png"_s);
    writeFile(source, QByteArrayLiteral("d"));
    // The source file exists, so it is the missing account that stops the add.
    QCOMPARE(m_world->run(EmojiStoreService::addCustomEmojiFromPath(source)), std::nullopt);
    // The folder may never have been created or may be empty; either way no copy was left behind.
    QVERIFY(!QFileInfo::exists(folder()) || QDir(folder()).isEmpty());

    m_world->signIn(u"ana"_s);
    QCOMPARE(
        m_world->run(EmojiStoreService::addCustomEmojiFromPath(m_world->home.filePath(u"missing.png"_s))),
        std::nullopt);
    // The home path exists but is a folder, so a check for existence alone would let it through.
    QCOMPARE(m_world->run(EmojiStoreService::addCustomEmojiFromPath(m_world->home.path())), std::nullopt);
    QVERIFY(EmojiStoreService::loadCustomEmojis().isEmpty());
    QVERIFY(m_world->service().requestsTo(u"/api/v1/upload/image"_s).isEmpty());
}

// The paths in the list can come from the cloud document, so deletion must decide by where a path
// really leads. Four emoji are deleted and all four leave the list, but just the one file that
// lies in our folder is removed from disk.
void EmojiStoreFilesTest::deleteRemovesOnlyOurFilesAndTheirFavouriteCodes() {
    const qint64 ana = m_world->signIn(u"ana"_s);
    const QString ours = folder() + u"/emoji_1.png"_s;
    writeFile(ours, QByteArrayLiteral("ours"));
    // Files of the user outside our folder, named by the cloud document: directly, by climbing
    // out of the folder and through a link inside it.
    QTemporaryDir outside;
    const QString direct = outside.filePath(u"thesis.pdf"_s);
    const QString climbed = QFileInfo(folder()).path() + u"/notes.txt"_s;  // the documents folder
    const QString linked = outside.filePath(u"photo.jpg"_s);
    for (const QString& path : {direct, climbed, linked}) {
        writeFile(path, QByteArrayLiteral("keep"));
    }
    // Comes after "ours" was written, because that call creates the folder in which the link is
    // placed.
    QVERIFY(QFile::link(linked, folder() + u"/link.png"_s));
    // Leaves out "remote_url", so an item whose path is refused has no address to be shown through
    // instead.
    const auto emoji = [](const QString& id, const QString& path) {
        return QJsonObject{{u"id"_s, id}, {u"path"_s, path}, {u"created_at"_s, u"2026-01-01T00:00:00Z"_s}};
    };
    QJsonObject document{{u"installed_pack_ids"_s, QJsonArray()},
                         {u"favorite_codes"_s,
                          QJsonArray{u"custom:ours"_s, u"custom:direct"_s, u"emoji:a"_s, u"custom:kept"_s}},
                         {u"custom_emojis"_s, QJsonArray{emoji(u"ours"_s, ours), emoji(u"direct"_s, direct),
                                                         emoji(u"climbed"_s, folder() + u"/../notes.txt"_s),
                                                         emoji(u"linked"_s, folder() + u"/link.png"_s),
                                                         emoji(u"kept"_s, u"https://cdn.test/k.png"_s)}},
                         {u"updated_at"_s, u"2026-01-01T00:00:00Z"_s}};
    m_world->cloud().documents.insert(ana, document);
    // The load brings the document's paths into the local list, which is where the deletion below
    // finds them.
    const EmojiStoreData loaded = m_world->run(EmojiStoreService::loadAll());
    QCOMPARE(loaded.customEmojis.size(), 5);
    // A path outside our folder is never shown either.
    for (const CustomEmojiItem& item : loaded.customEmojis) {
        // The paths of "climbed" and "linked" both begin with our folder's path as text; they are
        // told apart once ".." and the link are resolved.
        if (item.id != u"ours" && item.id != u"kept") {
            QCOMPARE(item.displayPath(), QString());
        }
    }
    // Forgets the requests of the load, so the count below belongs to the deletion alone.
    m_world->service().clearRequests();

    m_world->run(EmojiStoreService::deleteCustomEmojis({u"ours"_s, u"direct"_s, u"climbed"_s, u"linked"_s}));
    QVERIFY(!QFileInfo::exists(ours));
    for (const QString& path : {direct, climbed, linked}) {
        // Reading the content shows that the files were neither removed nor emptied.
        QCOMPARE(readFile(path), QByteArrayLiteral("keep"));
    }
    QCOMPARE(ids(EmojiStoreService::loadCustomEmojis()), QStringList{u"kept"_s});
    // The codes of deleted emoji go with them: "custom:ours" and "custom:direct" leave the list,
    // while "emoji:a" names no custom emoji and "custom:kept" still has its item.
    QCOMPARE(m_world->preferences().getStringList(u"favorite_emoji_codes_uuid-ana"_s),
             (QStringList{u"emoji:a"_s, u"custom:kept"_s}));
    // One sync, carrying the result.
    QCOMPARE(m_world->cloudPuts().size(), 1);
    QCOMPARE(m_world->cloudDocument(u"ana"_s).value(u"custom_emojis"_s).toArray().size(), 1);
    QCOMPARE(m_world->cloudDocument(u"ana"_s).value(u"favorite_codes"_s).toArray(),
             (QJsonArray{u"emoji:a"_s, u"custom:kept"_s}));
}

void EmojiStoreFilesTest::catalogReplacesBuiltInPacksAndDropsBadOnes() {
    m_world->signIn(u"ana"_s);
    const QList<StickerPack> packs = m_world->run(EmojiStoreService::loadPackCatalog());
    // The store's packs come first in their own order, followed by the built-in packs that it does
    // not replace. "duck" exists in both, so its built-in form is left out.
    QStringList expected{u"space"_s, u"duck"_s, u"cats"_s};
    for (const StickerPack& pack : BuiltInStickerPacks::all()) {
        if (pack.id != u"duck") {
            expected.append(pack.id);
        }
    }
    QCOMPARE(packIds(packs), expected);
    QCOMPARE(packs.at(0).name, u"Space"_s);  // the first of a repeated id wins
    QCOMPARE(packs.at(0).previewFile, u"/uploads/stickers/space/rocket.webp"_s);
    QCOMPARE(packs.at(1).name, u"Store Duck"_s);
    // The store's pack takes the place of the built-in one as a whole, not just its name.
    QVERIFY(!packs.at(1).isBuiltIn);

    // Kept for the run: no second request, also for another account.
    m_world->signOut();
    m_world->signIn(u"bob"_s);
    // The catalog belongs to no account, so the change of user must not drop it.
    QCOMPARE(m_world->run(EmojiStoreService::loadPackCatalog()), packs);
    QCOMPARE(m_world->service().requestsTo(u"/api/v1/user/emoji-store/catalog"_s).size(), 1);
}

// A failure is kept like a success: the built-in packs serve for the rest of the run, and the
// second load does not ask the service again.
void EmojiStoreFilesTest::failedCatalogGivesTheBuiltInPacksForTheRun() {
    m_world->signIn(u"ana"_s);
    m_world->service().scriptCode(u"/api/v1/user/emoji-store/catalog"_s, 500, u"down"_s);
    QCOMPARE(m_world->run(EmojiStoreService::loadPackCatalog()), BuiltInStickerPacks::all());
    // Ties the test to the number of built-in packs; adding or removing one means changing this
    // number.
    QCOMPARE(BuiltInStickerPacks::all().size(), 8);
    QCOMPARE(m_world->run(EmojiStoreService::loadPackCatalog()), BuiltInStickerPacks::all());
    // One request for two loads. The next attempt comes after the cache has been cleared or in a
    // new run.
    QCOMPARE(m_world->service().requestsTo(u"/api/v1/user/emoji-store/catalog"_s).size(), 1);
}

ZUVARO_TEST_MAIN(EmojiStoreFilesTest)
#include "tst_emoji_store_files.moc"
