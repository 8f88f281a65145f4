/*
 * Runs the conversation test classes named as template arguments in one program, passing the
 * command line on and returning the runner's result.
 */
#include "tests/conversation/conversation_tests.h"
#include "tests/support/test_class_runner.h"

int main(int argc, char** argv) {
    return zuvaro::testing::runTestClasses<
        ConversationOpeningTest, ConversationHelpersTest, ConversationScrollingTest, ConversationAccessTest,
        ConversationComposeTest, ConversationEditSelectTest, ConversationForwardTest, ConversationFilesTest,
        ConversationActionPicturesTest>(argc, argv);
}

#include "moc_conversation_tests.cpp"
