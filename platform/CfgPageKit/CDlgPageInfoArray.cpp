/*
 * Keeps a host dialog's entries in the order they were added and settles who deletes the pages.
 * Add, which the CreateCfgPageInfo forms call, puts each entry on the heap, so the pointers it
 * returns stay good as parents while the list grows. Until ReleasePages is called, the destructor
 * deletes the pages that have no Qt parent.
 */
#include "CfgPageKit/CDlgPageInfoArray.h"

#include "CfgPageKit/CCfgPageBaseDlg.h"

CDlgPageInfoArray::~CDlgPageInfoArray() {
    if (!m_ownsPages) return;
    for (auto& entry : m_entries)
        if (entry->page && !entry->page->parent()) delete entry->page;
}

PKvCDlgPageInfo CDlgPageInfoArray::Add(CCfgPageBaseDlg* page, const std::wstring& title, int number,
                                       PKvCDlgPageInfo parent) {
    auto entry = std::make_unique<CKvCDlgPageInfo>();
    entry->page = page;
    entry->title = title;
    entry->number = number;
    entry->parent = parent;
    m_entries.push_back(std::move(entry));
    return m_entries.back().get();
}

void CDlgPageInfoArray::ReleasePages() { m_ownsPages = false; }

PKvCDlgPageInfo CreateCfgPageInfo(CDlgPageInfoArray& list, CCfgPageBaseDlg* page, const std::wstring& title) {
    return list.Add(page, title, 0, nullptr);
}

PKvCDlgPageInfo CreateCfgPageInfo(CDlgPageInfoArray& list, const std::wstring& title, int number) {
    return list.Add(nullptr, title, number, nullptr);
}

PKvCDlgPageInfo CreateCfgPageInfo(CDlgPageInfoArray& list, CCfgPageBaseDlg* page, const std::wstring& title,
                                  PKvCDlgPageInfo parent) {
    return list.Add(page, title, 0, parent);
}
