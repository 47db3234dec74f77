/*
 * Gets the connection string from the settings or the caller and hands it to CEventDB::Acquire.
 */
#include "EvhostDb/IEventDB.h"

#include "EvhostDb/CEventDB.h"
#include "EvhostDb/CEvhostDbSettings.h"

IEventDB* IEventDB::New() { return CEventDB::Acquire(CEvhostDbSettings().GetConnectionString()); }

IEventDB* IEventDB::New(const std::wstring& connectionString) { return CEventDB::Acquire(connectionString); }
