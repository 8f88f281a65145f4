#include "tests/chat_list_events/tst_chat_list_events.h"

#include <QCoreApplication>
#include <QTest>

// The chat list's live chat events and its preview texts in one executable; each class runs in
// turn with the same arguments and reports on its own.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TstChatPreviews previews;
        status |= QTest::qExec(&previews, argc, argv);
    }
    {
        TstChatEvents events;
        status |= QTest::qExec(&events, argc, argv);
    }
    return status;
}

#include "moc_tst_chat_list_events.cpp"
