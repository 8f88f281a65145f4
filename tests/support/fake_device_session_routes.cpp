/*
 * Keeps the picture of signed-in devices and serves the routes that list, end and add them. A
 * listener on incoming requests notes device details and token activity, while
 * E2eeState::sessionDevices says which token belongs to which device. The list joins these by
 * token and device id, so a token without a bound device does not appear in it. Confirming a QR
 * ticket fills the same two places, which makes the desktop show up like any other session.
 */
#include "tests/support/fake_device_session_routes.h"

#include "tests/support/fake_account_routes.h"
#include "tests/support/fake_e2ee_routes.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"
#include "tests/support/fake_sign_in_screen_routes.h"

#include "framework/clock.h"

#include <QJsonArray>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

// Takes the token from the raw header, because the listener gets a RecordedRequest and not the
// FakeRequest the routes read bearerToken from. Without the exact prefix "Bearer " (7 characters)
// the result is empty.
QString bearerOf(const RecordedRequest& request) {
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer "))
        return {};
    return QString::fromUtf8(header.mid(7)).trimmed();
}

// The user's live tokens that signed in from a device, oldest record first.
QList<QString> sessionsOf(FakeService& service, qint64 userId) {
    DeviceSessionState& state = service.familyState<DeviceSessionState>();
    const E2eeState& e2ee = service.familyState<E2eeState>();
    QList<QString> tokens;
    for (auto it = e2ee.sessionDevices.cbegin(); it != e2ee.sessionDevices.cend(); ++it) {
        // Asking the store here drops tokens that no longer belong to a live session, as
        // sessionDevices may still hold them.
        if (service.store().userForToken(it.key()) == userId)
            tokens.append(it.key());
    }
    // Sorting by text fixes the order in which tokens first seen together get their ids, so the
    // numbering does not hang on the container's order.
    std::sort(tokens.begin(), tokens.end());
    for (const QString& token : tokens) {
        // Ids start at 1 and stay with their token. If "b" is listed alone it gets 1; when "a"
        // joins later it gets 2, and the sort below returns "b" before "a".
        if (!state.recordIds.contains(token))
            state.recordIds.insert(token, ++state.lastRecordId);
    }
    std::sort(tokens.begin(), tokens.end(), [&](const QString& a, const QString& b) {
        return state.recordIds.value(a) < state.recordIds.value(b);
    });
    return tokens;
}

void endToken(FakeStore& store, const QString& token) {
    // Looked up before anything is expired, since the lookup goes by the access token.
    const QString refresh = store.refreshTokenFor(token);
    store.expireToken(token);
    if (!refresh.isEmpty())
        store.expireToken(refresh);
}

}  // namespace

