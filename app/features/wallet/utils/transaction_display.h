#pragma once

#include "app/features/wallet/models/wallet_records.h"
#include "app/features/wallet/widgets/wallet_glyphs.h"

#include <QColor>
#include <QString>

namespace zuvaro {
class Timestamp;
}

namespace zuvaro::app {

// How the history draws one kind of movement: its label in the current language, its symbol and
// its colour.
struct TransactionLook {
    QString label;
    WalletGlyph glyph = WalletGlyph::questionCircle;
    QColor color;
};

TransactionLook transactionLook(TransactionType type);

// The amount as the history shows it: two decimals, no currency, "+" for income only.
QString transactionAmountText(const Transaction& transaction);

// The time under a transaction's amount, by the whole days between `now` and the time (cut
// toward zero): 0 "HH:mm", 1 "Yesterday HH:mm", 2 to 6 "N day(s) ago", 7 and more "M/D". The
// fields are those of the local time of the instant; a time more than a day ahead counts as
// day 0.
QString transactionTimeText(const WalletTime& time, Timestamp now);

}  // namespace zuvaro::app
