// The payload and device-key readers, base64url and number texts, the JWK texts of a fixed key
// and known answers of OAEP, AES-256-CBC and HMAC-SHA256.
#include "app/core/i18n/app_localizations.h"
#include "app/core/services/e2ee/e2ee_crypto.h"
#include "app/core/services/e2ee/e2ee_payload.h"
#include "app/core/services/e2ee/e2ee_texts.h"
#include "tests/e2ee/e2ee_json.h"
#include "tests/e2ee/e2ee_test_keys.h"
#include "tests/support/test_class_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace zuvaro::app;
namespace crypto = zuvaro::app::e2ee;
namespace keys = e2ee_test_keys;
using e2ee_test::object;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a mistyped vector becomes
// shorter instead of failing here.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(QByteArray(text));
}

// Gives the bytes 0, 1, 2 and so on, so a lost, repeated or swapped chunk shows up in a
// comparison. A shorter result is a prefix of a longer one, and counting(64) is the plaintext
// behind kOaepCiphertext.
QByteArray counting(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        // The array starts uninitialised, so the loop has to write every position. Values above
        // 127 wrap into char, which keeps the same eight bits.
        bytes[i] = char(i);
    }
    return bytes;
}

// Runs the callable for its exception and drops its result. Other exception types are not caught
// here, so a failure of the wrong kind does not count as a rejection.
template <typename F>
bool throwsCryptoError(F&& f) {
    try {
        f();
    } catch (const crypto::CryptoError&) {
        return true;
    }
    return false;
}

}  // namespace

// Checks the encryption formats from the outside, mostly through tables: Qt Test calls the slot
// ending in _data first and then runs the slot of the same name once per row. Known answers from
// outside the code are paired with round trips, since a round trip alone would pass if writer and
// reader shared the same mistake.
class TstE2eeFormats : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected texts of serverMessageLocalization are English. failureTexts switches the
    // language in between and sets English again as its last step, which the later slots depend
    // on.
    void initTestCase() { AppLocalizations::setCurrentLanguage(AppLanguage::en); }

    void payloadReader_data();
    void payloadReader();
    void payloadWritesWhatItReads();
    void envelopeReadsAnyValueAsText();
    void bundleReader_data();
    void bundleReader();

    void base64Url_data();
    void base64Url();
    void base64UrlRejects_data();
    void base64UrlRejects();
    void bigIntTexts_data();
    void bigIntTexts();

    void jwkOfFixedKey();
    void jwkDerivesPublicExponent_data();
    void jwkDerivesPublicExponent();
    void jwkRejects_data();
    void jwkRejects();
    void generatedKeyRoundTrips();

    void oaepKnownAnswer();
    void oaepChunksLongInput();
    void oaepRejectsBrokenInput();
    void aesKnownAnswer();
    void aesPadding_data();
    void aesPadding();
    void aesRejects();
    void hmacKnownAnswers_data();
    void hmacKnownAnswers();
    void constantTimeEquals_data();
    void constantTimeEquals();

    void failureTexts_data();
    void failureTexts();
    void serverMessageLocalization_data();
    void serverMessageLocalization();
};

