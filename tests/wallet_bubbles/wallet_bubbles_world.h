#pragma once

// What the wallet card and sheet tests share: the live world of two signed-in clients in one
// private chat, wallet records for the double and the message content, a window for the rows
// and sheets, and the count of the double's requests.

#include "app/core/i18n/app_localizations.h"
#include "app/core/services/api/token_storage.h"
#include "app/core/services/api_providers.h"
#include "app/features/chat/models/message_item.h"
#include "app/features/chat/widgets/message_bubble/message_bubble.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_content.h"
#include "app/features/chat/widgets/message_bubble/message_bubble_wallet.h"
#include "app/features/chat/widgets/message_bubble/wallet_status_cache.h"
#include "app/shared/widgets/modal_bottom_sheet.h"
#include "framework/state/provider_container.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_wallet_routes.h"
#include "tests/support/haptics_recorder.h"
#include "tests/support/message_live_world.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <memory>

namespace wallet_world {

using namespace Qt::StringLiterals;

inline const QString kCreated = u"2024-05-01T08:30:00Z"_s;

// A red packet of the double from Bob (20002) in the world's chat.
inline QJsonObject redPacketJson(const QString& id, const QJsonObject& overrides = {}) {
    QJsonObject record{
        {u"id"_s, id},
        {u"sender_id"_s, u"20002"_s},
        {u"sender_name"_s, u"Nick bob"_s},
        {u"sender_avatar"_s, QJsonValue()},
        {u"chat_id"_s, QString()},
        {u"type"_s, u"normal"_s},
        {u"total_amount"_s, 10.0},
        {u"total_count"_s, 2},
        {u"remaining_amount"_s, 10.0},
        {u"remaining_count"_s, 2},
        {u"message"_s, u"Happy new year"_s},
        {u"status"_s, u"active"_s},
        {u"expired_at"_s, QJsonValue()},
        {u"created_at"_s, kCreated},
    };
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

// A transfer from Bob (20002) to Alice (20001).
inline QJsonObject transferJson(const QString& id, const QJsonObject& overrides = {}) {
    QJsonObject record{
        {u"id"_s, id},
        {u"sender_id"_s, u"20002"_s},
        {u"sender_name"_s, u"Nick bob"_s},
        {u"sender_avatar"_s, QJsonValue()},
        {u"receiver_id"_s, u"20001"_s},
        {u"receiver_name"_s, u"Nick alice"_s},
        {u"receiver_avatar"_s, QJsonValue()},
        {u"amount"_s, 12.5},
        {u"remark"_s, u"Lunch"_s},
        {u"status"_s, u"pending"_s},
        {u"expired_at"_s, QJsonValue()},
        {u"created_at"_s, kCreated},
    };
    for (auto it = overrides.begin(); it != overrides.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

inline QString text(const QJsonObject& object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

inline zuvaro::app::RedPacketInfo redPacketOf(const QJsonObject& json) {
    return *zuvaro::app::RedPacketInfo::fromJson(QJsonValue(json));
}

inline zuvaro::app::TransferInfo transferOf(const QJsonObject& json) {
    return *zuvaro::app::TransferInfo::fromJson(QJsonValue(json));
}

// One test's world: the live world, the window, the test's haptics.
class WalletWorld {
public:
    WalletWorld() {
        window.resize(420, 760);
        window.show();
    }

    // The two clients share the process's secure store, where Bob's sign-in came last: the cards'
    // own clients read the stored token, so it is made Alice's, whose installation the rows use.
    bool start() {
        if (!live.start())
            return false;
        const QString token = live.env.service.issueToken(live.alice().userId);
        return live.await(container().read(zuvaro::app::tokenStorageProvider).saveToken(token));
    }
    LiveClient& alice() { return live.alice(); }
    zuvaro::ProviderContainer& container() { return *live.alice().container; }
    zuvaro::testing::FakeService& service() { return live.env.service; }
    zuvaro::app::WalletStatusCache& cache() {
        return container().read(zuvaro::app::walletStatusCacheProvider);
    }

    // A red-packet or transfer message of the chat with `content`, from Bob unless `outgoing`.
    zuvaro::app::MessageItem message(const QString& id, zuvaro::app::MessageItemType type,
                                     const QString& content, bool outgoing = false) {
        zuvaro::app::MessageItem item;
        item.id = id;
        item.chatId = live.chatId();
        item.type = type;
        item.content = content;
        item.isOutgoing = outgoing;
        item.senderId = outgoing ? u"20001"_s : u"20002"_s;
        item.senderName = outgoing ? u"Nick alice"_s : u"Nick bob"_s;
        item.status = zuvaro::app::MessageStatus::sent;
        item.createdAt = zuvaro::Timestamp::fromMillisecondsSinceEpoch(1714552200000);
        return item;
    }

    // The row of `item` in the window.
    zuvaro::app::MessageBubble* row(const zuvaro::app::MessageItem& item, bool isGroup = false) {
        zuvaro::app::MessageBubble::Options options;
        options.message = item;
        options.isGroup = isGroup;
        auto* bubble = new zuvaro::app::MessageBubble(container(), options, &window);
        bubble->resize(400, bubble->sizeHint().height());
        bubble->show();
        return bubble;
    }

    static zuvaro::app::WalletCardFacts facts(const zuvaro::app::MessageBubble* bubble) {
        return zuvaro::app::walletCardFacts(*bubble->content());
    }

    // A click on the row's card, as a user taps it.
    static void tap(zuvaro::app::MessageBubble* bubble) {
        const zuvaro::app::WalletCardFacts shown = facts(bubble);
        QVERIFY(shown.card);
        const auto* card = static_cast<const QWidget*>(shown.card.data());
        const QPoint at = card->mapTo(bubble, card->rect().center());
        QTest::mouseClick(bubble, Qt::LeftButton, {}, at);
    }

    // The sheet open over the window, or null.
    zuvaro::app::ModalBottomSheet* openSheet() {
        for (auto* sheet : window.findChildren<zuvaro::app::ModalBottomSheet*>()) {
            if (!sheet->isDismissed())
                return sheet;
        }
        return nullptr;
    }

    int requests(const QString& path, const QByteArray& method = "GET") {
        return int(service().requestsTo(u"/api/v1"_s + path, method).size());
    }

    // Moves the clock until `done` holds (at most `limit` of virtual time).
    bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5),
               std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
        return live.env.advanceUntil(done, limit, step);
    }
    // Real I/O with the clock standing.
    bool settle(const std::function<bool()>& done) { return live.settle(done); }

    LiveWorld live;
    QWidget window;
    zuvaro::testing::HapticsRecorder haptics;
};

}  // namespace wallet_world
