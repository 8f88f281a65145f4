#pragma once

// The words a card message shows, in the language of the moment: read by the cards that draw
// them and by the search, which finds and shows a card by them. Pure, UI thread.

#include <QString>
#include <QStringList>

#include <optional>

namespace zuvaro::app {

struct MessageItem;

namespace card_text {

// A file card's name: the file name, else the "file" label.
QString fileName(const MessageItem& item);
// A place's title: its own, else a text that is no record, else the "location" label.
QString locationTitle(const MessageItem& item);
// A contact card's name: the contact's, else "User".
QString contactName(const MessageItem& item);

}  // namespace card_text

// What a card shows: its kind's label (as the chat list names the kind) and its own words (a
// file's name, a place's title and address, a contact card's name and "@" name, a red packet's
// greeting, a transfer's remark).
struct MessageCardText {
    QString label;
    QStringList words;

    // The label and the words, one blank between.
    QString joined() const;

    friend bool operator==(const MessageCardText&, const MessageCardText&) = default;
};

// None for a message that is no card (a text, a picture, a call, a system event, ...).
std::optional<MessageCardText> messageCardText(const MessageItem& item);

}  // namespace zuvaro::app