// Rows that must not read carry zeros and empty texts in the later columns, because payloadReader
// returns before it looks at them. Reading and validity are separate: a payload can read well and
// still not be valid.
void TstE2eeFormats::payloadReader_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("algo");
    QTest::addColumn<int>("envelopes");
    QTest::addColumn<bool>("valid");

    QTest::newRow("complete") << QByteArray(R"({"version":1,"algo":"a","ciphertext":"c","iv":"i","mac":"m",
        "envelopes":[{"user_id":"u","device_id":"d","algo":"x","encrypted_key":"k"}]})")
                              << true << 1 << "a" << 1 << true;
    // The single envelope is an empty object and algo is absent, yet the payload counts as valid.
    // Validity therefore asks for the three texts and at least one envelope, not for what the
    // envelope holds.
    QTest::newRow("no version reads 1")
        << QByteArray(R"({"ciphertext":"c","iv":"i","mac":"m","envelopes":[{}]})") << true << 1 << "" << 1
        << true;
    QTest::newRow("null version reads 1")
        << QByteArray(R"({"version":null})") << true << 1 << "" << 0 << false;
    // Truncated, not rounded: 1.9 gives 1, where rounding would give 2.
    QTest::newRow("fraction dropped") << QByteArray(R"({"version":1.9})") << true << 1 << "" << 0 << false;
    // A higher version passes the reader unchanged. The payload is invalid here because its texts
    // and envelopes are absent, so the row says nothing about version 2 itself.
    QTest::newRow("version 2 kept") << QByteArray(R"({"version":2})") << true << 2 << "" << 0 << false;
    // Stricter than the text members: the text "1" is not turned into a number, while a number
    // given for algo is turned into text.
    QTest::newRow("version as text fails")
        << QByteArray(R"({"version":"1"})") << false << 0 << "" << 0 << false;
    QTest::newRow("algo number as text") << QByteArray(R"({"algo":7})") << true << 1 << "7" << 0 << false;
    QTest::newRow("null algo is empty") << QByteArray(R"({"algo":null})") << true << 1 << "" << 0 << false;
    QTest::newRow("empty mac not valid")
        << QByteArray(R"({"ciphertext":"c","iv":"i","mac":"","envelopes":[{}]})") << true << 1 << "" << 1
        << false;
    QTest::newRow("empty envelope list not valid")
        << QByteArray(R"({"ciphertext":"c","iv":"i","mac":"m","envelopes":[]})") << true << 1 << "" << 0
        << false;
    // An absent list reads like an empty one, whereas a value of the wrong type, as in the next
    // row, fails the whole read.
    QTest::newRow("absent envelopes")
        << QByteArray(R"({"ciphertext":"c","iv":"i","mac":"m"})") << true << 1 << "" << 0 << false;
    QTest::newRow("envelopes as object fails")
        << QByteArray(R"({"envelopes":{}})") << false << 0 << "" << 0 << false;
    // One bad item fails the payload even though the item before it is good; the reader does not
    // skip it.
    QTest::newRow("envelope item not object fails")
        << QByteArray(R"({"envelopes":[{}, "x"]})") << false << 0 << "" << 0 << false;
}

void TstE2eeFormats::payloadReader() {
    QFETCH(QByteArray, json);
    QFETCH(bool, reads);
    QString error;
    const std::optional<E2EEPayload> payload =
        E2EEPayload::fromJson(QJsonDocument::fromJson(json).object(), &error);
    QCOMPARE(payload.has_value(), reads);
    // A failed read has to explain itself through the error text. Returning here also keeps the
    // code below from dereferencing an empty optional.
    if (!reads) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QTEST(payload->version, "version");
    QTEST(payload->algo, "algo");
    // QTEST needs the value's type to match the column's, so the container's size is cast to int.
    QTEST(int(payload->envelopes.size()), "envelopes");
    QTEST(payload->isValid(), "valid");
}

// Writing must give back the object that was read, including the second envelope's empty algo,
// which has to be written as an empty text and not left out. QJsonObject comparison ignores the
// order of members in the source text.
void TstE2eeFormats::payloadWritesWhatItReads() {
    const QJsonObject json = object(R"({"version":1,"algo":"rsa-oaep-2048+aes-256-cbc+hmac-sha256",
        "ciphertext":"Y3Q","iv":"aXY","mac":"bWFj","envelopes":[
        {"user_id":"1","device_id":"d1","algo":"rsa-jwk-oaep-2048","encrypted_key":"a2V5"},
        {"user_id":"2","device_id":"d2","algo":"","encrypted_key":"a2V6"}]})");
    const std::optional<E2EEPayload> payload = E2EEPayload::fromJson(json);
    QVERIFY(payload);
    QCOMPARE(payload->toJson(), json);
    QCOMPARE(payload->envelopes.at(1).deviceId, QStringLiteral("d2"));
    // Goes once more from object to payload and compares the structures, so a member that toJson
    // wrote but fromJson ignored would show.
    QCOMPARE(E2EEPayload::fromJson(payload->toJson()), payload);
}

