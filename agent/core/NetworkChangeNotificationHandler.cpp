#include "core/NetworkChangeNotificationHandler.h"

#include "corlibw/Exception.h"

NetworkChangeNotificationHandler::NetworkChangeNotificationHandler(std::unique_ptr<INetworkChangeSource> source)
    : Thread(L""), m_source(std::move(source)) {
    if (!m_source) throw Exception(L"A network change handler needs a source of change notices.", -1);
}

NetworkChangeNotificationHandler::~NetworkChangeNotificationHandler() { Stop(-1); }

void NetworkChangeNotificationHandler::SignalStop() {
    Thread::SignalStop();
    m_source->Stop();
}

bool NetworkChangeNotificationHandler::WaitForNetworkChange() {
    if (CheckStop()) return false;
    return m_source->WaitForChange() && !CheckStop();
}

void NetworkChangeNotificationHandler::Run() {
    while (WaitForNetworkChange()) OnNetworkChange();
}
