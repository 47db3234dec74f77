#pragma once
// The client of one update mirror: a session with the mirror over a
// synchronous channel, queries of its configuration and products, and a
// notification handler that polls the mirror's asynchronous channel and calls
// back into the owner (notifyConnectionState, notifyAsyncData).
//
// Every request after the session is open carries the mirror's session number
// as its header's userData, written as a signed 32-bit decimal; the opening
// request carries the user-data string (setServerUserDataString). Failures
// throw Exception with the mirror's fault text and code, or the transport's
// error.
//
// A derived class calls stopNotificationHandler first thing in its
// destructor: a callback into a half-destroyed object is not safe.

#include "guxinterface/GuxTypes.h"
#include "guxinterface/IGuxChannel.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class GuxInterface {
public:
    virtual ~GuxInterface();

    // The owner's callbacks, on the notification handler's thread. The first
    // successful poll, and the first after a loss, report true; a failure
    // while connected reports false (then the handler reopens the session
    // with a growing pause). Each notification record of a poll is handed on
    // in the order of the mirror's reply.
    virtual void notifyConnectionState(bool connected);
    virtual void notifyAsyncData(const GuxAsyncData& data);
    // A failure of the notification handling itself, or one that a callback
    // threw; logged.
    virtual void notifyGuxStatusError(int32_t code, const std::wstring& text);

    // Channels over SOAP, or of the given factory.
    GuxInterface(const GuxCommunicationConfig& sync, const GuxCommunicationConfig& async);
    GuxInterface(const GuxCommunicationConfig& sync, const GuxCommunicationConfig& async,
                 std::shared_ptr<IGuxChannelFactory> channels);
    GuxInterface(const GuxInterface&) = delete;
    GuxInterface& operator=(const GuxInterface&) = delete;

    // The text that identifies this client when it opens a session.
    void setServerUserDataString(const std::wstring& text);
    // Opens a session with the password (GUX:initialize2) and keeps its
    // number; the notification handler reopens it with the same password.
    void initializeSession(const std::wstring& password);

    void getConfig(GuxConfiguration& config);
    void addProduct(uint32_t productId);
    void removeProduct(uint32_t productId);
    void removeProduct(const std::wstring& productName);
    // Appends the mirror's products (name and id).
    void getAllMirroredProducts(GuxMirroredProduct::MirrorType type, std::vector<GuxMirroredProduct>& products);
    // Appends the mirrored versions of the product.
    void getMirroredProductVersions(const std::wstring& productName, GuxMirroredProduct::MirrorType type,
                                    std::vector<GuxMirroredProductVersion>& versions);

    // Starts the notification handler's thread (nothing when it runs).
    void startNotificationHandler();
    // Ends it: a poll waiting for the mirror is cut off, and no callback runs
    // once this returns.
    void stopNotificationHandler();

    // Whether a session is open, and its number.
    bool HasSession() const;
    uint32_t GetSessionId() const;

private:
    std::string SessionText() const;
    uint32_t OpenSession();
    void NotificationLoop();
    // Waits up to ms or until stop; true when stop was asked.
    bool WaitOrStop(int ms);
    void Report(int32_t code, const std::wstring& text);

    const GuxCommunicationConfig m_syncConfig;
    const GuxCommunicationConfig m_asyncConfig;
    std::shared_ptr<IGuxChannelFactory> m_factory;
    std::unique_ptr<IGuxChannel> m_sync;

    mutable std::mutex m_mutex;  // guards what follows
    std::string m_userData;
    std::string m_password;
    bool m_sessionOpen = false;
    uint32_t m_sessionId = 0;
    std::unique_ptr<IGuxChannel> m_async;
    bool m_stop = false;
    std::condition_variable m_wake;
    std::thread m_handler;
    std::mutex m_handlerMutex;  // serialises start and stop
};
