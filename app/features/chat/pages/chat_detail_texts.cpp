/*
 * Turns a text request into the string for the current language, which is read anew on each call,
 * so a text already on screen changes only when its caller asks again. A server message goes
 * through a check of its script before the same choice is made.
 */
#include "app/features/chat/pages/chat_detail_texts.h"

#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/keyed_text.h"

namespace zuvaro::app::chat_texts {

namespace {

// One character from U+4E00 to U+9FFF is enough, so "Error 错误" counts as Chinese; kana and Hangul
// lie outside the range.
bool hasIdeograph(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) {
            return true;
        }
    }
    return false;
}

}  // namespace

QString localized(const QString& en, const QString& zhCN, const QString& zhTW) {
    switch (AppLocalizations::currentLanguage()) {
        case AppLanguage::en:
            return en;
        case AppLanguage::zhTW:
            return zhTW;
        case AppLanguage::zhCN:
            break;
    }
    return zhCN;
}

QString translate(const QString& key, const QString& fallback,
                  const QList<std::pair<QString, QString>>& placeholders) {
    return keyedText(key, fallback, fallback, fallback, placeholders);
}

QString displayServerMessage(const QString& serverMessage, const QString& en, const QString& zhCN,
                             const QString& zhTW) {
    const QString trimmed = serverMessage.trimmed();
    if (trimmed.isEmpty()) {
        return localized(en, zhCN, zhTW);
    }
    if (!hasIdeograph(trimmed)) {
        return trimmed;
    }
    switch (AppLocalizations::currentLanguage()) {
        case AppLanguage::en:
            return en;
        case AppLanguage::zhTW:
            return zhTW;
        case AppLanguage::zhCN:
            break;
    }
    // Only simplified Chinese gets here, and it keeps the server's own, more specific wording.
    return trimmed;
}

}  // namespace zuvaro::app::chat_texts
