// Re-stamps frame packets read at a file's own rate onto a fixed output rate:
// packets go in as they are read, and come out stamped t0, t0 + d, t0 + 2d, ...
// Slower input is repeated, faster input thinned out.
#pragma once

#include <plexo.h>

#include <deque>

namespace reelforge {

struct SPacketRetimer {
    // frameRate: the output rate as a framework number (a fraction).
    explicit SPacketRetimer(PlexoNumber* frameRate);
    ~SPacketRetimer();
    SPacketRetimer(const SPacketRetimer&) = delete;
    SPacketRetimer& operator=(const SPacketRetimer&) = delete;

    // Queues the packet with a reference of its own.
    void push(PlexoTable* packet);
    // A new table for the caller (release it), or null when more input is needed.
    PlexoTable* pull();
    bool isDrained() const { return queue.empty() && ended; }
    // Output starts no earlier than the frame boundary at or before the time; within one
    // run a later call never moves it back.
    void setTarget(double seconds);
    // Forgets the queue, the output clock and the target: a new run may start anywhere.
    void clear();

    PlexoNumber* frameDuration = nullptr;
    PlexoNumber* current = nullptr;
    PlexoNumber* target = nullptr;
    std::deque<PlexoTable*> queue;
    bool ended = false;
};

}  // namespace reelforge
