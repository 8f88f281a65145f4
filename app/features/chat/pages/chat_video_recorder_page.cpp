#include "app/features/chat/pages/chat_video_recorder_page.h"

#include "app/core/i18n/pick_text.h"

namespace zuvaro::app {

ChatVideoRecorderPage::ChatVideoRecorderPage(std::chrono::seconds maxDuration, QWidget* parent)
    : InterimPage(
          pickText(QStringLiteral("Record Video"), QStringLiteral("录制视频"), QStringLiteral("錄製影片")),
          parent)
    , m_maxDuration(maxDuration) {
    setObjectName(QStringLiteral("ChatVideoRecorderPage"));
}

}  // namespace zuvaro::app
