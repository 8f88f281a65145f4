#pragma once

#include <memory>

namespace zuvaro::rtc {

class RtcEngine;
class RtcRoom;

// Makes the media sessions of calls and meetings: every engine and room comes from here. The
// application's factory makes the page implementations; tests install their own.
class RtcFactory {
public:
    virtual ~RtcFactory() = default;

    virtual std::shared_ptr<RtcEngine> createEngine() = 0;
    virtual std::shared_ptr<RtcRoom> createRoom() = 0;
};

}  // namespace zuvaro::rtc
