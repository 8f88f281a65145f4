#include "app/features/settings/pages/profile_qr_code_page.h"

#include "app/core/i18n/pick_text.h"

using namespace Qt::StringLiterals;

namespace zuvaro::app {

ProfileQRCodePage::ProfileQRCodePage(ProviderContainer& /*container*/, std::chrono::milliseconds entrance,
                                     QWidget* parent)
    : InterimPage(pickText(u"My QR Code"_s, u"我的二维码"_s, u"我的 QR 碼"_s), parent), m_entrance(entrance) {
    setObjectName(u"ProfileQRCodePage"_s);
}

}  // namespace zuvaro::app
