#pragma once

#include "app/core/i18n/app_language.h"
#include "app/features/contacts/models/contact_item.h"
#include "framework/timestamp.h"

#include <QList>
#include <QString>

namespace zuvaro::app {

// The rules of the contacts screen, apart from its widgets.

// One letter section of the contact list.
struct ContactSection {
    QString letter;  // "A".."Z" or "#"
    QList<ContactItem> contacts;
};

// The section letter of a name, from its first UTF-16 unit: a Latin letter in upper case, the
// pinyin initial of an ideograph in U+4E00..U+9FA5, else "#" (also for an empty name).
QString contactSectionLetter(const QString& name);
// Sections in letter order with "#" last; each keeps the list order of its contacts.
QList<ContactSection> groupContactsByFirstLetter(const QList<ContactItem>& contacts);
// The screen's own filter: name, user name or bio containing the query (lower-cased, as
// typed); an empty query keeps everyone.
QList<ContactItem> filterContactsForScreen(const QList<ContactItem>& contacts, const QString& query);

// "just now", "5 min ago", "3 hr ago", "2 days ago", "a long time ago", in whole units; a time
// in the future is "just now".
QString formatLastSeen(Timestamp lastSeen, Timestamp now, AppLanguage language);

// The second line of a contact row and whether it is the online text.
struct ContactStatusLine {
    QString text;
    bool online = false;
};
// Online wins, then the last-seen text, then the bio, else empty.
ContactStatusLine contactStatusLine(const ContactItem& contact, Timestamp now, AppLanguage language);

// The unread pill of a directory row: the count, "99+" from 100 on.
QString unreadBadgeText(int unreadCount);

}  // namespace zuvaro::app
