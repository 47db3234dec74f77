#pragma once
// Merging what a product knows of its settings into a node's data set (a
// tree of sections holding keys with values): the product's configuration
// template or its defaults. Keys the product no longer knows are removed
// (unless kept), keys it knows keep their values, and new keys get the
// server's own addresses where they are address settings, else the
// product's default.

#include "DataTypes/CConfigTree.h"

#include <string>
#include <vector>

struct NodeDataTemplateParameter {
    std::wstring name;
    std::wstring defaultValue;
};

struct NodeDataTemplateSection {
    std::wstring name;
    std::vector<NodeDataTemplateParameter> parameters;
};

// A product's template or defaults: its sections in order.
using NodeDataTemplate = std::vector<NodeDataTemplateSection>;

// The server's address settings for agents: in sections "soap" and
// "communication" (case ignored) the keys "server_uri", "evhost_uri",
// "upmgr_uri" and "update_uri" from the server configuration. False (value
// unchanged) for anything else or without a server configuration.
bool GetSoapUriSetting(std::wstring& value, const std::wstring& section, const std::wstring& key);

// A template without sections empties the data. Otherwise, unless keep is
// set, keys and sections the template lacks are removed; then every section
// and key of the template is made present. True (the data may have changed).
bool MergeNodeData(CConfigTree& data, const NodeDataTemplate& templ, bool keep);
// The same with the product's defaults, removal always on.
bool MergeNodeDataDefaults(CConfigTree& data, const NodeDataTemplate& defaults);
