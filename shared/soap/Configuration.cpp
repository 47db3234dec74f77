// A configuration made in code is "configuration-na"; one read without flags is
// "configuration-empty" (the generated soap_default).

#include "enterpriseH.h"

Configuration::Configuration() {
    Configuration::soap_default(nullptr);
    flags = configuration_na;
}
