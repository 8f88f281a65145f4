// JSON that the client stores and reads back, possibly written by another version: the chat
// list's cache in the preferences ("chat_window_<account>"), the cached system settings and an
// offline queue entry. The first byte picks the reader; the rest is the stored text.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/offline_queue/offline_message.h"
#include "app/core/services/settings/system_settings.h"
#include "app/features/chat/providers/chat_list_json_cache.h"
#include "fuzz/fuzz_support.h"

#include <QString>

using namespace zuvaro::app;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zuvaro::fuzz::startCoreApplication(argc, argv);
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const QByteArray text = zuvaro::fuzz::inputBytes(data + 1, size - 1);
    QString error;
    switch (data[0] % 3) {
        case 0:
            if (const std::optional<QList<ChatItem>> rows =
                    decodeChatListCache(QString::fromUtf8(text), &error)) {
                // What is read is written again at the next save.
                encodeChatListCache(*rows);
                splitChatLists(*rows);
            }
            break;
        case 1:
            SystemSettings::fromJsonText(text, &error);
            break;
        default:
            if (const std::optional<OfflineMessage> message = OfflineMessage::fromJson(text)) {
                message->toJson();
            }
            break;
    }
    return 0;
}
