/*
 * Turns a withdrawal method's server record into what the withdrawal screen shows and takes the
 * user's input back to a JSON text. withdrawMethodConfigFrom builds the config, reading the form
 * definition through parseWithdrawFormFields and the fee through withdrawFeeText. The localized
 * functions then choose display texts from that config for the language passed in, with
 * withdrawTitleFromKey as their last resort in English. While the user types, the filter functions
 * cut the text down, and buildWithdrawFormData finally writes the values in the order of the
 * parsed fields. No state is kept between calls apart from constant tables and patterns.
 */
#include "app/features/wallet/utils/withdraw_form.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/utils/han_text.h"
#include "framework/diagnostics.h"
#include "framework/json.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// An unknown type is not a fault: "Phone" or "email" gives a text field, which keeps whatever
// characters are typed.
FormFieldType parseWithdrawFieldType(const QString& type) {
    if (type == u"phone"_s) {
        return FormFieldType::phone;
    }
    if (type == u"number"_s) {
        return FormFieldType::number;
    }
    if (type == u"bankCard"_s) {
        return FormFieldType::bankCard;
    }
    if (type == u"idCard"_s) {
        return FormFieldType::idCard;
    }
    if (type == u"select"_s) {
        return FormFieldType::select;
    }
    return FormFieldType::text;
}

QDebug operator<<(QDebug debug, const FormFieldConfig& field) {
    // Puts the caller's spacing and quoting settings back on return, since nospace() below changes
    // them on the shared stream.
    QDebugStateSaver saver(debug);
    debug.nospace() << "FormFieldConfig(" << field.key << ", " << field.label << ", type " << int(field.type)
                    << ", required " << field.required;
    if (field.options) {
        debug << ", options " << *field.options;
    }
    if (field.maxLength) {
        debug << ", maxLength " << *field.maxLength;
    }
    if (field.regex) {
        debug << ", regex " << *field.regex;
    }
    debug << ')';
    return debug;
}

// The result is all or nothing: the first fault ends the reading, and the fields collected so far
// are dropped. An empty array is valid and gives an empty list, which differs from none.
std::optional<QList<FormFieldConfig>> parseWithdrawFormFields(const QString& text, QString* error) {
    const auto fail = [error](const QString& why) -> std::optional<QList<FormFieldConfig>> {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    const QByteArray utf8 = text.toUtf8();
    // The text must be one array on its own; only then is it read inside a wrapper object, where
    // the strict reader tells integers from reals.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return fail(u"not JSON: "_s + parseError.errorString());
    }
    if (!document.isArray()) {
        return fail(u"not an array"_s);
    }
    QString readError;
    // Text such as [],"x":1 would fit into this wrapper and be read as a valid object. The check
    // on the bare text has refused it by now, so "fields" holds exactly the array that was given.
    std::optional<json::JsonReader> wrapper =
        json::JsonReader::parse("{\"fields\":" + utf8 + "}", &readError);
    if (!wrapper) {
        return fail(readError);
    }
    const QList<json::JsonReader> elements = wrapper->children(u"fields");
    if (!wrapper->ok()) {
        return fail(wrapper->error());
    }
    QList<FormFieldConfig> fields;
    for (json::JsonReader element : elements) {
        FormFieldConfig field;
        field.key = element.string(u"key");
        field.label = element.string(u"label");
        field.hint = element.optionalString(u"hint");
        field.type = parseWithdrawFieldType(element.string(u"type"));
        field.required = element.boolean(u"required", true);
        field.regex = element.optionalString(u"regex");
        // The number comes as 64 bits and is brought into the range of int before the cast: -5
        // becomes 0 and 3000000000 becomes 2147483647. A limit of 0 makes filterWithdrawFieldText
        // keep nothing.
        if (const std::optional<qint64> maxLength = element.optionalInteger(u"maxLength")) {
            field.maxLength = int(std::clamp<qint64>(*maxLength, 0, std::numeric_limits<int>::max()));
        }
        if (const std::optional<QJsonArray> options = element.optionalArray(u"options")) {
            // Each option is needed as a text: numbers and booleans take their text form; nulls,
            // arrays and objects are no choice and are left out.
            QStringList texts;
            // A list such as ["A", null, true] gives two texts. When nothing usable is left, the
            // field still has options, an empty list, unlike a field whose definition has none.
            for (const QJsonValue& option : *options) {
                if (option.isString() || option.isDouble() || option.isBool()) {
                    texts.append(json::asText(option));
                }
            }
            field.options = texts;
        }
        // Asked once after all the reads of this element, so the values above may stem from a
        // failed read until this point. The field may therefore be appended only after the check.
        if (!element.ok()) {
            return fail(element.error());
        }
        fields.append(field);
    }
    if (!wrapper->ok()) {
        return fail(wrapper->error());
    }
    return fields;
}

