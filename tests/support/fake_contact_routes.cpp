// The contact family of the double, per signed-in user (requireAuth). Refusals are envelopes on
// HTTP 200 with the service's own messages:
//   GET    /api/v1/contact/list?page&page_size  {"list", "total", "page", "page_size"}: the page
//          (page_size default 20) of the user's list; ContactState can make the list ignore
//          paging, fail one page (500 "服务器繁忙") or leave out "total"
//   GET    /api/v1/contact/list                 {"list"}: the whole list, without paging
//   POST   /api/v1/contact/add {"user_id"}      adds a user of the store (by id or uuid) as a
//          contact: 400 "参数错误" without a user id, 404 "用户不存在", 409 "User is already a Contact"
//   PUT    /api/v1/contact/{id}/remark {"remark"}  sets the remark of the contact whose "id" or
//          "uuid" is {id}; 404 "联系人不存在"
//   DELETE /api/v1/contact/{id}                 removes that contact; 404 "联系人不存在"
#include "tests/support/fake_contact_routes.h"

#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QJsonArray>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

// Brings ids to one text form, since they arrive as numbers or as strings: 10001 and "10001" both
// give "10001". Any other kind of value gives an empty string, which the callers treat as no id.
QString textOf(const QJsonValue& value) {
    if (value.isString()) {
        return value.toString();
    }
    if (value.isDouble()) {
        return QString::number(value.toInteger());
    }
    return {};
}

// Without the check for an empty id, a contact lacking "id" or "uuid" would match it, because
// textOf gives an empty string for a missing field.
bool names(const QJsonObject& contact, const QString& id) {
    return !id.isEmpty() && (textOf(contact.value(u"id")) == id || textOf(contact.value(u"uuid")) == id);
}

FakeReply list(FakeService& service, const FakeRequest& request) {
    const ContactState& state = fakeContacts(service);
    const QList<QJsonObject> all = state.lists.value(*request.userId);
    QJsonArray items;
    // The presence of "page" alone chooses between the two answer shapes; a request with just
    // "page_size" still gets the whole list, and failingPage and the "total" settings do not touch
    // it.
    if (!request.query.hasQueryItem(u"page"_s)) {
        for (const QJsonObject& contact : all) {
            items.append(contact);
        }
        return FakeReply::ok(QJsonObject{{u"list"_s, items}});
    }
    // Text that is not a number reads as 0, so a missing or odd page becomes 1, and a size of zero
    // or below becomes 20.
    const int page = qMax(1, request.query.queryItemValue(u"page"_s).toInt());
    int pageSize = request.query.queryItemValue(u"page_size"_s).toInt();
    pageSize = pageSize > 0 ? pageSize : 20;
    // Compared after the clamp, so a request for page 0 also fails when failingPage is 1.
    if (state.failingPage && *state.failingPage == page) {
        return FakeReply::failure(500, u"服务器繁忙"_s);
    }
    // Page 2 with size 20 starts at index 20 and stops before 40. The cast comes before the
    // multiplication so that a large page number is not multiplied as int. A start past the end
    // leaves the list empty, and the answer is still a success.
    const qsizetype first = state.ignorePaging ? 0 : qsizetype(page - 1) * pageSize;
    for (qsizetype i = first; i < all.size() && i < first + pageSize; ++i) {
        items.append(all.at(i));
    }
    QJsonObject data{{u"list"_s, items}, {u"page"_s, page}, {u"page_size"_s, pageSize}};
    if (state.sendTotal) {
        // The override is a double, so a test can also send a total that is fractional or does not
        // fit the list.
        data.insert(u"total"_s,
                    state.totalOverride ? QJsonValue(*state.totalOverride) : QJsonValue(all.size()));
    }
    return FakeReply::ok(data);
}

FakeReply add(FakeService& service, const FakeRequest& request) {
    const QString userId = textOf(request.json.toObject().value(u"user_id"));
    if (userId.isEmpty()) {
        return FakeReply::failure(400, u"参数错误"_s);
    }
    // The given id or uuid is resolved to the numeric id first, so the checks below work the same
    // whichever of the two was sent.
    std::optional<qint64> target;
    for (const QJsonObject& user : service.store().users()) {
        if (names(user, userId)) {
            target = user.value(u"id").toInteger();
        }
    }
    // Callers who name themselves get the same answer as for an unknown user.
    if (!target || *target == *request.userId) {
        return FakeReply::failure(404, u"用户不存在"_s);
    }
    // This reference points into the hash, where inserting another account's list may move it, so
    // nothing may add to lists until the append below is done.
    QList<QJsonObject>& contacts = fakeContacts(service).lists[*request.userId];
    for (const QJsonObject& contact : contacts) {
        if (names(contact, QString::number(*target))) {
            return FakeReply::failure(409, u"User is already a Contact"_s);
        }
    }
    const QJsonObject user = service.store().user(*target);
    // The id is stored as text, as in sampleContact, although the store's users carry it as a
    // number.
    QJsonObject contact{{u"id"_s, QString::number(*target)}};
    for (const QString& key : {u"uuid"_s, u"nickname"_s, u"username"_s, u"avatar"_s, u"bio"_s, u"phone"_s,
                               u"nickname_color"_s, u"emoji_avatar"_s, u"vip"_s}) {
        // Fields the user does not have stay absent from the contact instead of being sent as
        // null.
        if (user.contains(key)) {
            contact.insert(key, user.value(key));
        }
    }
    contacts.append(contact);
    return FakeReply::ok();
}

