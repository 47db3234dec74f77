#pragma once
// The configuration pages' resources: the context menu 197 of a control
// (201 mark the value as set, 202 reset it to the inherited value and
// unmark it, 207 reset it to the inherited value).

void RegisterConfigTreeResources();
