#pragma once
// Runs the login dialog for the root node's connect command.

class CStaticNode;

int RunLoginDialog(CStaticNode& root, bool& settingsChanged);
