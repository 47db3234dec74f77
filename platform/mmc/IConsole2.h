#pragma once
#include "mmc/IConsoleVerb.h"
#include "mmc/IDataObject.h"
#include "mmc/IHeaderCtrl.h"
#include "mmc/IImageList.h"
#include "mmc/IResultData.h"

class IToolbar;

// One view of the console (each view has its own).
class IConsole2 : public IUnknown {
public:
    virtual HRESULT SetHeader(IHeaderCtrl* header) = 0;
    virtual HRESULT SetToolbar(IToolbar* toolbar) = 0;
    virtual HRESULT QueryResultView(IUnknown** unknown) = 0;
    virtual HRESULT QueryScopeImageList(IImageList** imageList) = 0;
    virtual HRESULT QueryResultImageList(IImageList** imageList) = 0;
    // MMCN_VIEW_CHANGE(data, hint) to the component of every view.
    virtual HRESULT UpdateAllViews(IDataObject* dataObject, LPARAM data, LONG_PTR hint) = 0;
    virtual HRESULT MessageBox(const wchar_t* text, const wchar_t* title, unsigned fuStyle, int* piRetval) = 0;
    virtual HRESULT QueryConsoleVerb(IConsoleVerb** consoleVerb) = 0;
    virtual HRESULT SelectScopeItem(HSCOPEITEM item) = 0;
    // The host window, as an opaque handle (0 headless).
    virtual HRESULT GetMainWindow(intptr_t* window) = 0;
    virtual HRESULT NewWindow(HSCOPEITEM item, unsigned long options) = 0;
    virtual HRESULT Expand(HSCOPEITEM item, int bExpand) = 0;
    virtual HRESULT IsTaskpadViewPreferred() = 0;
    virtual HRESULT SetStatusText(const wchar_t* text) = 0;
    // The header of this view's result list (the snap-in uses it as
    // IHeaderCtrl of its component) and the result data.
    virtual IHeaderCtrl* Header() = 0;
    virtual IResultData* ResultData() = 0;
};