// The envelope reader has no failure result: 42 becomes "42", true becomes "true", and a null or
// absent member becomes an empty text.
void TstE2eeFormats::envelopeReadsAnyValueAsText() {
    const E2EEKeyEnvelope envelope =
        E2EEKeyEnvelope::fromJson(object(R"({"user_id":42,"device_id":null,"algo":true})"));
    QCOMPARE(envelope.userId, QStringLiteral("42"));
    QCOMPARE(envelope.deviceId, QString());
    QCOMPARE(envelope.algo, QStringLiteral("true"));
    QCOMPARE(envelope.encryptedKey, QString());
    // The types are not restored on writing. The number 42 goes out as the text "42", and the
    // absent encrypted_key is written as an empty text.
    const QJsonObject written = object(R"({"user_id":"42","device_id":"","algo":"true","encrypted_key":""})");
    QCOMPARE(envelope.toJson(), written);
}

void TstE2eeFormats::bundleReader_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QStringList>("members");
    QTest::addColumn<QStringList>("devices");  // "user/device/algo/key"

    // Both lists may be absent; the bundle then reads with no members and no devices.
    QTest::newRow("empty object") << QByteArray("{}") << true << QStringList() << QStringList();
    // The empty entry disappears and the number 7 becomes the text "7", leaving two members out of
    // three.
    QTest::newRow("members as texts, empty dropped")
        << QByteArray(R"({"members":["a","",7]})") << true << QStringList{u"a"_s, u"7"_s} << QStringList();
    QTest::newRow("members not a list fails")
        << QByteArray(R"({"members":"a"})") << false << QStringList() << QStringList();
    QTest::newRow("devices not a list fails")
        << QByteArray(R"({"devices":{}})") << false << QStringList() << QStringList();
    QTest::newRow("device not an object fails")
        << QByteArray(R"({"devices":[1]})") << false << QStringList() << QStringList();
    // The missing algo shows as the empty part between the two slashes in 5/d//k.
    QTest::newRow("device without algo, device_type ignored")
        << QByteArray(R"({"devices":[{"user_id":5,"device_id":"d","public_key":"k","device_type":"ios"}]})")
        << true << QStringList() << QStringList{u"5/d//k"_s};
    // A device whose user id and key are null stays in the list with empty texts, unlike an empty
    // member, which is dropped.
    QTest::newRow("device with null members")
        << QByteArray(R"({"devices":[{"user_id":null,"device_id":"d","algo":"x","public_key":null}]})")
        << true << QStringList() << QStringList{u"/d/x/"_s};
}

void TstE2eeFormats::bundleReader() {
    QFETCH(QByteArray, json);
    QFETCH(bool, reads);
    QString error;
    const std::optional<ChatDeviceKeyBundle> bundle =
        ChatDeviceKeyBundle::fromJson(QJsonDocument::fromJson(json).object(), &error);
    QCOMPARE(bundle.has_value(), reads);
    if (!reads) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QTEST(bundle->members, "members");
    QStringList devices;
    for (const ChatDeviceKey& device : bundle->devices) {
        // Flattening a device to one text lets the whole list be compared with a column, and keeps
        // order and count in the comparison. The slash works as a separator because no value in
        // the rows contains one.
        devices.append(device.userId + u'/' + device.deviceId + u'/' + device.algo + u'/' + device.publicKey);
    }
    QTEST(devices, "devices");
}

void TstE2eeFormats::base64Url_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << QByteArray() << "";
    // 0xfb is 11111011. The first six bits are 62, written as a minus sign; the remaining 11 is
    // filled up with zeros to 110000, which is 48 or w.
    QTest::newRow("one byte") << hex("fb") << "-w";
    QTest::newRow("two bytes") << hex("fbff") << "-_8";
    QTest::newRow("three bytes") << hex("fbffbf") << "-_-_";
    // Five groups of three bytes give 20 characters and the last byte gives two more, with no
    // padding written.
    QTest::newRow("16 bytes, 22 chars") << counting(16) << "AAECAwQFBgcICQoLDA0ODw";
}

// The writer leaves padding out, while the reader takes the text with or without it.
void TstE2eeFormats::base64Url() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(crypto::b64(bytes), text);
    QCOMPARE(crypto::b64d(text), bytes);
    QString padded = text;
    // "-w" grows to "-w==" and "-_8" to "-_8=", while the empty text and full groups of four stay
    // as they are.
    while (padded.size() % 4 != 0) {
        padded += u'=';
    }
    QCOMPARE(crypto::b64d(padded), bytes);
    // Half-padded input is padded up as well.
    if (padded.endsWith(QStringLiteral("=="))) {
        QCOMPARE(crypto::b64d(padded.chopped(1)), bytes);
    }
}

