/*
 * Wraps OpenSSL for hybrid message encryption: RSA-OAEP for short secrets, AES-256-CBC for bodies,
 * HMAC-SHA256 for integrity, and JWK text for keeping and exchanging RSA keys. Keys come from
 * generateRsaKeyPair or the two JWK readers, travel as PKey, and return to text through the two
 * JWK writers. Numbers in a JWK pass from base64url to bytes to BIGNUM and back, so the strict
 * rules of b64d hold for them too. OpenSSL objects sit in owning wrappers because failed steps
 * leave by exception. The functions keep no state between calls.
 */
#include "app/core/services/e2ee/e2ee_crypto.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <string>

using namespace Qt::StringLiterals;

namespace zuvaro::app::e2ee {

// Defined here so that the header can do with a forward declaration of evp_pkey_st. EVP_PKEY_free
// drops one reference.
void PKeyFree::operator()(evp_pkey_st* key) const {
    EVP_PKEY_free(key);
}

namespace {

// BN_clear_free wipes the number before giving its memory back. Bn also holds d, p and q, so a
// plain BN_free would leave private values in the heap.
struct BnFree {
    void operator()(BIGNUM* value) const { BN_clear_free(value); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// This deleter and the ones below release their objects on the throwing paths too, since fail can
// end a function at almost any step.
struct BnCtxFree {
    void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
struct PKeyCtxFree {
    void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, PKeyCtxFree>;
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
struct ParamBldFree {
    void operator()(OSSL_PARAM_BLD* builder) const { OSSL_PARAM_BLD_free(builder); }
};
struct ParamFree {
    void operator()(OSSL_PARAM* params) const { OSSL_PARAM_free(params); }
};

// The noreturn mark lets callers use a checked pointer straight after the if, without an else.
// Callers pass fixed step names, which keeps key and message bytes out of the text.
[[noreturn]] void fail(const char* step) {
    throw CryptoError(std::string("E2EE: ") + step);
}

Bn newBn() {
    Bn value(BN_new());
    if (!value) {
        fail("out of memory");
    }
    return value;
}

// Empty input becomes the number 0. That is how an absent JWK member reaches the zero checks in
// the JWK readers.
Bn bnFromBytes(const QByteArray& bytes) {
    Bn value(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()), nullptr));
    if (!value) {
        fail("out of memory");
    }
    return value;
}

// BN_num_bytes counts no leading zero bytes, so the result is minimal: 65537 gives the three bytes
// 01 00 01, and 0 gives an empty array.
QByteArray bnToBytes(const BIGNUM* value) {
    QByteArray bytes(BN_num_bytes(value), Qt::Uninitialized);
    BN_bn2bin(value, reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

QString bnToBase64Url(const BIGNUM* value) {
    return b64(bnToBytes(value));
}

Bn bnFromBase64Url(const QString& text) {
    return bnFromBytes(b64d(text));
}

// With `value` null on entry, EVP_PKEY_get_bn_param allocates a new BIGNUM that belongs to the
// caller, hence the Bn around it. Asking a public key for d, p or q ends in fail.
Bn keyParam(const EVP_PKEY* key, const char* name) {
    BIGNUM* value = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &value) != 1 || !value) {
        fail("key lacks a member");
    }
    return Bn(value);
}

// The "+" and "/" of ordinary base64 are refused. Whatever passes is ASCII, so the toLatin1 in
// b64d loses nothing.
bool isBase64UrlChar(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'_';
}

// The member as text; absent or null is "" (the number 0).
QString jwkMember(const QJsonObject& jwk, QStringView name) {
    const QJsonValue value = jwk.value(name);
    if (value.isUndefined() || value.isNull()) {
        return {};
    }
    // A JSON number is refused instead of converted: a double holds integers exactly only up to
    // 2^53, far short of an RSA modulus.
    if (!value.isString()) {
        fail("JWK member is not a text");
    }
    return value.toString();
}

QJsonObject parseJwk(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        fail("JWK is not a JSON object");
    }
    return document.object();
}

// `selection` tells OpenSSL which parts to take from `params`: the public key or the whole pair.
// The new key has its own copies, so callers may free the parameters and numbers on return.
PKey keyFromParams(const OSSL_PARAM* params, int selection) {
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, selection, const_cast<OSSL_PARAM*>(params)) != 1 || !key) {
        fail("RSA key rejected");
    }
    return PKey(key);
}

// The builder keeps a reference to the BIGNUM, not a copy, so `value` must stay alive until
// OSSL_PARAM_BLD_to_param has run. Both callers hold their numbers in locals for that long.
void pushBn(OSSL_PARAM_BLD* builder, const char* name, const BIGNUM* value) {
    if (OSSL_PARAM_BLD_push_BN(builder, name, value) != 1) {
        fail("out of memory");
    }
}

// The order is fixed: an operation must be initialised before its padding is set, and OAEP padding
// must be chosen before its hashes. Both sides need the same two hashes; changing one here makes
// existing RSA blocks undecryptable.
PKeyCtx oaepContext(const EVP_PKEY* key, bool encrypt) {
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, const_cast<EVP_PKEY*>(key), nullptr));
    if (!ctx) {
        fail("RSA context");
    }
    const int init = encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get());
    if (init != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_OAEP_PADDING) != 1 ||
        EVP_PKEY_CTX_set_rsa_oaep_md(ctx.get(), EVP_sha1()) != 1 ||
        EVP_PKEY_CTX_set_rsa_mgf1_md(ctx.get(), EVP_sha1()) != 1) {
        fail("RSA-OAEP set-up");
    }
    return ctx;
}

