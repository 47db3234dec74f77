#include "CComputerInfoResultViewer.h"

#include "CManagementCenter.h"
#include "CSoftwareRepositoryNode.h"

#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "SnapInUtilities.h"

#include <cwchar>

namespace {

const std::wstring kNoValue = L"-";

bool ParseNumber(const std::wstring& text, int64_t& value) {
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    errno = 0;
    const long long parsed = std::wcstoll(text.c_str(), &end, 10);
    if (errno != 0 || !end || *end != L'\0') return false;
    value = parsed;
    return true;
}

}  // namespace

ResultColumnTable LocalizedColumns(const ResultColumnTable& table, std::initializer_list<uint32_t> messages) {
    ResultColumnTable copy = table;
    size_t row = 0;
    for (uint32_t message : messages) {
        if (row >= copy.size() || copy[row].index == -1) break;
        const std::wstring text = FormatText(message);
        if (!text.empty()) copy[row].title = text;
        ++row;
    }
    return copy;
}

const ResultColumnTable& CComputerInfoResultViewer::ComputerColumns() {
    static const ResultColumnTable table = {{0, L"Name", 130, L""},
                                            {1, L"Betriebssystem", 167, L"Os"},
                                            {2, L"Status", 150, L"Status"},
                                            {3, L"Host name", 129, L""},
                                            {4, L"Configuration", 90, L"SpecificAvail"},
                                            {5, L"LastRegister", 110, L""},
                                            {6, L"Installed product(s)", 177, L""},
                                            {-1, L"", 0, L""}};
    return table;
}

const ResultColumnTable& CComputerInfoResultViewer::ShortColumns() {
    static const ResultColumnTable table = {
        {0, L"Name", 130, L""}, {1, L"Betriebssystem", 167, L"Os"}, {-1, L"", 0, L""}};
    return table;
}

const ResultColumnTable& CComputerInfoResultViewer::VirtualGroupColumns() {
    static const ResultColumnTable table = {{0, L"Name", 130, L""},
                                            {1, L"Group", 158, L"VirtualGroupBase"},
                                            {2, L"Filter type", 146, L"VirtualGroupFilterType"},
                                            {-1, L"", 0, L""}};
    return table;
}

ResultColumnTable CComputerInfoResultViewer::LocalizedComputerColumns() {
    return LocalizedColumns(ComputerColumns(),
                            {MSG_COLUMN_NAME, MSG_COLUMN_OS, MSG_COLUMN_STATUS, MSG_COLUMN_HOST_NAME,
                             MSG_COLUMN_CONFIGURATION, MSG_COLUMN_LAST_REGISTER, MSG_COLUMN_PRODUCTS});
}

ResultColumnTable CComputerInfoResultViewer::LocalizedShortColumns() {
    return LocalizedColumns(ShortColumns(), {MSG_COLUMN_NAME, MSG_COLUMN_OS});
}

ResultColumnTable CComputerInfoResultViewer::LocalizedVirtualGroupColumns() {
    return LocalizedColumns(VirtualGroupColumns(), {MSG_COLUMN_NAME, MSG_COLUMN_GROUP, MSG_COLUMN_FILTER_TYPE});
}

CComputerInfoResultViewer::CComputerInfoResultViewer(CManagementCenter* snapIn)
    : CKvResultViewerBase(&ComputerColumns()), m_snapIn(snapIn) {}

void CComputerInfoResultViewer::SetNodeKind(int32_t kind) {
    m_nodeKind = kind;
    SetColumns(kind == kVirtualGroupKind ? &VirtualGroupColumns() : &ComputerColumns());
}

void CComputerInfoResultViewer::Update(const CConfigTree& data) {
    if (!m_nodeData)
        m_nodeData = std::make_unique<CConfigTree>(data);
    else
        *m_nodeData = data;
}

std::wstring CComputerInfoResultViewer::KeyValue(const std::wstring& key) const {
    if (key.empty()) return m_itemText;
    if (!m_nodeData) return kNoValue;
    const CConfigTree* value = m_nodeData->GetChild(key);
    return value ? value->GetString() : kNoValue;
}

