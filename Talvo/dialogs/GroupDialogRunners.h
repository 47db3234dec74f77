#pragma once
// Hands the group node and the shared computer and group commands their
// dialogs: new group (155), new computer (159), computer search (481) and
// automatic product installation (431). Each runs modally over the
// console's dialog parent.

void InstallGroupDialogs();
