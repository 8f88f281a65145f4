#pragma once

#include <QJsonObject>
#include <QList>

namespace zuvaro::testing {

class FakeService;

// The reports the double took (FakeService::familyState<ReportState>()), in arrival order:
// each the body as sent plus "reporter_id" (the caller's user id, as text).
struct ReportState {
    QList<QJsonObject> reports;
};

// POST /report {"target_id", "target_type", "reason", "description"}: "target_type" "user" or
// "channel", "reason" one of the report page's seven ids; anything else is refused with code 400
// and a message, a missing target id too. Every taken report is kept in ReportState.
void registerReportRoutes(FakeService& service);

}  // namespace zuvaro::testing
