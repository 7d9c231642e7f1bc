/*
 * Turns queued packets into a stream with evenly spaced times, one frame duration apart. push
 * queues, and pull picks the packet for the time in current, stamps a copy with it and steps
 * current on. setTarget moves the start forward, and clear begins a new run.
 */
#include "engine/preview/PacketRetimer.h"

#include <cmath>
#include <cstdint>

namespace reelforge {

namespace {

// The packet's time with a reference for the caller, or null.
PlexoNumber* timeOf(PlexoTable* packet) {
    if (!plexo_tableHas(packet, "presentationtime")) return nullptr;
    PlexoValue* value = plexo_tableGet(packet, "presentationtime");
    PlexoNumber* number = value ? plexo_asNumber(value) : nullptr;
    plexo_release(value);
    return number;
}

bool below(PlexoNumber* a, PlexoNumber* b) { return plexo_valueCompare(a, b) < 0; }

// Takes over the caller's reference to value, so a number kept in two slots needs an extra one
// first.
void replace(PlexoNumber*& slot, PlexoNumber* value) {
    plexo_release(slot);
    slot = value;
}

}  // namespace

SPacketRetimer::SPacketRetimer(PlexoNumber* frameRate) : frameDuration(plexo_numberInvert(frameRate)) {}

SPacketRetimer::~SPacketRetimer() {
    clear();
    plexo_release(frameDuration);
}

void SPacketRetimer::push(PlexoTable* packet) {
    plexo_addRef(packet);
    queue.push_back(packet);
    ended = plexo_tableGetInt(packet, "endofstream", 0) != 0;
}

PlexoTable* SPacketRetimer::pull() {
    for (;;) {
        if (current) {
            while (!queue.empty()) {
                PlexoNumber* time = timeOf(queue.front());
                // Packets without a time, or before the output time, are dropped: at 25 frames per
                // second, input at 0, 0.02 and 0.04 gives 0 and 0.04.
                const bool stale = !time || below(time, current);
                plexo_release(time);
                if (!stale) break;
                plexo_release(queue.front());
                queue.pop_front();
            }
        }
        if (queue.empty()) return nullptr;
        if (!current) {
            current = timeOf(queue.front());
            if (!current) current = plexo_newFract(plexo_objectGetContext(frameDuration), 0, 0, 1);
        }
        if (target && below(current, target)) {
            plexo_addRef(target);
            replace(current, target);
            // Having jumped to the target, go round again to drop the packets before it.
            continue;
        }
        break;
    }
    // The front stays queued until current passes its time, so a gap is filled by repeating it. It
    // is copied because its own time is still needed for that test.
    PlexoTable* front = queue.front();
    PlexoTable* packet = plexo_newTable(plexo_objectGetContext(front));
    const int count = plexo_tableGetEntryCount(front);
    for (int i = 0; i < count; ++i) {
        PlexoString* key = plexo_tableGetKey(front, i);
        const char* name = plexo_stringGetValue(key);
        PlexoValue* value = plexo_tableGet(front, name);
        plexo_tableSet(packet, name, value);
        plexo_release(value);
        plexo_release(key);
    }
    plexo_tableSet(packet, "presentationtime", current);
    replace(current, plexo_numberAdd(current, frameDuration));
    return packet;
}

void SPacketRetimer::setTarget(double seconds) {
    // Cut down to whole frames: at 25 per second, 1.03 s is 25.75 frames and becomes 1 s.
    const double frames = seconds / plexo_numberGetDouble(frameDuration, 0.0);
    if (!std::isfinite(frames)) return;
    PlexoNumber* count = plexo_newInt(plexo_objectGetContext(frameDuration), static_cast<int64_t>(frames));
    PlexoNumber* time = plexo_numberMul(frameDuration, count);
    plexo_release(count);
    if (!time) return;
    // The target moves forward only; going back takes a clear.
    if (target && below(time, target)) {
        plexo_release(time);
        return;
    }
    replace(target, time);
    if (current && below(current, target)) {
        plexo_addRef(target);
        replace(current, target);
    }
}

void SPacketRetimer::clear() {
    for (PlexoTable* packet : queue) plexo_release(packet);
    queue.clear();
    replace(current, nullptr);
    // A new run (after a seek backwards) must not drop what lies before the old target.
    replace(target, nullptr);
    ended = false;
}

}  // namespace reelforge
