#pragma once

#include "app/features/settings/utils/profile_header_rules.h"
#include "app/shared/widgets/modal_bottom_sheet.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QAbstractButton;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class CachedNetworkImage;
class VipAvatarFrame;
class VipProfileBadge;
class EmojiStatusWidget;
struct PickerChoice;

// The top of the settings hub: the signed-in user on a background of their choosing (their
// picture, their background preset, else the VIP look), with the QR and edit buttons and the
// emoji status, which is set and cleared from here.
class SettingsProfileHeader : public QWidget {
    Q_OBJECT

public:
    SettingsProfileHeader(ProviderContainer& container, bool inDesktopPanel, QWidget* parent = nullptr);
    ~SettingsProfileHeader() override;

    // What the header draws now.
    const profile_header::Background& background() const { return m_background; }
    profile_header::Foreground foreground() const { return profile_header::foregroundFor(m_background); }
    qint64 vipLevel() const { return m_vipLevel; }
    QString displayName() const;
    QString usernameLine() const;
    QString emojiStatus() const { return m_emojiStatus; }

    // The header's actions, as their taps run them.
    void openProfile();
    void openEditor();
    void openQrCard();
    ModalBottomSheet* showEmojiStatusPicker();
    // What a choice in the open sheet does: nothing for the delete key, else the sheet closes
    // and the value is saved.
    void chooseEmojiStatus(const PickerChoice& choice);
    void clearEmojiStatus();
    ModalBottomSheet* emojiStatusSheet() const { return m_sheet; }

    QWidget* centreColumn() const;
    QAbstractButton* qrButton() const;
    QAbstractButton* editButton() const;
    QAbstractButton* emojiButton() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Ui;
    void refresh();
    void layoutChildren();
    void saveEmojiStatus(const QString& value);

    ProviderContainer& m_container;
    bool m_inDesktopPanel;
    std::unique_ptr<Ui> ui_;
    profile_header::Background m_background;
    qint64 m_vipLevel = 0;
    QString m_emojiStatus;
    QPointer<ModalBottomSheet> m_sheet;
};

}  // namespace zuvaro::app
