#include "app/core/services/storage/sqlite_case_fold.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

namespace zuvaro::storage::detail {

namespace {

// Whether folding would change the UTF-8 text. ASCII letters need no folding: LIKE already
// ignores their case, and the pattern is folded to lower case.
bool needsFolding(const unsigned char* text, int bytes) {
    for (int i = 0; i < bytes;) {
        const unsigned char lead = text[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        char32_t code = 0;
        int length = 0;
        if ((lead & 0xe0) == 0xc0) {
            code = lead & 0x1f;
            length = 2;
        } else if ((lead & 0xf0) == 0xe0) {
            code = lead & 0x0f;
            length = 3;
        } else if ((lead & 0xf8) == 0xf0) {
            code = lead & 0x07;
            length = 4;
        } else {
            return true;  // not UTF-8 as SQLite writes it: let Qt decide
        }
        if (i + length > bytes) {
            return true;
        }
        for (int k = 1; k < length; ++k) {
            code = (code << 6) | (text[i + k] & 0x3f);
        }
        if (QChar::toCaseFolded(code) != code) {
            return true;
        }
        i += length;
    }
    return false;
}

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
    if (!needsFolding(text, bytes)) {
        sqlite3_result_value(context, argv[0]);
        return;
    }
    const QByteArray folded =
        QString::fromUtf8(reinterpret_cast<const char*>(text), bytes).toCaseFolded().toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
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
