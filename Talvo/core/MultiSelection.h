#pragma once
// The multi-selection a view's command or menu is working on. The snap-in
// object sets it for the length of the call that carries a multi-selection
// data object, so that a node acting for the selection finds its items.

#include <vector>

class CBaseNodeItem;

// True while a command or menu of a multi-selection is being processed.
bool IsMultiSelectActive();
// The selected items in the order the view gathered them (empty when no
// multi-selection is active).
const std::vector<CBaseNodeItem*>& GetCurrentMultiSelection();

// Makes a selection current until it goes out of scope (calls may nest; the
// previous one comes back).
class CMultiSelectScope {
public:
    explicit CMultiSelectScope(const std::vector<CBaseNodeItem*>& selection);
    ~CMultiSelectScope();
    CMultiSelectScope(const CMultiSelectScope&) = delete;
    CMultiSelectScope& operator=(const CMultiSelectScope&) = delete;

private:
    const std::vector<CBaseNodeItem*>* m_previous;
};
