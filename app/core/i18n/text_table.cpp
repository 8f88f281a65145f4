/*
 * Looks up texts in a constant array of rows through a hash from key to row number. The
 * constructor fills the hash once, find() turns a key into a row, and get() picks that row's text
 * or a substitute. Hash keys and returned row texts point into the array's strings, so those must
 * outlive both.
 */
#include "app/core/i18n/text_table.h"

#include <string>

namespace zuvaro::app::detail {

namespace {

// The rows are static data, so their texts are handed out without a copy.
QString staticText(const char16_t* text) {
    const auto length = std::char_traits<char16_t>::length(text);
    return QString::fromRawData(reinterpret_cast<const QChar*>(text), qsizetype(length));
}

}  // namespace

TextTable::TextTable(std::span<const TextRow> rows) : m_rows(rows) {
    m_index.reserve(qsizetype(rows.size()));
    for (qsizetype i = 0; i < qsizetype(rows.size()); ++i) {
        // insert() replaces an earlier entry, so for a duplicate key the last row wins.
        m_index.insert(QStringView(rows[size_t(i)].key), i);
    }
}

const char16_t* TextTable::text(const TextRow& row, AppLanguage language) {
    switch (language) {
        case AppLanguage::zhCN:
            return row.zhCN;
        case AppLanguage::zhTW:
            return row.zhTW;
        case AppLanguage::en:
            return row.en;
    }
    return nullptr;
}

const TextRow* TextTable::find(QStringView key) const {
    const auto it = m_index.constFind(key);
    return it == m_index.cend() ? nullptr : &m_rows[size_t(it.value())];
}

QString TextTable::get(AppLanguage language, QStringView key) const {
    const TextRow* row = find(key);
    if (row != nullptr) {
        if (const char16_t* own = text(*row, language)) {
            return staticText(own);
        }
    }
    if (language == AppLanguage::en) {
        // Copied, unlike row texts, because the key may view a short-lived buffer.
        return key.toString();
    }
    if (row != nullptr && row->zhCN != nullptr) {
        return staticText(row->zhCN);
    }
    return key.toString();
}

const TextTable& appTextTable() {
    static const TextTable table(appTextRows());
    return table;
}

}  // namespace zuvaro::app::detail
