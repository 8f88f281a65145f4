#pragma once

// Small helpers of the conversation action tests: frames from the double, the page's floating
// bar and the app's snack bar, and widgets by name.

#include "app/features/chat/pages/chat_detail_feedback_widgets.h"
#include "app/shared/widgets/snack_bar_host.h"
#include "app/shared/widgets/snack_bar_view.h"
#include "tests/support/conversation_harness.h"
#include "tests/support/fake_realtime.h"
#include "tests/support/fake_service.h"

#include <QJsonObject>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace actions_test {

inline int requests(ConversationHarness& harness, const QString& path, const QByteArray& method = "GET") {
    return int(harness.service().requestsTo(path, method).size());
}

// A frame from the double to Alice's connections.
inline void pushToAlice(ConversationHarness& harness, const QJsonObject& frame) {
    harness.service().realtime().pushFrameToUser(ConversationHarness::kAlice, frame);
}

inline QJsonObject typingFrame(const QString& chatId, const QString& userId, const QString& action,
                               const QString& name = {}) {
    QJsonObject frame{{QStringLiteral("type"), QStringLiteral("typing")},
                      {QStringLiteral("chat_id"), chatId},
                      {QStringLiteral("user_id"), userId},
                      {QStringLiteral("action"), action}};
    if (!name.isEmpty())
        frame.insert(QStringLiteral("user_name"), name);
    return frame;
}

// The text of the page's floating bar, "" without one.
inline QString floatingText(QWidget& window) {
    const QList<zuvaro::app::FloatingSnackBar*> bars = window.findChildren<zuvaro::app::FloatingSnackBar*>();
    return bars.isEmpty() ? QString() : bars.constLast()->text();
}

// The app's snack bar on screen, "" without one.
inline QString snackText(QWidget& window) {
    zuvaro::app::SnackBarHost* host = zuvaro::app::SnackBarHost::of(&window);
    if (!host)
        return {};
    zuvaro::app::SnackBarView* bar = host->currentBar();
    return bar ? bar->message() : QString();
}

inline void ensureSnackHost(ConversationHarness& harness) {
    if (!zuvaro::app::SnackBarHost::of(&harness.window()))
        zuvaro::app::SnackBarHost::install(&harness.window());
}

inline QString labelText(QWidget& root, const QString& name) {
    auto* label = root.findChild<QLabel*>(name);
    return label ? label->text() : QString();
}

}  // namespace actions_test
