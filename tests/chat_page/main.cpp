#include <QApplication>

int runChatPageStartupTests(int argc, char** argv);
int runChatPageViewTests(int argc, char** argv);
int runCreateMenuTests(int argc, char** argv);

// The chat list page's start-up, body, rows, delete and create menu in one executable, one link
// for all; each class runs in turn with the same arguments and reports on its own.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int status = 0;
    status |= runChatPageStartupTests(argc, argv);
    status |= runChatPageViewTests(argc, argv);
    status |= runCreateMenuTests(argc, argv);
    return status;
}
