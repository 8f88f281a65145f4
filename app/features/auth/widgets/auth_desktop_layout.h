#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QToolButton;

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class ClockAnimation;
class SettingsWatch;

// The branding half of the sign-in frame: the primary-colour gradient with its circles, the
// logo, the application's name, the slogan and the feature card, each fading in on its own delay.
class AuthBrandingPanel : public QWidget {
    Q_OBJECT

public:
    explicit AuthBrandingPanel(ProviderContainer& container, QWidget* parent = nullptr);
    ~AuthBrandingPanel() override;

    QString displayName() const;
    QString slogan() const;
    // The three feature rows: title and subtitle.
    QList<QPair<QString, QString>> features() const;
    // Each feature's subtitle as drawn at the panel's width: one line, or wrapped over more
    // where it does not fit (never cut).
    QList<QStringList> subtitleLines() const;
    // Milliseconds of the entrance played so far.
    qreal entranceMs() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal columnWidth() const;

    SettingsWatch* m_settings;
    ClockAnimation* m_entrance;
};

// The window-filling frame of the login, registration and recovery screens: branding on the
// left, the screen's form on the right (at most 400 px wide, centred and scrollable), with a
// header row when there is a back arrow or a title.
class AuthDesktopLayout : public QWidget {
    Q_OBJECT

public:
    struct Options {
        bool showBackButton = false;
        std::optional<QString> title;
    };

    // Takes `content` as the form.
    AuthDesktopLayout(ProviderContainer& container, QWidget* content, Options options,
                      QWidget* parent = nullptr);
    ~AuthDesktopLayout() override;

    void setTitle(const std::optional<QString>& title);
    bool hasHeader() const { return m_header != nullptr; }
    QToolButton* backButton() const { return m_back; }
    QLabel* titleLabel() const { return m_title; }
    AuthBrandingPanel* branding() const { return m_branding; }
    QWidget* content() const { return m_content; }

Q_SIGNALS:
    // The back arrow was pressed.
    void backRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyStyle();
    void placeHalves();

    AuthBrandingPanel* m_branding;
    QWidget* m_form;
    QWidget* m_header = nullptr;
    QToolButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QScrollArea* m_scroll;
    QWidget* m_content;
};

}  // namespace zuvaro::app
