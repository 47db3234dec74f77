#pragma once
// What the configuration sheets edit: the description of a product's
// configuration (sections with their parameters, each section naming the
// configuration section its values belong to and the page label it is
// shown on) and a node's configuration record (the default, the inherited
// and the node's own tree, and whether values are marked as set).

#include "DataTypes/CConfigTree.h"
#include "ConfigurationRecords.h"

using ConsoleConfigDescription = ConfigurationRecord;
using ConsoleConfigSection = ConfigurationSectionRecord;
using ConsoleConfigParameter = ConfigurationParameterRecord;

struct ConsoleNodeConfigRecord {
    CConfigTree defaultTree;
    // The values the pages show and store.
    CConfigTree inheritedTree;
    // The keys set on the node itself; what the verbs send back.
    CConfigTree ownTree;
    // Nothing is marked as set; every shown value counts as set.
    bool noHighlight = false;
};
