// Reports about users and channels, kept for the test to read.
#include "tests/support/fake_report_routes.h"

#include "tests/support/fake_route_helpers.h"
#include "tests/support/fake_routes.h"
#include "tests/support/fake_service.h"

#include <QSet>

namespace zuvaro::testing {

using namespace Qt::StringLiterals;

namespace {

// The checks run in order (target, type, reason) and the first to fail answers, so a refused body
// leaves ReportState untouched.
FakeReply takeReport(FakeService& service, const FakeRequest& request) {
    static const QSet<QString> targetTypes{u"user"_s, u"channel"_s};
    static const QSet<QString> reasons{u"spam"_s,       u"fake"_s,      u"violence"_s, u"porn"_s,
                                       u"harassment"_s, u"copyright"_s, u"other"_s};
    // A body that is not a JSON object becomes an empty one here and is answered as a missing
    // target.
    const QJsonObject body = request.json.toObject();
    // Going through QVariant lets the id be a number or text: 42 and "42" both pass, while null,
    // absent or blank values end up empty.
    if (body.value(u"target_id"_s).toVariant().toString().trimmed().isEmpty())
        return FakeReply::failure(400, u"举报对象不能为空"_s);
    if (!targetTypes.contains(body.value(u"target_type"_s).toString()))
        return FakeReply::failure(400, u"不支持的举报对象类型"_s);
    if (!reasons.contains(body.value(u"reason"_s).toString()))
        return FakeReply::failure(400, u"无效的举报原因"_s);
    QJsonObject report = body;
    // userId must be set by now, as it is dereferenced unchecked; insert() also replaces a
    // "reporter_id" the body brought along.
    report.insert(u"reporter_id"_s, QString::number(*request.userId));
    service.familyState<ReportState>().reports.append(report);
    return FakeReply::ok(QJsonObject{});
}

}  // namespace

void registerReportRoutes(FakeService& service) {
    service.registerRoute(
        "POST", u"/api/v1/report"_s,
        requireAuth([&service](const FakeRequest& request) { return takeReport(service, request); }));
}

}  // namespace zuvaro::testing
