#pragma once

#include "app/core/i18n/app_language.h"
#include "app/features/wallet/models/wallet_records.h"

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class QDebug;

namespace zuvaro::app {

class BoundedPattern;

// The kinds of input a withdrawal form's field takes, by its "type" text ("phone", "number",
// "idCard", "bankCard", "select"; any other text is a plain text field). Case counts.
enum class FormFieldType { text, phone, number, idCard, bankCard, select };

FormFieldType parseWithdrawFieldType(const QString& type);

// One field of a method's form, as the server defines it.
struct FormFieldConfig {
    QString key;
    QString label;
    std::optional<QString> hint;
    FormFieldType type = FormFieldType::text;
    bool required = true;
    std::optional<QStringList> options;
    std::optional<int> maxLength;
    std::optional<QString> regex;

    friend bool operator==(const FormFieldConfig&, const FormFieldConfig&) = default;
};

QDebug operator<<(QDebug debug, const FormFieldConfig& field);

// The "fields" text of a method: a JSON array of field objects, read strictly. Any fault
// (unreadable JSON, an element that is no object, a value of the wrong kind) gives none, with
// what was wrong in `error` (the definition's fault only, never a value).
std::optional<QList<FormFieldConfig>> parseWithdrawFormFields(const QString& text, QString* error = nullptr);

// One method as the withdrawal screen uses it.
struct WithdrawMethodConfig {
    QString id;  // the method's id in decimal
    QString name;
    QString icon;  // the method's icon, else its name in lower case
    QList<FormFieldConfig> fields;
    double minAmount = 0;
    double maxAmount = 0;
    QString feeText;  // in the language current when the list arrived
    bool enabled = false;

    friend bool operator==(const WithdrawMethodConfig&, const WithdrawMethodConfig&) = default;
};

// Made when the list arrives; a form that cannot be read is empty and logged as
// "[Withdraw] Parse form fields error: ".
WithdrawMethodConfig withdrawMethodConfigFrom(const WithdrawMethod& method);

// "Fee 1.5%" (the fee with at least one decimal), or "No fee" at 0; in the current language.
QString withdrawFeeText(double fee);

// The method's name as the interface shows it: unchanged in Chinese; in English by keyword
// ("Alipay", "WeChat Pay", "Bank Card", "USDT"), else the name when it has no Han character,
// else a title made from the id.
QString localizedWithdrawMethodName(const WithdrawMethodConfig& method, AppLanguage language);
// A key split at runs of "_", "-" and white space, each part capitalised, joined by blanks;
// "Field" when no part is left.
QString withdrawTitleFromKey(const QString& key);
QString localizedWithdrawFieldLabel(const FormFieldConfig& field, AppLanguage language);
QString localizedWithdrawFieldHint(const FormFieldConfig& field, AppLanguage language);

// The text a field keeps of what was typed or pasted: digits only for phone (at most 11),
// number and bank card; 0-9, X and x for an id card; the field's own maxLength on top.
QString filterWithdrawFieldText(const FormFieldConfig& field, const QString& text);
// The leading part of `text` made of digits, at most one point and at most two decimals.
QString filterWithdrawAmount(const QString& text);
// The amount field read as a number, 0 when it does not read.
double withdrawAmountOf(const QString& text);

// The form data in field order, each key with its value ("" when none); a later field with the
// same key replaces the earlier one's value in the earlier place. Compact JSON text.
QString buildWithdrawFormData(const QList<FormFieldConfig>& fields, const QMap<QString, QString>& values);

}  // namespace zuvaro::app
