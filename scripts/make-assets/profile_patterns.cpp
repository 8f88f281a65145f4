// The pattern over the profile header: a field of small line motifs (rings, plus signs, dots
// and short waves) on a transparent ground, written as an SVG in black. The header tints it in
// its foreground colour and lays it over its gradient at a low opacity.
#include "asset_groups.h"

#include <QSaveFile>
#include <QString>
#include <QTextStream>

namespace {

constexpr int kPatternWidth = 400;
constexpr int kPatternHeight = 450;
constexpr int kCell = 50;

QString patternMotif(int column, int row) {
    const int x = column * kCell + (row % 2 ? kCell / 2 : 0) + 12;
    const int y = row * kCell + 14;
    switch ((column * 3 + row * 5) % 4) {
        case 0:
            return QStringLiteral(
                       "<circle cx=\"%1\" cy=\"%2\" r=\"6\" fill=\"none\" stroke=\"#000\" "
                       "stroke-width=\"2\"/>")
                .arg(x)
                .arg(y);
        case 1:
            return QStringLiteral(
                       "<path d=\"M%1 %2h12M%3 %4v12\" stroke=\"#000\" stroke-width=\"2\" "
                       "stroke-linecap=\"round\"/>")
                .arg(x - 6)
                .arg(y)
                .arg(x)
                .arg(y - 6);
        case 2:
            return QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"2.5\" fill=\"#000\"/>").arg(x).arg(y);
        default:
            return QStringLiteral(
                       "<path d=\"M%1 %2q4 -6 8 0t8 0\" fill=\"none\" stroke=\"#000\" stroke-width=\"2\" "
                       "stroke-linecap=\"round\"/>")
                .arg(x - 8)
                .arg(y);
    }
}

}  // namespace

bool makeProfilePatterns(const QDir& root, QString* error) {
    const QString folder = root.filePath(QStringLiteral("images/backgrounds"));
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create ") + folder;
        return false;
    }
    QString svg;
    QTextStream out(&svg);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kPatternWidth << "\" height=\""
        << kPatternHeight << "\" viewBox=\"0 0 " << kPatternWidth << ' ' << kPatternHeight << "\">";
    for (int row = 0; row * kCell < kPatternHeight; ++row) {
        for (int column = 0; column * kCell < kPatternWidth; ++column)
            out << patternMotif(column, row);
    }
    out << "</svg>\n";
    out.flush();
    QSaveFile file(QDir(folder).filePath(QStringLiteral("bg5.svg")));
    if (!file.open(QIODevice::WriteOnly) || file.write(svg.toUtf8()) < 0 || !file.commit()) {
        *error = QStringLiteral("cannot write ") + file.fileName();
        return false;
    }
    return true;
}
