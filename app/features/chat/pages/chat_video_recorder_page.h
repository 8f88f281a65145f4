#pragma once

#include "app/shared/widgets/interim_page.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace zuvaro::app {

// A finished recording of the camera recorder: the file, its name and its bytes.
struct RecordedVideo {
    QString path;
    QString name;
    QByteArray bytes;

    friend bool operator==(const RecordedVideo&, const RecordedVideo&) = default;
};

// The full-screen camera recorder, for recordings of at most `maxDuration`. The camera comes with
// the recorder work; until then the page shows its title and can only be left without a
// recording.
class ChatVideoRecorderPage : public InterimPage {
    Q_OBJECT

public:
    explicit ChatVideoRecorderPage(std::chrono::seconds maxDuration, QWidget* parent = nullptr);

    std::chrono::seconds maxDuration() const { return m_maxDuration; }

private:
    std::chrono::seconds m_maxDuration;
};

}  // namespace zuvaro::app