// SHA-1 OAEP: 2 hash lengths and 2 bytes of every block are padding.
constexpr int kOaepOverhead = 2 * 20 + 2;

// Cuts the input into blocks and joins the results. For a 2048-bit key a block is 256 bytes:
// encryption takes 256 - 42 = 214 bytes at a time, so 64 bytes give one 256-byte block and 300
// bytes give two (214 + 86), 512 bytes in all. Empty input gives empty output without an RSA
// operation.
QByteArray processRsa(const EVP_PKEY* key, const QByteArray& input, bool encrypt) {
    const int blockSize = EVP_PKEY_get_size(key);
    const int inputBlock = encrypt ? blockSize - kOaepOverhead : blockSize;
    // A key of 42 bytes or less leaves no room for data when encrypting; a step of 0 would also
    // keep the loop below from ending.
    if (blockSize <= 0 || inputBlock <= 0) {
        fail("RSA key too small");
    }
    PKeyCtx ctx = oaepContext(key, encrypt);
    QByteArray output;
    QByteArray block(blockSize, Qt::Uninitialized);
    for (qsizetype offset = 0; offset < input.size(); offset += inputBlock) {
        const qsizetype length = std::min<qsizetype>(inputBlock, input.size() - offset);
        const auto* in = reinterpret_cast<const unsigned char*>(input.constData() + offset);
        auto* out = reinterpret_cast<unsigned char*>(block.data());
        // Both a limit and a result: OpenSSL reads the buffer size from it and writes back the
        // length used, so it must be reset for each block.
        size_t produced = size_t(blockSize);
        const int status = encrypt ? EVP_PKEY_encrypt(ctx.get(), out, &produced, in, size_t(length))
                                   : EVP_PKEY_decrypt(ctx.get(), out, &produced, in, size_t(length));
        if (status != 1) {
            fail(encrypt ? "RSA-OAEP encryption failed" : "RSA-OAEP decryption failed");
        }
        // Only the produced bytes are taken. A decrypted 256-byte block may yield 64 bytes, and
        // the rest of the buffer is not output.
        output.append(block.constData(), qsizetype(produced));
    }
    // After decryption the buffer still holds plaintext. OPENSSL_cleanse is used because a plain
    // memset before the buffer's end of life may be optimised away.
    OPENSSL_cleanse(block.data(), size_t(block.size()));
    return output;
}

