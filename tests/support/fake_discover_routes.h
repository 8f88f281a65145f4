#pragma once

#include <QJsonArray>
#include <QJsonValue>

namespace zuvaro::testing {

class FakeService;

// The discover family's answers (FakeService::familyState<DiscoverRoutesState>(), or
// fakeDiscover()): the data of each list as served, so a test can give arrays with blank
// fields and non-objects, no data (null) or data of another kind; refusals are scripts.
struct DiscoverRoutesState {
    QJsonValue banners = QJsonArray();
    QJsonValue entries = QJsonArray();
    int bannerRequests = 0;
    int entryRequests = 0;
};

DiscoverRoutesState& fakeDiscover(FakeService& service);

}  // namespace zuvaro::testing