void TstE2eeFormats::base64UrlRejects_data() {
    QTest::addColumn<QString>("text");
    // In the standard alphabet "+w" is the byte 0xfb, which base64url writes as "-w". The reader
    // does not accept both spellings.
    QTest::newRow("plus of the standard alphabet") << "+w";
    QTest::newRow("slash of the standard alphabet") << "ab/c";
    // One character carries six bits, too few for a byte. Five characters fail for the same
    // reason: a full group leaves one over.
    QTest::newRow("one char") << "a";
    QTest::newRow("five chars") << "abcde";
    QTest::newRow("padding after a full group") << "abcd=";
    QTest::newRow("padding inside") << "ab=c";
    QTest::newRow("space") << "ab c";
}

// A bad text must throw instead of decoding to nothing, because an empty result is the proper
// answer for an empty text.
void TstE2eeFormats::base64UrlRejects() {
    QFETCH(QString, text);
    QVERIFY(throwsCryptoError([&] { crypto::b64d(text); }));
}

// The numbers are big-endian bytes. readBack is the shortest form, without leading zeros, so zero
// has no bytes at all.
void TstE2eeFormats::bigIntTexts_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("readBack");

    QTest::newRow("zero is empty") << QByteArray() << "" << QByteArray();
    QTest::newRow("zero bytes are zero") << hex("0000") << "" << QByteArray();
    // The bytes 00 01 00 shrink to 01 00 before encoding, which gives AQA; plain base64url of all
    // three would be AAEA.
    QTest::newRow("leading zeros dropped") << hex("000100") << "AQA" << hex("0100");
    QTest::newRow("65537") << hex("010001") << "AQAB" << hex("010001");
}

void TstE2eeFormats::bigIntTexts() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QByteArray, readBack);
    QCOMPARE(crypto::bigIntToBase64Url(bytes), text);
    // Reads the writer's own text, where the leading zeros are already gone. The check after it
    // encodes the zeros too, so there the reader itself has to drop them.
    QCOMPARE(crypto::bigIntFromBase64Url(text), readBack);
    // A reader folds every byte, leading zeros included.
    QCOMPARE(crypto::bigIntFromBase64Url(crypto::b64(bytes)), readBack);
}

void TstE2eeFormats::jwkOfFixedKey() {
    const crypto::PKey privateKey = crypto::privateKeyFromJwk(keys::privateJwk());
    // Comparing the whole text covers the member order and all the numbers at once, including e,
    // which the private-key reader derives.
    QCOMPARE(crypto::privateKeyToJwk(privateKey.get()), keys::privateJwk());
    // Asking a private key for its public JWK must leave d, p and q out.
    QCOMPARE(crypto::publicKeyToJwk(privateKey.get()), keys::publicJwk());

    const crypto::PKey publicKey = crypto::publicKeyFromJwk(keys::publicJwk());
    QCOMPARE(crypto::publicKeyToJwk(publicKey.get()), keys::publicJwk());
    QCOMPARE(crypto::publicKeyFingerprint(publicKey.get()), crypto::publicKeyFingerprint(privateKey.get()));
    // The fingerprint follows the numbers, not the text's layout.
    const QString reordered = uR"({ "e": "%1", "n": "%2", "kty": "RSA" })"_s.arg(keys::kE, keys::kN);
    // The key made inside the call is a temporary that lives until the end of the full expression,
    // so the pointer from get() stays valid while the fingerprint is taken.
    QCOMPARE(crypto::publicKeyFingerprint(crypto::publicKeyFromJwk(reordered).get()),
             crypto::publicKeyFingerprint(publicKey.get()));

    const QByteArray secret = counting(64);
    // Encrypts with the key read from the public text and decrypts with the one read from the
    // private text, which shows that the two belong together.
    QCOMPARE(crypto::rsaDecrypt(privateKey.get(), crypto::rsaEncrypt(publicKey.get(), secret)), secret);
}

