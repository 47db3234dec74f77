#include "nodes/CSAXLoadBase.h"

#include "nodes/NodeIdCounter.h"

CSAXLoadBase::CSAXLoadBase() : nodeId(NODE_ID_NONE), createdId(NODE_ID_NONE) {}

CSAXLoadBase::~CSAXLoadBase() = default;