QByteArray runAesCbc(const QByteArray& input, const QByteArray& key, const QByteArray& iv, bool encrypt) {
    // OpenSSL receives bare pointers and reads 32 and 16 bytes from them, so a shorter array would
    // be read past its end.
    if (key.size() != 32 || iv.size() != 16) {
        fail("AES key or IV of the wrong length");
    }
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.constData());
    const int init = encrypt ? EVP_EncryptInit_ex2(ctx.get(), EVP_aes_256_cbc(), keyBytes, ivBytes, nullptr)
                             : EVP_DecryptInit_ex2(ctx.get(), EVP_aes_256_cbc(), keyBytes, ivBytes, nullptr);
    if (!ctx || init != 1) {
        fail("AES set-up");
    }
    // PKCS #7 adds 1 to 16 bytes, so one extra block is enough: 20 bytes become 32, and 32 become
    // 48.
    QByteArray output(input.size() + 16, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    int written = 0;
    int last = 0;
    const auto* in = reinterpret_cast<const unsigned char*>(input.constData());
    // Update writes the whole blocks it can and Final the remainder, directly behind them.
    // Encrypting 20 bytes gives 16 + 16. Decrypting those 32 gives 16, as the last block is held
    // back for its padding, and then 4.
    if (encrypt) {
        if (EVP_EncryptUpdate(ctx.get(), out, &written, in, int(input.size())) != 1 ||
            EVP_EncryptFinal_ex(ctx.get(), out + written, &last) != 1) {
            fail("AES encryption failed");
        }
    } else if (EVP_DecryptUpdate(ctx.get(), out, &written, in, int(input.size())) != 1 ||
               EVP_DecryptFinal_ex(ctx.get(), out + written, &last) != 1) {
        fail("AES decryption failed (bad padding)");
    }
    output.truncate(written + last);
    return output;
}

}  // namespace

QString b64(const QByteArray& bytes) {
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The characters before the trailing "=" are checked first, then the count of "=", then the text
// is decoded without them. An "=" in the middle fails the character check.
QByteArray b64d(const QString& text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u'=') {
        --end;
    }
    for (qsizetype i = 0; i < end; ++i) {
        if (!isBase64UrlChar(text.at(i).unicode())) {
            fail("invalid base64url");
        }
    }
    // "=" is appended up to a multiple of 4; the padding must then be what the data needs.
    const qsizetype padded = (text.size() + 3) / 4 * 4;
    // "QQ", "QQ=" and "QQ==" all give padding 2 and needed 2, so they pass. "QUJD=" has end 4 and
    // padded 8, so padding 4 against needed 0 fails.
    const qsizetype padding = padded - end;
    const qsizetype needed = (4 - end % 4) % 4;
    // A remainder of 1 needs its own test: "A" gives padding 3 and needed 3, yet a single
    // character carries 6 bits and cannot form a byte.
    if (end % 4 == 1 || padding != needed) {
        fail("invalid base64url");
    }
    const QByteArray body = text.left(end).toLatin1();
    const auto decoded =
        QByteArray::fromBase64Encoding(body, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals |
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        fail("invalid base64url");
    }
    return *decoded;
}

// Leading zero bytes are dropped so that equal numbers give equal texts: 00 01 00 01 and 01 00 01
// both give "AQAB".
QString bigIntToBase64Url(const QByteArray& bigEndian) {
    qsizetype first = 0;
    while (first < bigEndian.size() && bigEndian.at(first) == 0) {
        ++first;
    }
    return b64(bigEndian.mid(first));
}

// Going through a BIGNUM is what removes leading zeros: "AAAB" decodes to 00 00 01 and comes back
// as the single byte 01.
QByteArray bigIntFromBase64Url(const QString& text) {
    return bnToBytes(bnFromBase64Url(text).get());
}

// A failing generator throws, so uninitialised bytes are not handed out as random ones. A count of
// 0 gives an empty array without asking OpenSSL.
QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1) {
        fail("no secure random bytes");
    }
    return bytes;
}

PKey generateRsaKeyPair() {
    PKeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    Bn exponent = newBn();
    EVP_PKEY* key = nullptr;
    // Keygen must be initialised before size and exponent can be set. The set1 call copies the
    // exponent, so `exponent` still owns its number and frees it on return.
    if (!ctx || BN_set_word(exponent.get(), 65537) != 1 || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), 2048) != 1 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent.get()) != 1 ||
        EVP_PKEY_generate(ctx.get(), &key) != 1 || !key) {
        fail("RSA key generation failed");
    }
    return PKey(key);
}

