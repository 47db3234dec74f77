#pragma once
// The page list of a host dialog: entries with their page (none for a group
// entry), title, group number and parent entry.

#include <memory>
#include <string>
#include <vector>

class CCfgPageBaseDlg;

struct CKvCDlgPageInfo {
    CCfgPageBaseDlg* page = nullptr;
    std::wstring title;
    int number = 0;
    CKvCDlgPageInfo* parent = nullptr;
};
using PKvCDlgPageInfo = CKvCDlgPageInfo*;

class CDlgPageInfoArray {
public:
    CDlgPageInfoArray() = default;
    ~CDlgPageInfoArray();
    CDlgPageInfoArray(const CDlgPageInfoArray&) = delete;
    CDlgPageInfoArray& operator=(const CDlgPageInfoArray&) = delete;

    PKvCDlgPageInfo Add(CCfgPageBaseDlg* page, const std::wstring& title, int number, PKvCDlgPageInfo parent);
    PKvCDlgPageInfo GetAt(size_t index) const { return index < m_entries.size() ? m_entries[index].get() : nullptr; }
    size_t GetSize() const { return m_entries.size(); }
    // Gives up the pages (their new owner deletes them).
    void ReleasePages();

private:
    std::vector<std::unique_ptr<CKvCDlgPageInfo>> m_entries;
    bool m_ownsPages = true;
};

// A page at the top, a group entry, or a page below an entry.
PKvCDlgPageInfo CreateCfgPageInfo(CDlgPageInfoArray& list, CCfgPageBaseDlg* page, const std::wstring& title);
PKvCDlgPageInfo CreateCfgPageInfo(CDlgPageInfoArray& list, const std::wstring& title, int number);
PKvCDlgPageInfo CreateCfgPageInfo(CDlgPageInfoArray& list, CCfgPageBaseDlg* page, const std::wstring& title,
                                  PKvCDlgPageInfo parent);
