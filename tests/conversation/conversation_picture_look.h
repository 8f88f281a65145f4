#pragma once
// The pictures classes' start: a harness in the look of the current table row.

#include "tests/support/conversation_harness.h"

#include <QString>
#include <QTest>

// Starts `harness` in the look of the current row of `addConversationPictureLooks()` (its
// brightness, then its language) and gives that look's file-name suffix; false when the harness
// did not start.
inline bool startInPictureLook(ConversationHarness& harness, QString& suffix) {
    QFETCH(zuvaro::app::Brightness, brightness);
    QFETCH(zuvaro::app::AppLanguage, language);
    if (!harness.start())
        return false;
    harness.setBrightness(brightness);
    harness.setLanguage(language);
    suffix = zuvaro::testing::conversationPictureLookSuffix(brightness, language);
    return true;
}
