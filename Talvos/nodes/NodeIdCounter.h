#pragma once
// The process-wide counter of node ids. Ids are unsigned 32-bit; 0 is the
// root group. New nodes (and virtual groups) take their ids from one counter
// that starts at 1000 and never hands an id out twice; registering a node
// with a known id (loading, moving) raises the counter above it.

#include <cstdint>

// "No node" and, as a requested id, "take a new id from the counter".
constexpr uint32_t NODE_ID_NONE = 0xFFFFFFFF;
// The id of the root group.
constexpr uint32_t ROOT_NODE_ID = 0;
// The first id the counter hands out.
constexpr uint32_t FIRST_NODE_ID = 1000;

// The counter's value, increased by one (under the counter's own lock).
uint32_t TakeNextNodeId();
// Raises the counter to id + 1 unless it is already above id.
void RaiseNodeIdCounter(uint32_t id);
// The id the next TakeNextNodeId would give.
uint32_t PeekNextNodeId();
