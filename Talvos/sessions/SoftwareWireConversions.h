#pragma once
// The software repository's entries on the wire (CSoapSoftware), both ways.

#include "enterpriseH.h"

#include "repository/CSoftwarePackageInfo.h"

void SoftwarePackageToWire(const CSoftwarePackageInfo& entry, CSoapSoftware& wire);
// Every field; the OS restriction and the icon stay at their initial values
// (the wire record has none).
void SoftwarePackageFromWire(const CSoapSoftware& wire, CSoftwarePackageInfo& entry);
