#pragma once

#include "tests/moments/moment_publish_fixture.h"

// The publish screen with a video: its still uploaded before it, a clip whose still cannot be
// made, and a second video taking the first one's place.
class TstMomentPublishVideo : public MomentPublishTestBase {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { makePickerTree(); }
    void init() { setUp(); }
    void cleanup() { cleanUpPublish(); }

    void videoWithItsStill();
    void videoWithoutAStill();
    void secondVideoReplacesTheFirst();
};
