#pragma once

// The transfer status as a column of test tables, in the records' tests and the cards' tests.
#include "app/features/wallet/models/red_packet_records.h"

#include <QMetaType>

Q_DECLARE_METATYPE(zuvaro::app::TransferStatus)