// Zero, a negative fee and NaN all fail the comparison and give the "no fee" text.
QString withdrawFeeText(double fee) {
    if (fee > 0) {
        const QString value = json::realText(fee);
        return pickText(u"Fee "_s, u"手续费 "_s, u"手續費 "_s) + value + u'%';
    }
    return pickText(u"No fee"_s, u"免手续费"_s, u"免手續費"_s);
}

// The fee text is fixed here in the current language, so a later change of language needs a new
// config. Method names and field labels are chosen later, with the language as an argument.
WithdrawMethodConfig withdrawMethodConfigFrom(const WithdrawMethod& method) {
    WithdrawMethodConfig config;
    config.id = QString::number(method.id);
    config.name = method.name;
    // The name stands in only for an icon that is absent; an icon that is present but empty stays
    // empty.
    config.icon = method.icon.value_or(method.name.toLower());
    QString error;
    if (std::optional<QList<FormFieldConfig>> fields = parseWithdrawFormFields(method.fields, &error)) {
        config.fields = *fields;
    } else {
        debugPrint(u"[Withdraw] Parse form fields error: "_s + error);
    }
    config.minAmount = method.min_amount;
    config.maxAmount = method.max_amount;
    config.feeText = withdrawFeeText(method.fee);
    // Status 1 alone enables a method; other values leave it disabled.
    config.enabled = method.status == 1;
    return config;
}

// The keyword tests run in order and the first hit wins: a method named "USDT card" is a "Bank
// Card", because "card" is tested before "usdt".
QString localizedWithdrawMethodName(const WithdrawMethodConfig& method, AppLanguage language) {
    if (language != AppLanguage::en) {
        return method.name;
    }
    const QString name = method.name.trimmed();
    // The blanks between the parts keep a keyword from arising across a join, as "ali" followed by
    // "pay" would. The id is not lowered, as withdrawMethodConfigFrom writes it in decimal digits.
    const QString haystack = name.toLower() + u' ' + method.icon.trimmed().toLower() + u' ' + method.id;
    if (haystack.contains(u"alipay"_s) || name.contains(u"支付宝"_s)) {
        return u"Alipay"_s;
    }
    if (haystack.contains(u"wechat"_s) || haystack.contains(u"weixin"_s) || name.contains(u"微信"_s)) {
        return u"WeChat Pay"_s;
    }
    if (haystack.contains(u"bank"_s) || haystack.contains(u"card"_s) || name.contains(u"银行卡"_s) ||
        name.contains(u"银行"_s)) {
        return u"Bank Card"_s;
    }
    if (haystack.contains(u"usdt"_s) || haystack.contains(u"trc20"_s) || haystack.contains(u"erc20"_s) ||
        haystack.contains(u"crypto"_s)) {
        return u"USDT"_s;
    }
    if (!name.isEmpty() && !containsHan(name)) {
        return name;
    }
    // Reached when the name is empty or has Han characters and no keyword fits. With an id of "12"
    // the title is just "12".
    return withdrawTitleFromKey(method.id);
}

// Each part is lowered before its first letter is raised: "_bank__CARD-no" gives "Bank Card No".
// Skipping empty parts keeps leading or doubled separators from leaving stray blanks.
QString withdrawTitleFromKey(const QString& key) {
    static const QRegularExpression separators(u"[_\\-\\s]+"_s);
    QStringList parts;
    for (const QString& part : key.split(separators, Qt::SkipEmptyParts)) {
        const QString lower = part.toLower();
        parts.append(lower.left(1).toUpper() + lower.mid(1));
    }
    return parts.isEmpty() ? u"Field"_s : parts.join(u' ');
}

