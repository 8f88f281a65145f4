/*
 * Makes small WebM files for tests by running GStreamer's command-line launcher on a pipeline of
 * generated pictures or sound. Each maker lists its source, encoder and muxer, and the shared
 * launch step adds the file sink, runs the tool and blocks until it ends. Success gives the file's
 * path; failure gives an empty string and sets `error`, which must not be null then.
 */
#include "tests/support/test_video.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// Runs gst-launch-1.0 with `pipeline`, which ends in a file sink to `path`.
QString launch(const QStringList& pipeline, const QString& path, QString* error) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (tool.isEmpty()) {
        *error = QStringLiteral("gst-launch-1.0 is not installed (gstreamer1.0-tools)");
        return QString();
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(tool, QStringList{QStringLiteral("-q")} + pipeline +
                            QStringList{QStringLiteral("!"), QStringLiteral("filesink"),
                                        QStringLiteral("location=") + path});
    // A tool that cannot start or runs past 60 s fails the first check. The size check catches a
    // run that ends normally but leaves no file or an empty one. As the channels are merged, the
    // message below carries the tool's error output too.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0 || QFileInfo(path).size() == 0) {
        *error = QStringLiteral("gst-launch-1.0 could not make the file: ") +
                 QString::fromLocal8Bit(process.readAll());
        return QString();
    }
    return path;
}

}  // namespace

QString makeTestVideo(const QString& folder, QString* error, QSize size, int frames, const QString& pattern) {
    // Only the pattern goes into the name: "ball" gives clip_ball.webm. Two calls with the same
    // folder and pattern share one path, even when size or frame count differ.
    const QString name = pattern == QStringLiteral("smpte") ? QStringLiteral("clip.webm")
                                                             : QStringLiteral("clip_%1.webm").arg(pattern);
    return launch(
        {QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=%1").arg(frames),
         QStringLiteral("pattern=") + pattern, QStringLiteral("!"),
         QStringLiteral("video/x-raw,width=%1,height=%2,framerate=30/1").arg(size.width()).arg(size.height()),
         QStringLiteral("!"), QStringLiteral("vp8enc"), QStringLiteral("deadline=1"), QStringLiteral("!"),
         QStringLiteral("webmmux")},
        QDir(folder).filePath(name), error);
}

QString makeTestSound(const QString& folder, QString* error) {
    return launch({QStringLiteral("audiotestsrc"), QStringLiteral("num-buffers=25"), QStringLiteral("!"),
                   QStringLiteral("audioconvert"), QStringLiteral("!"), QStringLiteral("vorbisenc"),
                   QStringLiteral("!"), QStringLiteral("webmmux")},
                  QDir(folder).filePath(QStringLiteral("tone.webm")), error);
}
