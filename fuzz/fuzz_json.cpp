// The framework's strict JSON reader over any text: parse, then read every member with every
// accessor, nested objects and arrays of objects included; and the ordered reader.
#include "framework/json.h"
#include "fuzz/fuzz_support.h"

#include <QJsonArray>
#include <QJsonObject>

namespace {

void readAll(zuvaro::json::JsonReader& reader, int depth) {
    const QStringList keys = reader.json().keys();
    for (const QString& key : keys) {
        reader.integer(key);
        reader.real(key);
        reader.boolean(key);
        reader.string(key);
        reader.text(key);
        reader.optionalText(key);
        reader.optionalInteger(key);
        reader.array(key);
        if (depth < 4) {
            zuvaro::json::JsonReader child = reader.child(key);
            readAll(child, depth + 1);
            for (zuvaro::json::JsonReader& element : reader.children(key)) {
                readAll(element, depth + 1);
            }
        }
    }
    reader.ok();
    reader.error();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray text = zuvaro::fuzz::inputBytes(data, size);
    QString error;
    if (std::optional<zuvaro::json::JsonReader> reader = zuvaro::json::JsonReader::parse(text, &error)) {
        readAll(*reader, 0);
        // What is read writes back as JSON.
        zuvaro::json::writeJsonUtf8(zuvaro::json::OrderedJson::fromJsonValue(reader->json()));
    }
    zuvaro::json::parseObject(text, &error);
    // The ordered reader (account details of a recharge method) writes back what it read.
    if (const std::optional<zuvaro::json::OrderedJson> ordered =
            zuvaro::json::readOrderedJson(text, &error)) {
        zuvaro::json::writeJson(*ordered, zuvaro::json::JsonFormat::Indented);
    }
    return 0;
}
