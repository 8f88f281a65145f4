#pragma once

#include "app/core/i18n/app_language.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace zuvaro::app {

// A caller's own texts for a server message that cannot be shown as it is. A traditional
// fallback alone does not count as a fallback for English readers.
struct ServerMessageFallbacks {
    std::optional<QString> fallbackEn;
    std::optional<QString> fallbackZhCN;
    std::optional<QString> fallbackZhTW;
};

// Turns the message of a refused request into the text to show in the current language: known
// server texts are translated, other texts pass through, and a Chinese text it does not know
// reaches English readers as the caller's fallback (or a generic text). An absent or blank
// message gives the fallback. Never fails and never answers nothing.
QString localizeServerMessage(const std::optional<QString>& message,
                              const ServerMessageFallbacks& fallbacks = {});

namespace detail {

// One answer in the three languages.
struct ServerMessageAnswer {
    const char16_t* en;
    const char16_t* zhTW;
    const char16_t* zhCN;
};

// A server text matched as a whole, with its answer.
struct WholeTextRule {
    const char16_t* text;
    ServerMessageAnswer answer;
};

// The whole-text rules, in the order they are tried.
std::span<const WholeTextRule> wholeTextRules();

// The answer for `language` of the first rule that matches the trimmed text, or nothing.
std::optional<QString> translateKnownServerMessage(QStringView trimmed, AppLanguage language);

// The caller's fallback for `language`, or the generic "request failed" text.
QString serverFallbackMessage(const ServerMessageFallbacks& fallbacks, AppLanguage language);

}  // namespace detail

}  // namespace zuvaro::app
