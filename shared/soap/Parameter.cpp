// A parameter made in code is writable ("READ-WRITE"); one read without flags is
// "READ-ONLY" (the generated soap_default).

#include "enterpriseH.h"

Parameter::Parameter() {
    Parameter::soap_default(nullptr);
    flags = READ_WRITE;
}
