#pragma once
// The open group-information windows of a console session, one per group
// node id, each showing the computer counts of its group. After node changes
// the asynchronous channel has delivered, RefreshAll asks the server again
// for every window (ascending ids); a failed request shows the counts as
// unknown. The windows are made by a factory that the dialogs layer sets.

#include "ConsoleRecords.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CServerConnection;
class CGroupInformationManager;

class IGroupInformationWindow {
public:
    virtual ~IGroupInformationWindow() = default;
    virtual void SetInfo(const CGroupComputerInfoRecord& info) = 0;
    virtual void SetUnknown() = 0;
    virtual void TakeFocus() = 0;
};

class CGroupInformationManager {
public:
    // The software packages a window lists: id and name, in the
    // repository's order.
    using PackageList = std::vector<std::pair<uint32_t, std::wstring>>;
    // Makes and shows a window (group name, its manager, the first counts,
    // the packages).
    using WindowFactory = std::function<std::unique_ptr<IGroupInformationWindow>(
        const std::wstring& groupName, CGroupInformationManager& manager, const CGroupComputerInfoRecord& info,
        const PackageList& packages)>;
    static void SetWindowFactory(WindowFactory factory);
    // Where the packages come from (the root's software repository node).
    void SetPackageSource(std::function<PackageList()> source) { m_packages = std::move(source); }

    explicit CGroupInformationManager(CServerConnection* connection) : m_connection(connection) {}
    virtual ~CGroupInformationManager();
    CGroupInformationManager(const CGroupInformationManager&) = delete;
    CGroupInformationManager& operator=(const CGroupInformationManager&) = delete;

    // An open window of the group takes the focus; else the counts are
    // asked (a failure ends it quietly) and a window is made with the
    // group's name. False when no window is open for the group afterwards.
    bool Show(uint32_t groupId);
    void RefreshAll();
    // A window that closes itself: its entry goes and the window with it.
    void OnWindowClosed(IGroupInformationWindow* window);
    IGroupInformationWindow* FindWindow(uint32_t groupId) const;
    size_t OpenCount() const { return m_windows.size(); }

private:
    CServerConnection* m_connection;
    std::function<PackageList()> m_packages;
    std::map<uint32_t, std::unique_ptr<IGroupInformationWindow>> m_windows;
};
