#pragma once

#include <QImage>
#include <QString>
#include <QValidator>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace zuvaro::app {

class AgreementRow;
class AuthLineEdit;
class AvatarWidget;
class BusyButton;
class ClockAnimation;
class LottieView;
class MessageLine;
class PasswordLineEdit;
class SpinnerRing;

inline constexpr int kUsernameMaxLength = 20;

// Keeps only A-Z, a-z, 0-9 and "_" (any other character, typed or pasted, is dropped), and at
// most 20 of them.
class UsernameCharacterFilter : public QValidator {
    Q_OBJECT

public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};

// Two round marks joined by a bar: reached marks are filled with the primary colour and carry
// a check mark; the other shows its number.
class StepIndicator : public QWidget {
    Q_OBJECT

public:
    explicit StepIndicator(QWidget* parent = nullptr);
    void setStep(int step);
    int step() const { return m_step; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_step = 0;
};

// The status at the end of the user name field.
class AvailabilityIcon : public QWidget {
    Q_OBJECT

public:
    enum class Shown { nothing, checking, available, taken };

    explicit AvailabilityIcon(QWidget* parent = nullptr);
    void setShown(Shown shown);
    Shown shown() const { return m_shown; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shown m_shown = Shown::nothing;
    SpinnerRing* m_ring;
    ClockAnimation* m_grow;
};

// The avatar picker of the profile step: the placeholder avatar with the nickname's first
// character, or the picked file as a circle, with a camera badge.
class AvatarPicker : public QWidget {
    Q_OBJECT

public:
    explicit AvatarPicker(QWidget* parent = nullptr);

    void setNickname(const QString& nickname);
    void setPickedImage(const std::optional<QString>& path);
    bool showsPickedImage() const { return !m_picked.isNull(); }
    AvatarWidget* placeholder() const { return m_avatar; }
    // Plays the fade and growth of the step's entrance.
    void playEntrance();

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    AvatarWidget* m_avatar;
    QImage m_picked;
    ClockAnimation* m_entrance;
};

// Male / female; nothing at first, and choosing the selected one again deselects it.
class GenderSelector : public QWidget {
    Q_OBJECT

public:
    explicit GenderSelector(QWidget* parent = nullptr);

    void setTexts(const QString& caption, const QString& male, const QString& female);
    // "", "male" or "female".
    QString gender() const { return m_gender; }
    // Shows `gender` chosen ("" for none) without signalling.
    void setGender(const QString& gender);
    QPushButton* maleButton() const { return m_male; }
    QPushButton* femaleButton() const { return m_female; }

Q_SIGNALS:
    void genderChanged(const QString& gender);

protected:
    void changeEvent(QEvent* event) override;

private:
    void choose(const QString& gender);
    void render();

    QLabel* m_caption;
    QPushButton* m_male;
    QPushButton* m_female;
    QString m_gender;
};

// Step 1, "account".
class RegisterAccountStep : public QWidget {
    Q_OBJECT

public:
    explicit RegisterAccountStep(QWidget* parent = nullptr);

    LottieView* animation = nullptr;
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
    AuthLineEdit* username = nullptr;
    AvailabilityIcon* availability = nullptr;
    PasswordLineEdit* password = nullptr;
    PasswordLineEdit* confirmation = nullptr;
    MessageLine* error = nullptr;
    BusyButton* next = nullptr;
};

// Step 2, "profile".
class RegisterProfileStep : public QWidget {
    Q_OBJECT

public:
    explicit RegisterProfileStep(QWidget* parent = nullptr);

    AvatarPicker* avatar = nullptr;
    QLabel* title = nullptr;
    QLabel* subtitle = nullptr;
    AuthLineEdit* nickname = nullptr;
    GenderSelector* gender = nullptr;
    MessageLine* error = nullptr;
    AuthLineEdit* inviteCode = nullptr;
    AgreementRow* agreement = nullptr;
    BusyButton* finish = nullptr;
};

// Title text of both steps: 22 px bold, white on the dark theme and black on the light one.
void styleStepTitle(QLabel* title);

}  // namespace zuvaro::app
