#include "CNodeIconHelper.h"

namespace {

struct StateVariant {
    int32_t code;
    int32_t variant;
};
constexpr StateVariant kVariants[] = {{20000, 0}, {20008, 1}, {20001, 2}, {20002, 3},
                                      {20003, 4}, {20005, 5}, {20006, 6}, {20007, 7}};

bool IsProductKind(int32_t kind) { return kind == 9 || kind == 10; }

}  // namespace

bool CNodeIconHelper::SetState(int32_t code) {
    if (code == m_state) return false;
    m_state = code;
    m_unknown = false;
    if (IsProductKind(m_kind)) return true;
    if (code == kUnknownState) {
        m_unknown = true;
        return true;
    }
    for (const auto& entry : kVariants)
        if (entry.code == code) m_variant = entry.variant;
    return true;
}

bool CNodeIconHelper::IsBusy() const {
    if (m_busyImage) return true;
    return !IsProductKind(m_kind) && (m_variant == 1 || m_variant == 6 || m_variant == 7);
}

int32_t CNodeIconHelper::CurrentImage() const {
    if (m_busyImage) return kBusyImage;
    const int32_t first = FirstImageOfKind(m_kind);
    if (m_unknown && !IsProductKind(m_kind)) return first + 8;
    if (m_errorLevel >= 2) return first + 10;
    if (m_errorLevel == 1) return first + 9;
    return first + m_variant;
}

void CNodeIconHelper::SetImages(SCOPEDATAITEM& scope, RESULTDATAITEM& result) const {
    const int32_t image = CurrentImage();
    scope.nImage = image;
    scope.nOpenImage = image;
    result.nImage = image;
}

void CNodeIconHelper::CopyStateFrom(const CNodeIconHelper& other) {
    m_state = other.m_state;
    m_errorLevel = other.m_errorLevel;
    m_unknown = other.m_unknown;
    m_variant = other.m_variant;
    m_busyImage = other.m_busyImage;
}
