#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;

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

    friend bool operator==(const PickerChoice&, const PickerChoice&) = default;
};

// The text a field inserts for a choice (the sending code of stickers and custom emoji, the
// delete code for the delete key). A custom emoji known only by a file of this machine has
// none: its path would mean nothing to a reader and would show the author's folders.
std::optional<QString> pickerChoiceCode(const PickerChoice& choice);

// The emoji and sticker panel: the built-in emoji table, the built-in sticker packs and a
// delete key. It reports each choice and never closes itself. The store, favourites and the
// user's own custom emoji come with the emoji store's screens.
class PanelEmojiPicker : public QWidget {
    Q_OBJECT

public:
    PanelEmojiPicker(ProviderContainer& container, std::function<void(const PickerChoice&)> onSelected,
                     int height, QWidget* parent = nullptr);
    ~PanelEmojiPicker() override;

    // The emoji tab, then one tab per built-in pack.
    int tabCount() const;
    int currentTab() const { return m_currentTab; }
    // An index outside the tabs is ignored.
    void goToTab(int index);

    // What a tile of a built-in pack stands for: a remote sticker (an http(s) or upload
    // address), a built-in sticker ("assets/stickers/..."), or else the table emoji whose
    // animation file it names (the first table emoji when none does). `position` is 0-based.
    static PickerChoice choiceForPackFile(const QString& packId, const QString& file, int position);

private:
    void choose(const PickerChoice& choice);
    QWidget* buildEmojiGrid();
    QWidget* buildPackGrid(int packIndex);
    void ensurePage(int index);

    ProviderContainer& m_container;
    std::function<void(const PickerChoice&)> m_onSelected;
    QStackedWidget* m_pages = nullptr;
    QList<QWidget*> m_tabButtons;
    QList<bool> m_pageBuilt;
    int m_currentTab = 0;
};

}  // namespace zuvaro::app
