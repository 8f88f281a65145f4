// The yardstick of the start-up benchmark: a bare Qt widget window of the client's size,
// shown as soon as the application object exists.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(1280, 720);
    window.show();
    return QApplication::exec();
}
