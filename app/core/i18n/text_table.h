#pragma once

#include "app/core/i18n/app_language.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <span>

namespace zuvaro::app::detail {

// One key of the text table with its texts; a null text means the language lacks the key.
struct TextRow {
    const char16_t* key;
    const char16_t* zhCN;
    const char16_t* zhTW;
    const char16_t* en;
};

// A constant table of texts by language and key, with the lookup rule of the app: the text of
// the language; else, in English, the key itself; else the simplified text; else the key.
class TextTable {
public:
    explicit TextTable(std::span<const TextRow> rows);

    QString get(AppLanguage language, QStringView key) const;
    // The row of `key`, or nullptr.
    const TextRow* find(QStringView key) const;
    std::span<const TextRow> rows() const { return m_rows; }

    static const char16_t* text(const TextRow& row, AppLanguage language);

private:
    std::span<const TextRow> m_rows;
    QHash<QStringView, qsizetype> m_index;
};

// The app's own table: every key in all three languages, in table order. Later screens add
// their keys to text_table_rows.cpp.
std::span<const TextRow> appTextRows();
const TextTable& appTextTable();

}  // namespace zuvaro::app::detail
