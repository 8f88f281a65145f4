// Qt's own texts (the dialogs' labels, the standard buttons) follow the interface language.
#include "app/core/i18n/app_localizations.h"
#include "app/core/i18n/language_notifier.h"
#include "framework/preferences.h"
#include "tests/support/app_language_metatype.h"
#include "tests/support/test_class_runner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro;
using namespace zuvaro::app;

namespace {

// Counts the language changes the application announces (to itself, and from it to the windows).
class LanguageChangeCounter : public QObject {
public:
    int count = 0;

    LanguageChangeCounter() { QCoreApplication::instance()->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::LanguageChange)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

class QtTranslationsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { AppLocalizations::setCurrentLanguage(AppLanguage::zhCN); }

    void qtTextsFollowTheLanguage_data() {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("open");
        QTest::addColumn<QString>("lookIn");
        QTest::newRow("simplified Chinese") << AppLanguage::zhCN << u"取消"_s << u"打开"_s << u"查找范围："_s;
        QTest::newRow("traditional Chinese") << AppLanguage::zhTW << u"取消"_s << u"開啟"_s << u"尋找於："_s;
        QTest::newRow("English") << AppLanguage::en << u"Cancel"_s << u"Open"_s << u"Look in:"_s;
    }

    // Each language after another: the texts of the one chosen last, never a mix.
    void qtTextsFollowTheLanguage() {
        QFETCH(AppLanguage, language);
        QFETCH(QString, cancel);
        QFETCH(QString, open);
        QFETCH(QString, lookIn);
        for (const AppLanguage before : {AppLanguage::zhCN, AppLanguage::zhTW, AppLanguage::en}) {
            AppLocalizations::setCurrentLanguage(before);
            AppLocalizations::setCurrentLanguage(language);
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Open"), open);
            QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), lookIn);
        }
    }

    // The user's choice in the settings: Qt's texts change with it, once per change.
    void aChosenLanguageChangesQtsTexts() {
        QTemporaryDir folder;
        Preferences preferences(folder.filePath(u"prefs.ini"_s));
        LanguageNotifier notifier(preferences);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"取消"_s);
        LanguageChangeCounter counter;
        notifier.setLanguage(AppLanguage::en);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);
        QVERIFY(counter.count >= 1);
        const int afterEnglish = counter.count;
        // The same language again changes nothing.
        notifier.setLanguage(AppLanguage::en);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCOMPARE(counter.count, afterEnglish);
        notifier.setLanguage(AppLanguage::zhTW);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Open"), u"開啟"_s);
        // A new start reads the stored choice.
        LanguageNotifier restarted(preferences);
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Open"), u"開啟"_s);
    }
};

ZUVARO_TEST_MAIN(QtTranslationsTest)

#include "tst_qt_translations.moc"
