#include "CSnapInDataObject.h"

#include <cstring>

HRESULT CSnapInDataObject::GetDataHere(CLIPFORMAT format, std::vector<uint8_t>& data) {
    if (format == CBaseNodeItem::ObjectDataFormat()) {
        // The data is the item's address itself, then the type.
        // NOLINTBEGIN(bugprone-sizeof-expression)
        data.resize(sizeof(CBaseNodeItem*) + sizeof(DATA_OBJECT_TYPES));
        std::memcpy(data.data(), &m_item, sizeof m_item);
        std::memcpy(data.data() + sizeof m_item, &m_type, sizeof m_type);
        // NOLINTEND(bugprone-sizeof-expression)
        return S_OK;
    }
    if (m_multi || !m_item) return DV_E_CLIPFORMAT;
    return m_item->FillData(format, data);
}

uint32_t CSnapInDataObject::Release() {
    const uint32_t left = --m_refs;
    if (left == 0) delete this;
    return left;
}

HRESULT CSnapInDataObject::GetDataClass(IDataObject* object, CBaseNodeItem** item, DATA_OBJECT_TYPES* type) {
    if (!item || !type) return E_POINTER;
    *item = nullptr;
    *type = CCT_UNINITIALIZED;
    if (IS_SPECIAL_DATAOBJECT(object)) return E_NOTIMPL;
    auto* own = dynamic_cast<CSnapInDataObject*>(object);
    if (!own) return E_NOTIMPL;
    *type = own->Type();
    if (own->IsMultiSelection()) return S_FALSE;
    *item = own->Item();
    return S_OK;
}
