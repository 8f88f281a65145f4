#pragma once

#include "app/features/chat/models/message_item.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <span>

namespace zuvaro::app {

// One row of the conversation's message list: a single message, or an album of consecutive
// images whose first member (the newest) stands for the row.
//
// A row copies no message: it holds the chat's list (implicitly shared, so every row of one
// build shares one copy) with the place of its message and the length of its album. A
// contact's name for the sender is kept beside it rather than written into the message, so the
// shared list is never detached.
struct MessageDisplayItem {
    QList<MessageItem> source;           // the messages the rows were built from
    qsizetype index = 0;                 // the row's message in `source`
    qsizetype albumLength = 0;           // members from `index` on; 0 for a single message
    std::optional<QString> contactName;  // the contact's name for the row's sender, if any

    const MessageItem& message() const { return source.at(index); }
    // The album's members, newest first; empty for a single message.
    std::span<const MessageItem> albumMessages() const {
        return albumLength > 0 ? std::span<const MessageItem>(source.constData() + index, size_t(albumLength))
                               : std::span<const MessageItem>();
    }
    bool isAlbum() const { return albumLength >= 2; }

    // The name shown for a member of the row: the contact's for incoming messages, the
    // message's own otherwise. Every member of an album has the row's sender.
    const QString& senderNameOf(const MessageItem& member) const {
        return contactName && !member.isOutgoing ? *contactName : member.senderName;
    }
    const QString& senderName() const { return senderNameOf(message()); }

    // Copies as the row shows them, with the contact's name in place; for the row's view only.
    MessageItem shownMessage() const { return shown(message()); }
    QList<MessageItem> shownAlbumMessages() const {
        QList<MessageItem> members;
        members.reserve(albumLength);
        for (const MessageItem& member : albumMessages())
            members.append(shown(member));
        return members;
    }

private:
    MessageItem shown(const MessageItem& member) const {
        MessageItem copy = member;
        copy.senderName = senderNameOf(member);
        return copy;
    }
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
