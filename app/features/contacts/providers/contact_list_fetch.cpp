// Reading the whole contact list from the service, page by page, and telling whether a new
// list differs from the shown one.
#include "app/core/services/api/api_client.h"
#include "app/features/contacts/providers/contact_list_provider.h"
#include "framework/json.h"

#include <QJsonArray>
#include <QSet>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// Shared by the paged requests and the single request without paging.
const QString kListPath = u"/contact/list"_s;

// One parsed answer. When error is set, the contacts hold only what was read before the fault and
// must not be used; an absent total means the service gave no usable number.
struct PageRead {
    std::optional<QString> error;
    QList<ContactItem> contacts;
    std::optional<qint64> total;
};

// `data` of one answer: its "list" of contact objects (none: an empty page) and "total".
PageRead readPage(const QJsonValue& data) {
    PageRead page;
    if (!data.isObject()) {
        page.error = u"data: expected object"_s;
        return page;
    }
    const QJsonObject object = data.toObject();
    const QJsonValue list = object.value(u"list");
    if (!list.isUndefined() && !list.isNull()) {
        if (!list.isArray()) {
            page.error = u"data.list: expected array"_s;
            return page;
        }
        const QJsonArray items = list.toArray();
        page.contacts.reserve(items.size());
        for (qsizetype i = 0; i < items.size(); ++i) {
            // Names the entry in the error, counted from zero: a bad third entry reads
            // "data.list[2]: expected object".
            const QString label = u"data.list[%1]"_s.arg(i);
            if (!items.at(i).isObject()) {
                page.error = label + u": expected object"_s;
                return page;
            }
            QString error;
            std::optional<ContactItem> contact = ContactItem::fromJson(items.at(i).toObject(), &error);
            // One unreadable contact fails the whole page. Skipping it would pass off a shortened
            // list as complete, and that list would then replace the shown one.
            if (!contact) {
                page.error = label + u"."_s + error;
                return page;
            }
            page.contacts.append(std::move(*contact));
        }
    }
    // A number no 64-bit integer holds counts as no total.
    const QJsonValue total = object.value(u"total");
    if (total.isDouble()) {
        page.total = json::truncatedInteger(total.toDouble());
    }
    return page;
}

// A successful answer with JSON null as its data counts as no data, just like a failed request.
bool hasData(const api::ApiResponse<QJsonValue>& response) {
    return response.isSuccess() && response.data() && !response.data()->isNull() &&
           !response.data()->isUndefined();
}

QString clientGone() {
    return u"Client unavailable."_s;
}

}  // namespace

// Collects pages until one of several signs says the list is complete. A result with an error must
// not be used as a list, so callers test the error before the contacts. The client is held by
// QPointer and checked before each request, since it may go away during a wait.
QCoro::Task<ContactFetchResult> ContactListNotifier::fetchAllContacts(QPointer<api::ApiClient> client) {
    ContactFetchResult result;
    QSet<QString> keys;
    int page = 1;
    std::optional<QString> failure;
    while (true) {
        if (!client) {
            result.error = clientGone();
            co_return result;
        }
        QUrlQuery query;
        query.addQueryItem(u"page"_s, QString::number(page));
        query.addQueryItem(u"page_size"_s, QString::number(kPageSize));
        const api::ApiResponse<QJsonValue> response = co_await client->get(kListPath, query);
        ++result.requests;
        if (!hasData(response)) {
            failure = response.message();
            break;
        }
        PageRead read = readPage(*response.data());
        if (read.error) {
            result.error = *read.error;
            co_return result;
        }
        int added = 0;
        for (ContactItem& contact : read.contacts) {
            // The trimmed uuid identifies a contact, or the id when the uuid is missing or blank.
            // A contact that moves to the next page between two requests is therefore kept once.
            const QString uuid = contact.uuid ? contact.uuid->trimmed() : QString();
            const QString key = uuid.isEmpty() ? contact.id : uuid;
            if (keys.contains(key)) {
                continue;
            }
            keys.insert(key);
            result.contacts.append(std::move(contact));
            ++added;
        }
        // A page that brings nothing new ends the loop. Without this, a service that ignores the
        // page number and repeats the same full page would be asked forever.
        if (read.contacts.isEmpty() || added == 0) {
            co_return result;
        }
        // Compares the count without duplicates: with a total of 57, reading stops as soon as 57
        // different contacts are held, which saves a request for an empty page.
        if (read.total && result.contacts.size() >= *read.total) {
            co_return result;
        }
        ++page;
        // A page that is not full is the last one. Moving contacts out above left the size of the
        // list unchanged, so it still tells how many arrived.
        if (read.contacts.size() < kPageSize) {
            co_return result;
        }
    }

    // The number was raised after each complete page, so a failure on the third request reads
    // "page 3: " and the message. A failure on the first page goes on to the request without
    // paging.
    if (page > 1) {
        // A later page failed: what came before is no whole list and must not replace one.
        result.error = u"page %1: %2"_s.arg(page).arg(failure.value_or(QString()));
        result.contacts.clear();
        co_return result;
    }
    if (!client) {
        result.error = clientGone();
        co_return result;
    }
    // Some servers answer the list only without paging; that answer is taken as it comes.
    const api::ApiResponse<QJsonValue> fallback = co_await client->get(kListPath);
    ++result.requests;
    if (!hasData(fallback)) {
        co_return result;
    }
    PageRead read = readPage(*fallback.data());
    if (read.error) {
        result.error = *read.error;
        co_return result;
    }
    result.contacts = std::move(read.contacts);
    co_return result;
}

// Compares position by position, so a changed order counts as a change too. Only the listed fields
// matter: a new phone number or last-seen time alone does not count.
bool ContactListNotifier::hasListChanges(const QList<ContactItem>& current, const QList<ContactItem>& next) {
    if (current.size() != next.size()) {
        return true;
    }
    for (qsizetype i = 0; i < current.size(); ++i) {
        const ContactItem& a = current.at(i);
        const ContactItem& b = next.at(i);
        if (a.id != b.id || a.name != b.name || a.remark != b.remark || a.avatar != b.avatar ||
            a.isOnline != b.isOnline || a.nicknameColor != b.nicknameColor ||
            a.emojiAvatar != b.emojiAvatar || a.vip != b.vip) {
            return true;
        }
    }
    return false;
}

}  // namespace zuvaro::app
