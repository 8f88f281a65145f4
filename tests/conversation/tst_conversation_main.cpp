#include "tests/conversation/conversation_tests.h"

#include <QApplication>
#include <QTest>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int status = 0;
    {
        ConversationOpeningTest opening;
        status |= QTest::qExec(&opening, argc, argv);
    }
    {
        ConversationHelpersTest helpers;
        status |= QTest::qExec(&helpers, argc, argv);
    }
    {
        ConversationScrollingTest scrolling;
        status |= QTest::qExec(&scrolling, argc, argv);
    }
    return status;
}
