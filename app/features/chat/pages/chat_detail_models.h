#pragma once

#include "app/features/chat/models/message_item.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace zuvaro::app {

// One row of the conversation's message list: a single message, or an album of consecutive
// images whose first member (the newest) stands for the row.
struct MessageDisplayItem {
    MessageItem message;
    QList<MessageItem> albumMessages;  // empty for a single message

    bool isAlbum() const { return albumMessages.size() >= 2; }
};

// An image waiting in the composer.
struct PendingImage {
    QString path;
    std::optional<int> width;
    std::optional<int> height;
};

enum class PinnedEntryType { announcement, message };

// One entry of the pinned bar.
struct PinnedEntry {
    PinnedEntryType type = PinnedEntryType::message;
    QString key;  // "announcement:<id>", "message:<id>" or "message:<hash of the text>"
    QString text;
    std::optional<QString> messageId;
};

// The composer's keyboard focus: the editor that takes it, once the input bar is built.
class InputFocusNode {
public:
    void attach(QWidget* target) { m_target = target; }
    QWidget* target() const { return m_target; }
    bool hasFocus() const { return m_target && m_target->hasFocus(); }
    void requestFocus() {
        if (m_target)
            m_target->setFocus(Qt::OtherFocusReason);
    }
    void unfocus() {
        if (m_target && m_target->hasFocus())
            m_target->clearFocus();
    }

private:
    QPointer<QWidget> m_target;
};

}  // namespace zuvaro::app
