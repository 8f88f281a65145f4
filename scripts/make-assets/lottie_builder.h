#pragma once

#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointF>

// Small builders for vector animations in the JSON animation format ("Lottie"): shape layers
// made of groups of ellipses, rectangles and paths with fills and strokes, and transforms
// whose properties are still or keyframed.
namespace lottie {

// A keyframe: time in frames and the value at that time.
struct Key {
    double t;
    QList<double> v;
};

QJsonObject still(const QList<double>& value);
QJsonObject still(double value);
// Eases in and out between keys; the last key holds.
QJsonObject keyed(const QList<Key>& keys);

QJsonObject ellipse(QPointF centre, double width, double height);
QJsonObject rect(QPointF centre, double width, double height, double roundness);
// A path through `points`; `smooth` gives each point tangents a third of the way to its neighbours.
QJsonObject path(const QList<QPointF>& points, bool closed, bool smooth);
QJsonObject fill(const QColor& color, double opacity = 100);
QJsonObject stroke(const QColor& color, double width, double opacity = 100);

// The transform of a layer or group. Each property may be still or keyed.
struct Transform {
    QJsonObject anchor = still({0, 0});
    QJsonObject position = still({0, 0});
    QJsonObject scale = still({100, 100});
    QJsonObject rotation = still(0.0);
    QJsonObject opacity = still(100.0);
};
QJsonObject transformValue(const Transform& transform, bool forGroup);

// A group of shapes drawn in order, bottom first, with its own transform.
QJsonObject group(const QJsonArray& items, const Transform& transform = {});

// A shape layer spanning the whole animation.
QJsonObject shapeLayer(int index, const QString& name, const QJsonArray& shapes, const Transform& transform,
                       int frames);

// The document: size, frame rate, length in frames; layers listed top first.
QJsonObject animation(const QString& name, int size, int frameRate, int frames, const QJsonArray& layers);

}  // namespace lottie
