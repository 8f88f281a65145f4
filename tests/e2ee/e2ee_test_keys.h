/*
 * Keeps one RSA key as base64url texts, together with an OAEP ciphertext made under it, and builds
 * JWK texts from the members. The formats test parses these JWKs, writes the keys out again and
 * compares the texts character by character, so the member order and the absence of spaces in the
 * builders are part of what is expected. Because the key never changes, a decryption result can be
 * compared with known bytes instead of with the output of the same code.
 */
#pragma once

#include <QString>

// A fixed RSA-2048 test key (made for these tests only), its members in base64url.
namespace e2ee_test_keys {

inline const QString kN = QStringLiteral(
    "txHok3LsE4JZFHeaI5yyprFwY3HtIH6FJNiWavxbjkvCWIxH1d9DUa6r1s51CB0OCcPtSXgiSiYcS2dBg77-"
    "KDLMQpiyBmziKlc3gUp9AGyE"
    "apgSwaeIxmNLPmFOYXwOvIc400BkKKECBkKZMYPQMJ9E-QG0pvl_63alAAF-K3WSoPyq5aY7f9BEgZaGPtLZ0thMY-"
    "PovZEoJyaY0x5rp1-b"
    "9OxExTX8Mn7HQ82pKsNCn5GimbODW0qybRLXTkOXfhiDWGopVP7cxcQ7R8fnZq_"
    "CU2AoTvNRPYRtMmFfC3gwN5LZIUxJk9dTZhQqUU4kNOc5"
    "UeZ2A9N8ZKUrqnBCVQ");
// The bytes 01 00 01, which is 65537, the exponent the private-key reader has to arrive at by
// itself.
inline const QString kE = QStringLiteral("AQAB");
// d modulo lcm(p-1, q-1), as OpenSSL makes it.
inline const QString kD = QStringLiteral(
    "A3xPNFEYCf5AwFecOX9bSDpqpf1EtlcSWLNy_oVHIC90rm24h57uAv-GlnSgQwMVzr1kDP90XHsOenUN1a25dkrftSJ_"
    "iTwur8wXUQ150c8_"
    "IJRvdWNBaTcsw8d9T_SmIMeZhZQqFAf0wbYoGoqki4U__laE-dGx5Z00Fde-O9X2uaQL4VVvsqrnjx6nFe6nCBYSy7fWXX_"
    "nQ6ovIXHsgmxT"
    "dzWI31s7AWoSl_NBdY4naAh6pkF--dIcD3XvHuQDE7bYT45plONRkebPR7wjkJDC9ZgXceJ2lGohyibQRqfP9lo2lHVcw1_TjlpHYx_"
    "GoA8E"
    "YyJTlUB7hG_Usl2exQ");
// d modulo (p-1)(q-1), as other libraries make it: the same key.
inline const QString kDPhi = QStringLiteral(
    "cVPav_xyfBlC_9KSTt1gEqThSA5slqL71TVm2E_kdZAcfShKB_"
    "GwAM66fb1M4XrrB8yMBeEiiPhSp7MB8Ya4WzYnEErqWePplgBr0dPE0hBb"
    "YIlHgy4tE3LAT5t5JAviK38iBFRmLGiPkkSEBQzuQks2LVeK95qYP7Ewr3I9IrUVfd6p3ClfIjnuAQ0dvaPDo9EAbcAN11t6js8Wgbab"
    "L2-N"
    "zBrVLdKYwu6RDsLOVy9S4ez9Te5vLSmd39zVFay81lIIKaZE5Q15W3UhvW0GUDng_2g2N1IBQOtomups_qekaAiCfXkqI1bU7qKLrGL_"
    "MDOs"
    "OkWUUiwaI1C-r8dV-Q");
inline const QString kP = QStringLiteral(
    "9sIbtI8xRlAJWhb4HSINPvsG6BwgkjhgxLbD8dBAjeppc8QnsqIOAUeXESlSHlNy5k4m1iHv0M2p2tTTPpfGwsAHMcjyAFIo3U-"
    "UZJtb2GZV"
    "umalXvzuZt1bNU_ZFwkFq6zzwdJdElru5i9fR3eSxjEhCdxbACvhSdbzaO2hrSs");
inline const QString kQ = QStringLiteral(
    "ve0p7wm-ZiCDNQIQ-K_tFdREguRgT2TCbfMlJWJrZUdGHE3xEvW2XqhgOKnMSrSZE9uYnWBOIjgO_"
    "zzpbsXY9Hm5VyP7ENKPvSZCopLv6muV"
    "gIcKlgj1retRwdvs7XpyzSJ8mMqTi5j3auuRxl-gqmjebQ77X0e-1No652vJDn8");
// `openssl pkeyutl -encrypt` (OAEP, SHA-1, MGF1-SHA-1) of the bytes 0, 1, ..., 63 under this key.
inline const QString kOaepCiphertext = QStringLiteral(
    "q-zZb-tLBIVkEl4CIG6GqixD7FvkadMTlLESE2fDxN0ysVsZekJEUMCSfywUhWjaIJwuia1qATkl_xTcz9gF2tLSMlIQcS01Xs_"
    "y6RCigX-j"
    "EtL6nf8FczvPOU-5Cfyig35q_edbhWIvsuTkOX0Jg2_UjWFFlAlo1EArRVK5H3w9JAMl-rit1o06BLkiqDG_TJbTRCCWgIVd4-"
    "pBDMDLmcG_"
    "zhKiU0QV4z-WEjDKbVsrsQMB5ZfnP0LOMnHUcq2JSSwcLtzDQYL2Y3qCUiiZORwG7yiqMQdSi-"
    "tVB9lnq2DNszsAfcpvJsaVt5BiwVfp2q5E"
    "i5MH8RVKrIkxxxVnKQ");

// Member order is kty, n, e, d, p, q. Passing kDPhi as d gives the text expected for a key that
// was read with the larger exponent.
inline QString privateJwk(const QString& d = kD) {
    return QString::fromUtf16(uR"({"kty":"RSA","n":"%1","e":"%2","d":"%3","p":"%4","q":"%5"})")
        .arg(kN, kE, d, kP, kQ);
}

// Holds n and e alone, so comparing with it also shows that no private member was written.
inline QString publicJwk() {
    return QString::fromUtf16(uR"({"kty":"RSA","n":"%1","e":"%2"})").arg(kN, kE);
}

}  // namespace e2ee_test_keys
