/*
 * Keeps at most one pending update for the whole process, behind a mutex, for the store and take
 * functions to share.
 */
#include "update/task/pending_update.h"

#include <mutex>

namespace velka::update {

namespace {

struct PendingUpdateSlot {
    std::mutex pending_update_lock;
    std::optional<PendingUpdate> pending;
    bool broken { false };
};

PendingUpdateSlot& pending_update_slot()
{
    static PendingUpdateSlot slot;
    return slot;
}

}

void store_pending_update(PendingUpdate update)
{
    auto& slot = pending_update_slot();
    std::scoped_lock guard(slot.pending_update_lock);
    if (slot.broken)
        return;
    try {
        slot.pending = std::move(update);
    } catch (...) {
        // Nothing resets this flag, so the slot stays unusable for the rest of the run.
        slot.broken = true;
        slot.pending.reset();
    }
}

std::optional<PendingUpdate> take_pending_update()
{
    auto& slot = pending_update_slot();
    std::scoped_lock guard(slot.pending_update_lock);
    if (slot.broken)
        return std::nullopt;
    std::optional<PendingUpdate> taken;
    // Swapping leaves the slot empty, so a second take finds nothing; a moved-from optional would
    // still hold a value.
    taken.swap(slot.pending);
    return taken;
}

}
