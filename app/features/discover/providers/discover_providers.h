#pragma once

#include "framework/state/provider.h"
#include "framework/state/reloading_value.h"

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <array>
#include <optional>

class QDebug;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::api {
class ApiClient;
}

namespace zuvaro::app {

// One banner of the discover page, as "/app/discovery/banners" lists it.
struct DiscoverBanner {
    QString id;         // the text of "id", else the trimmed title as read
    QString title;      // trimmed; a default title in the current language when empty
    QString url;        // trimmed
    QString image_url;  // trimmed, made absolute; empty stays empty

    static DiscoverBanner fromJson(const QJsonObject& json);
    friend bool operator==(const DiscoverBanner&, const DiscoverBanner&) = default;
};

// One link entry of the discover page, as "/app/discovery" lists it.
struct DiscoverEntry {
    QString id;
    QString title;
    QString url;
    std::optional<QString> icon_url;  // none when empty, else made absolute
    QString open_mode;                // "webview" when absent
    QColor color;                     // one of five, from the id

    // Nothing depends on it: every link opens in the system's handler.
    bool openExternally() const { return open_mode == QStringLiteral("external"); }

    static DiscoverEntry fromJson(const QJsonObject& json);
    friend bool operator==(const DiscoverEntry&, const DiscoverEntry&) = default;
};

QDebug operator<<(QDebug debug, const DiscoverBanner& banner);
QDebug operator<<(QDebug debug, const DiscoverEntry& entry);

// The five entry colours.
const std::array<QColor, 5>& discoverEntryColors();
// Jenkins' one-at-a-time hash of the id's UTF-16 units, its low 30 bits, 0 made 1.
quint32 discoverIdHash(const QString& id);
// The colour's index for an id: the hash mod 5.
int discoverColorIndex(const QString& id);

// The lists as the service answers them: elements that are not objects are skipped, banners
// without an image and entries without a link are dropped; any other answer is an empty list.
QList<DiscoverBanner> readDiscoverBanners(qint64 code, const std::optional<QJsonValue>& data);
QList<DiscoverEntry> readDiscoverEntries(qint64 code, const std::optional<QJsonValue>& data);

// A list of the discover page: fetched once when first read and refreshed in place, the
// previous list staying on screen (`isReloading`) until the new one arrives. Never an error.
template <typename Record>
class DiscoverListNotifier : public ReloadingValue<QList<Record>> {
public:
    DiscoverListNotifier(api::ApiClient& client, QString path, QObject* parent = nullptr);
    ~DiscoverListNotifier() override;

    // Completes once the new list is shown.
    QCoro::Task<void> refresh();
    const QString& path() const { return m_path; }

private:
    QCoro::Task<AsyncValue<QList<Record>>> fetch();

    QPointer<api::ApiClient> m_client;
    QString m_path;
};

using DiscoverBannersNotifier = DiscoverListNotifier<DiscoverBanner>;
using DiscoverEntriesNotifier = DiscoverListNotifier<DiscoverEntry>;
extern template class DiscoverListNotifier<DiscoverBanner>;
extern template class DiscoverListNotifier<DiscoverEntry>;

extern const Provider<DiscoverEntriesNotifier> discoverEntriesProvider;
extern const Provider<DiscoverBannersNotifier> discoverBannersProvider;

// Refreshes the entries and then the banners, both requests under way at once; completes when
// both lists are ready.
QCoro::Task<void> refreshDiscoverEntries(ProviderContainer& container);

}  // namespace zuvaro::app
