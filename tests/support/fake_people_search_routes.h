#pragma once

#include <QHash>

namespace zuvaro::testing {

class FakeService;

// Where each user last said they are (PUT /user/nearby-location), for GET /user/nearby
// (FakeService::familyState<NearbyState>()).
struct NearbyState {
    struct Position {
        double latitude = 0;
        double longitude = 0;
        bool visible = false;
    };
    QHash<qint64, Position> positions;
};

NearbyState& fakeNearby(FakeService& service);

}  // namespace zuvaro::testing
