#include "tests/chat_list_load/tst_chat_list_load.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTest>

// Loading and prewarm in one executable, one link for both; each class runs in turn with the
// same arguments and reports on its own.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The avatar file cache lives in the test's own folders.
    QStandardPaths::setTestModeEnabled(true);
    int status = 0;
    {
        TstChatListLoading loading;
        status |= QTest::qExec(&loading, argc, argv);
    }
    {
        TstChatListPrewarm prewarm;
        status |= QTest::qExec(&prewarm, argc, argv);
    }
    return status;
}
