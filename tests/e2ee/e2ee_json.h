#pragma once
// JSON text as an object, for the encryption tests' payloads and answers.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace e2ee_test {

inline QJsonObject object(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

}  // namespace e2ee_test
