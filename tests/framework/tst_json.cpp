#include "framework/json.h"
#include "tests/support/test_class_runner.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using zuvaro::json::JsonReader;

namespace {

QJsonValue valueOf(const QByteArray& member) {
    return zuvaro::json::parseObject("{\"v\":" + member + "}")->value(u"v");
}

// One getter of the reader by name, its result in text form.
QString readAs(JsonReader& reader, const QString& getter, QStringView key) {
    auto optional = [](const auto& value, auto format) { return value ? format(*value) : u"none"_s; };
    auto number = [](qint64 n) { return QString::number(n); };
    auto real = [](double d) { return zuvaro::json::realText(d); };
    auto boolean = [](bool b) { return b ? u"true"_s : u"false"_s; };
    auto same = [](const QString& s) { return s; };
    auto object = [](const QJsonObject& o) { return zuvaro::json::asText(o); };
    auto array = [](const QJsonArray& a) { return zuvaro::json::asText(a); };
    if (getter == u"integer") {
        return number(reader.integer(key, -1));
    }
    if (getter == u"real") {
        return real(reader.real(key, -1.5));
    }
    if (getter == u"boolean") {
        return boolean(reader.boolean(key, true));
    }
    if (getter == u"string") {
        return reader.string(key, u"default"_s);
    }
    if (getter == u"text") {
        return reader.text(key, u"default"_s);
    }
    if (getter == u"object") {
        return object(reader.object(key));
    }
    if (getter == u"array") {
        return array(reader.array(key));
    }
    if (getter == u"optionalInteger") {
        return optional(reader.optionalInteger(key), number);
    }
    if (getter == u"optionalReal") {
        return optional(reader.optionalReal(key), real);
    }
    if (getter == u"optionalBoolean") {
        return optional(reader.optionalBoolean(key), boolean);
    }
    if (getter == u"optionalString") {
        return optional(reader.optionalString(key), same);
    }
    if (getter == u"optionalText") {
        return optional(reader.optionalText(key), same);
    }
    if (getter == u"optionalObject") {
        return optional(reader.optionalObject(key), object);
    }
    if (getter == u"optionalArray") {
        return optional(reader.optionalArray(key), array);
    }
    qFatal("unknown getter");
}

}  // namespace

class JsonTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void integersAndRealsAsText_data();
    void integersAndRealsAsText();
    void qtKeepsIntegralRealsAsIntegers();
    void truncatedInteger_data();
    void truncatedInteger();
    void realText_data();
    void realText();
    void strictReader_data();
    void strictReader();
    void keepsTheFirstError();
    void nestedReadersNameTheirPath();
    void readerWithoutSourceTakesQtsKinds();
    void parseErrors();
    void writer_data();
    void writer();
    void writerOutputReadsBack();
    void orderedObjectEditing();
    void orderedReader_data();
    void orderedReader();
};