QString publicKeyToJwk(const evp_pkey_st* key) {
    // Written by hand to keep the member order; base64url needs no escaping.
    return uR"({"kty":"RSA","n":")"_s + bnToBase64Url(keyParam(key, OSSL_PKEY_PARAM_RSA_N).get()) +
           uR"(","e":")"_s + bnToBase64Url(keyParam(key, OSSL_PKEY_PARAM_RSA_E).get()) + uR"("})"_s;
}

// The written "e" is for other readers of the text: privateKeyFromJwk derives it again, as it does
// the CRT values left out here. Given a public key this throws, because keyParam finds no d.
QString privateKeyToJwk(const evp_pkey_st* key) {
    return uR"({"kty":"RSA","n":")"_s + bnToBase64Url(keyParam(key, OSSL_PKEY_PARAM_RSA_N).get()) +
           uR"(","e":")"_s + bnToBase64Url(keyParam(key, OSSL_PKEY_PARAM_RSA_E).get()) + uR"(","d":")"_s +
           bnToBase64Url(keyParam(key, OSSL_PKEY_PARAM_RSA_D).get()) + uR"(","p":")"_s +
           bnToBase64Url(keyParam(key, OSSL_PKEY_PARAM_RSA_FACTOR1).get()) + uR"(","q":")"_s +
           bnToBase64Url(keyParam(key, OSSL_PKEY_PARAM_RSA_FACTOR2).get()) + uR"("})"_s;
}

PKey publicKeyFromJwk(const QString& jwk) {
    const QJsonObject object = parseJwk(jwk);
    const Bn n = bnFromBase64Url(jwkMember(object, u"n"));
    const Bn e = bnFromBase64Url(jwkMember(object, u"e"));
    // An absent, null or empty member has become 0 by now, so this one test covers them all.
    if (BN_is_zero(n.get()) || BN_is_zero(e.get())) {
        fail("public JWK lacks its modulus or exponent");
    }
    std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> builder(OSSL_PARAM_BLD_new());
    if (!builder) {
        fail("out of memory");
    }
    pushBn(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get());
    pushBn(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get());
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(builder.get()));
    if (!params) {
        fail("out of memory");
    }
    return keyFromParams(params.get(), EVP_PKEY_PUBLIC_KEY);
}

