#pragma once

#include <QString>

namespace zuvaro::testing {

class FakeService;

// How "/search/global" answers requests for one keyword (the "keyword" value as sent), so
// that a test can make answers arrive in any order. Each request with that keyword gets a
// one-time script: a delay in real milliseconds, or its answer held until
// FakeService::releaseHeldAnswers(). Scripts a test added on the path itself come first.
void setGlobalSearchDelay(FakeService& service, const QString& keyword, int delayMs);
void holdGlobalSearch(FakeService& service, const QString& keyword);
void clearGlobalSearchTimings(FakeService& service);

}  // namespace zuvaro::testing
