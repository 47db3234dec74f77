#pragma once
// The reader's collection for a "GroupNode" element.

#include "nodes/CSAXLoadBase.h"

class CSAXLoadGroupNode : public CSAXLoadBase {
public:
    bool IsComputer() const override { return false; }
};
