#include "guxinterface/GuxInterface.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/Exception.h"
#include "corlibw/StringConv.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr int kDefaultPollIntervalMs = 1000;
constexpr int kDefaultMaxBackoffMs = 60000;

int PollInterval(const GuxCommunicationConfig& config) {
    return config.pollIntervalMs > 0 ? config.pollIntervalMs : kDefaultPollIntervalMs;
}

int MaxBackoff(const GuxCommunicationConfig& config) {
    return std::max(config.maxBackoffMs > 0 ? config.maxBackoffMs : kDefaultMaxBackoffMs, PollInterval(config));
}

}  // namespace

GuxCommunicationConfig::GuxCommunicationConfig(const std::wstring& host, int32_t port)
    : url(WideToAnsi(L"https://" + host + L":" + std::to_wstring(port))) {}

GuxInterface::GuxInterface(const GuxCommunicationConfig& sync, const GuxCommunicationConfig& async)
    : GuxInterface(sync, async, SoapGuxChannelFactory()) {}

GuxInterface::GuxInterface(const GuxCommunicationConfig& sync, const GuxCommunicationConfig& async,
                           std::shared_ptr<IGuxChannelFactory> channels)
    : m_syncConfig(sync), m_asyncConfig(async), m_factory(std::move(channels)) {
    m_sync = m_factory->MakeChannel(m_syncConfig);
    m_async = m_factory->MakeChannel(m_asyncConfig);
}

GuxInterface::~GuxInterface() {
    stopNotificationHandler();
    m_sync->Abort();
}

void GuxInterface::notifyConnectionState(bool) {}

void GuxInterface::notifyAsyncData(const GuxAsyncData&) {}

void GuxInterface::notifyGuxStatusError(int32_t code, const std::wstring& text) {
    KVLOG(KvLogWarning, L"Update mirror at " << Utf8ToWide(m_syncConfig.url) << L": " << text << L" (" << code << L")");
}

void GuxInterface::setServerUserDataString(const std::wstring& text) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_userData = WideToAnsi(text);
}

void GuxInterface::initializeSession(const std::wstring& password) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_password = WideToUtf8(password);
    }
    OpenSession();
}

uint32_t GuxInterface::OpenSession() {
    std::string userData;
    std::string password;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        userData = m_userData;
        password = m_password;
        m_sessionOpen = false;
    }
    const uint32_t id = m_sync->Initialize2(userData, password);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sessionId = id;
    m_sessionOpen = true;
    return id;
}

bool GuxInterface::HasSession() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessionOpen;
}

uint32_t GuxInterface::GetSessionId() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessionId;
}

std::string GuxInterface::SessionText() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::to_string(static_cast<int32_t>(m_sessionId));
}

void GuxInterface::getConfig(GuxConfiguration& config) { m_sync->GetConfig(SessionText(), config); }

void GuxInterface::addProduct(uint32_t productId) { m_sync->AddProduct(SessionText(), productId); }

void GuxInterface::removeProduct(uint32_t productId) { m_sync->RemoveProduct(SessionText(), productId); }

void GuxInterface::removeProduct(const std::wstring& productName) {
    m_sync->RemoveProductByName(SessionText(), WideToUtf8(productName));
}

void GuxInterface::getAllMirroredProducts(GuxMirroredProduct::MirrorType type,
                                          std::vector<GuxMirroredProduct>& products) {
    m_sync->GetMirroredProducts(SessionText(), type, products);
}

void GuxInterface::getMirroredProductVersions(const std::wstring& productName, GuxMirroredProduct::MirrorType type,
                                              std::vector<GuxMirroredProductVersion>& versions) {
    m_sync->GetMirroredProductInfo(SessionText(), type, WideToUtf8(productName), versions);
}

void GuxInterface::startNotificationHandler() {
    std::lock_guard<std::mutex> handlerLock(m_handlerMutex);
    if (m_handler.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
        // A stopped handler cut its channel off; the next one gets a new one.
        if (!m_async) m_async = m_factory->MakeChannel(m_asyncConfig);
    }
    m_handler = std::thread([this] { NotificationLoop(); });
}

void GuxInterface::stopNotificationHandler() {
    std::lock_guard<std::mutex> handlerLock(m_handlerMutex);
    if (!m_handler.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        if (m_async) m_async->Abort();
    }
    m_wake.notify_all();
    m_handler.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_async.reset();
}

bool GuxInterface::WaitOrStop(int ms) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_stop; });
}

void GuxInterface::Report(int32_t code, const std::wstring& text) {
    try {
        notifyGuxStatusError(code, text);
    } catch (...) {
    }
}

void GuxInterface::NotificationLoop() {
    const int interval = PollInterval(m_asyncConfig);
    const int maxBackoff = MaxBackoff(m_asyncConfig);
    int backoff = interval;
    bool connected = false;
    IGuxChannel* async = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        async = m_async.get();
    }
    auto lost = [&](const Exception& failure) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) return;
            m_sessionOpen = false;
        }
        if (connected) {
            connected = false;
            KVLOG(KvLogInfo, L"The connection to the update mirror at " << Utf8ToWide(m_syncConfig.url) << L" is lost: "
                                                                        << failure.text());
            try {
                notifyConnectionState(false);
            } catch (const Exception& e) {
                Report(e.code(), e.text());
            }
        }
    };
    while (true) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) break;
        }
        std::vector<GuxAsyncData> records;
        try {
            if (!HasSession()) OpenSession();
            async->GetAsyncData(SessionText(), records);
        } catch (const Exception& failure) {
            lost(failure);
            if (WaitOrStop(backoff)) break;
            backoff = std::min(backoff * 2, maxBackoff);
            continue;
        }
        backoff = interval;
        try {
            if (!connected) {
                connected = true;
                notifyConnectionState(true);
            }
            for (const GuxAsyncData& record : records) {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    if (m_stop) break;
                }
                notifyAsyncData(record);
            }
        } catch (const Exception& e) {
            Report(e.code(), e.text());
        }
        if (WaitOrStop(interval)) break;
    }
}