// The private-key reader works e out from d, p and q. Both forms of d are inverses of the same e
// modulo lcm(p-1, q-1), so either one leads to 65537.
void TstE2eeFormats::jwkDerivesPublicExponent_data() {
    QTest::addColumn<QString>("jwk");
    QTest::addColumn<QString>("d");
    const QString withoutE = uR"({"kty":"RSA","n":"%1","d":"%2","p":"%3","q":"%4"})"_s;
    QTest::newRow("no e") << withoutE.arg(keys::kN, keys::kD, keys::kP, keys::kQ) << keys::kD;
    // "Aw" is the number 3. The key must still come out with 65537, so the e in the text neither
    // is used nor causes a rejection.
    QTest::newRow("wrong e is not read")
        << uR"({"kty":"RSA","n":"%1","e":"Aw","d":"%2","p":"%3","q":"%4"})"_s.arg(keys::kN, keys::kD,
                                                                                  keys::kP, keys::kQ)
        << keys::kD;
    // The larger d has to be kept as given. Were it reduced to the lcm form, the text written back
    // would hold kD and the comparison would fail.
    QTest::newRow("d modulo phi") << withoutE.arg(keys::kN, keys::kDPhi, keys::kP, keys::kQ) << keys::kDPhi;
}

void TstE2eeFormats::jwkDerivesPublicExponent() {
    QFETCH(QString, jwk);
    QFETCH(QString, d);
    const crypto::PKey key = crypto::privateKeyFromJwk(jwk);
    QCOMPARE(crypto::privateKeyToJwk(key.get()), keys::privateJwk(d));
    // The ciphertext comes from outside this code, so decrypting it shows that the key works and
    // not merely that its text is reproduced.
    QCOMPARE(crypto::rsaDecrypt(key.get(), crypto::b64d(keys::kOaepCiphertext)), counting(64));
}

// isPrivate picks the reader. Apart from the first two rows, each text has one member missing or
// wrong, so the rejection can be traced to that member.
void TstE2eeFormats::jwkRejects_data() {
    QTest::addColumn<QString>("jwk");
    QTest::addColumn<bool>("isPrivate");
    QTest::newRow("not JSON") << "kty=RSA" << false;
    QTest::newRow("array") << "[]" << false;
    QTest::newRow("public without n") << uR"({"kty":"RSA","e":"AQAB"})"_s << false;
    QTest::newRow("public without e") << uR"({"kty":"RSA","n":"%1"})"_s.arg(keys::kN) << false;
    // A number in place of a text is refused here, unlike in the envelope reader, which turns
    // numbers into text.
    QTest::newRow("public n not a text") << uR"({"kty":"RSA","n":5,"e":"AQAB"})"_s << false;
    QTest::newRow("public n bad base64url") << uR"({"kty":"RSA","n":"a+b","e":"AQAB"})"_s << false;
    QTest::newRow("private without p")
        << uR"({"kty":"RSA","n":"%1","d":"%2","q":"%3"})"_s.arg(keys::kN, keys::kD, keys::kQ) << true;
    QTest::newRow("private without d")
        << uR"({"kty":"RSA","n":"%1","p":"%2","q":"%3"})"_s.arg(keys::kN, keys::kP, keys::kQ) << true;
    // "Ag" is the number 2. Since p-1 and q-1 are both even, 2 shares a factor with the modulus
    // and has no inverse, so no e can be derived.
    QTest::newRow("private d not invertible")
        << uR"({"kty":"RSA","n":"%1","d":"Ag","p":"%2","q":"%3"})"_s.arg(keys::kN, keys::kP, keys::kQ)
        << true;
}

void TstE2eeFormats::jwkRejects() {
    QFETCH(QString, jwk);
    QFETCH(bool, isPrivate);
    QVERIFY(throwsCryptoError([&] {
        if (isPrivate) {
            crypto::privateKeyFromJwk(jwk);
        } else {
            crypto::publicKeyFromJwk(jwk);
        }
    }));
}

