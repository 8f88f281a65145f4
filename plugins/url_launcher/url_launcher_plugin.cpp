/*
 * Decides whether an address may be opened and hands it to the opener. handleMethodCall parses the
 * text strictly and then splits: file addresses are judged by isLaunchableFile, everything else by
 * isLaunchable, and canLaunch and launch share these checks. For a file, canLaunch also asks
 * hasDefaultApplication, which looks up the file's MIME type in the desktop's association files.
 * launch skips that lookup and relies on the opener's result, so it can succeed where canLaunch
 * said false.
 */
#include "plugins/url_launcher/url_launcher_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "plugins/method_arguments.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

UrlLauncherPlugin::UrlLauncherPlugin(engine::PluginRegistrar* registrar, Opener opener, QObject* parent)
    : ChannelPlugin(registrar, parent)
    , m_opener(opener ? std::move(opener) : Opener(&QDesktopServices::openUrl)) {}

bool UrlLauncherPlugin::isLaunchable(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http" || scheme == u"https")
        return !url.host().isEmpty();
    return scheme == u"tel" || scheme == u"mailto" || scheme == u"sms";
}

bool UrlLauncherPlugin::isLaunchableFile(const QUrl& url) {
    if (!url.isValid() || !url.isLocalFile())
        return false;
    // isFile() holds for regular files only (a link is followed): never a pipe or a device.
    return QFileInfo(url.toLocalFile()).isFile();
}

namespace {

// The association files of the desktop, most important first.
QStringList mimeAssociationFiles() {
    QStringList files;
    // The caller stops at the first match in any file, so the order affects how soon the search
    // ends, not its result.
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        files.append(dir + QStringLiteral("/mimeapps.list"));
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        files.append(dir + QStringLiteral("/applications/mimeapps.list"));
        files.append(dir + QStringLiteral("/applications/defaults.list"));
        files.append(dir + QStringLiteral("/applications/mimeinfo.cache"));
    }
    return files;
}

// Whether one of `keys` names an application in the association sections of a desktop-style
// file, read by hand: these are no INI files in QSettings' sense (";" lists, "/" in keys).
bool namesApplication(const QString& file, const QStringList& keys) {
    QFile input(file);
    // A file that is missing or unreadable simply names no application, and the search moves on to
    // the next one.
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    bool inSection = false;
    while (!input.atEnd()) {
        const QString line = QString::fromUtf8(input.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // Any other section header switches the flag off, so a type listed under "[Removed
            // Associations]" does not count.
            inSection = line == u"[Default Applications]" || line == u"[Added Associations]" ||
                        line == u"[MIME Cache]";
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // Skips lines without "=" (-1) and lines with nothing before it (0).
        if (equals <= 0)
            continue;
        // "text/plain=editor.desktop;" counts for the key "text/plain". "text/plain=;" has nothing
        // left once the semicolons are removed, so reading goes on.
        if (keys.contains(line.left(equals).trimmed()) &&
            !line.mid(equals + 1).remove(u';').trimmed().isEmpty())
            return true;
    }
    return false;
}

}  // namespace

bool UrlLauncherPlugin::hasDefaultApplication(const QString& path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (!type.isValid())
        return false;
    QStringList keys{type.name()};
    keys += type.aliases();
    // Parent types count too: a text/markdown file is covered by an application registered for
    // text/plain.
    keys += type.allAncestors();
    for (const QString& file : mimeAssociationFiles()) {
        if (namesApplication(file, keys))
            return true;
    }
    return false;
}

QCoro::Task<MethodResult> UrlLauncherPlugin::handleMethodCall(MethodCall call) {
    // Tested before the arguments, so an unknown method is answered as not implemented whatever it
    // carries.
    if (call.method != u"canLaunch" && call.method != u"launch")
        co_return MethodResult::notImplemented();
    const std::optional<QString> text = stringArgument(call.arguments, QStringLiteral("url"));
    if (!text)
        co_return invalidArgument(QStringLiteral("A text \"url\" is required"));
    const QUrl url(*text, QUrl::StrictMode);
    // Every address with the file scheme stays in this branch and is never judged as a link.
    if (url.isLocalFile() || url.scheme().compare(u"file", Qt::CaseInsensitive) == 0) {
        const bool file = isLaunchableFile(url);
        if (call.method == u"canLaunch")
            co_return MethodResult::success(file && hasDefaultApplication(url.toLocalFile()));
        // launch makes its own check and does not depend on an earlier canLaunch, since the file
        // may have changed in between.
        if (!file)
            co_return MethodResult::error(QStringLiteral("unsupported-scheme"),
                                          QStringLiteral("Only an existing regular file can be opened"));
        if (!m_opener(url))
            co_return MethodResult::error(QStringLiteral("launch-failed"),
                                          QStringLiteral("The system did not open the file"));
        co_return MethodResult::success(true);
    }
    if (call.method == u"canLaunch")
        co_return MethodResult::success(isLaunchable(url));
    if (!isLaunchable(url))
        co_return MethodResult::error(
            QStringLiteral("unsupported-scheme"),
            QStringLiteral("Only http, https, tel, mailto and sms links can be opened"));
    if (!m_opener(url))
        co_return MethodResult::error(QStringLiteral("launch-failed"),
                                      QStringLiteral("The system did not open the link"));
    co_return MethodResult::success(true);
}

void registerUrlLauncherPlugin(engine::PluginRegistrar* registrar) {
    // The empty opener selects the default one in the constructor.
    new UrlLauncherPlugin(registrar, {}, registrar->engine());
}

}  // namespace zuvaro::plugins

#include "moc_url_launcher_plugin.cpp"
