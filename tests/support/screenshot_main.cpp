// zuvaro-screenshot <file.png>: saves what the current X display shows.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // Read from Qt, not argv, because QGuiApplication takes out the options it knows itself.
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: zuvaro-screenshot <file.png>\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    // Window 0 is the whole screen. A missing screen and a failed save both exit with 1, wrong
    // usage with 2.
    if (!screen || !screen->grabWindow(0).save(arguments.at(1), "PNG")) {
        std::fprintf(stderr, "could not save the screen\n");
        return 1;
    }
    return 0;
}