void TstE2eeFormats::generatedKeyRoundTrips() {
    const crypto::PKey key = crypto::generateRsaKeyPair();
    const QString privateText = crypto::privateKeyToJwk(key.get());
    const QJsonObject jwk = QJsonDocument::fromJson(privateText.toUtf8()).object();
    // QJsonObject returns its keys sorted, so this fixes which six members exist but not their
    // order. The check on the start of the text covers the beginning of that order.
    QCOMPARE(jwk.keys(), (QStringList{u"d"_s, u"e"_s, u"kty"_s, u"n"_s, u"p"_s, u"q"_s}));
    QCOMPARE(jwk.value(u"e").toString(), QStringLiteral("AQAB"));
    // 256 bytes are 2048 bits. As leading zero bytes are dropped on writing, the exact size also
    // means that the top byte of n is not zero.
    QCOMPARE(crypto::b64d(jwk.value(u"n").toString()).size(), 256);
    const QString start = uR"({"kty":"RSA","n":")"_s;
    QVERIFY(privateText.startsWith(start));
    QVERIFY(!privateText.contains(u'='));
    QCOMPARE(crypto::privateKeyToJwk(crypto::privateKeyFromJwk(privateText).get()), privateText);
    // A freshly generated key must not equal the fixed one.
    QVERIFY(crypto::publicKeyToJwk(key.get()) != keys::publicJwk());
}

void TstE2eeFormats::oaepKnownAnswer() {
    const crypto::PKey key = crypto::privateKeyFromJwk(keys::privateJwk());
    // Fixes the padding parameters: a reader using another hash than the SHA-1 of the stored
    // ciphertext could not unwrap it. Encryption has no such fixed answer, so it is checked by
    // unwrapping.
    QCOMPARE(crypto::rsaDecrypt(key.get(), crypto::b64d(keys::kOaepCiphertext)), counting(64));
    // OAEP is randomised: two wraps differ and both unwrap.
    const crypto::PKey publicKey = crypto::publicKeyFromJwk(keys::publicJwk());
    const QByteArray first = crypto::rsaEncrypt(publicKey.get(), counting(64));
    const QByteArray second = crypto::rsaEncrypt(publicKey.get(), counting(64));
    QCOMPARE(first.size(), 256);
    // 256 bytes are 85 groups of three and one byte over, so 85 * 4 + 2 = 342 characters.
    QCOMPARE(crypto::b64(first).size(), 342);
    QVERIFY(first != second);
    QCOMPARE(crypto::rsaDecrypt(key.get(), second), counting(64));
}

// OAEP with SHA-1 takes two 20-byte hashes and two more bytes from each block, which leaves 256 -
// 42 = 214 for the data. Longer input is cut into such pieces, and decryption has to join them in
// order.
void TstE2eeFormats::oaepChunksLongInput() {
    const crypto::PKey key = crypto::privateKeyFromJwk(keys::privateJwk());
    // 214 bytes fill one block of a 2048-bit key; 215 need two.
    QCOMPARE(crypto::rsaEncrypt(key.get(), counting(214)).size(), 256);
    const QByteArray wrapped = crypto::rsaEncrypt(key.get(), counting(215));
    QCOMPARE(wrapped.size(), 512);
    QCOMPARE(crypto::rsaDecrypt(key.get(), wrapped), counting(215));
    // Empty input gives no block at all, not one block that wraps an empty message.
    QCOMPARE(crypto::rsaEncrypt(key.get(), QByteArray()), QByteArray());
}

void TstE2eeFormats::oaepRejectsBrokenInput() {
    const crypto::PKey key = crypto::privateKeyFromJwk(keys::privateJwk());
    QByteArray tampered = crypto::b64d(keys::kOaepCiphertext);
    // Flips one bit and keeps the length at 256, so the failure has to come from unwrapping and
    // not from a length check. The next case is the reverse: one byte short of a block.
    tampered[100] = char(tampered.at(100) ^ 1);
    QVERIFY(throwsCryptoError([&] { crypto::rsaDecrypt(key.get(), tampered); }));
    QVERIFY(throwsCryptoError(
        [&] { crypto::rsaDecrypt(key.get(), crypto::b64d(keys::kOaepCiphertext).left(255)); }));
}

