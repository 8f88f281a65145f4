#include "app/core/i18n/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QThread>
#include <QTranslator>

#include <atomic>
#include <optional>

namespace zuvaro::app {

namespace {

// Owned by the application object, so it ends with it; the pointer only finds it again.
QPointer<QTranslator> g_qtTranslator;
std::optional<AppLanguage> g_qtTranslatorLanguage;
// The last language asked for from another thread, so that such calls queue only a change.
std::atomic<int> g_qtLanguageAsked{-1};

QLocale qtTranslationLocale(AppLanguage language) {
    switch (language) {
        case AppLanguage::zhCN:
            return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
        case AppLanguage::zhTW:
            return QLocale(QLocale::Chinese, QLocale::TraditionalHanScript, QLocale::Taiwan);
        case AppLanguage::en:
            break;
    }
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

void installQtTranslations(AppLanguage language) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // A new application object (tests make one after another) starts over.
    if (g_qtTranslator && g_qtTranslator->parent() != app)
        g_qtTranslator = nullptr;
    if (!g_qtTranslator)
        g_qtTranslatorLanguage.reset();
    if (g_qtTranslatorLanguage == language)
        return;
    auto* translator = new QTranslator(app);
    if (!translator->load(qtTranslationLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        translator = nullptr;
    }
    if (g_qtTranslator) {
        QCoreApplication::removeTranslator(g_qtTranslator);
        delete g_qtTranslator.data();
    }
    g_qtTranslator = translator;
    g_qtTranslatorLanguage = language;
    if (translator)
        QCoreApplication::installTranslator(translator);
}

}  // namespace

void followQtTranslations(AppLanguage language) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    if (QThread::currentThread() != app->thread()) {
        if (g_qtLanguageAsked.exchange(int(language)) == int(language))
            return;
        QMetaObject::invokeMethod(
            app, [language] { installQtTranslations(language); }, Qt::QueuedConnection);
        return;
    }
    g_qtLanguageAsked.store(int(language));
    installQtTranslations(language);
}

}  // namespace zuvaro::app