// Rebuilds a full key pair from n, d, p and q. Because the remaining values are computed, they
// agree with d and the primes whatever else the JWK says.
PKey privateKeyFromJwk(const QString& jwk) {
    const QJsonObject object = parseJwk(jwk);
    const Bn n = bnFromBase64Url(jwkMember(object, u"n"));
    const Bn d = bnFromBase64Url(jwkMember(object, u"d"));
    const Bn p = bnFromBase64Url(jwkMember(object, u"p"));
    const Bn q = bnFromBase64Url(jwkMember(object, u"q"));
    // The primes must exceed 1, since p - 1 and q - 1 serve as divisors below and must not be 0.
    if (BN_is_zero(n.get()) || BN_is_zero(d.get()) || BN_cmp(p.get(), BN_value_one()) <= 0 ||
        BN_cmp(q.get(), BN_value_one()) <= 0) {
        fail("private JWK lacks a member");
    }
    // The flags ask OpenSSL for its constant-time routines where it has them, so they must be set
    // before the arithmetic on these secrets begins.
    BN_set_flags(d.get(), BN_FLG_CONSTTIME);
    BN_set_flags(p.get(), BN_FLG_CONSTTIME);
    BN_set_flags(q.get(), BN_FLG_CONSTTIME);
    std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_secure_new());
    // With p = 5, q = 11 and d = 27: p1 = 4, q1 = 10, gcd = 2 and lambda = 40 / 2 = 20. Then e =
    // 3, because 27 * 3 = 81 leaves 1 modulo 20; dmp1 = 27 mod 4 = 3, dmq1 = 27 mod 10 = 7, and
    // iqmp = 1, because 11 leaves 1 modulo 5.
    Bn p1 = newBn();
    Bn q1 = newBn();
    Bn gcd = newBn();
    Bn lambda = newBn();
    Bn e = newBn();
    Bn dmp1 = newBn();
    Bn dmq1 = newBn();
    Bn iqmp = newBn();
    // The public exponent is what inverts d modulo lcm(p-1, q-1); OpenSSL needs it to blind
    // private operations, and the CRT values to run them.
    if (!ctx || BN_sub(p1.get(), p.get(), BN_value_one()) != 1 ||
        BN_sub(q1.get(), q.get(), BN_value_one()) != 1 ||
        BN_gcd(gcd.get(), p1.get(), q1.get(), ctx.get()) != 1 ||
        BN_mul(lambda.get(), p1.get(), q1.get(), ctx.get()) != 1 ||
        BN_div(lambda.get(), nullptr, lambda.get(), gcd.get(), ctx.get()) != 1 ||
        !BN_mod_inverse(e.get(), d.get(), lambda.get(), ctx.get()) ||
        BN_mod(dmp1.get(), d.get(), p1.get(), ctx.get()) != 1 ||
        BN_mod(dmq1.get(), d.get(), q1.get(), ctx.get()) != 1 ||
        !BN_mod_inverse(iqmp.get(), q.get(), p.get(), ctx.get())) {
        fail("private JWK is not an RSA key");
    }
    std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> builder(OSSL_PARAM_BLD_new());
    if (!builder) {
        fail("out of memory");
    }
    pushBn(builder.get(), OSSL_PKEY_PARAM_RSA_N, n.get());
    pushBn(builder.get(), OSSL_PKEY_PARAM_RSA_E, e.get());
    pushBn(builder.get(), OSSL_PKEY_PARAM_RSA_D, d.get());
    pushBn(builder.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p.get());
    pushBn(builder.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, q.get());
    pushBn(builder.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dmp1.get());
    pushBn(builder.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dmq1.get());
    pushBn(builder.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, iqmp.get());
    std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(builder.get()));
    if (!params) {
        fail("out of memory");
    }
    return keyFromParams(params.get(), EVP_PKEY_KEYPAIR);
}

// Hashes the base64url texts of n and e joined by a dot, a character outside that alphabet, so two
// different pairs cannot give the same material. The 32-byte digest becomes 43 characters. Stored
// fingerprints depend on this exact form.
QString publicKeyFingerprint(const evp_pkey_st* key) {
    const QByteArray material = (bnToBase64Url(keyParam(key, OSSL_PKEY_PARAM_RSA_N).get()) + u'.' +
                                 bnToBase64Url(keyParam(key, OSSL_PKEY_PARAM_RSA_E).get()))
                                    .toLatin1();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(material.constData(), size_t(material.size()), digest, &length, EVP_sha256(), nullptr) !=
        1) {
        fail("SHA-256 failed");
    }
    return b64(QByteArray(reinterpret_cast<const char*>(digest), int(length)));
}

QByteArray rsaEncrypt(const evp_pkey_st* key, const QByteArray& input) {
    return processRsa(key, input, true);
}

QByteArray rsaDecrypt(const evp_pkey_st* key, const QByteArray& input) {
    return processRsa(key, input, false);
}

QByteArray encryptAesCbc(const QByteArray& plaintext, const QByteArray& key, const QByteArray& iv) {
    return runAesCbc(plaintext, key, iv, true);
}

QByteArray decryptAesCbc(const QByteArray& ciphertext, const QByteArray& key, const QByteArray& iv) {
    return runAesCbc(ciphertext, key, iv, false);
}

// The key may have any length, as HMAC itself hashes or pads it; the result has 32 bytes.
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data) {
    unsigned char mac[32];
    size_t length = 0;
    if (!EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.constData(), size_t(key.size()),
                   reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), mac,
                   sizeof mac, &length)) {
        fail("HMAC-SHA256 failed");
    }
    return QByteArray(reinterpret_cast<const char*>(mac), qsizetype(length));
}

// Different lengths return at once, so the length is not hidden. Equal lengths are compared to the
// end, with no early exit at the first differing byte.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    return CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

}  // namespace zuvaro::app::e2ee