void JsonTest::integersAndRealsAsText_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("qtInteger");  // what a bare QJsonValue can tell
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<QString>("readerText");  // from the text itself

    QTest::newRow("integer") << "3"_ba << true << u"3"_s << u"3"_s;
    QTest::newRow("negative integer") << "-42"_ba << true << u"-42"_s << u"-42"_s;
    QTest::newRow("integral real") << "3.0"_ba << true << u"3"_s << u"3.0"_s;
    QTest::newRow("integral real with exponent") << "1e2"_ba << true << u"100"_s << u"100.0"_s;
    QTest::newRow("negative zero") << "-0.0"_ba << true << u"0"_s << u"0.0"_s;
    QTest::newRow("real") << "2500.5"_ba << false << u"2500.5"_s << u"2500.5"_s;
    QTest::newRow("small real") << "-0.25"_ba << false << u"-0.25"_s << u"-0.25"_s;
    QTest::newRow("shortest round trip") << "0.1"_ba << false << u"0.1"_s << u"0.1"_s;
    QTest::newRow("exponent form above 1e21") << "1e21"_ba << false << u"1e+21"_s << u"1e+21"_s;
    QTest::newRow("exponent form below 1e-6") << "1.5e-7"_ba << false << u"1.5e-7"_s << u"1.5e-7"_s;
    QTest::newRow("integer too large for 64 bits")
        << "12345678901234567890"_ba << false << u"12345678901234567000.0"_s << u"12345678901234567000.0"_s;
    QTest::newRow("string") << "\"3.0\""_ba << false << u"3.0"_s << u"3.0"_s;
    QTest::newRow("string with escapes") << R"("a\"b\n")"_ba << false << u"a\"b\n"_s << u"a\"b\n"_s;
    QTest::newRow("true") << "true"_ba << false << u"true"_s << u"true"_s;
    QTest::newRow("false") << "false"_ba << false << u"false"_s << u"false"_s;
    QTest::newRow("array") << R"([1,2.5,"x",null])"_ba << false << uR"([1,2.5,"x",null])"_s
                           << uR"([1,2.5,"x",null])"_s;
    QTest::newRow("object, keys sorted")
        << R"({"b":1,"a":"x\ty"})"_ba << false << uR"({"a":"x\ty","b":1})"_s << uR"({"a":"x\ty","b":1})"_s;
}

void JsonTest::integersAndRealsAsText() {
    QFETCH(QByteArray, json);
    QFETCH(bool, qtInteger);
    QFETCH(QString, valueText);
    QFETCH(QString, readerText);

    const QJsonValue value = valueOf(json);
    QCOMPARE(zuvaro::json::isInteger(value), qtInteger);
    QCOMPARE(zuvaro::json::asText(value), valueText);

    auto reader = JsonReader::parse("{\"v\":" + json + "}");
    QVERIFY(reader);
    QCOMPARE(reader->text(u"v"), readerText);
    QVERIFY(reader->ok());
}

void JsonTest::truncatedInteger_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<std::optional<qint64>>("expected");
    QTest::newRow("whole") << 42.0 << std::optional<qint64>(42);
    QTest::newRow("toward zero") << 42.7 << std::optional<qint64>(42);
    QTest::newRow("negative toward zero") << -42.7 << std::optional<qint64>(-42);
    QTest::newRow("smallest 64-bit") << -9223372036854775808.0 << std::optional<qint64>(INT64_MIN);
    QTest::newRow("2^63") << 9223372036854775808.0 << std::optional<qint64>();
    QTest::newRow("far beyond") << 1e300 << std::optional<qint64>();
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << std::optional<qint64>();
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << std::optional<qint64>();
}

void JsonTest::truncatedInteger() {
    QFETCH(double, value);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(zuvaro::json::truncatedInteger(value), expected);
}

void JsonTest::qtKeepsIntegralRealsAsIntegers() {
    // Why the reader looks at the text: Qt 6 stores 3.0 as the integer 3, by any route.
    QCOMPARE(valueOf("3.0").toVariant().typeId(), QMetaType::LongLong);
    QCOMPARE(QJsonValue(3.0).toVariant().typeId(), QMetaType::LongLong);
    QCOMPARE(valueOf("2.5").toVariant().typeId(), QMetaType::Double);
    QVERIFY(zuvaro::json::isInteger(QJsonValue(qint64(7))));
    QVERIFY(!zuvaro::json::isInteger(QJsonValue(2.5)));
    QVERIFY(!zuvaro::json::isInteger(QJsonValue(u"7"_s)));
    QVERIFY(!zuvaro::json::isInteger(QJsonValue()));
    QCOMPARE(zuvaro::json::asText(QJsonValue(QJsonValue::Undefined)), QString());
    QCOMPARE(zuvaro::json::asText(QJsonValue(QJsonValue::Null)), u"null"_s);
}

