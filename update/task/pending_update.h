#pragma once

#include "update/update_record.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace velka::update {

// A verified update waiting for the end of the run: its record and the whole installer file.
struct PendingUpdate {
    UpdateRecord record;
    std::vector<std::uint8_t> bytes;
};

// The process-wide pending-update slot. Written once by the update task, emptied once by the exit
// hook; its lock is held only for the store and the take. When a holder failed while holding
// it, the slot counts as broken: stores are dropped and takes find nothing.
void store_pending_update(PendingUpdate);
std::optional<PendingUpdate> take_pending_update();

}
