/*
 * Fetches the discover page's banners and link entries from the API and turns the answer into
 * typed records. A provider builds one notifier per list; its constructor starts the first fetch,
 * and later refreshes go through the same refresh, recompute and fetch path. The fetched JSON
 * passes through a shared list reader, which builds each record and drops those the page could not
 * use. A bad code, an odd shape or a caught exception ends as an empty list, so callers need no
 * error branch.
 */
#include "app/features/discover/providers/discover_providers.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/api_config.h"
#include "app/core/services/api_providers.h"
#include "framework/async.h"
#include "framework/diagnostics.h"
#include "framework/state/provider_container.h"

#include <QDebug>
#include <QJsonArray>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// The text form of a value: strings as they are, whole numbers without a fraction.
QString discoverText(const QJsonValue& value) {
    // 3.0 becomes "3" and 2.5 stays "2.5", so a numeric id reads the same as one sent as a string.
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        const double number = value.toDouble();
        return number == qint64(number) ? QString::number(qint64(number)) : QString::number(number);
    }
    if (value.isBool()) {
        return value.toBool() ? u"true"_s : u"false"_s;
    }
    // Null, missing, array and object values all become empty text, which the callers treat as
    // absent.
    return {};
}

// The id rule of both records: "id" as text, else the trimmed title as read.
QString discoverId(const QJsonObject& json) {
    const QString id = discoverText(json.value(u"id"_s));
    return id.isEmpty() ? discoverText(json.value(u"title"_s)).trimmed() : id;
}

// Shared by both record types. The filter runs after fromJson, so it judges trimmed and defaulted
// fields rather than the raw JSON. The order of the answer is kept and duplicates stay.
template <typename Record>
QList<Record> readDiscoverList(qint64 code, const std::optional<QJsonValue>& data,
                               bool (*keep)(const Record&)) {
    QList<Record> records;
    if (code != 0 || !data || !data->isArray()) {
        return records;
    }
    for (const QJsonValue& element : data->toArray()) {
        if (!element.isObject()) {
            continue;
        }
        Record record = Record::fromJson(element.toObject());
        if (keep(record)) {
            records.append(record);
        }
    }
    return records;
}

// Gives refresh a task of the same type as fetch for the case where there is no notifier left to
// fetch with.
template <typename Record>
QCoro::Task<AsyncValue<QList<Record>>> discoverEmptyList() {
    co_return AsyncValue<QList<Record>>::data({});
}

}  // namespace

DiscoverBanner DiscoverBanner::fromJson(const QJsonObject& json) {
    DiscoverBanner banner;
    // The id comes from the raw JSON, not from the default title set below, so it does not change
    // with the language. A record with neither id nor title gets an empty id.
    banner.id = discoverId(json);
    banner.title = discoverText(json.value(u"title"_s)).trimmed();
    if (banner.title.isEmpty()) {
        banner.title = pickText(u"Discover Banner"_s, u"发现轮播图"_s, u"發現輪播圖"_s);
    }
    banner.url = discoverText(json.value(u"url"_s)).trimmed();
    const QString image = discoverText(json.value(u"image_url"_s)).trimmed();
    // An empty image must stay empty here, because readDiscoverBanners drops banners by that test.
    banner.image_url = image.isEmpty() ? QString() : api::ApiConfig::getMediaUrl(image);
    return banner;
}

DiscoverEntry DiscoverEntry::fromJson(const QJsonObject& json) {
    DiscoverEntry entry;
    entry.id = discoverId(json);
    entry.title = discoverText(json.value(u"title"_s)).trimmed();
    if (entry.title.isEmpty()) {
        entry.title = pickText(u"Discover Entry"_s, u"发现入口"_s, u"發現入口"_s);
    }
    entry.url = discoverText(json.value(u"url"_s)).trimmed();
    const QString icon = discoverText(json.value(u"icon_url"_s)).trimmed();
    if (!icon.isEmpty()) {
        entry.icon_url = api::ApiConfig::getMediaUrl(icon);
    }
    const QJsonValue mode = json.value(u"open_mode"_s);
    // Only a missing or null mode falls back to "webview"; an empty string is kept as it is.
    entry.open_mode = mode.isUndefined() || mode.isNull() ? u"webview"_s : discoverText(mode);
    // Needs entry.id to be set already, since the colour is derived from it.
    entry.color = discoverEntryColors().at(discoverColorIndex(entry.id));
    return entry;
}

QDebug operator<<(QDebug debug, const DiscoverBanner& banner) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "DiscoverBanner(" << banner.id << ", " << banner.title << ", " << banner.url << ", "
                    << banner.image_url << ')';
    return debug;
}

QDebug operator<<(QDebug debug, const DiscoverEntry& entry) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "DiscoverEntry(" << entry.id << ", " << entry.title << ", " << entry.url << ", "
                    << entry.icon_url.value_or(u"-"_s) << ", " << entry.open_mode << ')';
    return debug;
}

