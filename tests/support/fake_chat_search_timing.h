#pragma once

#include <QString>

namespace zuvaro::testing {

class FakeService;

// How "/chat/{id}/search" answers requests for one keyword (the "keyword" value as sent), so
// that a test can make a late answer arrive after a newer one: a one-time delay in real
// milliseconds for each such request, or its answer held until FakeService::releaseHeldAnswers().
void setChatSearchDelay(FakeService& service, const QString& keyword, int delayMs);
void holdChatSearch(FakeService& service, const QString& keyword);
void clearChatSearchTimings(FakeService& service);

}  // namespace zuvaro::testing
