#pragma once
// The state icon of a node: the node state code and error level of the
// node, and from them the images of its scope and result records.
//
// The console's image strip gives each icon kind a block of
// kImagesPerKind images starting at FirstImageOfKind(kind): the eight state
// variants first (0 connected, 1 installing, 2 not reachable, 3 no agent,
// 4 agent out of date, 5 agent error, 6 and 7 busy states), then the
// unknown-state image, then the warning and the error image. Product kinds
// (9 and 10) show their product's own images and keep variant 0.

#include "mmc/MmcTypes.h"

#include <cstdint>

class CNodeIconHelper {
public:
    static constexpr int32_t kUnknownState = 19999;
    static constexpr int32_t kBusyImage = 17;
    static constexpr int32_t kImagesPerKind = 11;
    static constexpr int32_t kFirstKindImage = 100;

    explicit CNodeIconHelper(int32_t kind = 12) : m_kind(kind) {}

    int32_t GetKind() const { return m_kind; }
    int32_t GetState() const { return m_state; }
    int32_t GetVariant() const { return m_variant; }
    bool IsUnknown() const { return m_unknown; }
    // False when the code is unchanged; else stores it and chooses the
    // variant (19999 marks the state unknown; other codes keep the variant).
    bool SetState(int32_t code);
    void SetErrorLevel(int32_t level) { m_errorLevel = level; }
    int32_t GetErrorLevel() const { return m_errorLevel; }
    void ClearUnknown() { m_unknown = false; }
    // The busy variants (installing and the two busy states) or the busy
    // image switched on.
    bool IsBusy() const;
    // Shows image 17 in scope and result until Reset.
    void SetBusyImage(bool busy) { m_busyImage = busy; }
    void Reset() { m_busyImage = false; }

    // Takes the state of another node's icon (code, error level, marks and
    // variant); the icon kind stays.
    void CopyStateFrom(const CNodeIconHelper& other);

    static int32_t FirstImageOfKind(int32_t kind) { return kFirstKindImage + kind * kImagesPerKind; }
    // The image of the current variant and error level.
    int32_t CurrentImage() const;
    // Writes it into both records (scope: closed and open image).
    void SetImages(SCOPEDATAITEM& scope, RESULTDATAITEM& result) const;

private:
    int32_t m_kind;
    int32_t m_state = kUnknownState;
    int32_t m_errorLevel = 0;
    bool m_unknown = true;
    int32_t m_variant = 0;
    bool m_busyImage = false;
};
