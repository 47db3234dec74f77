#include "sessions/CServerOperations.h"

CServerOperations::~CServerOperations() = default;