// The order matters: an entry's colour is a position in this array, so moving one recolours
// entries. The length must agree with the 5 in discoverColorIndex. Being a local static, the array
// is built on first call and the reference stays valid afterwards.
const std::array<QColor, 5>& discoverEntryColors() {
    static const std::array<QColor, 5> colors{QColor(0xFF5E6DF6u), QColor(0xFF00A6B4u), QColor(0xFF11A66Au),
                                              QColor(0xFF3B73F6u), QColor(0xFF9B5DE5u)};
    return colors;
}

// Relies on quint32 arithmetic wrapping at 32 bits. For "a" the mixing ends at 0xCA2E9442 and the
// mask leaves 0x0A2E9442, which is 0 mod 5, the first colour. An empty id skips the loop, gives 0,
// is returned as 1 and so takes the second colour.
quint32 discoverIdHash(const QString& id) {
    quint32 h = 0;
    for (const QChar unit : id) {
        h += unit.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= 0x3FFFFFFFu;
    return h == 0 ? 1 : h;
}

int discoverColorIndex(const QString& id) {
    return int(discoverIdHash(id) % 5);
}

QList<DiscoverBanner> readDiscoverBanners(qint64 code, const std::optional<QJsonValue>& data) {
    return readDiscoverList<DiscoverBanner>(
        code, data, [](const DiscoverBanner& banner) { return !banner.image_url.isEmpty(); });
}

QList<DiscoverEntry> readDiscoverEntries(qint64 code, const std::optional<QJsonValue>& data) {
    return readDiscoverList<DiscoverEntry>(code, data,
                                           [](const DiscoverEntry& entry) { return !entry.url.isEmpty(); });
}

// The client is held through a QPointer and not owned. Both members are set before the body starts
// the first refresh, whose fetch reads them.
template <typename Record>
DiscoverListNotifier<Record>::DiscoverListNotifier(api::ApiClient& client, QString path, QObject* parent)
    : ReloadingValue<QList<Record>>(parent), m_client(&client), m_path(std::move(path)) {
    // Computed once, on first use.
    fireAndForget(refresh());
}

template <typename Record>
DiscoverListNotifier<Record>::~DiscoverListNotifier() = default;

template <typename Record>
QCoro::Task<void> DiscoverListNotifier<Record>::refresh() {
    // The compute function holds a guarded pointer instead of a bare this, so running it after the
    // notifier is gone yields an empty list rather than a call on a dead object.
    const QPointer<DiscoverListNotifier<Record>> self(this);
    typename ReloadingValue<QList<Record>>::Compute compute =
        [self]() -> QCoro::Task<AsyncValue<QList<Record>>> {
        return self ? self->fetch() : discoverEmptyList<Record>();
    };
    // The this-> is required because recompute belongs to a base class that depends on the
    // template parameter.
    return this->recompute(std::move(compute));
}

template <typename Record>
QCoro::Task<AsyncValue<QList<Record>>> DiscoverListNotifier<Record>::fetch() {
    // Both members are copied into the coroutine's frame, so nothing after the co_await touches
    // the notifier, which may be destroyed while the request is under way.
    const QPointer<api::ApiClient> client = m_client;
    const QString path = m_path;
    if (!client) {
        co_return AsyncValue<QList<Record>>::data({});
    }
    try {
        const api::ApiResponse<QJsonValue> response = co_await client->get<QJsonValue>(path);
        // The branch has to be chosen at compile time: the two readers return different list
        // types, and the unused one would not convert to this Record's list.
        if constexpr (std::is_same_v<Record, DiscoverBanner>) {
            co_return AsyncValue<QList<Record>>::data(readDiscoverBanners(response.code(), response.data()));
        } else {
            co_return AsyncValue<QList<Record>>::data(readDiscoverEntries(response.code(), response.data()));
        }
    } catch (const std::exception& error) {
        debugPrint(u"[Discover] "_s + path + u" failed: "_s + QString::fromUtf8(error.what()));
    }
    co_return AsyncValue<QList<Record>>::data({});
}

// The template's members are defined only in this source, so each record type needs its
// instantiation here, matching the extern declarations in the header.
template class DiscoverListNotifier<DiscoverBanner>;
template class DiscoverListNotifier<DiscoverEntry>;

const Provider<DiscoverEntriesNotifier> discoverEntriesProvider(
    u"discoverEntriesProvider"_s, [](ProviderContainer& container) {
        return std::make_unique<DiscoverEntriesNotifier>(container.read(apiClientProvider),
                                                         u"/app/discovery"_s);
    });
const Provider<DiscoverBannersNotifier> discoverBannersProvider(
    u"discoverBannersProvider"_s, [](ProviderContainer& container) {
        return std::make_unique<DiscoverBannersNotifier>(container.read(apiClientProvider),
                                                         u"/app/discovery/banners"_s);
    });

QCoro::Task<void> refreshDiscoverEntries(ProviderContainer& container) {
    // The entries first, then the banners; both requests run at once.
    QCoro::Task<void> entries = container.read(discoverEntriesProvider).refresh();
    // Both tasks are created before the first co_await; awaiting the entries first would hold back
    // the banners' request. The container is not used after this line, so it is not needed across
    // the suspension.
    QCoro::Task<void> banners = container.read(discoverBannersProvider).refresh();
    co_await std::move(entries);
    co_await std::move(banners);
}

}  // namespace zuvaro::app