void TstE2eeFormats::aesKnownAnswer() {
    // NIST SP 800-38A, F.2.5 (CBC-AES256.Encrypt), the first two blocks.
    const QByteArray key = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const QByteArray iv = hex("000102030405060708090a0b0c0d0e0f");
    const QByteArray plaintext = hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    const QByteArray ciphertext = crypto::encryptAesCbc(plaintext, key, iv);
    QCOMPARE(ciphertext.size(), 48);  // a whole block of padding
    // The published vector covers two blocks; the third one holds the padding, so it is left out
    // of this comparison.
    QCOMPARE(ciphertext.left(32), hex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"));
    QCOMPARE(crypto::decryptAesCbc(ciphertext, key, iv), plaintext);
}

// Padding adds 1 to 16 bytes, so the size is (length / 16 + 1) * 16. With 15 bytes one is added;
// with 16 a full extra block follows, because the reader always expects padding to remove.
void TstE2eeFormats::aesPadding_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("encrypted");
    QTest::newRow("empty") << 0 << 16;
    QTest::newRow("15") << 15 << 16;
    QTest::newRow("16") << 16 << 32;
    QTest::newRow("17") << 17 << 32;
}

void TstE2eeFormats::aesPadding() {
    QFETCH(int, length);
    const QByteArray key = counting(32);
    const QByteArray iv = counting(16);
    const QByteArray ciphertext = crypto::encryptAesCbc(counting(length), key, iv);
    QTEST(int(ciphertext.size()), "encrypted");
    QCOMPARE(crypto::decryptAesCbc(ciphertext, key, iv), counting(length));
}

void TstE2eeFormats::aesRejects() {
    const QByteArray key = counting(32);
    const QByteArray iv = counting(16);
    const QByteArray ciphertext = crypto::encryptAesCbc(QByteArrayLiteral("hello"), key, iv);
    // In turn a ciphertext that is not whole blocks, a key of 31 bytes instead of 32, and an iv of
    // 15 bytes instead of 16.
    QVERIFY(throwsCryptoError([&] { crypto::decryptAesCbc(ciphertext.left(15), key, iv); }));
    QVERIFY(throwsCryptoError([&] { crypto::encryptAesCbc(QByteArrayLiteral("x"), key.left(31), iv); }));
    QVERIFY(throwsCryptoError([&] { crypto::encryptAesCbc(QByteArrayLiteral("x"), key, iv.left(15)); }));
    // One block decrypted on its own: its last bytes are taken as the padding.
    QByteArray block(16, '\x01');
    // Encrypting 16 bytes gives 32, the second half being the padding block. Cutting that off
    // makes the plaintext's own last bytes stand where the padding is read.
    const QByteArray alone = crypto::encryptAesCbc(block, key, iv).left(16);
    // The last byte 0x01 reads as one byte of padding, so 15 of the 16 bytes remain.
    QCOMPARE(crypto::decryptAesCbc(alone, key, iv), QByteArray(15, '\x01'));
    block[15] = '\x02';  // says two bytes of padding, but the one before is 0x01
    const QByteArray badPadding = crypto::encryptAesCbc(block, key, iv).left(16);
    QVERIFY(throwsCryptoError([&] { crypto::decryptAesCbc(badPadding, key, iv); }));
}

