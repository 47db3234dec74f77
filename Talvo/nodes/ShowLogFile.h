#pragma once
// Opens the log-file viewer of a node (node id 0: the server; product id
// 0xFFFFFFFF: all products). The dialog library installs the viewer; a
// console without it says so in a box.

#include <cstdint>
#include <functional>
#include <string>

class CStaticNode;

using ShowLogFileRunner =
    std::function<void(CStaticNode& root, uint32_t nodeId, const std::wstring& name, uint32_t productId)>;

void SetShowLogFileRunner(ShowLogFileRunner runner);
// Nothing without a logged-in connection; else the viewer runs modally.
void ShowLogFile(CStaticNode* root, uint32_t nodeId, const std::wstring& name, uint32_t productId);