QString localizedWithdrawFieldLabel(const FormFieldConfig& field, AppLanguage language) {
    if (language != AppLanguage::en) {
        return field.label;
    }
    struct KnownLabel {
        QStringList keys;
        QString label;
    };
    // Keys are compared whole, so "bank_name" does not fall under "bank". The keys must be in
    // lower case here, because the field's key is lowered before the lookup.
    static const QList<KnownLabel> known{
        {{u"name"_s, u"real_name"_s, u"full_name"_s, u"account_name"_s, u"payee_name"_s}, u"Account Name"_s},
        {{u"account"_s, u"account_no"_s, u"account_number"_s}, u"Account Number"_s},
        {{u"bank_card"_s, u"bank_card_no"_s, u"bank_card_number"_s, u"card_no"_s, u"card_number"_s},
         u"Bank Card Number"_s},
        {{u"bank"_s, u"bank_name"_s}, u"Bank Name"_s},
        {{u"branch"_s, u"branch_name"_s}, u"Branch Name"_s},
        {{u"phone"_s, u"mobile"_s, u"phone_number"_s, u"mobile_number"_s}, u"Phone Number"_s},
        {{u"id_card"_s, u"id_no"_s, u"id_number"_s}, u"ID Number"_s},
        {{u"wallet"_s, u"wallet_address"_s, u"address"_s}, u"Wallet Address"_s},
        {{u"network"_s, u"chain"_s}, u"Network"_s},
        {{u"remark"_s, u"note"_s}, u"Note"_s},
        {{u"qrcode"_s, u"qr_code"_s}, u"QR Code"_s},
    };
    const QString key = field.key.trimmed().toLower();
    // A known key outranks the server's label even when that label is already English: " Bank_Name
    // " is shown as "Bank Name" whatever its label says.
    for (const KnownLabel& entry : known) {
        if (entry.keys.contains(key)) {
            return entry.label;
        }
    }
    const QString label = field.label.trimmed();
    if (!label.isEmpty() && !containsHan(label)) {
        return label;
    }
    return withdrawTitleFromKey(key);
}

// Outside English an absent hint gives an empty text. In English one is built from the label, for
// example "Select Network" for a select field and "Enter Bank Name" for a text field.
QString localizedWithdrawFieldHint(const FormFieldConfig& field, AppLanguage language) {
    const QString hint = field.hint.value_or(QString()).trimmed();
    if (language != AppLanguage::en) {
        return hint;
    }
    if (!hint.isEmpty() && !containsHan(hint)) {
        return hint;
    }
    const QString label = localizedWithdrawFieldLabel(field, language);
    return (field.type == FormFieldType::select ? u"Select "_s : u"Enter "_s) + label;
}

QString filterWithdrawFieldText(const FormFieldConfig& field, const QString& text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        // Compared with the ASCII digits themselves, as QChar::isDigit would also accept digits of
        // other scripts, such as full-width ones.
        const bool digit = c >= u'0' && c <= u'9';
        switch (field.type) {
            case FormFieldType::phone:
            case FormFieldType::number:
            case FormFieldType::bankCard:
                if (digit) {
                    kept.append(c);
                }
                break;
            case FormFieldType::idCard:
                if (digit || c == u'X' || c == u'x') {
                    kept.append(c);
                }
                break;
            case FormFieldType::text:
            case FormFieldType::select:
                kept.append(c);
                break;
        }
    }
    // Both cuts come after the filtering, so separators don't use up the limit: "123-4567-8901"
    // keeps its 11 digits. A maxLength of 8 shortens a phone further, while one of 20 cannot lift
    // the 11.
    if (field.type == FormFieldType::phone) {
        kept.truncate(11);
    }
    if (field.maxLength) {
        kept.truncate(*field.maxLength);
    }
    return kept;
}

QString filterWithdrawAmount(const QString& text) {
    // Every part is optional, so the pattern matches any text, if need be with an empty capture:
    // "12.345" gives "12.34", ".5" stays, "1.2.3" gives "1.2" and "abc" gives "".
    static const QRegularExpression leading(u"^\\d*\\.?\\d{0,2}"_s);
    const QRegularExpressionMatch match = leading.match(text);
    return match.hasMatch() ? match.captured(0) : QString();
}

double withdrawAmountOf(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

QString buildWithdrawFormData(const QList<FormFieldConfig>& fields, const QMap<QString, QString>& values) {
    json::OrderedJson form = json::OrderedJson::object();
    // Walks the fields rather than the map, which is sorted by key and would lose the form's
    // order. Values whose key belongs to no field are left out.
    for (const FormFieldConfig& field : fields) {
        form.insert(field.key, json::OrderedJson(values.value(field.key)));
    }
    return json::writeJson(form);
}

}  // namespace zuvaro::app