void JsonTest::realText_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("integral") << 3.0 << u"3.0"_s;
    QTest::newRow("fraction") << 2500.5 << u"2500.5"_s;
    QTest::newRow("large integral") << 123456789012.0 << u"123456789012.0"_s;
    QTest::newRow("third") << 1.0 / 3 << u"0.3333333333333333"_s;
    QTest::newRow("just below 1e21") << 1e20 << u"100000000000000000000.0"_s;
    QTest::newRow("1e21") << 1e21 << u"1e+21"_s;
    QTest::newRow("mantissa and exponent") << 1.25e22 << u"1.25e+22"_s;
    QTest::newRow("1e-6 is still fixed") << 1e-6 << u"0.000001"_s;
    QTest::newRow("below 1e-6") << -1e-7 << u"-1e-7"_s;
    QTest::newRow("huge") << 1e300 << u"1e+300"_s;
    QTest::newRow("smallest") << 5e-324 << u"5e-324"_s;
    QTest::newRow("zero") << 0.0 << u"0.0"_s;
    QTest::newRow("negative zero") << -0.0 << u"-0.0"_s;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << u"Infinity"_s;
    QTest::newRow("not a number") << std::nan("") << u"NaN"_s;
}

void JsonTest::realText() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(zuvaro::json::realText(value), text);
}

void JsonTest::strictReader_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("getter");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("error");

    const QByteArray doc = R"({"i":5,"r":2.5,"ir":3.0,"b":true,"s":"5","o":{"x":1},"a":[1],"n":null})";
    auto row = [&](const char* name, const char* getter, const char* key, const QString& result,
                   const QString& error) {
        QTest::newRow(name) << doc << QString::fromLatin1(getter) + u':' + QString::fromLatin1(key) << result
                            << error;
    };
    row("integer", "integer", "i", u"5"_s, {});
    row("integer from string", "integer", "s", u"-1"_s, u"s: expected integer, got string"_s);
    row("integer from real", "integer", "r", u"-1"_s, u"r: expected integer, got real"_s);
    row("integer from integral real", "integer", "ir", u"-1"_s, u"ir: expected integer, got real"_s);
    row("integer from boolean", "integer", "b", u"-1"_s, u"b: expected integer, got boolean"_s);
    row("integer absent", "integer", "missing", u"-1"_s, {});
    row("integer null", "integer", "n", u"-1"_s, {});
    row("real", "real", "r", u"2.5"_s, {});
    row("real from integer", "real", "i", u"5.0"_s, {});
    row("real from string", "real", "s", u"-1.5"_s, u"s: expected number, got string"_s);
    row("boolean", "boolean", "b", u"true"_s, {});
    row("boolean from integer", "boolean", "i", u"true"_s, u"i: expected boolean, got integer"_s);
    row("string", "string", "s", u"5"_s, {});
    row("string from integer", "string", "i", u"default"_s, u"i: expected string, got integer"_s);
    row("string from object", "string", "o", u"default"_s, u"o: expected string, got object"_s);
    row("string null", "string", "n", u"default"_s, {});
    row("text of integer", "text", "i", u"5"_s, {});
    row("text of integral real", "text", "ir", u"3.0"_s, {});
    row("text of boolean", "text", "b", u"true"_s, {});
    row("text of object", "text", "o", uR"({"x":1})"_s, {});
    row("text null", "text", "n", u"default"_s, {});
    row("object", "object", "o", uR"({"x":1})"_s, {});
    row("object from array", "object", "a", u"{}"_s, u"a: expected object, got array"_s);
    row("array", "array", "a", u"[1]"_s, {});
    row("array from object", "array", "o", u"[]"_s, u"o: expected array, got object"_s);
    row("optional integer", "optionalInteger", "i", u"5"_s, {});
    row("optional integer absent", "optionalInteger", "missing", u"none"_s, {});
    row("optional integer null", "optionalInteger", "n", u"none"_s, {});
    row("optional integer from real", "optionalInteger", "ir", u"none"_s,
        u"ir: expected integer, got real"_s);
    row("optional real from integer", "optionalReal", "i", u"5.0"_s, {});
    row("optional boolean from string", "optionalBoolean", "s", u"none"_s,
        u"s: expected boolean, got string"_s);
    row("optional string", "optionalString", "s", u"5"_s, {});
    row("optional text of real", "optionalText", "r", u"2.5"_s, {});
    row("optional object from null", "optionalObject", "n", u"none"_s, {});
    row("optional array from string", "optionalArray", "s", u"none"_s, u"s: expected array, got string"_s);
    QTest::newRow("key with / and ~") << R"({"a/b~c":1.0})"_ba << u"text:a/b~c"_s << u"1.0"_s << QString();
}

