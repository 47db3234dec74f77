#pragma once
// The error fields that the server puts on the item of a node that carries
// an error: "ErrorLeveL" (so spelled), "ProductID", "ErrorID", "ErrorString".

#include "DataTypes/CConfigTree.h"

#include <cstdint>
#include <string>

class CConfigTreeItemErrorHelper {
public:
    // The item is not owned; it must outlive the helper.
    explicit CConfigTreeItemErrorHelper(CConfigTree* item);
    virtual ~CConfigTreeItemErrorHelper();

    bool HasErrorLevel() const;
    // Empty or missing "ErrorLeveL" reads 0.
    uint32_t GetErrorLevel() const;
    // Empty or missing reads 0xFFFFFFFF.
    uint32_t GetProductID() const;
    uint32_t GetErrorID() const;
    std::wstring GetErrorString() const;
    void GetError(uint32_t& level, uint32_t& productId, uint32_t& errorId, std::wstring& text) const;
    // Writes the four keys; numbers as signed decimal.
    void SetError(uint32_t level, uint32_t productId, uint32_t errorId, const std::wstring& text);

private:
    CConfigTree* m_item;
};
