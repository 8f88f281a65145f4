#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

struct evp_pkey_st;

// The cryptographic steps of end-to-end encryption over OpenSSL's EVP interfaces. Every
// failure throws CryptoError, whose text names the step and never carries key material.
namespace zuvaro::app::e2ee {

class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PKeyFree {
    void operator()(evp_pkey_st* key) const;
};
// An RSA key (public, or a key pair).
using PKey = std::unique_ptr<evp_pkey_st, PKeyFree>;

// Base64url without "=" (RFC 4648 URL-safe alphabet).
QString b64(const QByteArray& bytes);
// Base64url with or without padding: "=" appended up to a multiple of 4, then decoded.
// A character outside the URL-safe alphabet or a misplaced "=" throws.
QByteArray b64d(const QString& text);

// A non-negative number given as big-endian bytes, as minimal bytes in base64url; 0 is "".
QString bigIntToBase64Url(const QByteArray& bigEndian);
// The number in `text` as minimal big-endian bytes (0 gives no bytes).
QByteArray bigIntFromBase64Url(const QString& text);

// `count` bytes from the system's secure generator.
QByteArray randomBytes(int count);

// RSA 2048 with public exponent 65537. Heavy: run it on a worker thread.
PKey generateRsaKeyPair();

// {"kty","n","e"} as JSON text, members in this order.
QString publicKeyToJwk(const evp_pkey_st* key);
// {"kty","n","e","d","p","q"} as JSON text; no CRT members.
QString privateKeyToJwk(const evp_pkey_st* key);
// Reads "n" and "e"; a missing member is 0, which no key accepts.
PKey publicKeyFromJwk(const QString& jwk);
// Reads "n", "d", "p" and "q"; the public exponent and the CRT values are derived from them.
PKey privateKeyFromJwk(const QString& jwk);
// SHA-256 over the key's modulus and exponent, in base64url: the same key gives the same
// value whatever the layout of its JWK text.
QString publicKeyFingerprint(const evp_pkey_st* key);

// RSAES-OAEP with SHA-1 and MGF1-SHA-1, empty label, in consecutive chunks of the key's input
// block size (214 bytes for 2048 bits when encrypting, 256 when decrypting).
QByteArray rsaEncrypt(const evp_pkey_st* key, const QByteArray& input);
QByteArray rsaDecrypt(const evp_pkey_st* key, const QByteArray& input);

// AES-256-CBC with PKCS #7 padding; a 32-byte key and a 16-byte IV.
QByteArray encryptAesCbc(const QByteArray& plaintext, const QByteArray& key, const QByteArray& iv);
QByteArray decryptAesCbc(const QByteArray& ciphertext, const QByteArray& key, const QByteArray& iv);

QByteArray hmacSha256(const QByteArray& key, const QByteArray& data);

// Equal lengths and every byte equal; the time depends on the length only.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

}  // namespace zuvaro::app::e2ee
