#pragma once

#include "tests/moments/moment_publish_fixture.h"

// The publish screen's pictures in both themes and two languages: pictures and topics, the two
// sheets, an upload under way and a video.
class TstMomentPublishScreenshots : public MomentPublishTestBase {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { makePickerTree(); }
    void init() { setUp(); }
    void cleanup() { cleanUpPublish(); }

    void screenshots_data();
    void screenshots();
};
