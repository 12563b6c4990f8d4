#pragma once

namespace velka::platform {

// The session-wide channel between a first instance and later launches of the program. The
// single-instance facility's engineer shapes this interface; the Linux backend implements it on
// the D-Bus session bus.
class InstanceChannel {
public:
    virtual ~InstanceChannel() = default;
};

}
