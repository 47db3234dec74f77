#pragma once
// The data object of one item (or, for cookie -2, of a multi-selection: the
// items in selection order). The object-data format carries the item and
// its type; the other formats come from the item's FillData.

#include "CBaseNodeItem.h"
#include "mmc/IDataObject.h"

#include <atomic>
#include <vector>

class CSnapInDataObject : public IDataObject {
public:
    CSnapInDataObject(CBaseNodeItem* item, DATA_OBJECT_TYPES type) : m_item(item), m_type(type) {}
    // The multi-selection object.
    explicit CSnapInDataObject(std::vector<CBaseNodeItem*> selection)
        : m_type(CCT_RESULT), m_selection(std::move(selection)), m_multi(true) {}

    HRESULT GetDataHere(CLIPFORMAT format, std::vector<uint8_t>& data) override;
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override;

    CBaseNodeItem* Item() const { return m_item; }
    DATA_OBJECT_TYPES Type() const { return m_type; }
    bool IsMultiSelection() const { return m_multi; }
    const std::vector<CBaseNodeItem*>& Selection() const { return m_selection; }

    // The item and type behind a data object of this snap-in: E_POINTER for
    // null out arguments, E_NOTIMPL for the host's special objects and
    // objects of others; a multi-selection gives no item (S_FALSE).
    static HRESULT GetDataClass(IDataObject* object, CBaseNodeItem** item, DATA_OBJECT_TYPES* type);

private:
    CBaseNodeItem* m_item = nullptr;
    DATA_OBJECT_TYPES m_type;
    std::vector<CBaseNodeItem*> m_selection;
    bool m_multi = false;
    std::atomic<uint32_t> m_refs{1};
};