void JsonTest::strictReader() {
    QFETCH(QByteArray, json);
    QFETCH(QString, getter);
    QFETCH(QString, result);
    QFETCH(QString, error);

    auto reader = JsonReader::parse(json);
    QVERIFY(reader);
    const qsizetype colon = getter.indexOf(u':');
    QCOMPARE(readAs(*reader, getter.left(colon), QStringView(getter).mid(colon + 1)), result);
    QCOMPARE(reader->error(), error);
    QCOMPARE(reader->ok(), error.isEmpty());
}

void JsonTest::keepsTheFirstError() {
    auto reader = JsonReader::parse(R"({"id":"7","name":3,"ok":true})");
    QVERIFY(reader);
    QCOMPARE(reader->integer(u"id", 0), 0);
    QCOMPARE(reader->string(u"name"), QString());
    QCOMPARE(reader->boolean(u"ok"), true);
    QVERIFY(!reader->ok());
    QCOMPARE(reader->error(), u"id: expected integer, got string"_s);
    QVERIFY(reader->has(u"ok"));
    QVERIFY(!reader->has(u"missing"));
}

void JsonTest::nestedReadersNameTheirPath() {
    auto reader = JsonReader::parse(
        R"({"code":0,"data":{"total":2.0,"items":[{"n":1,"price":10.0},7,{"n":1.0}],"owner":{"id":"u1"}}})");
    QVERIFY(reader);
    QCOMPARE(reader->integer(u"code", -1), 0);
    JsonReader data = reader->child(u"data");
    QCOMPARE(data.text(u"total"), u"2.0"_s);
    const QList<JsonReader> items = data.children(u"items");
    QCOMPARE(items.size(), 2);
    JsonReader first = items.at(0);
    QCOMPARE(first.integer(u"n"), 1);
    QCOMPARE(first.text(u"price"), u"10.0"_s);
    QCOMPARE(reader->error(), u"data.items[1]: expected object, got integer"_s);

    auto again = JsonReader::parse(R"({"data":{"items":[{"n":1.0}],"owner":{"id":"u1"}}})");
    JsonReader owner = again->child(u"data").child(u"owner");
    QCOMPARE(owner.string(u"id"), u"u1"_s);
    QVERIFY(again->ok());
    JsonReader item = again->child(u"data").children(u"items").at(0);
    QCOMPARE(item.integer(u"n", -1), -1);
    QCOMPARE(again->error(), u"data.items[0].n: expected integer, got real"_s);

    auto wrong = JsonReader::parse(R"({"data":[1]})");
    QCOMPARE(wrong->child(u"data").integer(u"x", 4), 4);
    QCOMPARE(wrong->error(), u"data: expected object, got array"_s);
    QVERIFY(wrong->children(u"absent").isEmpty());
}

void JsonTest::readerWithoutSourceTakesQtsKinds() {
    // Without the text, 3.0 has become the integer 3; only non-integral reals are rejected.
    JsonReader reader(*zuvaro::json::parseObject(R"({"ir":3.0,"r":2.5})"));
    QCOMPARE(reader.integer(u"ir"), 3);
    QVERIFY(reader.ok());
    QCOMPARE(reader.integer(u"r", -1), -1);
    QCOMPARE(reader.error(), u"r: expected integer, got real"_s);
}

