#include "service/AutoHolders.h"

#include "corlibw/CLibrary.h"
#include "corlibw/Exception.h"

#include <unistd.h>

void auto_handle::release() {
    if (m_value >= 0) ::close(m_value);
    m_value = -1;
}

void auto_module::release() {
    if (m_value) {
        try {
            CLibrary::FreeModule(m_value);
        } catch (const Exception&) {
        }
    }
    m_value = nullptr;
}
