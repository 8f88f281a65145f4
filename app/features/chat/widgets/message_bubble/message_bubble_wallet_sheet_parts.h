#pragma once

// What the two wallet detail sheets share: their labels, the close button and the request on a
// client of its own.

#include "app/core/i18n/pick_text.h"
#include "app/core/services/api/api_client.h"
#include "app/core/services/api/request_client.h"
#include "app/features/wallet/services/wallet_service.h"
#include "framework/state/provider_container.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QToolButton>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace zuvaro::app::wallet_sheet_parts {

inline QLabel* sheetLabel(const QString& text, int pixelSize, QColor color, QWidget* parent,
                          const QString& name, int weight = QFont::Normal) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    // The application's style sheet gives every widget the theme's text colour, which beats a
    // palette: the sheets' own colours (white on the red and the header gradients) are rules too.
    label->setStyleSheet(QStringLiteral("QLabel { color: rgba(%1, %2, %3, %4); background: transparent; }")
                             .arg(color.red())
                             .arg(color.green())
                             .arg(color.blue())
                             .arg(color.alpha()));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

inline QToolButton* sheetCloseButton(QWidget* parent, QColor color) {
    auto* close = new QToolButton(parent);
    close->setObjectName(QStringLiteral("wallet_sheet_close"));
    close->setText(QStringLiteral("\u2715"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setAccessibleName(
        pickText(QStringLiteral("Close"), QStringLiteral("关闭"), QStringLiteral("關閉")));
    close->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; border: none; font-size: 18px; padding: 6px; }")
            .arg(color.name(QColor::HexArgb)));
    return close;
}

// Puts the client of a request that starts into `clients` while `owner` lives and is not ending
// its requests (`ending`, read only while `owner` lives); false when the request must not go out:
// a client made while its owner went or ended its requests would run on unseen.
template <typename Owner>
std::function<bool(api::ApiClient*)> tracker(Owner* owner, QList<QPointer<api::ApiClient>>& clients,
                                             const bool& ending) {
    const QPointer<Owner> alive(owner);
    QList<QPointer<api::ApiClient>>* list = &clients;
    const bool* endingFlag = &ending;
    return [alive, list, endingFlag](api::ApiClient* client) {
        if (!alive || *endingFlag)
            return false;
        list->removeAll(nullptr);
        list->append(client);
        return true;
    };
}

// One request on a client of its own, which `started` hands to its owner so that the owner can
// end it when it goes; none when `started` refuses it.
template <typename T, typename Call>
QCoro::Task<std::optional<api::ApiResponse<T>>> walletSheetRequest(
    QPointer<ProviderContainer> container, Call call, std::function<bool(api::ApiClient*)> started) {
    if (!container)
        co_return std::nullopt;
    api::RequestClient client = co_await api::newRequestClient(*container);
    if (!client || !started(client.get()))
        co_return std::nullopt;
    WalletService service(*client);
    QCoro::Task<api::ApiResponse<T>> request = call(service);
    api::ApiResponse<T> response = co_await std::move(request);
    co_return response;
}

}  // namespace zuvaro::app::wallet_sheet_parts
