/*
 * Builds the JSON tree of a vector animation from the inside out. Property objects come first,
 * holding either one value or a list of keyframes; shapes and paints embed them, and a group
 * gathers those items with a transform. A layer then takes the finished shapes, and the document
 * object takes the layers. Every function returns a fresh value and keeps no state, so the only
 * order that matters is that inner pieces exist before the outer ones that hold them.
 */
#include "lottie_builder.h"

namespace lottie {

namespace {

QJsonArray numbers(const QList<double>& values) {
    QJsonArray array;
    for (double value : values)
        array.append(value);
    return array;
}

// Channels are fractions from 0 to 1, so a red of 255 becomes 1.0. The colour's own alpha is
// dropped; transparency has to come through the opacity passed to fill or stroke.
QJsonArray rgba(const QColor& color) {
    return QJsonArray{color.redF(), color.greenF(), color.blueF(), 1.0};
}

QJsonArray point(QPointF p) {
    return QJsonArray{p.x(), p.y()};
}

}  // namespace

QJsonObject still(const QList<double>& value) {
    return QJsonObject{{QStringLiteral("a"), 0}, {QStringLiteral("k"), numbers(value)}};
}

// Writes a bare number, where the list overload writes an array even for a single element.
QJsonObject still(double value) {
    return QJsonObject{{QStringLiteral("a"), 0}, {QStringLiteral("k"), value}};
}

// Values are written as arrays even for one-dimensional properties such as rotation. An empty list
// still yields a property marked as animated, with no frames in it.
QJsonObject keyed(const QList<Key>& keys) {
    QJsonArray frames;
    for (qsizetype i = 0; i < keys.size(); ++i) {
        QJsonObject frame{{QStringLiteral("t"), keys[i].t}, {QStringLiteral("s"), numbers(keys[i].v)}};
        // The easing on a key describes the segment up to the next key, so the last one carries
        // none.
        if (i + 1 < keys.size()) {
            QJsonArray inX;
            QJsonArray inY;
            QJsonArray outX;
            QJsonArray outY;
            // One pair of handles per dimension, to match the length of the key's value. The curve
            // through (0.42, 0) and (0.58, 1) is flat at both ends, so motion starts and stops
            // gently.
            for (qsizetype d = 0; d < keys[i].v.size(); ++d) {
                inX.append(0.58);
                inY.append(1.0);
                outX.append(0.42);
                outY.append(0.0);
            }
            frame.insert(QStringLiteral("i"),
                         QJsonObject{{QStringLiteral("x"), inX}, {QStringLiteral("y"), inY}});
            frame.insert(QStringLiteral("o"),
                         QJsonObject{{QStringLiteral("x"), outX}, {QStringLiteral("y"), outY}});
        }
        frames.append(frame);
    }
    return QJsonObject{{QStringLiteral("a"), 1}, {QStringLiteral("k"), frames}};
}

// Takes the centre and the full width and height, not radii.
QJsonObject ellipse(QPointF centre, double width, double height) {
    return QJsonObject{{QStringLiteral("ty"), QStringLiteral("el")},
                       {QStringLiteral("p"), still({centre.x(), centre.y()})},
                       {QStringLiteral("s"), still({width, height})}};
}

QJsonObject rect(QPointF centre, double width, double height, double roundness) {
    return QJsonObject{{QStringLiteral("ty"), QStringLiteral("rc")},
                       {QStringLiteral("p"), still({centre.x(), centre.y()})},
                       {QStringLiteral("s"), still({width, height})},
                       {QStringLiteral("r"), still(roundness)}};
}

QJsonObject path(const QList<QPointF>& points, bool closed, bool smooth) {
    QJsonArray vertices;
    QJsonArray inTangents;
    QJsonArray outTangents;
    const qsizetype count = points.size();
    for (qsizetype i = 0; i < count; ++i) {
        vertices.append(point(points[i]));
        QPointF tangent(0, 0);
        // Tangents are offsets from their vertex. With neighbours (0, 0) and (60, 30), the tangent
        // is (10, 5): out is (10, 5) and in is (-10, -5), which keeps the curve smooth through the
        // point.
        if (smooth && count > 2) {
            // Adding count before the modulo keeps the index from going negative at i = 0.
            const QPointF previous = points[(i + count - 1) % count];
            const QPointF next = points[(i + 1) % count];
            // An open path's ends keep zero tangents, since the wrapped neighbour lies at the
            // path's other end.
            const bool end = !closed && (i == 0 || i == count - 1);
            if (!end)
                tangent = (next - previous) / 6.0;
        }
        inTangents.append(point(-tangent));
        outTangents.append(point(tangent));
    }
    const QJsonObject shape{{QStringLiteral("c"), closed},
                            {QStringLiteral("v"), vertices},
                            {QStringLiteral("i"), inTangents},
                            {QStringLiteral("o"), outTangents}};
    return QJsonObject{
        {QStringLiteral("ty"), QStringLiteral("sh")},
        {QStringLiteral("ks"), QJsonObject{{QStringLiteral("a"), 0}, {QStringLiteral("k"), shape}}}};
}

// Opacity is a percentage, 0 to 100, unlike the colour channels.
QJsonObject fill(const QColor& color, double opacity) {
    return QJsonObject{
        {QStringLiteral("ty"), QStringLiteral("fl")},
        {QStringLiteral("c"), QJsonObject{{QStringLiteral("a"), 0}, {QStringLiteral("k"), rgba(color)}}},
        {QStringLiteral("o"), still(opacity)},
        {QStringLiteral("r"), 1}};
}

QJsonObject stroke(const QColor& color, double width, double opacity) {
    return QJsonObject{
        {QStringLiteral("ty"), QStringLiteral("st")},
        {QStringLiteral("c"), QJsonObject{{QStringLiteral("a"), 0}, {QStringLiteral("k"), rgba(color)}}},
        {QStringLiteral("o"), still(opacity)},
        {QStringLiteral("w"), still(width)},
        {QStringLiteral("lc"), 2},
        {QStringLiteral("lj"), 2}};
}

QJsonObject transformValue(const Transform& transform, bool forGroup) {
    QJsonObject value{{QStringLiteral("a"), transform.anchor},
                      {QStringLiteral("p"), transform.position},
                      {QStringLiteral("s"), transform.scale},
                      {QStringLiteral("r"), transform.rotation},
                      {QStringLiteral("o"), transform.opacity}};
    // Inside a group the transform sits among the shapes, so it needs a type tag to be told apart;
    // a layer keeps it under its own key.
    if (forGroup)
        value.insert(QStringLiteral("ty"), QStringLiteral("tr"));
    return value;
}

QJsonObject group(const QJsonArray& items, const Transform& transform) {
    // Works on a copy, so the caller's array is unchanged; the transform goes last, after the
    // items it applies to.
    QJsonArray all = items;
    all.append(transformValue(transform, true));
    return QJsonObject{{QStringLiteral("ty"), QStringLiteral("gr")}, {QStringLiteral("it"), all}};
}

QJsonObject shapeLayer(int index, const QString& name, const QJsonArray& shapes, const Transform& transform,
                       int frames) {
    return QJsonObject{{QStringLiteral("ddd"), 0}, {QStringLiteral("ind"), index},
                       {QStringLiteral("ty"), 4},  {QStringLiteral("nm"), name},
                       {QStringLiteral("sr"), 1},  {QStringLiteral("ks"), transformValue(transform, false)},
                       {QStringLiteral("ao"), 0},  {QStringLiteral("shapes"), shapes},
                       {QStringLiteral("ip"), 0},  {QStringLiteral("op"), frames},
                       {QStringLiteral("st"), 0},  {QStringLiteral("bm"), 0}};
}

// The canvas is square, size by size. Pass the same frame count here as to the layers, so that
// they end together; at 60 frames a second, 180 frames last 3 seconds.
QJsonObject animation(const QString& name, int size, int frameRate, int frames, const QJsonArray& layers) {
    return QJsonObject{{QStringLiteral("v"), QStringLiteral("5.7.4")},
                       {QStringLiteral("fr"), frameRate},
                       {QStringLiteral("ip"), 0},
                       {QStringLiteral("op"), frames},
                       {QStringLiteral("w"), size},
                       {QStringLiteral("h"), size},
                       {QStringLiteral("nm"), name},
                       {QStringLiteral("ddd"), 0},
                       {QStringLiteral("assets"), QJsonArray{}},
                       {QStringLiteral("layers"), layers}};
}

}  // namespace lottie
