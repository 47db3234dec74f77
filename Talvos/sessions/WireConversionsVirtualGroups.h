#pragma once
// The virtual-group filter conversions are declared in WireConversions.h;
// this header remains for the units that include it by this name.

#include "sessions/WireConversions.h"
