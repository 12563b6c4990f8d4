#pragma once

#include "lib/result/result.h"
#include "platform/app.h"
#include "platform/backend.h"
#include "platform/context.h"
#include "platform/facility.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velka::platform {

using SetupStep = std::function<Result<>(App&)>;

// Collects the program's facilities and its set-up step, then builds the application.
class Builder {
public:
    explicit Builder(std::string invocation_key);

    Builder& add_facility(Facility);
    Builder& set_setup(SetupStep);

    // Registers the platform's own facilities, then initializes every facility in order. A
    // facility's initialization may end the process (a later instance hands over and exits).
    Result<App> build(Context, std::unique_ptr<Backend>) &&;

private:
    std::string m_invocation_key;
    std::vector<Facility> m_facilities;
    SetupStep m_setup;
};

}
