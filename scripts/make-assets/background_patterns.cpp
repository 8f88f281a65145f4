// The pattern laid over chat and profile backgrounds: a tile of small line doodles (bubbles,
// hearts, stars, circles) in black on transparent, written as an SVG so that the views can tint
// it and scale it to cover; and the group profile's line icons, drawn the same way.
#include "asset_groups.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QString>
#include <QtMath>

namespace {

constexpr int kTile = 360;
constexpr int kCell = 60;

QString number(qreal value) {
    return QString::number(value, 'f', 1);
}

QString bubble(qreal x, qreal y, qreal size) {
    const qreal w = size;
    const qreal h = size * 0.72;
    return QStringLiteral(
               "<path d=\"M%1 %2 h%3 a4 4 0 0 1 4 4 v%4 a4 4 0 0 1 -4 4 h-%5 l-5 5 v-5 "
               "a4 4 0 0 1 -4 -4 v-%4 a4 4 0 0 1 4 -4 z\"/>")
        .arg(number(x), number(y), number(w), number(h - 8), number(w - 6));
}

QString heart(qreal x, qreal y, qreal size) {
    const qreal s = size / 2;
    return QStringLiteral("<path d=\"M%1 %2 c-%3 -%3 -%4 %5 0 %4 c%4 -%6 %3 -%4 0 -%4 z\"/>")
        .arg(number(x), number(y), number(s), number(s * 2), number(s * 0.6), number(s * 1.4));
}

QString star(qreal cx, qreal cy, qreal radius) {
    QString points;
    for (int i = 0; i < 10; ++i) {
        const qreal r = i % 2 == 0 ? radius : radius * 0.45;
        const qreal angle = -M_PI / 2 + i * M_PI / 5;
        points += number(cx + r * std::cos(angle)) + u',' + number(cy + r * std::sin(angle)) + u' ';
    }
    return QStringLiteral("<polygon points=\"%1\"/>").arg(points.trimmed());
}

QString circle(qreal cx, qreal cy, qreal radius) {
    return QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\"/>")
        .arg(number(cx), number(cy), number(radius));
}

QString patternSvg() {
    // A fixed seed: the same file on every build.
    QRandomGenerator random(0x5eed5);
    QString shapes;
    for (int row = 0; row < kTile / kCell; ++row) {
        for (int column = 0; column < kTile / kCell; ++column) {
            const qreal x = column * kCell + 12 + random.bounded(18);
            const qreal y = row * kCell + 12 + random.bounded(18);
            switch ((row * 7 + column * 3) % 4) {
                case 0:
                    shapes += bubble(x, y, 22);
                    break;
                case 1:
                    shapes += heart(x + 11, y + 6, 18);
                    break;
                case 2:
                    shapes += star(x + 11, y + 11, 11);
                    break;
                default:
                    shapes += circle(x + 10, y + 10, 8);
                    break;
            }
        }
    }
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
               "viewBox=\"0 0 %1 %1\"><g fill=\"none\" stroke=\"#000\" stroke-width=\"2\" "
               "stroke-linecap=\"round\" stroke-linejoin=\"round\">%2</g></svg>\n")
        .arg(kTile)
        .arg(shapes);
}

// The line icons of the group profile: 24 × 24 strokes in black, tinted where they are drawn.
struct LineIcon {
    const char* file;
    const char* shapes;
};

constexpr LineIcon kGroupProfileIcons[] = {
    // a bell with a slash through it
    {"lucide_bell_off.svg",
     "<path d=\"M8.5 4.8A6 6 0 0 1 18 10v3.5l1.5 3H9\"/><path d=\"M6 9.5V13.5L4.5 16.5H14\"/>"
     "<path d=\"M10 19.5a2 2 0 0 0 4 0\"/><path d=\"M3 3l18 18\"/>"},
    // a lens and its handle
    {"lucide_search.svg", "<circle cx=\"10.5\" cy=\"10.5\" r=\"6.5\"/><path d=\"M15.5 15.5L21 21\"/>"},
    // a loudspeaker horn
    {"lucide_megaphone.svg",
     "<path d=\"M3 10v4h4l9 5V5L7 10z\"/><path d=\"M7 14l1.5 5h3L10 15\"/><path d=\"M19 9.5a3 3 0 0 1 0 "
     "5\"/>"},
    // a framed hill under a sun
    {"lucide_image.svg",
     "<rect x=\"3\" y=\"4\" width=\"18\" height=\"16\" rx=\"2\"/><circle cx=\"9\" cy=\"9.5\" r=\"1.8\"/>"
     "<path d=\"M3.5 17.5l5-5 4 4 3-3 5 5\"/>"},
    // a sheet with a folded corner
    {"lucide_file.svg", "<path d=\"M6 3h8l5 5v13H6z\"/><path d=\"M14 3v5h5\"/><path d=\"M9 13h6M9 17h6\"/>"},
    // two chain links
    {"lucide_link.svg",
     "<path d=\"M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1\"/>"
     "<path d=\"M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1\"/>"},
    // a microphone on its stand
    {"lucide_mic.svg",
     "<rect x=\"9\" y=\"3\" width=\"6\" height=\"11\" rx=\"3\"/><path d=\"M5.5 11a6.5 6.5 0 0 0 13 0\"/>"
     "<path d=\"M12 17.5V21M9 21h6\"/>"},
    // three corner squares and a few modules
    {"lucide_qr_code.svg",
     "<rect x=\"3\" y=\"3\" width=\"7\" height=\"7\" rx=\"1\"/><rect x=\"14\" y=\"3\" width=\"7\" "
     "height=\"7\" rx=\"1\"/><rect x=\"3\" y=\"14\" width=\"7\" height=\"7\" rx=\"1\"/>"
     "<path d=\"M14 14h3v3h-3zM20 14v0.5M14 20.5h0.5M17.5 20.5H21V17\"/>"},
};

QString lineIconSvg(const char* shapes) {
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" "
               "fill=\"none\" stroke=\"#000\" stroke-width=\"2\" stroke-linecap=\"round\" "
               "stroke-linejoin=\"round\">%1</svg>\n")
        .arg(QString::fromLatin1(shapes));
}

bool writeText(const QString& path, const QString& text, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace

bool makeBackgroundPatterns(const QDir& root, QString* error) {
    const QString icons = root.filePath(QStringLiteral("icons/group_profile"));
    if (!QDir().mkpath(icons)) {
        *error = QStringLiteral("cannot create ") + icons;
        return false;
    }
    for (const LineIcon& icon : kGroupProfileIcons) {
        if (!writeText(icons + u'/' + QString::fromLatin1(icon.file), lineIconSvg(icon.shapes), error))
            return false;
    }
    const QString folder = root.filePath(QStringLiteral("images/backgrounds"));
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create ") + folder;
        return false;
    }
    QSaveFile file(folder + QStringLiteral("/bg5.svg"));
    if (!file.open(QIODevice::WriteOnly) || file.write(patternSvg().toUtf8()) < 0 || !file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
