#pragma once
// The plug-in's message boxes: a warning with the plug-in's caption over
// the window given.

#include <string>

class QWidget;

void ShowAgentSetupWarning(QWidget* parent, const std::wstring& text);
