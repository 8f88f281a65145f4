#include "tests/chat_list_state/tst_chat_list_state.h"

#include <QCoreApplication>
#include <QTest>

// The chat list's notifier and the chat detail providers in one executable, one link for both;
// each class runs in turn with the same arguments and reports on its own.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TstChatListNotifier notifier;
        status |= QTest::qExec(&notifier, argc, argv);
    }
    {
        TstChatDetailProviders details;
        status |= QTest::qExec(&details, argc, argv);
    }
    return status;
}
