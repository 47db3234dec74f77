/*
 * Declares the interface through which a snap-in reads and sets a verb's states, one state per
 * call, and picks the default verb.
 */
#pragma once
#include "mmc/IUnknown.h"

// The standard verbs of the selected item.
class IConsoleVerb : public IUnknown {
public:
    virtual HRESULT GetVerbState(MMC_CONSOLE_VERB verb, MMC_BUTTON_STATE state, int* pState) = 0;
    virtual HRESULT SetVerbState(MMC_CONSOLE_VERB verb, MMC_BUTTON_STATE state, int bState) = 0;
    virtual HRESULT SetDefaultVerb(MMC_CONSOLE_VERB verb) = 0;
    virtual HRESULT GetDefaultVerb(MMC_CONSOLE_VERB* pVerb) = 0;
};
