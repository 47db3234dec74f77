#pragma once
// The scope node of all events (shown to users holding SHOW_EVENTS). Its
// list shows the events of the filter chosen from its menu: all, one
// level, one product, or a text; it keeps the events last fetched (a
// non-empty list only) until a filter command, a refresh, a removal or a
// deletion changes them.

#include "CEventNode.h"
#include "CHelperNode.h"
#include "ConsoleRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CServerConnection;

class CEventsNode : public CHelperNode {
public:
    static constexpr long kAllEvents = 32795;
    static constexpr long kTextFilter = 32792;
    static constexpr long kRemoveAll = 32876;
    static constexpr long kProductPlaceholder = 32812;
    static constexpr long kFirstProductFilter = 15000;
    static constexpr long kLastProductFilter = 16000;
    // The view update that deletes events from the lists (its hint: the
    // address of the list of event ids).
    static constexpr LPARAM kEventsDeletedHint = 3;

    explicit CEventsNode(CManagementCenter* snapIn);
    ~CEventsNode() override;

    long GetCurrentFilter() const { return m_filter; }
    const std::wstring& GetFilterText() const { return m_filterText; }
    const std::vector<CEventRecord>& GetCache() const { return m_cache; }
    size_t ShownCount() const { return m_shown.size(); }
    void RemoveFromCache(const std::vector<uint32_t>& eventIds);

    // The level a level filter command asks for; false for other commands.
    static bool LevelOfFilter(long commandId, uint32_t& level);

    HRESULT GetResultViewType(std::wstring& viewType, long* options) override;
    void UpdateMenuState(long commandId, const std::wstring& text, long& flags) override;
    HRESULT ProcessCommand(long commandId, bool& handled, DATA_OBJECT_TYPES type) override;
    int GetMenuID() const override { return 323; }
    HRESULT OnShow(IConsole2* console, bool selecting) override;
    HRESULT OnSelect(IConsole2* console, bool selecting, bool scope) override;
    HRESULT OnRefresh(IConsole2* console) override;
    void AddPlaceholderMenuItems(CMenuPlaceholder& placeholder) override;
    void OnViewUpdate(IConsole2* console, LPARAM data, LONG_PTR hint) override;
    void OnFirstShow() override;

private:
    CServerConnection* Connection() const;
    void Fetch();
    void SwitchFilter(long commandId);
    void RemoveAllEvents();
    void ReleaseShown();

    std::wstring m_filterText;
    long m_filter = kAllEvents;
    std::vector<std::unique_ptr<CEventNode>> m_shown;
    std::vector<CEventRecord> m_cache;
};

// Inserts the six event columns into the console's header; false when the
// header refuses one.
bool InsertEventColumns(IConsole2* console);
// Deletes from the console's list, for every id, the first of the items
// whose event has that id.
void DeleteShownEvents(IConsole2* console, const std::vector<std::unique_ptr<CEventNode>>& shown,
                       const std::vector<uint32_t>& eventIds);
