#pragma once

#include "app/core/i18n/app_language.h"
#include "framework/state/notifier.h"
#include "framework/state/provider.h"

namespace zuvaro {
class Preferences;
}

namespace zuvaro::app {

// Holds the chosen interface language, keeps it in the preferences ("app_language", the
// language's code) and mirrors it in AppLocalizations' current language.
//
// The stored choice is read while the holder is built, before anyone can call setLanguage, so
// a late read can never undo a choice the user has just made.
class LanguageNotifier : public Notifier<AppLanguage> {
public:
    static QString preferenceKey();

    explicit LanguageNotifier(Preferences& preferences, QObject* parent = nullptr);

    // Publishes the language and makes it current at once, so that code running before the
    // next frame already speaks it; returns once the preference is written.
    void setLanguage(AppLanguage language);

private:
    Preferences& m_preferences;
};

// Built on first use (the root view's first build) and kept for the life of the container.
extern const Provider<LanguageNotifier> languageProvider;

}  // namespace zuvaro::app
