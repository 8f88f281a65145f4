/*
 * Writes a JSON object as compact text with the "ty" member first in every object, at every depth.
 * QJsonObject keeps its keys sorted and cannot do this itself, so objects and arrays are walked by
 * hand, with write() and writeObject() calling each other. Strings and other plain values are
 * still formatted by Qt.
 */
#include "app/shared/views/lottie_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace zuvaro::app {

namespace {

void write(const QJsonValue& value, QByteArray& out);

void writeString(const QString& text, QByteArray& out) {
    // A one-element array gives Qt's own string escaping.
    const QByteArray quoted = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Cuts off the array's brackets: ["a"] becomes "a", quotes included.
    out += quoted.mid(1, quoted.size() - 2);
}

void writeObject(const QJsonObject& object, QByteArray& out) {
    out += '{';
    bool first = true;
    const auto member = [&](const QString& key, const QJsonValue& value) {
        if (!first)
            out += ',';
        first = false;
        writeString(key, out);
        out += ':';
        write(value, out);
    };
    const QString type = QStringLiteral("ty");
    // For example, {"nm":"a","ty":4} comes out as {"ty":4,"nm":"a"}; the loop below skips "ty" so
    // that it is not written twice.
    if (object.contains(type))
        member(type, object.value(type));
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() != type)
            member(it.key(), it.value());
    }
    out += '}';
}

void write(const QJsonValue& value, QByteArray& out) {
    if (value.isObject()) {
        writeObject(value.toObject(), out);
    } else if (value.isArray()) {
        out += '[';
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (i > 0)
                out += ',';
            write(array.at(i), out);
        }
        out += ']';
    } else {
        // A QJsonDocument holds only an array or an object, so a number, boolean or null is
        // wrapped the same way: [1.5] becomes 1.5.
        const QByteArray scalar = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        out += scalar.mid(1, scalar.size() - 2);
    }
}

}  // namespace

QByteArray lottieJsonText(const QJsonObject& document) {
    QByteArray out;
    writeObject(document, out);
    return out;
}

}  // namespace zuvaro::app
