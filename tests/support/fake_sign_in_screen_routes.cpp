/*
 * Answers the agreement, username and QR sign-in requests of the sign-in screens. Ticket and
 * agreement records live in one SignInScreenState per FakeService, reached through familyState(),
 * so routes and test helpers see the same data. The create route files a pending ticket; a test
 * then plays the phone by calling confirmQrLogin() or expireQrLogin() with that ticket. Users and
 * tokens stay in the store.
 */
#include "tests/support/fake_sign_in_screen_routes.h"

#include "tests/support/fake_profile_editor_routes.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QRegularExpression>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

// A ticket can be confirmed once: the second call finds it no longer pending and returns false, so
// no further token is issued.
bool confirmQrLogin(FakeService& service, const QString& ticket, qint64 userId) {
    SignInScreenState& state = service.familyState<SignInScreenState>();
    const auto it = state.qrTickets.find(ticket);
    if (it == state.qrTickets.end() || it->status != u"pending"_s || !service.store().hasUser(userId)) {
        return false;
    }
    it->status = u"confirmed"_s;
    it->confirmedBy = userId;
    // The user was checked above, which issueToken() needs: for an unknown id it returns an empty
    // string.
    it->token = service.store().issueToken(userId);
    return true;
}

// Takes a ticket in whichever status, and returns false only for an unknown one. An expired ticket
// can't be confirmed afterwards.
bool expireQrLogin(FakeService& service, const QString& ticket) {
    SignInScreenState& state = service.familyState<SignInScreenState>();
    const auto it = state.qrTickets.find(ticket);
    if (it == state.qrTickets.end()) {
        return false;
    }
    it->status = u"expired"_s;
    return true;
}

namespace {

// Shared by both agreement routes. The texts are read on each request, so a test that edits or
// removes an entry in the state changes the next answer.
FakeReply agreement(FakeService& service, const QString& key) {
    const SignInScreenState& state = service.familyState<SignInScreenState>();
    const auto it = state.agreements.constFind(key);
    if (it == state.agreements.constEnd()) {
        return FakeReply::failure(404, u"协议不存在"_s);
    }
    return FakeReply::ok(QJsonObject{{u"title"_s, it->title}, {u"content"_s, it->content}});
}

}  // namespace

// GET /app/user-agreement and /app/privacy-policy: {"title", "content"} (Markdown).
// POST /auth/check-username {"username"}: {"available", "message"}.
// POST /auth/qr-login/create {"device_id", "device_type", "device_name"}:
//   {"ticket", "secret", "qr_text", "status": "pending"}.
// GET /auth/qr-login/status/{ticket}?secret=: {"status"} and, once confirmed, {"token"}; a wrong
//   secret is refused (403) like an unknown ticket (404).
void registerSignInScreenRoutes(FakeService& service) {
    service.registerRoute("GET", u"/api/v1/app/user-agreement"_s,
                          [&service](const FakeRequest&) { return agreement(service, u"user-agreement"_s); });
    service.registerRoute("GET", u"/api/v1/app/privacy-policy"_s,
                          [&service](const FakeRequest&) { return agreement(service, u"privacy-policy"_s); });

    service.registerRoute("POST", u"/api/v1/auth/check-username"_s, [&service](const FakeRequest& request) {
        return usernameAvailabilityReply(service.store(),
                                         request.jsonObject().value(u"username"_s).toString());
    });

    service.registerRoute("POST", u"/api/v1/auth/qr-login/create"_s, [&service](const FakeRequest& request) {
        const QJsonObject body = request.jsonObject();
        if (body.value(u"device_id"_s).toString().isEmpty()) {
            return FakeReply::failure(400, u"参数错误"_s);
        }
        SignInScreenState& state = service.familyState<SignInScreenState>();
        // Id128 gives 32 hex digits without braces or hyphens, so the ticket fits into a URL path
        // as one segment.
        const QString ticket = QUuid::createUuid().toString(QUuid::Id128);
        SignInScreenState::QrTicket record;
        record.secret = QUuid::createUuid().toString(QUuid::Id128);
        record.deviceId = body.value(u"device_id"_s).toString();
        record.deviceType = body.value(u"device_type"_s).toString();
        record.deviceName = body.value(u"device_name"_s).toString();
        state.qrTickets.insert(ticket, record);
        // Keeps creation order, which the hash doesn't; lastQrTicket() relies on it.
        state.qrOrder.append(ticket);
        // The secret goes back to the creating device only in its own field; the QR text carries
        // just the ticket.
        return FakeReply::ok(QJsonObject{{u"ticket"_s, ticket},
                                         {u"secret"_s, record.secret},
                                         {u"qr_text"_s, QString(u"tandelo://login/"_s + ticket)},
                                         {u"status"_s, record.status}});
    });

    // GET /auth/qr-login/status/{ticket} (the desktop's poll with the secret, a signed-in phone's
    // look without it) is the device-session family's.
}

}  // namespace zuvaro::testing
