/*
 * Feeds MeetingService hand-written JSON replies and hands back what it makes of them. Each helper
 * queues the reply for one path before run() awaits the matching call. start() must succeed first,
 * as it creates the service.
 */
#include "tests/meeting/meeting_fixture.h"

#include "app/core/i18n/app_localizations.h"

using namespace Qt::StringLiterals;
using zuvaro::api::ApiResponse;
using zuvaro::app::AppLanguage;
using zuvaro::app::AppLocalizations;
using zuvaro::app::MeetingType;

MeetingFixture::MeetingFixture() {
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    env = std::make_unique<ApiEnvironment>();
}

MeetingFixture::~MeetingFixture() {
    // Reset here because member destructors would run only after the language switch below; the
    // service goes before the environment whose client it was given.
    service.reset();
    env.reset();
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
}

bool MeetingFixture::start() {
    if (!env->start()) {
        return false;
    }
    service = std::make_unique<zuvaro::app::MeetingService>(env->client());
    hostToken = env->signedInToken(&host);
    // as() replaces this token without restoring it, so later calls keep that user.
    env->client().setToken(hostToken);
    return true;
}

void MeetingFixture::scriptData(const QString& path, const QByteArray& dataJson, int code) {
    // dataJson is spliced in unescaped, so it must be a complete JSON value: {"a":1} with code 0
    // gives {"code":0,"message":"ok","data":{"a":1}}. A non-zero code still travels with HTTP 200.
    const QByteArray body =
        R"({"code":)" + QByteArray::number(code) + R"(,"message":"ok","data":)" + dataJson + '}';
    env->service.scriptRaw(path, 200, body, "application/json");
}

ApiResponse<zuvaro::app::MeetingDetail> MeetingFixture::detailOf(const QByteArray& dataJson) {
    scriptData(u"/api/v1/meeting/detail"_s, dataJson);
    return run(service->getMeetingDetail(u"m1"_s));
}

ApiResponse<zuvaro::app::MeetingJoinResult> MeetingFixture::joinOf(const QByteArray& dataJson) {
    scriptData(u"/api/v1/meeting/join"_s, dataJson);
    return run(service->joinMeeting(u"m1"_s));
}

ApiResponse<zuvaro::app::MeetingActiveInfo> MeetingFixture::activeOf(const QByteArray& dataJson) {
    scriptData(u"/api/v1/meeting/active"_s, dataJson);
    return run(service->getActiveMeeting(u"1"_s));
}

ApiResponse<zuvaro::app::MeetingCreateResult> MeetingFixture::createOf(const QByteArray& dataJson) {
    scriptData(u"/api/v1/meeting/create"_s, dataJson);
    // The reply is scripted by path alone, so these arguments do not select it.
    return run(service->createMeeting(u"1"_s, {}, MeetingType::Video, u"t"_s));
}
