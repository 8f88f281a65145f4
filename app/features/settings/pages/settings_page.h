#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QScrollArea;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ModalBottomSheet;
class SettingsProfileHeader;
class SettingsTile;

// The settings tab: the profile header, four cards of entries and the version line. As a page
// the entries push their screens; in the desktop shell (`inDesktopPanel`) they choose the
// shell's side panel instead.
class SettingsPage : public QWidget {
    Q_OBJECT

public:
    SettingsPage(ProviderContainer& container, bool inDesktopPanel, QWidget* parent = nullptr);
    ~SettingsPage() override;

    bool inDesktopPanel() const { return m_inDesktopPanel; }
    bool embedded() const { return m_inDesktopPanel; }

    SettingsProfileHeader* header() const;
    // The entry whose title has the text key `titleKey` ("privacy", "about", ...).
    SettingsTile* entry(const QString& titleKey) const;
    QString versionLine() const;
    QScrollArea* scrollArea() const;

    ModalBottomSheet* showThemeSheet();
    ModalBottomSheet* showLanguageSheet();
    ModalBottomSheet* showAboutSheet();

private:
    struct Ui;
    void build();
    void retranslate();
    void refreshValues();
    void refreshVersion();
    void followFloatingNav();
    void openEntry(int index);

    ProviderContainer& m_container;
    bool m_inDesktopPanel;
    std::unique_ptr<Ui> ui_;
};

}  // namespace zuvaro::app
