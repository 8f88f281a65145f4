#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

// One choice made in the emoji and sticker picker, handed to the host as a typed value so that
// the host never decodes a sending code out of text the user typed or pasted.
struct PickerChoice {
    enum class Kind {
        emoji,            // `value`: the emoji text
        deleteKey,        // the picker's delete key
        builtInSticker,   // `value`: the built-in sticker id
        customEmojiUrl,   // `value`: the custom emoji's web address
        customEmojiFile,  // `value`: the custom emoji's local file
        remoteSticker,    // `value`: the sticker's address; `packId`, `stickerId`, `emoji` as known
    };
    Kind kind = Kind::emoji;
    QString value;
    bool isAnimated = false;  // an animated built-in emoji
    QString packId;
    QString stickerId;
    QString emoji;
};

// (being written) The emoji and sticker panel: the built-in emoji table, the built-in sticker
// packs and a delete key. It reports each choice and never closes itself.
class TGEmojiPicker : public QWidget {
    Q_OBJECT

public:
    TGEmojiPicker(ProviderContainer& container, std::function<void(const PickerChoice&)> onSelected,
                  int height, QWidget* parent = nullptr);
    ~TGEmojiPicker() override;

private:
    ProviderContainer& m_container;
    std::function<void(const PickerChoice&)> m_onSelected;
};

}  // namespace zuvaro::app
