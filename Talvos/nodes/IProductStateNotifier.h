#pragma once
// Told when a product of a computer enters or leaves its error state (the
// product-status mail of the jobs subsystem).

#include <cstdint>

class IProductStateNotifier {
public:
    virtual ~IProductStateNotifier() = default;
    virtual void OnProductStateChanged(uint32_t nodeId, uint32_t productId, bool entered) = 0;
};
