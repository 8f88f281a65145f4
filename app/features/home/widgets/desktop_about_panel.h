#pragma once

#include <QWidget>

#include <memory>

class QLabel;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class DesktopAboutInfoNotifier;
class DesktopPanelBar;
class LanguageNotifier;
class SystemSettingsNotifier;
template <typename T>
class NotifierWatch;

// The about panel's centred body: a 100 px tile with the information icon, the name in 24 px
// bold, the version text in 14 px, and the copyright line in 12 px.
class AboutBody : public QWidget {
    Q_OBJECT

public:
    explicit AboutBody(QWidget* parent = nullptr);

    void setContent(bool dark, const QString& name, const QString& version, const QString& copyright);
    QString name() const;
    QString version() const;
    QString copyright() const;
    bool isDark() const { return m_dark; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();

    bool m_dark = false;
    QLabel* m_tile;
    QLabel* m_name;
    QLabel* m_version;
    QLabel* m_copyright;
};

// The about panel: the application's name and version as the server configures them, the
// package version when the server names none.
class DesktopDynamicAboutPanel : public QWidget {
    Q_OBJECT

public:
    explicit DesktopDynamicAboutPanel(ProviderContainer& container, QWidget* parent = nullptr);
    ~DesktopDynamicAboutPanel() override;

    DesktopPanelBar* bar() const { return m_bar; }
    AboutBody* body() const { return m_body; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();

    ProviderContainer& m_container;
    DesktopPanelBar* m_bar;
    AboutBody* m_body;
    std::unique_ptr<NotifierWatch<DesktopAboutInfoNotifier>> m_info;
    std::unique_ptr<NotifierWatch<SystemSettingsNotifier>> m_settings;
};

}  // namespace zuvaro::app
