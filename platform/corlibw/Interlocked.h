#pragma once
// Interlocked counters: atomic read-modify-write of a shared 32-bit value.

#include <cstdint>

inline int32_t InterlockedIncrement(volatile int32_t* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline int32_t InterlockedDecrement(volatile int32_t* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline int32_t InterlockedExchange(volatile int32_t* p, int32_t v) {
    return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST);
}
inline int32_t InterlockedExchangeAdd(volatile int32_t* p, int32_t v) {
    return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST);
}
inline int32_t InterlockedCompareExchange(volatile int32_t* p, int32_t v, int32_t cmp) {
    __atomic_compare_exchange_n(p, &cmp, v, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return cmp;
}
