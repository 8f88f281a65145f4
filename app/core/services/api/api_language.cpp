#include "app/core/services/api/api_language.h"

#include <QMutex>
#include <QMutexLocker>

namespace zuvaro::api {

namespace {

QMutex& languageMutex() {
    static QMutex mutex;
    return mutex;
}

QString& languageCode() {
    static QString code = QStringLiteral("zhCN");
    return code;
}

}  // namespace

QString currentLanguageCode() {
    QMutexLocker locker(&languageMutex());
    return languageCode();
}

void setCurrentLanguageCode(const QString& code) {
    QMutexLocker locker(&languageMutex());
    languageCode() = code;
}

QString pickText(const QString& zhCN, const QString& zhTW, const QString& en) {
    const QString code = currentLanguageCode();
    if (code == u"en") {
        return en;
    }
    if (code == u"zhTW") {
        return zhTW;
    }
    return zhCN;
}

}  // namespace zuvaro::api
