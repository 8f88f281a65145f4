// Writes the notification tones under <asset folder>/sounds: synthesised here as 16-bit mono
// PCM and encoded to MP3 by GStreamer's lamemp3enc through gst-launch-1.0. A tool of its own so
// that the tones are encoded again only when this file changes.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

using Samples = std::vector<double>;

// Adds a bell-like note: the fundamental with two softer partials, a 4 ms attack and an
// exponential decay of `decay` seconds.
void addNote(Samples& out, double start, double length, double frequency, double level, double decay) {
    const int first = int(start * kRate);
    const int count = int(length * kRate);
    if (out.size() < size_t(first + count))
        out.resize(size_t(first + count), 0.0);
    for (int i = 0; i < count; ++i) {
        const double t = double(i) / kRate;
        const double attack = std::min(1.0, t / 0.004);
        const double release = std::min(1.0, (length - t) / 0.01);
        const double envelope = attack * release * std::exp(-t / decay);
        const double wave = std::sin(2 * kPi * frequency * t) + 0.35 * std::sin(2 * kPi * 2 * frequency * t) +
                            0.12 * std::sin(2 * kPi * 3 * frequency * t);
        out[size_t(first + i)] += level * envelope * wave / 1.47;
    }
}

// A two-note coin chime, rising a fourth.
Samples coin() {
    Samples out;
    addNote(out, 0.0, 0.12, 987.77, 0.55, 0.08);
    addNote(out, 0.08, 0.5, 1318.51, 0.6, 0.16);
    return out;
}

// A short crisp click: a high partial and a burst of noise, gone in 60 ms.
Samples crisp() {
    Samples out(size_t(0.08 * kRate), 0.0);
    unsigned noise = 12345;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        noise = noise * 1103515245u + 12345u;
        const double white = double((noise >> 16) & 0x7fff) / 16384.0 - 1.0;
        const double envelope = std::exp(-t / 0.012);
        out[i] = envelope * (0.55 * std::sin(2 * kPi * 3200 * t) + 0.25 * white);
    }
    return out;
}

// A ring phrase of about 2 s: two trilled bursts and a pause, made to loop.
Samples ringtone() {
    Samples out(size_t(2.0 * kRate), 0.0);
    for (int burst = 0; burst < 2; ++burst) {
        const double begin = burst * 0.6;
        for (int k = 0; k < 8; ++k)
            addNote(out, begin + k * 0.05, 0.06, k % 2 ? 830.61 : 659.25, 0.45, 0.2);
    }
    return out;
}

QByteArray pcm16(const Samples& samples) {
    QByteArray bytes;
    bytes.reserve(qsizetype(samples.size() * 2));
    for (const double value : samples) {
        const auto sample = qint16(std::lround(std::clamp(value, -1.0, 1.0) * 32000));
        bytes.append(char(sample & 0xff));
        bytes.append(char((sample >> 8) & 0xff));
    }
    return bytes;
}

bool encode(const QString& rawPath, const QString& mp3Path, QString* error) {
    QProcess gst;
    gst.setProcessChannelMode(QProcess::MergedChannels);
    gst.start(QStringLiteral("gst-launch-1.0"),
              {QStringLiteral("-q"), QStringLiteral("filesrc"), QStringLiteral("location=") + rawPath,
               QStringLiteral("!"), QStringLiteral("rawaudioparse"), QStringLiteral("format=pcm"),
               QStringLiteral("pcm-format=s16le"), QStringLiteral("sample-rate=%1").arg(kRate),
               QStringLiteral("num-channels=1"), QStringLiteral("!"), QStringLiteral("audioconvert"),
               QStringLiteral("!"), QStringLiteral("lamemp3enc"), QStringLiteral("target=quality"),
               QStringLiteral("quality=4"), QStringLiteral("!"), QStringLiteral("filesink"),
               QStringLiteral("location=") + mp3Path});
    if (!gst.waitForFinished(60000) || gst.exitStatus() != QProcess::NormalExit || gst.exitCode() != 0) {
        *error = QStringLiteral("gst-launch-1.0 failed for %1: %2 %3")
                     .arg(mp3Path, gst.errorString(), QString::fromLocal8Bit(gst.readAll()));
        return false;
    }
    if (QFileInfo(mp3Path).size() <= 0) {
        *error = mp3Path + QStringLiteral(": nothing was encoded");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zuvaro_make_tones <asset folder>\n");
        return 2;
    }
    const QDir sounds(QDir(QString::fromLocal8Bit(argv[1])).filePath(QStringLiteral("sounds")));
    QTemporaryDir scratch;
    if (!QDir().mkpath(sounds.absolutePath()) || !scratch.isValid()) {
        std::fprintf(stderr, "cannot prepare %s\n", qPrintable(sounds.absolutePath()));
        return 1;
    }
    const struct {
        const char* name;
        std::function<Samples()> make;
    } tones[] = {{"coin", &coin}, {"crisp", &crisp}, {"ringtone", &ringtone}};
    for (const auto& tone : tones) {
        const QString name = QString::fromLatin1(tone.name);
        const QString raw = scratch.filePath(name + QStringLiteral(".pcm"));
        QFile file(raw);
        if (!file.open(QIODevice::WriteOnly) || file.write(pcm16(tone.make())) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(raw));
            return 1;
        }
        file.close();
        // Encoded beside the target and moved over it, so a failed run leaves the old tone.
        const QString target = sounds.filePath(name + QStringLiteral(".mp3"));
        const QString partial = target + QStringLiteral(".part");
        QString error;
        if (!encode(raw, partial, &error)) {
            QFile::remove(partial);
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        QFile::remove(target);
        if (!QFile::rename(partial, target)) {
            std::fprintf(stderr, "cannot move %s into place\n", qPrintable(target));
            return 1;
        }
    }
    return 0;
}
