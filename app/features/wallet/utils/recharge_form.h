#pragma once

#include "app/core/i18n/app_language.h"

#include <QList>
#include <QString>

namespace zuvaro::app {

struct RechargeMethod;

// The custom amount as typed: only the leading part that reads as digits with at most one
// point and two decimals ("12.345" keeps "12.34", "1a2" keeps "1").
QString filterRechargeAmount(const QString& text);
// The field's text as an amount; 0 when it does not read ("", ".").
double rechargeAmountOf(const QString& text);

// The name a method is shown by: in Chinese its own name; in English a name by the first rule
// that holds (the provider named in the name or the type, then a Latin name as it is, then the
// type), else "Payment Method".
QString localizedRechargeMethodName(const RechargeMethod& method, AppLanguage language);

// One line of a method's account details.
struct RechargeAccountRow {
    QString key;  // "" for details that are no JSON object
    QString label;
    QString value;

    friend bool operator==(const RechargeAccountRow&, const RechargeAccountRow&) = default;
};

// The label of a key of the account details, the key itself for one the table lacks.
QString rechargeAccountLabel(const QString& key, AppLanguage language);
// The rows of the account details: a JSON object gives one row per member in the order of the
// text (the value as text); anything else one "Info" row with the whole text. Empty details
// give no row.
QList<RechargeAccountRow> rechargeAccountRows(const QString& accountInfo, AppLanguage language);

}  // namespace zuvaro::app
