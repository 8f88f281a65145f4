#pragma once

#include <QRegularExpression>
#include <QString>

#include <QCoroTask>

class QWidget;

namespace zuvaro::app {

// Finds web links in text and opens the one the user tapped.
class LinkUtils {
public:
    LinkUtils() = delete;

    // "https?://[^\s<>]+|www\.[^\s<>]+", case-insensitive: a run without white space, "<" and ">"
    // that begins with "http://", "https://" or "www.".
    static const QRegularExpression& urlRegex();

    static bool containsLink(const QString& text);

    // "tel", "mailto" and "sms" links go to the system launcher; every other link opens over
    // http or https in the in-app browser ("https://" is put in front of one without either),
    // and the task completes when that page is closed. A context destroyed meanwhile opens
    // nothing. Never throws.
    static QCoro::Task<void> openLink(QWidget* context, QString link);

    // The address the in-app browser opens for a link.
    static QString browserAddress(const QString& link);
    // Whether `link` is a URI of one of the schemes the system launcher gets.
    static bool isLauncherLink(const QString& link);
};

}  // namespace zuvaro::app
