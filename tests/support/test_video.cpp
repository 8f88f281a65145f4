#include "tests/support/test_video.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

QString makeTestVideo(const QString& folder, QString* error, QSize size, int frames) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0"));
    if (tool.isEmpty()) {
        *error = QStringLiteral("gst-launch-1.0 is not installed (gstreamer1.0-tools)");
        return QString();
    }
    const QString path = QDir(folder).filePath(QStringLiteral("clip.webm"));
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(
        tool,
        {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=%1").arg(frames),
         QStringLiteral("!"),
         QStringLiteral("video/x-raw,width=%1,height=%2,framerate=30/1").arg(size.width()).arg(size.height()),
         QStringLiteral("!"), QStringLiteral("vp8enc"), QStringLiteral("deadline=1"), QStringLiteral("!"),
         QStringLiteral("webmmux"), QStringLiteral("!"), QStringLiteral("filesink"),
         QStringLiteral("location=") + path});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0 || QFileInfo(path).size() == 0) {
        *error = QStringLiteral("gst-launch-1.0 could not make the video: ") +
                 QString::fromLocal8Bit(process.readAll());
        return QString();
    }
    return path;
}
