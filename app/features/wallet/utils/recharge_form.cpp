/*
 * Prepares what a recharge form takes in and shows: it trims and reads the typed amount, names
 * payment methods and turns a method's account details into labelled rows. The functions keep no
 * state between calls and report no errors; input that cannot be read falls back to 0, a general
 * name or the raw text. Filter the amount before converting it, as the conversion does not limit
 * the decimals.
 */
#include "app/features/wallet/utils/recharge_form.h"

#include "app/core/i18n/pick_text.h"
#include "app/core/utils/han_text.h"
#include "app/features/wallet/models/wallet_records.h"
#include "framework/json.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace zuvaro::app {

// Every part of the expression is optional, so it matches any text, if only with nothing: "abc"
// gives "", ".5" stays, "1.2.3" becomes "1.2".
QString filterRechargeAmount(const QString& text) {
    static const QRegularExpression leading(u"^[0-9]*\\.?[0-9]{0,2}"_s);
    return leading.match(text).captured(0);
}

// Reads with the C locale whatever the system's is, so "1,5" does not read and gives 0.
double rechargeAmountOf(const QString& text) {
    bool read = false;
    const double amount = text.toDouble(&read);
    return read ? amount : 0.0;
}

QString localizedRechargeMethodName(const RechargeMethod& method, AppLanguage language) {
    if (language != AppLanguage::en) {
        return method.name;
    }
    const QString name = method.name.trimmed();
    const QString type = method.type.trimmed().toLower();
    // The space keeps the end of the name and the start of the type from joining into a word
    // neither contains.
    const QString words = (name + u' ' + type).toLower();
    if (words.contains(u"alipay") || name.contains(u"支付宝")) {
        return u"Alipay"_s;
    }
    if (words.contains(u"wechat") || words.contains(u"weixin") || name.contains(u"微信")) {
        return u"WeChat Pay"_s;
    }
    if (words.contains(u"bank") || name.contains(u"银行")) {
        return u"Bank Transfer"_s;
    }
    if (words.contains(u"qrcode") || words.contains(u"qr")) {
        return u"QR Code Payment"_s;
    }
    // A name such as "USDT" is shown as it is, while a Chinese name that no rule above recognised
    // goes on to the general wording.
    if (!name.isEmpty() && !containsHan(name)) {
        return name;
    }
    if (type == u"bank") {
        return u"Bank Transfer"_s;
    }
    if (type == u"qrcode") {
        return u"QR Code Payment"_s;
    }
    return u"Payment Method"_s;
}

// Keys are compared exactly, including case: "bank" is translated, "Bank" comes back unchanged.
QString rechargeAccountLabel(const QString& key, AppLanguage language) {
    struct Label {
        const char16_t* key;
        const char16_t* en;
        const char16_t* zhCN;
        const char16_t* zhTW;
    };
    static constexpr Label kLabels[] = {
        {u"bank", u"Bank", u"开户银行", u"開戶銀行"},
        {u"account", u"Account", u"收款账号", u"收款帳號"},
        {u"name", u"Payee", u"收款人", u"收款人"},
        {u"address", u"Wallet Address", u"钱包地址", u"錢包地址"},
        {u"network", u"Transfer Network", u"转账网络", u"轉帳網路"},
        {u"chain", u"Chain", u"链", u"鏈"},
        {u"remark", u"Remark", u"备注", u"備註"},
        {u"branch", u"Branch", u"支行", u"支行"},
    };
    for (const Label& label : kLabels) {
        if (key == QStringView(label.key)) {
            return pickText(language, QString::fromUtf16(label.en), QString::fromUtf16(label.zhCN),
                            QString::fromUtf16(label.zhTW));
        }
    }
    return key;
}

namespace {

QString orderedValueText(const json::OrderedJson& value) {
    switch (value.type()) {
        case json::OrderedJson::Type::String:
            return value.toString();
        case json::OrderedJson::Type::Null:
            return QString();
        case json::OrderedJson::Type::Boolean:
            return value.toBool() ? u"true"_s : u"false"_s;
        case json::OrderedJson::Type::Integer:
            return QString::number(value.toInteger());
        case json::OrderedJson::Type::Real:
            return json::realText(value.toDouble());
        // Arrays and objects land here and are shown as JSON text.
        default:
            return json::writeJson(value);
    }
}

}  // namespace

QList<RechargeAccountRow> rechargeAccountRows(const QString& accountInfo, AppLanguage language) {
    if (accountInfo.isEmpty()) {
        return {};
    }
    // An order-keeping reader is needed because QJsonObject sorts its keys.
    const std::optional<json::OrderedJson> details = json::readOrderedJson(accountInfo.toUtf8());
    // Valid JSON that is no object, such as "[1,2]", also becomes the single row with the raw
    // text.
    if (!details || details->type() != json::OrderedJson::Type::Object) {
        return {{QString(), pickText(language, u"Info"_s, u"信息"_s, u"資訊"_s), accountInfo}};
    }
    QList<RechargeAccountRow> rows;
    for (const json::OrderedJson::Member& member : details->members()) {
        rows.append({member.key, rechargeAccountLabel(member.key, language), orderedValueText(member.value)});
    }
    return rows;
}

}  // namespace zuvaro::app
