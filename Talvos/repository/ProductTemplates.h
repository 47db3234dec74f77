#pragma once
// The product configuration templates of the repository's packages.

#include "repository/TemplatesParser.h"
