#pragma once
// The reader's collection for a "ComputerNode" element.

#include "nodes/CSAXLoadBase.h"

class CSAXLoadComputerNode : public CSAXLoadBase {
public:
    bool IsComputer() const override { return true; }
};
