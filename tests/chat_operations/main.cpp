#include "tests/chat_operations/tst_chat_operations.h"

#include <QCoreApplication>
#include <QTest>

// The three test classes of the chat operations in one executable, one link for all; each
// class runs in turn with the same arguments and reports on its own.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TstChatResultModels models;
        status |= QTest::qExec(&models, argc, argv);
    }
    {
        TstChatOperations operations;
        status |= QTest::qExec(&operations, argc, argv);
    }
    {
        TstChatSearch search;
        status |= QTest::qExec(&search, argc, argv);
    }
    return status;
}