std::wstring CComputerInfoResultViewer::StatusText() const {
    static constexpr struct {
        int32_t code;
        uint32_t message;
    } kStates[] = {{20000, MSG_STATE_20000}, {20001, MSG_STATE_20001}, {20002, MSG_STATE_20002},
                   {20003, MSG_STATE_20003}, {20005, MSG_STATE_20005}, {20006, MSG_STATE_20006},
                   {20007, MSG_STATE_20007}, {20008, MSG_STATE_20008}};
    uint32_t message = MSG_STATE_UNKNOWN;
    for (const auto& state : kStates)
        if (state.code == m_agentState) message = state.message;
    std::wstring text = FormatText(message);
    uint32_t product = 0;
    if (m_productState == 1) product = MSG_PRODUCT_STATE_1;
    if (m_productState == 2) product = MSG_PRODUCT_STATE_2;
    if (m_productState == 4) product = MSG_PRODUCT_STATE_4;
    if (product) text += L", " + FormatText(product);
    return text;
}

ISoftwareCatalogue* CComputerInfoResultViewer::Catalogue() const {
    if (m_catalogue) return m_catalogue;
    CStaticNode* root = m_snapIn ? m_snapIn->GetRootNode() : nullptr;
    return root ? root->GetSoftwareRepositoryNode() : nullptr;
}

std::wstring CComputerInfoResultViewer::ProductsText() const {
    const CConfigTree* ids = m_nodeData ? m_nodeData->GetChild(L"SoftwareIDs") : nullptr;
    if (!ids) return FormatText(MSG_NOT_KNOWN);
    std::vector<std::wstring> parts;
    const std::wstring list = ids->GetString();
    size_t start = 0;
    while (start <= list.size()) {
        const size_t comma = list.find(L',', start);
        const std::wstring part = list.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        if (!part.empty()) parts.push_back(part);
        if (comma == std::wstring::npos) break;
        start = comma + 1;
    }
    if (parts.empty()) return FormatText(MSG_NOT_KNOWN);
    ISoftwareCatalogue* catalogue = Catalogue();
    std::wstring text;
    for (const std::wstring& part : parts) {
        int64_t id = 0;
        std::wstring name;
        int32_t kind = 0;
        std::wstring entry;
        if (ParseNumber(part, id) && id >= 0 && id <= UINT32_MAX && catalogue &&
            catalogue->FindSoftware(static_cast<uint32_t>(id), name, kind)) {
            if (kind == 3) continue;
            entry = name;
        } else {
            entry = FormatText(MSG_UNKNOWN_PRODUCT, {part});
        }
        if (!text.empty()) text += L", ";
        text += entry;
    }
    return text.empty() ? kNoValue : text;
}

std::wstring CComputerInfoResultViewer::GetText(int column) {
    const ResultColumnTable* table = m_columns;
    if (!table || column < 0 || column >= m_columnCount) return std::wstring();
    const ResultColumn& row = (*table)[static_cast<size_t>(column)];
    if (m_nodeKind != kVirtualGroupKind) {
        switch (column) {
        case 2: return StatusText();
        case 3: return m_hostName.empty() ? FormatText(MSG_STATE_UNKNOWN) : m_hostName;
        case 5: {
            int64_t stored = 0;
            const CConfigTree* last = m_nodeData ? m_nodeData->GetChild(L"LastAvail") : nullptr;
            if (!last) return FormatText(MSG_NOT_KNOWN);
            ParseNumber(last->GetString(), stored);
            return SnapIn::FormatDateTime(stored);
        }
        case 6: return ProductsText();
        default: break;
        }
    }
    return KeyValue(row.key);
}

bool CComputerInfoResultViewer::GetNumber(int column, int64_t& value) {
    if (m_nodeKind == kVirtualGroupKind || column != 5 || !m_nodeData) return false;
    value = 0;
    if (const CConfigTree* last = m_nodeData->GetChild(L"LastAvail")) ParseNumber(last->GetString(), value);
    return true;
}
