/*
 * Hands the four conversation test classes to the shared runner as one executable, which exits
 * with the runner's result.
 */
#include "tests/conversation_actions/conversation_actions_tests.h"
#include "tests/support/test_class_runner.h"

int main(int argc, char** argv) {
    return zuvaro::testing::runTestClasses<ConversationHeaderTest, ConversationCallsTest,
                                           ConversationRealtimeTest, ConversationSearchTest>(argc, argv);
}

#include "moc_conversation_actions_tests.cpp"