void registerDeviceSessionRoutes(FakeService& service) {
    QObject::connect(
        &service, &FakeService::requestReceived, &service, [&service](const RecordedRequest& request) {
            DeviceSessionState& state = service.familyState<DeviceSessionState>();
            if (request.method == "POST" &&
                (request.path == u"/api/v1/auth/login" || request.path == u"/api/v1/auth/register")) {
                const QJsonObject body = request.jsonObject();
                const QString deviceId = body.value(u"device_id"_s).toString();
                if (!deviceId.isEmpty()) {
                    // Taken from the request alone, whatever the sign-in is answered. A later
                    // sign-in with the same device id replaces the type and name.
                    state.devices.insert(deviceId, {body.value(u"device_type"_s).toString(),
                                                    body.value(u"device_name"_s).toString()});
                }
            }
            const QString token = bearerOf(request);
            if (!token.isEmpty())
                state.lastActive.insert(token, Clock::current().now().toIso8601Utc());
        });

    service.registerRoute(
        "GET", u"/api/v1/user/devices"_s, requireAuth([&service](const FakeRequest& request) {
            const AccountState& accounts = service.familyState<AccountState>();
            // The presence of an entry decides, not its content, so a test can seed an empty list
            // and have it served.
            if (accounts.devices.contains(*request.userId))
                return FakeReply::ok(QJsonObject{{u"devices"_s, accounts.devices.value(*request.userId)}});
            DeviceSessionState& state = service.familyState<DeviceSessionState>();
            const E2eeState& e2ee = service.familyState<E2eeState>();
            QJsonArray devices;
            // sessionsOf also hands out the record ids, so it has to run before recordIds is read
            // below.
            for (const QString& token : sessionsOf(service, *request.userId)) {
                const QString deviceId = e2ee.sessionDevices.value(token);
                // A device no sign-in has described gives an empty type and name.
                const DeviceSessionState::Device device = state.devices.value(deviceId);
                devices.append(QJsonObject{
                    {u"id"_s, state.recordIds.value(token)},
                    {u"device_id"_s, deviceId},
                    {u"device_type"_s, device.type},
                    {u"device_name"_s, device.name},
                    {u"ip"_s, state.ip},
                    {u"is_current"_s, token == request.bearerToken},
                    {u"last_active"_s, state.lastActive.value(token, Clock::current().now().toIso8601Utc())},
                    {u"location"_s, u"Loopback"_s},
                    {u"created_at"_s, state.lastActive.value(token, Clock::current().now().toIso8601Utc())},
                });
            }
            return FakeReply::ok(QJsonObject{{u"devices"_s, devices}});
        }));

    service.registerRoute("DELETE", u"/api/v1/user/devices/{id}"_s,
                          requireAuth([&service](const FakeRequest& request) {
                              // The path carries the "device_id" of the list, not the numeric
                              // record "id".
                              const QString deviceId = request.pathArg(u"id"_s);
                              const E2eeState& e2ee = service.familyState<E2eeState>();
                              bool ended = false;
                              for (const QString& token : sessionsOf(service, *request.userId)) {
                                  // One device may hold several tokens of this user, so the loop
                                  // goes on after a match. Other users' sessions on that device
                                  // are left alone, as sessionsOf returns the caller's tokens.
                                  if (e2ee.sessionDevices.value(token) == deviceId) {
                                      endToken(service.store(), token);
                                      ended = true;
                                  }
                              }
                              return ended ? FakeReply::ok() : FakeReply::failure(404, u"设备不存在"_s);
                          }));

    service.registerRoute("POST", u"/api/v1/user/devices/terminate-others"_s,
                          requireAuth([&service](const FakeRequest& request) {
                              service.store().expireTokensOfUserExcept(*request.userId, request.bearerToken);
                              return FakeReply::ok();
                          }));

    // Not wrapped in requireAuth, because the desktop polls before it has an account; the branch
    // without a secret checks userId itself.
    service.registerRoute(
        "GET", u"/api/v1/auth/qr-login/status/{ticket}"_s, [&service](const FakeRequest& request) {
            const SignInScreenState& tickets = service.familyState<SignInScreenState>();
            const auto it = tickets.qrTickets.constFind(request.pathArg(u"ticket"_s));
            if (it == tickets.qrTickets.constEnd())
                return FakeReply::failure(404, u"二维码不存在"_s);
            // The presence of "secret" picks the branch, so a wrong one is refused with 403 even
            // for a signed-in user and never falls through to the device details.
            if (request.query.hasQueryItem(u"secret"_s)) {
                if (request.query.queryItemValue(u"secret"_s, QUrl::FullyDecoded) != it->secret)
                    return FakeReply::failure(403, u"二维码无效"_s);
                QJsonObject data{{u"status"_s, it->status}};
                // Until the status is "confirmed" the poll gets the status without a token.
                if (it->status == u"confirmed"_s)
                    data.insert(u"token"_s, it->token);
                return FakeReply::ok(data);
            }
            if (!request.userId)
                return FakeReply::unauthorized();
            return FakeReply::ok(QJsonObject{{u"status"_s, it->status},
                                             {u"device_name"_s, it->deviceName},
                                             {u"device_type"_s, it->deviceType},
                                             {u"device_ip"_s, service.familyState<DeviceSessionState>().ip}});
        });

    service.registerRoute("POST", u"/api/v1/auth/qr-login/confirm/{ticket}"_s,
                          requireAuth([&service](const FakeRequest& request) {
                              const QString ticket = request.pathArg(u"ticket"_s);
                              SignInScreenState& tickets = service.familyState<SignInScreenState>();
                              // Checked first to tell an unknown ticket (404) from one that can no
                              // longer be confirmed (400), and so that the operator[] below does
                              // not insert an empty ticket.
                              if (!tickets.qrTickets.contains(ticket))
                                  return FakeReply::failure(404, u"二维码不存在"_s);
                              if (!confirmQrLogin(service, ticket, *request.userId))
                                  return FakeReply::failure(400, u"二维码已失效"_s);
                              // Read after confirmQrLogin, because the ticket's token is needed
                              // for the binding that follows.
                              const SignInScreenState::QrTicket& confirmed = tickets.qrTickets[ticket];
                              // Binding the token to the device is what makes sessionsOf find it;
                              // without this the desktop would be missing from the list.
                              service.familyState<E2eeState>().bindSession(confirmed.token,
                                                                           confirmed.deviceId);
                              // The desktop sent no login body for the listener to read, so its
                              // type and name are copied from the ticket.
                              service.familyState<DeviceSessionState>().devices.insert(
                                  confirmed.deviceId, {confirmed.deviceType, confirmed.deviceName});
                              return FakeReply::ok();
                          }));
}

}  // namespace zuvaro::testing
