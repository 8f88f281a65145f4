#include "app/features/qr/pages/qr_scanner_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

QRScannerPage::QRScannerPage(ProviderContainer& /*container*/, QWidget* parent)
    : InterimPage(pickText(u"Scan QR Code"_s, u"扫描二维码"_s, u"掃描 QR 碼"_s), parent) {
    setObjectName(u"QRScannerPage"_s);
}

}  // namespace zuvaro::app
