#include "app/core/services/storage/sqlite_case_fold.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVarLengthArray>
#include <QVariant>

#include <cstring>

#include <sqlite3.h>

namespace zuvaro::storage::detail {

namespace {

// Decodes one UTF-8 sequence at `text[i]` (a lead byte of 0x80 or above). Returns its length,
// or 0 when the bytes are no well-formed UTF-8.
int decode(const unsigned char* text, int bytes, int i, char32_t& code) {
    const unsigned char lead = text[i];
    int length = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        code = lead & 0x1f;
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        code = lead & 0x0f;
        length = 3;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        code = lead & 0x07;
        length = 4;
    } else {
        return 0;
    }
    if (i + length > bytes) {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        const unsigned char next = text[i + k];
        if ((next & 0xc0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3f);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) {
        return 0;
    }
    return length;
}

template <typename Buffer>
void encode(char32_t code, Buffer& out) {
    if (code < 0x80) {
        out.append(char(code));
    } else if (code < 0x800) {
        out.append(char(0xc0 | (code >> 6)));
        out.append(char(0x80 | (code & 0x3f)));
    } else if (code < 0x10000) {
        out.append(char(0xe0 | (code >> 12)));
        out.append(char(0x80 | ((code >> 6) & 0x3f)));
        out.append(char(0x80 | (code & 0x3f)));
    } else {
        out.append(char(0xf0 | (code >> 18)));
        out.append(char(0x80 | ((code >> 12) & 0x3f)));
        out.append(char(0x80 | ((code >> 6) & 0x3f)));
        out.append(char(0x80 | (code & 0x3f)));
    }
}

// The first byte at or after `from` that is not ASCII, or `bytes`. Eight bytes at a time: the
// search reads every stored text on each keystroke.
int firstNonAscii(const unsigned char* text, int bytes, int from) {
    int i = from;
    for (; i + 8 <= bytes; i += 8) {
        quint64 word;
        std::memcpy(&word, text + i, sizeof word);
        if (word & 0x8080808080808080ULL) {
            break;
        }
    }
    while (i < bytes && text[i] < 0x80) {
        ++i;
    }
    return i;
}

// Text that is not well-formed UTF-8 is folded the way Qt reads it.
void foldThroughQt(sqlite3_context* context, const unsigned char* text, int bytes) {
    const QByteArray folded =
        QString::fromUtf8(reinterpret_cast<const char*>(text), bytes).toCaseFolded().toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// Folds code point by code point, as QString::toCaseFolded does. ASCII letters are left as
// they are: LIKE already ignores their case, and the pattern is folded to lower case.
void caseFold(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const unsigned char* text = sqlite3_value_text(argv[0]);
    const int bytes = sqlite3_value_bytes(argv[0]);
    if (text == nullptr) {
        sqlite3_result_null(context);
        return;
    }
    // Find the first code point that folding changes.
    int i = firstNonAscii(text, bytes, 0);
    char32_t code = 0;
    char32_t folded = 0;
    int length = 0;
    while (i < bytes) {
        length = decode(text, bytes, i, code);
        if (length == 0) {
            foldThroughQt(context, text, bytes);
            return;
        }
        folded = QChar::toCaseFolded(code);
        if (folded != code) {
            break;
        }
        i = firstNonAscii(text, bytes, i + length);
    }
    if (i >= bytes) {
        sqlite3_result_value(context, argv[0]);
        return;
    }
    QVarLengthArray<char, 512> out;
    out.reserve(bytes + 8);
    out.append(reinterpret_cast<const char*>(text), i);
    encode(folded, out);
    i += length;
    while (i < bytes) {
        if (text[i] < 0x80) {
            out.append(char(text[i]));
            ++i;
            continue;
        }
        length = decode(text, bytes, i, code);
        if (length == 0) {
            foldThroughQt(context, text, bytes);
            return;
        }
        encode(QChar::toCaseFolded(code), out);
        i += length;
    }
    sqlite3_result_text(context, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

}  // namespace

bool registerCaseFold(QSqlDatabase& database) {
    const QVariant handle = database.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        return false;
    }
    auto* connection = *static_cast<sqlite3* const*>(handle.data());
    if (connection == nullptr) {
        return false;
    }
    return sqlite3_create_function_v2(connection, kCaseFoldFunction, 1,
                                      SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                      &caseFold, nullptr, nullptr, nullptr) == SQLITE_OK;
}

QString containsPattern(const QString& text) {
    const QString folded = text.toCaseFolded();
    QString pattern;
    pattern.reserve(folded.size() + 2);
    pattern += u'%';
    for (const QChar c : folded) {
        if (c == u'%' || c == u'_' || c == u'\\') {
            pattern += u'\\';
        }
        pattern += c;
    }
    pattern += u'%';
    return pattern;
}

}  // namespace zuvaro::storage::detail