FakeReply remark(FakeService& service, const FakeRequest& request) {
    const QString id = request.pathArg(u"id"_s);
    const QJsonValue remark = request.json.toObject().value(u"remark");
    bool found = false;
    // The loop does not stop at the first match, so duplicates seeded for one contact all get the
    // remark. An account without a list gets an empty one here and ends in the 404.
    for (QJsonObject& contact : fakeContacts(service).lists[*request.userId]) {
        if (names(contact, id)) {
            // A remark that is missing or not a string is stored as empty text, which clears the
            // earlier one.
            contact.insert(u"remark"_s, remark.toString());
            found = true;
        }
    }
    return found ? FakeReply::ok() : FakeReply::failure(404, u"联系人不存在"_s);
}

FakeReply remove(FakeService& service, const FakeRequest& request) {
    const QString id = request.pathArg(u"id"_s);
    // Takes out each matching entry, so a contact seeded twice is gone after one request, and a
    // second request for it gets the 404.
    const qsizetype removed = fakeContacts(service).lists[*request.userId].removeIf(
        [&id](const QJsonObject& contact) { return names(contact, id); });
    return removed > 0 ? FakeReply::ok() : FakeReply::failure(404, u"联系人不存在"_s);
}

int pushTopLevel(FakeService& service, qint64 toUserId, QJsonObject frame) {
    return service.realtime().pushFrameToUser(toUserId, frame);
}

}  // namespace

ContactState& fakeContacts(FakeService& service) {
    return service.familyState<ContactState>();
}

void addFakeContact(FakeService& service, qint64 ownerId, const QJsonObject& contact) {
    fakeContacts(service).lists[ownerId].append(contact);
}

QJsonObject sampleContact(int index) {
    const QString n = QString::number(index);
    return QJsonObject{{u"id"_s, QString::number(10'000 + index)},
                       {u"uuid"_s, QString(u"u-"_s + n)},
                       {u"nickname"_s, QString(u"Contact "_s + n)},
                       {u"username"_s, QString(u"contact"_s + n)}};
}

// Without a value for online the frame has no "is_online" at all, which lets a test tell a missing
// field from false.
int pushUserStatus(FakeService& service, qint64 toUserId, const QString& userId, std::optional<bool> online) {
    QJsonObject frame{{u"type"_s, u"user_status"_s}, {u"user_id"_s, userId}};
    if (online) {
        frame.insert(u"is_online"_s, *online);
    }
    return pushTopLevel(service, toUserId, frame);
}

int pushUserProfile(FakeService& service, qint64 toUserId, const QString& userId, const QJsonObject& fields) {
    QJsonObject frame = fields;
    // Set after the copy, so a "type" or "user_id" inside fields cannot replace the frame's own.
    frame.insert(u"type"_s, u"user_profile"_s);
    frame.insert(u"user_id"_s, userId);
    return pushTopLevel(service, toUserId, frame);
}

// The handlers dereference request.userId without checking it, so each of them has to be
// registered through requireAuth.
void registerContactRoutes(FakeService& service) {
    FakeService* s = &service;
    service.registerRoute("GET", u"/api/v1/contact/list"_s,
                          requireAuth([s](const FakeRequest& request) { return list(*s, request); }));
    service.registerRoute("POST", u"/api/v1/contact/add"_s,
                          requireAuth([s](const FakeRequest& request) { return add(*s, request); }));
    service.registerRoute("PUT", u"/api/v1/contact/{id}/remark"_s,
                          requireAuth([s](const FakeRequest& request) { return remark(*s, request); }));
    service.registerRoute("DELETE", u"/api/v1/contact/{id}"_s,
                          requireAuth([s](const FakeRequest& request) { return remove(*s, request); }));
}

}  // namespace zuvaro::testing
