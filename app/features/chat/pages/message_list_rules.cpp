// The message area's rules, free of any widget: rows and albums, names from contacts, dates,
// sender runs, revoke texts and the avatar rule.
#include "app/features/chat/pages/message_list_area.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/pick_text.h"
#include "app/features/contacts/models/contact_item.h"
#include "framework/clock.h"

#include <QDate>
#include <QDateTime>
#include <QVarLengthArray>

#include <algorithm>
#include <chrono>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

// A run survives a gap of up to 5 whole minutes. Because the minutes are truncated before the
// comparison, 5 min 59 s still counts as 5 and keeps the run, while 6 min 0 s breaks it.
constexpr qint64 kRunGapMinutes = 5;

// Whole minutes from `from` to `to`, truncated toward zero.
qint64 wholeMinutesBetween(Timestamp from, Timestamp to) {
    return std::chrono::duration_cast<std::chrono::minutes>(to - from).count();
}

QDate localDateOf(Timestamp time) {
    // Uses the local calendar, so the same instant can fall on different dates in different time
    // zones.
    const DateTimeFields fields = time.toLocalFields();
    return QDate(fields.year, fields.month, fields.day);
}

}  // namespace

// ---- rows and albums ----------------------------------------------------------------------

bool MessageListArea::canGroupAsAlbum(const MessageItem& message) {
    // An image that fails this test gets a row of its own and also splits the album around it,
    // since displayItemsOf stops extending at the first member that fails. Images A, B, C, D, E of
    // one group with C deleted give the rows A+B, C and D+E.
    if (message.type != MessageItemType::image || message.isDeleted || message.burnAfterRead ||
        !message.mediaGroupId)
        return false;
    // Not blank: some character other than white space.
    const QString& group = *message.mediaGroupId;
    // For an empty id any_of is false, so an empty group id counts as no group, just like a blank
    // one.
    return std::any_of(group.cbegin(), group.cend(), [](QChar c) { return !c.isSpace(); });
}

bool MessageListArea::isSameAlbumMessage(const MessageItem& first, const MessageItem& other) {
    // Only `other` is tested for being groupable; `first` must already have passed
    // canGroupAsAlbum. The sender and chat are compared too, so an equal group id alone does not
    // join two messages.
    return canGroupAsAlbum(other) && first.mediaGroupId == other.mediaGroupId &&
           first.senderId == other.senderId && first.chatId == other.chatId;
}

// One pass that puts each message into exactly one row and keeps the list's order. A row is
// described by its start index and album length, where length 0 means a plain row. Only neighbours
// are joined: members of one group with another message between them end up in separate rows.
QList<MessageDisplayItem> MessageListArea::displayItemsOf(const QList<MessageItem>& messages) {
    QList<MessageDisplayItem> rows;
    rows.reserve(messages.size());
    const qsizetype count = messages.size();
    qsizetype i = 0;
    while (i < count) {
        const qsizetype start = i;
        const MessageItem& message = messages[i];
        ++i;
        qsizetype albumLength = 0;
        if (canGroupAsAlbum(message)) {
            qsizetype end = i;
            // `i` already stands one past `start` here. With three matching images at 4, 5 and 6,
            // `end` runs from 5 to 7, the length is 7 - 4 = 3, and the outer loop goes on at 7.
            while (end < count && isSameAlbumMessage(message, messages[end]))
                ++end;
            // A lone image of a group stays a plain row: albumLength remains 0 and `i` is not
            // moved again.
            if (end - start >= 2) {
                albumLength = end - start;
                i = end;
            }
        }
        rows.append(MessageDisplayItem{messages, start, albumLength, std::nullopt});
    }
    return rows;
}

QString MessageListArea::rowKeyOf(const MessageDisplayItem& item) {
    // The length is part of an album's key, so an album of group g that grows from two to three
    // images changes from album_g_2 to album_g_3 and counts as a different row.
    if (item.isAlbum())
        return u"album_"_s + item.message().mediaGroupId.value_or(QString()) + u'_' +
               QString::number(item.albumLength);
    return item.message().id;
}

// ---- names from contacts ------------------------------------------------------------------

QHash<QString, QString> MessageListArea::buildContactDisplayNameMap(const QList<ContactItem>& contacts) {
    QHash<QString, QString> names;
    // Room for two entries per contact, since a contact may be entered under both its id and its
    // uuid. On a repeated key the later contact replaces the earlier one.
    names.reserve(contacts.size() * 2);
    for (const ContactItem& contact : contacts) {
        const QString name = contact.name.trimmed();
        // A contact with a blank name is left out, so a look-up misses and the sender's own name
        // stays.
        if (name.isEmpty())
            continue;
        if (!contact.id.isEmpty())
            names.insert(contact.id, name);
        if (contact.uuid && !contact.uuid->isEmpty())
            names.insert(*contact.uuid, name);
    }
    return names;
}

// Works on its own copy of the message, so the caller's is untouched and the result must be taken
// from the return value. Outgoing messages keep their sender name even if the map has an entry for
// it.
MessageItem MessageListArea::applyContactDisplayName(MessageItem message,
                                                     const QHash<QString, QString>& names) {
    if (message.isOutgoing)
        return message;
    const auto found = names.constFind(message.senderId);
    if (found != names.constEnd() && !found->isEmpty() && *found != message.senderName)
        message.senderName = *found;
    return message;
}

