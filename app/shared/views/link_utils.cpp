/*
 * Finds web links in text and decides where a tapped link goes. Links with a launcher scheme are
 * sent over a method channel; the others are turned into a browser address and opened over the
 * given widget. openLink() is a coroutine, which is why it takes the link by value and watches the
 * widget through a guarded pointer.
 */
#include "app/shared/views/link_utils.h"

#include "app/shared/views/in_app_browser.h"
#include "engine/method_channel.h"

#include <QCborMap>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace zuvaro::app {

const QRegularExpression& LinkUtils::urlRegex() {
    // Built on the first call and shared by later ones, so the pattern is not compiled for each
    // text.
    static const QRegularExpression pattern(QStringLiteral("https?://[^\\s<>]+|www\\.[^\\s<>]+"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool LinkUtils::containsLink(const QString& text) {
    return urlRegex().match(text).hasMatch();
}

bool LinkUtils::isLauncherLink(const QString& link) {
    // A link that strict parsing rejects counts as no launcher link and goes to the browser.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"tel" || scheme == u"mailto" || scheme == u"sms";
}

QString LinkUtils::browserAddress(const QString& link) {
    if (link.startsWith(u"http://") || link.startsWith(u"https://"))
        return link;
    return QStringLiteral("https://") + link;
}

QCoro::Task<void> LinkUtils::openLink(QWidget* context, QString link) {
    const QPointer<QWidget> guard(context);
    if (isLauncherLink(link)) {
        // The launcher itself refuses every other scheme; only these three reach it from here.
        const engine::MethodChannel launcher(QStringLiteral("url_launcher"));
        const QString method = QStringLiteral("launch");
        const QCborMap arguments{{QStringLiteral("url"), link}};
        co_await launcher.invokeMethod(method, arguments);
        co_return;
    }
    const QString address = browserAddress(link);
    // A null context ends here too.
    if (!guard)
        co_return;
    co_await InAppBrowser::open(guard.data(), address);
}

}  // namespace zuvaro::app
