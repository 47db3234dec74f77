#pragma once
// Between a BasicConfig store (sections of key/value texts, UTF-16) and a
// wire Configuration (UTF-8). The server uses them for its static
// configurations and the update mirror's GUI configuration; the event
// manager for its own getConfig and setConfig.

#include "enterpriseH.h"

class BasicConfig;

// Appends one Section per section of the store (name and label the section
// name) with one Parameter per key (name and label the key, its value, id 0,
// flags read-write); lists are created in the SOAP context. The target's
// name and flags stay. Holds the store's lock. Throws std::bad_alloc when the
// context cannot allocate.
void BasicConfig2Configuration(const BasicConfig& store, struct soap* soap, Configuration& target);

// Sets every parameter of the configuration into the store (section name,
// parameter name, value); other fields are ignored, keys the configuration
// does not name stay. Nothing without a section list. Holds the store's lock.
void Configuration2BasicConfig(const Configuration& configuration, BasicConfig& store);
