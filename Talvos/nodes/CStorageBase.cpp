/*
 * Anchors the storage interface's virtual destructor in one translation unit.
 */
#include "nodes/CStorageBase.h"

CStorageBase::~CStorageBase() = default;
