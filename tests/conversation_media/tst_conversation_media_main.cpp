/*
 * Runs the five media test classes in one program through the shared runner, after pointing the
 * media source policy at the packaged assets, a step that has to come before the first test.
 */
#include "app/shared/views/media_source_policy.h"
#include "tests/conversation_media/conversation_media_tests.h"
#include "tests/support/test_class_runner.h"

int main(int argc, char** argv) {
    // The attachment icons come from the build's packaged assets.
    zuvaro::app::MediaSourcePolicy::setAssetRoot(QStringLiteral(ZUVARO_TEST_ASSET_DIR));
    return zuvaro::testing::runTestClasses<ConversationMediaPanelTest, ConversationMediaPickedTest,
                                           ConversationMediaDropTest, ConversationMediaVoiceTest,
                                           ConversationMediaCameraTest>(argc, argv);
}

#include "moc_conversation_media_tests.cpp"
