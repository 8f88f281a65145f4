/*
 * Saves an image or video by copying a file on disk into the user's pictures or videos folder.
 * handleMethodCall checks the arguments and the source, picks the folder from the method name and
 * hands over to copyInto, which cleans the wanted name and tries numbered variants until a copy
 * succeeds. copyInto reports failure as an empty path, which the handler turns into an error.
 * Nothing is kept between calls.
 */
#include "plugins/gallery_saver/gallery_saver_plugin.h"

#include "engine/engine.h"
#include "engine/plugin_registrar.h"
#include "plugins/method_arguments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace zuvaro::plugins {

using engine::MethodCall;
using engine::MethodResult;

namespace {

// Reduces a requested name to a single file name, so it cannot lead out of the target folder:
// "../a\b.png" becomes "b.png". Without a separator both searches give -1 and the whole text
// stays.
QString albumBaseName(const QString& name) {
    QString cleaned;
    for (const QChar c : name) {
        if (c.category() != QChar::Other_Control)
            cleaned.append(c);
    }
    const qsizetype cut = qMax(cleaned.lastIndexOf(u'/'), cleaned.lastIndexOf(u'\\'));
    cleaned = cleaned.mid(cut + 1).trimmed();
    // These two name directories, so they count as no name and the caller falls back to the
    // source's.
    if (cleaned == u"." || cleaned == u"..")
        cleaned.clear();
    return cleaned;
}

}  // namespace

GallerySaverPlugin::GallerySaverPlugin(engine::PluginRegistrar* registrar, QObject* parent)
    : ChannelPlugin(registrar, parent) {}

QString GallerySaverPlugin::copyInto(const QString& folder, const QString& source, const QString& name) {
    if (!QFileInfo(source).isFile() || !QDir().mkpath(folder))
        return {};
    QString base = albumBaseName(name);
    if (base.isEmpty())
        base = QFileInfo(source).fileName();
    const QFileInfo wanted(base);
    // Only the last suffix is split off, so the number goes before it: "a.tar.gz" becomes "a.tar
    // (1).gz".
    const QString stem = wanted.completeBaseName();
    const QString suffix = wanted.suffix().isEmpty() ? QString() : QStringLiteral(".") + wanted.suffix();
    const QDir dir(folder);
    // The plain name comes first, then " (1)" up to " (9999)"; after that the result is empty.
    for (int n = 0; n < 10000; ++n) {
        const QString candidate = dir.filePath(
            n == 0 ? QString(stem + suffix) : QString(stem + QStringLiteral(" (%1)").arg(n) + suffix));
        if (QFileInfo::exists(candidate))
            continue;
        // QFile::copy never replaces an existing file.
        if (!QFile::copy(source, candidate))
            continue;
        // The copy takes over the source's permissions, so they are replaced here.
        QFile::setPermissions(candidate, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadGroup | QFileDevice::ReadOther);
        return candidate;
    }
    return {};
}

QCoro::Task<MethodResult> GallerySaverPlugin::handleMethodCall(MethodCall call) {
    const bool image = call.method == u"saveImage";
    if (!image && call.method != u"saveVideo")
        co_return MethodResult::notImplemented();
    const std::optional<QString> path = stringArgument(call.arguments, QStringLiteral("path"));
    if (!path || path->isEmpty())
        co_return invalidArgument(QStringLiteral("A text \"path\" is required"));
    // copyInto tests this too, but would report it only as "save-failed".
    if (!QFileInfo(*path).isFile())
        co_return MethodResult::error(QStringLiteral("not-found"), QStringLiteral("No such file"));
    const QString name = stringArgument(call.arguments, QStringLiteral("name")).value_or(QString());
    const QString folder = QStandardPaths::writableLocation(image ? QStandardPaths::PicturesLocation
                                                                  : QStandardPaths::MoviesLocation);
    const QString saved = copyInto(folder, *path, name);
    if (saved.isEmpty())
        co_return MethodResult::error(QStringLiteral("save-failed"),
                                      QStringLiteral("The file was not saved"));
    co_return MethodResult::success(saved);
}

void registerGallerySaverPlugin(engine::PluginRegistrar* registrar) {
    new GallerySaverPlugin(registrar, registrar->engine());
}

}  // namespace zuvaro::plugins

#include "moc_gallery_saver_plugin.cpp"