void JsonTest::parseErrors() {
    QString error;
    QVERIFY(zuvaro::json::parseObject(R"({"a":1})", &error));
    QVERIFY(error.isEmpty());
    QCOMPARE(zuvaro::json::parseObject("{\"a\":", &error), std::nullopt);
    QVERIFY2(error.contains(u"at offset"), qPrintable(error));
    QCOMPARE(zuvaro::json::parseObject("[1]", &error), std::nullopt);
    QCOMPARE(error, u"not a JSON object"_s);
    QVERIFY(!JsonReader::parse("nonsense", &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!JsonReader::parse(""));
}

using zuvaro::json::JsonFormat;
using zuvaro::json::OrderedJson;
Q_DECLARE_METATYPE(OrderedJson)

void JsonTest::writer_data() {
    QTest::addColumn<OrderedJson>("value");
    QTest::addColumn<QString>("compact");
    QTest::addColumn<QString>("indented");

    const OrderedJson unsorted = OrderedJson::object({{u"z"_s, 1}, {u"a"_s, 2}, {u"m"_s, nullptr}});
    QTest::newRow("members keep their order")
        << unsorted << uR"({"z":1,"a":2,"m":null})"_s << u"{\n  \"z\": 1,\n  \"a\": 2,\n  \"m\": null\n}"_s;
    QTest::newRow("whole real") << OrderedJson(8.0) << u"8.0"_s << u"8.0"_s;
    QTest::newRow("integer") << OrderedJson(8) << u"8"_s << u"8"_s;
    QTest::newRow("fraction") << OrderedJson(0.1) << u"0.1"_s << u"0.1"_s;
    QTest::newRow("large real") << OrderedJson(1e21) << u"1e+21"_s << u"1e+21"_s;
    QTest::newRow("not finite") << OrderedJson(std::numeric_limits<double>::quiet_NaN()) << u"null"_s
                                << u"null"_s;
    QTest::newRow("escapes") << OrderedJson(u"a\"b\\c\n\u0001é红"_s) << u"\"a\\\"b\\\\c\\n\\u0001é红\""_s
                             << u"\"a\\\"b\\\\c\\n\\u0001é红\""_s;
    QTest::newRow("empty containers")
        << OrderedJson::object({{u"a"_s, OrderedJson::array()}, {u"o"_s, OrderedJson::object()}})
        << uR"({"a":[],"o":{}})"_s << u"{\n  \"a\": [],\n  \"o\": {}\n}"_s;
    QTest::newRow("nested")
        << OrderedJson::object({{u"list"_s, OrderedJson::array({1, 2.5, true})},
                                {u"child"_s, OrderedJson::object({{u"k"_s, u"v"_s}})}})
        << uR"({"list":[1,2.5,true],"child":{"k":"v"}})"_s
        << u"{\n  \"list\": [\n    1,\n    2.5,\n    true\n  ],\n  \"child\": {\n    \"k\": \"v\"\n  }\n}"_s;
}

void JsonTest::writer() {
    QFETCH(OrderedJson, value);
    QFETCH(QString, compact);
    QFETCH(QString, indented);
    QCOMPARE(zuvaro::json::writeJson(value), compact);
    QCOMPARE(zuvaro::json::writeJson(value, JsonFormat::Indented), indented);
    QCOMPARE(zuvaro::json::writeJsonUtf8(value), compact.toUtf8());
}

void JsonTest::writerOutputReadsBack() {
    // Read with the strict reader, a written real stays a real and an integer an integer.
    const OrderedJson written = OrderedJson::object({{u"amount"_s, 8.0},
                                                     {u"count"_s, 2},
                                                     {u"text"_s, u"\u7ea2\"\n"_s},
                                                     {u"nested"_s, OrderedJson::array({-0.5, nullptr})}});
    for (JsonFormat format : {JsonFormat::Compact, JsonFormat::Indented}) {
        auto reader = JsonReader::parse(zuvaro::json::writeJsonUtf8(written, format));
        QVERIFY(reader);
        QCOMPARE(reader->integer(u"amount", -1), -1);
        QCOMPARE(reader->error(), u"amount: expected integer, got real"_s);
        QCOMPARE(reader->integer(u"count"), 2);
        QCOMPARE(reader->string(u"text"), u"\u7ea2\"\n"_s);
        QCOMPARE(OrderedJson::fromJsonValue(reader->json()).toJsonObject(), written.toJsonObject());
    }
    // From Qt's values: members in Qt's order, integral numbers as integers.
    const QJsonObject qt{{u"b"_s, 2.5}, {u"a"_s, 3.0}, {u"c"_s, QJsonArray{u"x"_s, false}}};
    QCOMPARE(zuvaro::json::writeJson(OrderedJson::fromJsonValue(qt)),
             uR"({"a":3,"b":2.5,"c":["x",false]})"_s);
}

void JsonTest::orderedObjectEditing() {
    OrderedJson object = OrderedJson::object({{u"b"_s, 1}, {u"a"_s, 2}});
    object.insert(u"b"_s, u"x"_s);  // replaced where it stands
    object.insert(u"c"_s, OrderedJson::optional(std::optional<double>()));
    object.insert(u"d"_s, OrderedJson::optional(std::optional<double>(1.0)));
    QCOMPARE(zuvaro::json::writeJson(object), uR"({"b":"x","a":2,"c":null,"d":1.0})"_s);
    QVERIFY(object.contains(u"c"));
    QVERIFY(!object.contains(u"e"));
    QCOMPARE(object.value(u"a"), OrderedJson(2));
    QVERIFY(object.value(u"e").isNull());
    // Duplicate keys given at construction keep the first place and the last value.
    QCOMPARE(zuvaro::json::writeJson(OrderedJson::object({{u"k"_s, 1}, {u"j"_s, 2}, {u"k"_s, 3}})),
             uR"({"k":3,"j":2})"_s);
    // A real and an integer of the same value are different values.
    QVERIFY(OrderedJson(8.0) != OrderedJson(8));
    OrderedJson notObject(1);
    notObject.insert(u"a"_s, 1);
    QCOMPARE(notObject, OrderedJson(1));
}

void JsonTest::orderedReader_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("written");  // compact, by the ordered writer

    QTest::newRow("members in the text's order") << QByteArray(R"({"name":"A","bank":"B","account":"C"})")
                                                 << true << uR"({"name":"A","bank":"B","account":"C"})"_s;
    QTest::newRow("nested objects and arrays keep their order")
        << QByteArray(R"( { "z" : [ {"y":1,"b":2} ], "a" : {"q":true,"c":null} } )") << true
        << uR"({"z":[{"y":1,"b":2}],"a":{"q":true,"c":null}})"_s;
    QTest::newRow("reals stay reals")
        << QByteArray(R"({"b":8.0,"a":8,"c":1e2})") << true << uR"({"b":8.0,"a":8,"c":100.0})"_s;
    QTest::newRow("escaped keys") << QByteArray(R"({"\u0062/x":1,"a~":2})") << true
                                  << uR"({"b/x":1,"a~":2})"_s;
    QTest::newRow("a key twice: first place, last value")
        << QByteArray(R"({"k":1,"j":2,"k":3})") << true << uR"({"k":3,"j":2})"_s;
    QTest::newRow("array at the top") << QByteArray(R"([{"b":1,"a":2}])") << true << uR"([{"b":1,"a":2}])"_s;
    QTest::newRow("plain words") << QByteArray("Bank of Nowhere 1234") << false << QString();
    QTest::newRow("cut short") << QByteArray(R"({"a":1)") << false << QString();
    QTest::newRow("empty") << QByteArray() << false << QString();
}

void JsonTest::orderedReader() {
    QFETCH(QByteArray, text);
    QFETCH(bool, read);
    QFETCH(QString, written);
    QString error;
    const std::optional<OrderedJson> value = zuvaro::json::readOrderedJson(text, &error);
    QCOMPARE(value.has_value(), read);
    if (!read) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(zuvaro::json::writeJson(*value), written);
}

ZUVARO_TEST_MAIN(JsonTest)
#include "tst_json.moc"
