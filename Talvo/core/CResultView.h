#pragma once
// A result view of a node: sets up its columns, fills the list and clears
// its items again.

class IConsole2;

class CResultView {
public:
    virtual ~CResultView() = default;
    virtual bool InsertColumns(IConsole2* console) = 0;
    virtual bool Fill(IConsole2* console) = 0;
    virtual void Clear(IConsole2* console) = 0;
};

// The bases of the nodes' result views.
using CViewBase = CResultView;
class CVekViewsBase : public CViewBase {};
