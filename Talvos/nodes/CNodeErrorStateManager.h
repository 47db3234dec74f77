#pragma once
// The error states of one computer: the error entries that products and the
// server raise against it, and the products that reported an error of their
// own. Stored as the child "Error" of the computer's specific data:
//   value "True"; one child per entry, in order, named by the product id in
//   decimal, with "ErrorString", "ErrorLevel" and "ErrorCreation"; and, when
//   products are marked, a child "ProductError" with one empty child per
//   product id.
// Error ids are not stored; they count from 0 again at every load.

#include <cstdint>
#include <string>
#include <vector>

class CConfigTree;

// Error levels of nodes.
constexpr uint32_t ERROR_LEVEL_NONE = 0;
constexpr uint32_t ERROR_LEVEL_ERROR = 1;
constexpr uint32_t ERROR_LEVEL_WARNING = 2;
constexpr uint32_t ERROR_LEVEL_IGNORE = 3;
// Inside the server only: a product marked in error without an entry.
constexpr uint32_t ERROR_LEVEL_PRODUCT_ERROR = 4;

// Any product, any error id, or "now" as creation time.
constexpr uint32_t ERROR_ANY = 0xFFFFFFFF;

struct NodeErrorEntry {
    uint32_t errorId = 0;
    uint32_t productId = 0;
    std::wstring text;
    uint32_t level = ERROR_LEVEL_NONE;
    uint32_t creationTime = 0;  // seconds since 1970
};

class CNodeErrorStateManager {
public:
    CNodeErrorStateManager() = default;
    ~CNodeErrorStateManager() = default;

    // Appends an entry (creation time ERROR_ANY: now); its error id.
    uint32_t AddError(uint32_t productId, const std::wstring& text, uint32_t level, uint32_t creationTime);
    // Removes every entry of the product (ERROR_ANY: any) with the error id
    // (ERROR_ANY: any); true when any was removed.
    bool RemoveErrors(uint32_t productId, uint32_t errorId);
    // Appends copies of the entries of the product (ERROR_ANY: all), in order.
    void CollectErrors(std::vector<NodeErrorEntry>& out, uint32_t productId) const;

    void AddProductError(uint32_t productId);
    void RemoveProductError(uint32_t productId);
    void GetProductErrors(std::vector<uint32_t>& out) const;
    bool HasProductError(uint32_t productId) const;

    bool HasAny() const { return HasErrorEntries() || HasProductErrors(); }
    bool HasErrorEntries() const { return !m_entries.empty(); }
    bool HasProductErrors() const { return !m_productErrors.empty(); }

    // The level for one product or, with ERROR_ANY, for all: an entry of
    // level 1 gives 1, else the first non-zero level of the matching
    // entries; without one, 4 when a (the) product is marked, else 0.
    uint32_t GetErrorLevel(uint32_t productId) const;

    // Writes the lists into the specific data (removes "Error" when both are
    // empty).
    void Save(CConfigTree& specific) const;
    // Replaces the lists by those stored in the specific data.
    void Load(const CConfigTree& specific);

private:
    std::vector<NodeErrorEntry> m_entries;
    std::vector<uint32_t> m_productErrors;
    uint32_t m_nextErrorId = 0;
};
