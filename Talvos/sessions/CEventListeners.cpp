#include "sessions/CEventListeners.h"

CEventListeners::~CEventListeners() {
    CriticalSectionLock hold(m_lock);
    m_listeners.clear();
}

CEventListener* CEventListeners::AddListener(const CEventID& id, std::unique_ptr<CEventListener> listener) {
    if (!listener) return nullptr;
    CEventListener* added = listener.get();
    CriticalSectionLock hold(m_lock);
    m_listeners.emplace(id.Clone(), std::move(listener));
    return added;
}

bool CEventListeners::RemoveListener(const CEventID& id, const CEventListener* listener) {
    CriticalSectionLock hold(m_lock);
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
        if (it->second.get() == listener && it->first->Matches(id)) {
            m_listeners.erase(it);
            return true;
        }
    }
    return false;
}

void CEventListeners::Signal(const CEventID& id) {
    CriticalSectionLock hold(m_lock);
    for (auto& [key, listener] : m_listeners)
        if (key->Matches(id)) listener->OnEvent();
}

bool CEventListeners::HasListener(const CEventID& id) const {
    CriticalSectionLock hold(m_lock);
    for (const auto& entry : m_listeners)
        if (entry.first->Matches(id)) return true;
    return false;
}
