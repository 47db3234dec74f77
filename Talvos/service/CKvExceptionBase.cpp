#include "service/CKvExceptionBase.h"

#include "corlibw/StringConv.h"

#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

std::wstring GetExceptionClassName(const CKvExceptionBase& exception) {
    const char* mangled = typeid(exception).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return Utf8ToWide(status == 0 && demangled ? demangled.get() : mangled);
}
