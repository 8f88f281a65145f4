// The privacy family of the double:
//   GET    /api/v1/user/privacy         data = the user's stored object
//   PUT    /api/v1/user/privacy         merges the body's keys; data null
//   GET    /api/v1/user/blocked         data {"list": [...]}
//   DELETE /api/v1/user/blocked/{id}    drops the entries of that user id; data null
// Refusals and held answers come from the service's scripts.
#include "tests/support/fake_privacy_routes.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

using namespace Qt::StringLiterals;

namespace zuvaro::testing {

namespace {

QString blockedEntryId(const QJsonObject& entry) {
    const QJsonValue value = entry.contains(u"user_id"_s) ? entry.value(u"user_id"_s) : entry.value(u"blocked_user_id"_s);
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    return {};
}

}  // namespace

void registerPrivacyRoutes(FakeService& service) {
    service.registerRoute("GET", u"/api/v1/user/privacy"_s, requireAuth([&service](const FakeRequest& request) {
                              return FakeReply::ok(service.familyState<PrivacyState>().privacy.value(*request.userId));
                          }));
    service.registerRoute("PUT", u"/api/v1/user/privacy"_s, requireAuth([&service](const FakeRequest& request) {
                              if (!request.json.isObject())
                                  return FakeReply::failure(400, u"参数错误"_s);
                              QJsonObject& stored = service.familyState<PrivacyState>().privacy[*request.userId];
                              const QJsonObject body = request.json.toObject();
                              for (auto it = body.begin(); it != body.end(); ++it)
                                  stored.insert(it.key(), it.value());
                              return FakeReply::ok();
                          }));
    service.registerRoute("GET", u"/api/v1/user/blocked"_s, requireAuth([&service](const FakeRequest& request) {
                              return FakeReply::ok(QJsonObject{
                                  {u"list"_s, service.familyState<PrivacyState>().blocked.value(*request.userId)}});
                          }));
    service.registerRoute("DELETE", u"/api/v1/user/blocked/{id}"_s,
                          requireAuth([&service](const FakeRequest& request) {
                              const QString id = request.pathArgs.value(u"id"_s);
                              QJsonArray& list = service.familyState<PrivacyState>().blocked[*request.userId];
                              QJsonArray kept;
                              for (const QJsonValue& entry : list) {
                                  if (blockedEntryId(entry.toObject()) != id)
                                      kept.append(entry);
                              }
                              list = kept;
                              return FakeReply::ok();
                          }));
}

}  // namespace zuvaro::testing
