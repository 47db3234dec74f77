#pragma once
// A data object: what the snap-in hands out for an item (or for a
// multi-selection) and what the host passes back in notifications, menus and
// paste. Its content is read by clipboard format (RegisterClipboardFormat).

#include "mmc/IUnknown.h"

class IDataObject : public IUnknown {
public:
    // Writes the content of the format into data; DV_E_CLIPFORMAT when the
    // object has none of that format.
    virtual HRESULT GetDataHere(CLIPFORMAT format, std::vector<uint8_t>& data) = 0;
};

// The number of a named clipboard format, the same for the same name
// (compared exactly) during the process; never 0.
CLIPFORMAT RegisterClipboardFormat(const std::wstring& name);

// The formats every snap-in and host know by name.
inline constexpr const wchar_t* CCF_NODETYPE = L"CCF_NODETYPE";
inline constexpr const wchar_t* CCF_SZNODETYPE = L"CCF_SZNODETYPE";
inline constexpr const wchar_t* CCF_DISPLAY_NAME = L"CCF_DISPLAY_NAME";
inline constexpr const wchar_t* CCF_SNAPIN_CLASSID = L"CCF_SNAPIN_CLASSID";
inline constexpr const wchar_t* CCF_MMC_MULTISELECT_DATAOBJECT = L"CCF_MMC_MULTISELECT_DATAOBJECT";
inline constexpr const wchar_t* CCF_MULTI_SELECT_SNAPINS = L"CCF_MULTI_SELECT_SNAPINS";
inline constexpr const wchar_t* CCF_OBJECT_TYPES_IN_MULTI_SELECT = L"CCF_OBJECT_TYPES_IN_MULTI_SELECT";

// Data objects the host makes itself and that the snap-in must not read as
// its own (the "special" data objects).
inline IDataObject* const DOBJ_NULL = nullptr;
inline IDataObject* const DOBJ_CUSTOMOCX = reinterpret_cast<IDataObject*>(static_cast<intptr_t>(-1));
inline IDataObject* const DOBJ_CUSTOMWEB = reinterpret_cast<IDataObject*>(static_cast<intptr_t>(-2));
inline bool IS_SPECIAL_DATAOBJECT(const IDataObject* object) {
    const intptr_t value = reinterpret_cast<intptr_t>(object);
    return value >= -10 && value <= 0;
}
