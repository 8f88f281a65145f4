#include "tests/conversation/conversation_tests.h"

#include <QApplication>
#include <QTest>

// ZUVARO_TEST_CLASS=<class name> runs one class only, with the remaining arguments.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QByteArray only = qgetenv("ZUVARO_TEST_CLASS");
    int status = 0;
    const auto run = [&](QObject& test) {
        if (only.isEmpty() || only == test.metaObject()->className())
            status |= QTest::qExec(&test, argc, argv);
    };
    {
        ConversationOpeningTest opening;
        run(opening);
    }
    {
        ConversationHelpersTest helpers;
        run(helpers);
    }
    {
        ConversationScrollingTest scrolling;
        run(scrolling);
    }
    {
        ConversationAccessTest access;
        run(access);
    }
    {
        ConversationComposeTest compose;
        run(compose);
    }
    {
        ConversationEditSelectTest editSelect;
        run(editSelect);
    }
    {
        ConversationForwardTest forward;
        run(forward);
    }
    {
        ConversationFilesTest files;
        run(files);
    }
    return status;
}
