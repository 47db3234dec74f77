#pragma once
// An environment variable set for the life of the object (a registry file of
// the test's own in ORLANI_REGISTRY, say); afterwards the variable has its
// old value again, or is gone when it had none.

#include <stdlib.h>

#include <optional>
#include <string>

class CScopedEnv {
public:
    CScopedEnv(std::string name, const std::string& value) : m_name(std::move(name)) {
        if (const char* old = ::getenv(m_name.c_str())) m_old = old;
        ::setenv(m_name.c_str(), value.c_str(), 1);
    }
    ~CScopedEnv() {
        if (m_old)
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            ::unsetenv(m_name.c_str());
    }
    CScopedEnv(const CScopedEnv&) = delete;
    CScopedEnv& operator=(const CScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};
