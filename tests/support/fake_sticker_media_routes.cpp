#include "tests/support/fake_emoji_store_routes.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_upload_media_routes.h"

namespace zuvaro::testing {

// The default catalog's sticker and preview files under "/uploads/" served as pictures on the
// media host, each pack in a colour of its own, so the store and the panel show real previews.
void registerStickerMediaRoutes(FakeService& service) {
    const quint32 colours[] = {0xF4B400, 0x34A853, 0x4285F4, 0xEA4335, 0x9C27B0};
    int pack = 0;
    for (const QJsonValue& value : defaultEmojiStoreCatalog()) {
        const QJsonObject object = value.toObject();
        QStringList files;
        for (const QJsonValue& file : object.value(QStringLiteral("sticker_files")).toArray())
            files.append(file.toString());
        files.append(object.value(QStringLiteral("preview_file")).toString());
        for (const QString& file : files) {
            if (file.startsWith(QStringLiteral("/uploads/")))
                seedFakeMediaPicture(service, file.mid(1), 96, 96, colours[pack % 5]);
        }
        ++pack;
    }
}

}  // namespace zuvaro::testing
