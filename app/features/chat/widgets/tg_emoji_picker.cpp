// (being written) temporary body so that every caller links; helper R3 replaces it.
#include "app/features/chat/widgets/tg_emoji_picker.h"

namespace zuvaro::app {

TGEmojiPicker::TGEmojiPicker(ProviderContainer& container, std::function<void(const PickerChoice&)> onSelected,
                             int height, QWidget* parent)
    : QWidget(parent), m_container(container), m_onSelected(std::move(onSelected)) {
    setFixedHeight(height);
}
TGEmojiPicker::~TGEmojiPicker() = default;

}  // namespace zuvaro::app