void TstE2eeFormats::hmacKnownAnswers_data() {
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("mac");
    // RFC 4231, test cases 1 and 2.
    QTest::newRow("rfc4231 1") << QByteArray(20, '\x0b') << QByteArray("Hi There")
                               << hex("b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
    QTest::newRow("rfc4231 2") << QByteArray("Jefe") << QByteArray("what do ya want for nothing?")
                               << hex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

void TstE2eeFormats::hmacKnownAnswers() {
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, data);
    QTEST(crypto::hmacSha256(key, data), "mac");
}

// The rows check the result, not the time taken. Differences sit at either end, so a comparison
// that misses the first or the last byte fails.
void TstE2eeFormats::constantTimeEquals_data() {
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<bool>("equal");
    QTest::newRow("equal") << counting(32) << counting(32) << true;
    QTest::newRow("both empty") << QByteArray() << QByteArray() << true;
    // The addition binds before the stream operator: 31 matching bytes and then 0 where the other
    // side has 31.
    QTest::newRow("last byte differs") << counting(32) << counting(31) + '\x00' << false;
    QTest::newRow("first byte differs") << counting(32) << QByteArray("\x01") + counting(32).mid(1) << false;
    // The first 31 bytes agree, so the lengths have to be compared as well.
    QTest::newRow("prefix is not equal") << counting(32) << counting(31) << false;
}

void TstE2eeFormats::constantTimeEquals() {
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QTEST(crypto::constantTimeEquals(a, b), "equal");
}

// The enum travels as an int, so its type needs no registration with Qt's meta-type system.
// Literals streamed into a row become QString by way of UTF-8, which the Chinese texts rely on.
void TstE2eeFormats::failureTexts_data() {
    QTest::addColumn<int>("text");
    QTest::addColumn<QString>("zhCN");
    QTest::addColumn<QString>("zhTW");
    QTest::addColumn<QString>("en");
    QTest::newRow("register") << int(E2eeText::Register) << "注册设备密钥失败"
                              << "註冊裝置金鑰失敗"
                              << "Failed to register the device key";
    QTest::newRow("read key") << int(E2eeText::ReadKey) << "读取会话密钥失败"
                              << "讀取會話金鑰失敗"
                              << "Failed to read the conversation key";
    QTest::newRow("no devices") << int(E2eeText::NoDevices) << "当前会话没有可用的加密设备"
                                << "目前會話沒有可用的加密裝置"
                                << "No encryption-capable devices are available in this conversation";
    QTest::newRow("not upgraded")
        << int(E2eeText::NotUpgraded) << "会话内仍有设备未升级到加密版本，请先更新客户端后再发送"
        << "會話內仍有裝置尚未升級到加密版本，請先更新客戶端後再發送"
        << "Some devices in this conversation have not been upgraded for encryption yet. "
           "Update the clients first and try again";
    QTest::newRow("package failed") << int(E2eeText::PackageFailed) << "加密封装失败，请稍后重试"
                                    << "加密封裝失敗，請稍後重試"
                                    << "Failed to package the encrypted message. Please try again later";
    QTest::newRow("signature") << int(E2eeText::Signature) << "消息签名校验失败"
                               << "訊息簽章校驗失敗"
                               << "Message signature verification failed";
}

// The language is switched before each call because e2eeText answers in the current language.
// English comes last so that the slots after this one find it set.
void TstE2eeFormats::failureTexts() {
    QFETCH(int, text);
    const auto which = E2eeText(text);
    AppLocalizations::setCurrentLanguage(AppLanguage::zhCN);
    QTEST(e2eeText(which), "zhCN");
    AppLocalizations::setCurrentLanguage(AppLanguage::zhTW);
    QTEST(e2eeText(which), "zhTW");
    AppLocalizations::setCurrentLanguage(AppLanguage::en);
    QTEST(e2eeText(which), "en");
}

void TstE2eeFormats::serverMessageLocalization_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("localized");
    QTest::newRow("empty") << ""
                           << "";
    // Spaces alone count as no message and give an empty text.
    QTest::newRow("blank") << "  "
                           << "";
    // The known phrase is recognised behind a prefix, and the whole message is replaced by the
    // text in the current language, here English.
    QTest::newRow("register, Chinese") << "错误：注册设备密钥失败"
                                       << "Failed to register the device key";
    QTest::newRow("register, any case") << " Could not REGISTER DEVICE KEY "
                                        << "Failed to register the device key";
    QTest::newRow("read key, Chinese") << "读取会话密钥失败"
                                       << "Failed to read the conversation key";
    // The detail after the colon is lost once the phrase is recognised, and the result is the
    // app's own wording, which says conversation instead of session.
    QTest::newRow("read key, English") << "read session key: denied"
                                       << "Failed to read the conversation key";
    // A message without a known phrase keeps its wording, so a server's own explanation still
    // reaches the user; just the outer spaces go.
    QTest::newRow("other text kept, trimmed") << "  Device banned "
                                              << "Device banned";
}

void TstE2eeFormats::serverMessageLocalization() {
    QFETCH(QString, message);
    QTEST(localizeE2eeServerMessage(message), "localized");
}

ZUVARO_TEST_MAIN(TstE2eeFormats)
#include "tst_e2ee_formats.moc"
