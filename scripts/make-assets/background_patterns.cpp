// The pattern laid over chat and profile backgrounds: a tile of small line doodles (bubbles,
// hearts, stars, circles) in black on transparent, written as an SVG so that the views can tint
// it and scale it to cover.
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

}  // namespace

bool makeBackgroundPatterns(const QDir& root, QString* error) {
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