void MessageListArea::applyContactDisplayNames(QList<MessageDisplayItem>& rows,
                                               const QHash<QString, QString>& names) {
    // Beside the messages, never in them: the rows keep sharing the chat's list. An album's
    // members all have the row's sender, so one look-up serves the whole row.
    //
    // A chat's rows come from few senders, so the last senders' answers are kept and compared
    // before the map is asked: a string comparison is far cheaper than hashing an id per row.
    struct Answer {
        QString senderId;
        // Valid for the whole call, because `names` is const here and is not changed while the
        // pointers are in use.
        const QString* name = nullptr;  // into `names`; null when the sender is no contact
    };
    constexpr qsizetype kRememberedSenders = 8;
    QVarLengthArray<Answer, kRememberedSenders> remembered;
    qsizetype nextSlot = 0;
    const auto nameFor = [&](const QString& senderId) -> const QString* {
        // A null answer is remembered as well, so repeated rows of a sender who is no contact also
        // skip the map.
        for (const Answer& answer : remembered) {
            if (answer.senderId == senderId)
                return answer.name;
        }
        const auto found = names.constFind(senderId);
        const QString* name = found != names.constEnd() && !found->isEmpty() ? &*found : nullptr;
        if (remembered.size() < kRememberedSenders) {
            remembered.append(Answer{senderId, name});
        } else {
            // Once all slots are taken they are reused in turn: the ninth sender replaces slot 0,
            // the tenth slot 1, and after slot 7 it starts again at 0.
            remembered[nextSlot] = Answer{senderId, name};
            nextSlot = (nextSlot + 1) % kRememberedSenders;
        }
        return name;
    };
    for (MessageDisplayItem& row : rows) {
        // Cleared first, so that a row used before does not keep the name of a contact since
        // removed or renamed. With an empty map this is all that happens.
        row.contactName.reset();
        if (names.isEmpty())
            continue;
        if (const QString* name = nameFor(row.message().senderId))
            row.contactName = *name;
    }
}

// ---- dates and runs -----------------------------------------------------------------------

bool MessageListArea::isSameDay(Timestamp a, Timestamp b) {
    // Compares calendar days, not elapsed time: 23:59 and 00:01 are two minutes apart but on
    // different days.
    const DateTimeFields x = a.toLocalFields();
    const DateTimeFields y = b.toLocalFields();
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

QString MessageListArea::formatDateDivider(Timestamp time) {
    const QDateTime now = Clock::current().now().toLocalDateTime();
    const QDateTime today(now.date(), QTime(0, 0));
    const QDate yesterday = today.addSecs(-86400).date();
    const QDate day = localDateOf(time);
    const AppLocalizations texts = AppLocalizations::current();
    if (day == today.date())
        return texts.get(u"today");
    if (day == yesterday)
        return texts.get(u"yesterday");
    // Month and day carry no leading zeros: 5 March reads 3/5 within the current year and, for
    // example, 2021/3/5 in another.
    if (day.year() == now.date().year())
        return QString::number(day.month()) + u'/' + QString::number(day.day());
    return QString::number(day.year()) + u'/' + QString::number(day.month()) + u'/' +
           QString::number(day.day());
}

// With no older neighbour the message starts a run. The gap is signed, so a message stamped
// earlier than its older neighbour gives zero or a negative number and does not break the run by
// time.
bool MessageListArea::startsRun(const MessageItem* older, const MessageItem& message) {
    return !older || older->senderId != message.senderId ||
           wholeMinutesBetween(older->createdAt, message.createdAt) > kRunGapMinutes;
}

// Mirror of startsRun: for two neighbours, the older ends its run exactly when the newer starts
// one. Change both conditions together, or the two edges of a run will disagree.
bool MessageListArea::endsRun(const MessageItem& message, const MessageItem* newer) {
    return !newer || newer->senderId != message.senderId ||
           wholeMinutesBetween(message.createdAt, newer->createdAt) > kRunGapMinutes;
}

// ---- row inputs ---------------------------------------------------------------------------

QString MessageListArea::revokeTextFor(const MessageItem& message, ChatType chatType,
                                       const QString& currentUserUuid) {
    // The check for an empty uuid keeps an empty revokedBy from matching a current user whose uuid
    // is not known.
    const bool revokedByMe = message.isOutgoing || (message.revokedBy && !currentUserUuid.isEmpty() &&
                                                    *message.revokedBy == currentUserUuid);
    if (revokedByMe)
        return pickText(u"You revoked a message"_s, u"你撤回了一条消息"_s, u"你撤回了一條訊息"_s);
    // Needs a known revoker who is not the sender. A group message with no revoker recorded, or
    // one taken back by its own sender, falls through to the last text.
    if (chatType == ChatType::group && message.revokedBy && !message.revokedBy->isEmpty() &&
        *message.revokedBy != message.senderId)
        return pickText(u"An admin revoked a message"_s, u"管理员撤回了一条消息"_s,
                        u"管理員撤回了一條訊息"_s);
    return pickText(u"The other user revoked a message"_s, u"对方撤回了一条消息"_s, u"對方撤回了一條訊息"_s);
}

bool MessageListArea::showsSenderFor(ChatType chatType, const MessageItem& message) {
    switch (chatType) {
        case ChatType::group:
            return true;
        case ChatType::channel:
            return !message.isOutgoing;
        case ChatType::private_:
            break;
    }
    // Reached for private chats, and for a value that matches no enumerator.
    return false;
}

bool MessageListArea::avatarOpensProfileFor(ChatType chatType, const std::optional<Chat>& details) {
    if (chatType != ChatType::group || !details)
        return true;
    // Reached only for a group whose details are present. With memberProtection on, a myRole of 1
    // gives false and 2 gives true; with it off the role does not matter.
    return !(details->memberProtection && details->myRole < 2);
}

}  // namespace zuvaro::app
