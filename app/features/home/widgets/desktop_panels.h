#pragma once

#include "app/features/moments/providers/moment_records.h"

#include <QPointer>
#include <QWidget>

namespace zuvaro {
class ProviderContainer;
}

namespace zuvaro::app {

class DesktopPanelBar;

// The frames that show other screens as the shell's right-hand panel. Each builds its screen
// once; the shell keeps a frame (and so its screen's state) while the panel's identity key
// stays the same.

// The global search, embedded, without a query.
class DesktopSearchPanel : public QWidget {
    Q_OBJECT

public:
    explicit DesktopSearchPanel(ProviderContainer& container, QWidget* parent = nullptr);
    QWidget* screen() const { return m_screen; }

private:
    QWidget* m_screen;
};

// The add-contact screen in its desktop form.
class DesktopSearchUsersPanel : public QWidget {
    Q_OBJECT

public:
    explicit DesktopSearchUsersPanel(ProviderContainer& container, QWidget* parent = nullptr);
    QWidget* screen() const { return m_screen; }

private:
    QWidget* m_screen;
};

// One post under a bar titled "moments" with a back button.
class DesktopMomentDetailPanel : public QWidget {
    Q_OBJECT

public:
    DesktopMomentDetailPanel(ProviderContainer& container, const Moment& moment, QWidget* parent = nullptr);
    QWidget* screen() const { return m_screen; }
    DesktopPanelBar* bar() const { return m_bar; }
    // The bar's title in the current language.
    void retranslate();

private:
    DesktopPanelBar* m_bar;
    QWidget* m_screen;
};

// Compose and post, dark when the theme is.
class DesktopMomentPublishPanel : public QWidget {
    Q_OBJECT

public:
    DesktopMomentPublishPanel(ProviderContainer& container, bool dark, QWidget* parent = nullptr);
    QWidget* screen() const { return m_screen; }

private:
    QWidget* m_screen;
};

class DesktopMomentNotificationsPanel : public QWidget {
    Q_OBJECT

public:
    explicit DesktopMomentNotificationsPanel(ProviderContainer& container, QWidget* parent = nullptr);
    QWidget* screen() const { return m_screen; }

private:
    QWidget* m_screen;
};

class DesktopMomentSearchPanel : public QWidget {
    Q_OBJECT

public:
    explicit DesktopMomentSearchPanel(ProviderContainer& container, QWidget* parent = nullptr);
    QWidget* screen() const { return m_screen; }

private:
    QWidget* m_screen;
};

// A bar with a back button and `title` over `child` (which it takes).
class DesktopSettingsPanel : public QWidget {
    Q_OBJECT

public:
    DesktopSettingsPanel(ProviderContainer& container, const QString& title, QWidget* child,
                         QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    QWidget* screen() const { return m_screen; }
    DesktopPanelBar* bar() const { return m_bar; }

private:
    DesktopPanelBar* m_bar;
    QWidget* m_screen;
};

}  // namespace zuvaro::app
