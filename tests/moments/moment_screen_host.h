#pragma once

// What the moment screens' tests share: a phone-sized window around one screen, the plain snack
// bar's text and the double's comment rows.
#include "app/shared/widgets/plain_snack_bar.h"
#include "tests/moments/moment_state_fixture.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

namespace moment_screens_test {

// A window the size of a phone holding one screen.
struct ScreenHost {
    std::unique_ptr<QWidget> window;
    QPointer<QWidget> screen;

    template <typename Screen>
    Screen* as() const {
        return qobject_cast<Screen*>(screen.data());
    }
};

inline ScreenHost hostScreen(QWidget* screen, QSize size = QSize(420, 820)) {
    ScreenHost host;
    host.window = std::make_unique<QWidget>();
    host.window->resize(size);
    auto* layout = new QVBoxLayout(host.window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
    host.screen = screen;
    host.window->show();
    host.window->activateWindow();
    return host;
}

inline QString snackText(QWidget* context) {
    const PlainSnackBar* bar = PlainSnackBar::current(PlainSnackBar::defaultHost(context));
    return bar ? bar->text() : QString();
}

inline QJsonObject screensComment(int i) {
    return QJsonObject{{u"id"_s, 900 + i},
                       {u"user_id"_s, kBo},
                       {u"user_name"_s, u"Nick bo"_s},
                       {u"content"_s, QString(u"comment "_s + QString::number(i))},
                       {u"like_count"_s, i % 3},
                       {u"created_at"_s, QString(u"2024-01-01T00:00:00Z"_s)}};
}

}  // namespace moment_screens_test

using namespace moment_screens_test;
