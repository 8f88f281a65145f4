/*
 * Turns contacts into what the contacts screen shows: letter sections, a filtered list, and the
 * short texts for presence and unread counts. Grouping asks for the section letter of each name,
 * which for Chinese characters goes through an ICU transliteration cached per thread. The status
 * line builds on the last-seen text, whose caller passes in the current time, so the result
 * depends only on the arguments. Apart from that cache, the functions keep no state between calls.
 */
#include "app/features/contacts/utils/contact_sections.h"

#include "app/core/i18n/pick_text.h"

#include <QHash>
#include <QMap>

#include <unicode/translit.h>
#include <unicode/unistr.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

namespace {

const QString kOther = u"#"_s;

// The first letter of a character's pinyin reading, upper case, or nothing. The transliterator
// is costly to build and to run, so one is kept per thread and each character is looked up once.
std::optional<QChar> pinyinInitial(char16_t unit) {
    // These three belong to the calling thread, so no lock is needed. The failed flag remembers an
    // unsuccessful build, so that it is not tried again for every new character.
    thread_local std::unique_ptr<icu::Transliterator> transliterator;
    thread_local bool failed = false;
    thread_local QHash<char16_t, QChar> initials;
    if (const auto it = initials.constFind(unit); it != initials.cend()) {
        // A null QChar in the cache means the character was looked up before and gave no letter,
        // which differs from not being in the cache at all.
        return it->isNull() ? std::nullopt : std::optional<QChar>(*it);
    }
    if (!transliterator && !failed) {
        UErrorCode status = U_ZERO_ERROR;
        // The two steps run in order: Han-Latin gives a reading with tone marks, and Latin-ASCII
        // strips them, so 张 becomes "zhāng", then "zhang", and yields Z.
        transliterator.reset(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Han-Latin; Latin-ASCII"), UTRANS_FORWARD, status));
        if (U_FAILURE(status)) {
            transliterator.reset();
            failed = true;
        }
    }
    QChar initial;
    if (transliterator) {
        icu::UnicodeString text(static_cast<UChar>(unit));
        transliterator->transliterate(text);
        // Only the first character that is not a space decides. If it is no ASCII letter, as when
        // the text came through untransliterated, the initial stays null.
        for (int32_t i = 0; i < text.length(); ++i) {
            const QChar c(static_cast<char16_t>(text.charAt(i)));
            if (c.isSpace()) {
                continue;
            }
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
                initial = c.toUpper();
            }
            break;
        }
    }
    // Misses are stored too, so a character without a reading costs one transliteration per thread
    // and not one per call.
    initials.insert(unit, initial);
    return initial.isNull() ? std::nullopt : std::optional<QChar>(initial);
}

// A missing field becomes empty text, which cannot contain the needle, because the filter has
// already returned when the query is empty.
QString lower(const std::optional<QString>& text) {
    return text ? text->toLower() : QString();
}

}  // namespace

// "anna" gives "A", "张伟" gives "Z" and "7up" gives "#". An accented first letter such as "É" falls
// outside both ranges and also gives "#", as does an emoji, whose first unit is a surrogate.
QString contactSectionLetter(const QString& name) {
    if (name.isEmpty()) {
        return kOther;
    }
    const char16_t first = name.at(0).unicode();
    if ((first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z')) {
        return QString(QChar(first).toUpper());
    }
    if (first >= 0x4E00 && first <= 0x9FA5) {
        if (const std::optional<QChar> initial = pinyinInitial(first)) {
            return QString(*initial);
        }
    }
    return kOther;
}

// Sections are collected in the order their letters first appear, while the map remembers each
// one's index. For Bob, 7up, Anna, Ben the indexes are B 0, # 1, A 2; walking the map then yields
// A, B with Bob and Ben, and finally #.
QList<ContactSection> groupContactsByFirstLetter(const QList<ContactItem>& contacts) {
    // QMap orders by code units; "#" is taken out and put last.
    QMap<QString, qsizetype> order;
    QList<ContactSection> sections;
    for (const ContactItem& contact : contacts) {
        const QString letter = contactSectionLetter(contact.name);
        auto it = order.find(letter);
        if (it == order.end()) {
            // The size is read before the append, so it is the index the new section is about to
            // take.
            it = order.insert(letter, sections.size());
            sections.append(ContactSection{letter, {}});
        }
        sections[*it].contacts.append(contact);
    }
    QList<ContactSection> ordered;
    ordered.reserve(sections.size());
    for (auto it = order.cbegin(); it != order.cend(); ++it) {
        if (it.key() != kOther) {
            // Moving out is fine here because each index occurs once in the map and the sections
            // are not read again.
            ordered.append(std::move(sections[it.value()]));
        }
    }
    if (const auto other = order.constFind(kOther); other != order.cend()) {
        ordered.append(std::move(sections[other.value()]));
    }
    return ordered;
}

QList<ContactItem> filterContactsForScreen(const QList<ContactItem>& contacts, const QString& query) {
    if (query.isEmpty()) {
        return contacts;
    }
    const QString needle = query.toLower();
    QList<ContactItem> shown;
    for (const ContactItem& contact : contacts) {
        if (contact.name.toLower().contains(needle) || lower(contact.username).contains(needle) ||
            lower(contact.bio).contains(needle)) {
            shown.append(contact);
        }
    }
    return shown;
}

// Each unit is cut down from the one before, never rounded up: 119 minutes is 1 hour, and 47 hours
// is 1 day.
QString formatLastSeen(Timestamp lastSeen, Timestamp now, AppLanguage language) {
    const auto elapsed = now - lastSeen;
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(elapsed).count();
    // Compares the full duration, so a negative one, from a last-seen time ahead of now, also ends
    // here and never reaches the number texts.
    if (elapsed < std::chrono::minutes(1)) {
        return pickText(language, u"just now"_s, u"刚刚"_s, u"剛剛"_s);
    }
    if (minutes < 60) {
        const QString n = QString::number(minutes);
        return pickText(language, n + u" min ago"_s, n + u"分钟前"_s, n + u"分鐘前"_s);
    }
    const qint64 hours = minutes / 60;
    if (hours < 24) {
        const QString n = QString::number(hours);
        return pickText(language, n + u" hr ago"_s, n + u"小时前"_s, n + u"小時前"_s);
    }
    const qint64 days = hours / 24;
    // From 7 full days on no number is given; 6 days and 23 hours still reads as 6 days.
    if (days >= 7) {
        return pickText(language, u"a long time ago"_s, u"很久以前"_s, u"很久以前"_s);
    }
    const QString n = QString::number(days);
    return pickText(language, n + (days == 1 ? u" day ago"_s : u" days ago"_s), n + u"天前"_s, n + u"天前"_s);
}

ContactStatusLine contactStatusLine(const ContactItem& contact, Timestamp now, AppLanguage language) {
    if (contact.isOnline) {
        return {pickText(language, u"Online"_s, u"在线"_s, u"在線"_s), true};
    }
    if (contact.lastSeen) {
        return {pickText(language, u"Last seen "_s, u"最近在线 "_s, u"最近在線 "_s) +
                    formatLastSeen(*contact.lastSeen, now, language),
                false};
    }
    return {contact.bio.value_or(QString()), false};
}

QString unreadBadgeText(int unreadCount) {
    return unreadCount >= 100 ? u"99+"_s : QString::number(unreadCount);
}

}  // namespace zuvaro::app
