#pragma once
// A thread that waits for notices of a network change and hands each one to
// OnNetworkChange. It ends when it is stopped, or at once when its source
// cannot watch the network (the agent then goes on without noticing
// changes).
//
// Stop wakes the source's wait; a stop that comes while OnNetworkChange runs
// is seen by the override through CheckStop and Pause. The thread runs once
// per object: a stopped handler is not started again.

#include "core/INetworkChangeSource.h"

#include "corlibw/Thread.h"

#include <memory>

class NetworkChangeNotificationHandler : public Thread {
public:
    explicit NetworkChangeNotificationHandler(std::unique_ptr<INetworkChangeSource> source);
    // Stops the thread and waits for its end.
    ~NetworkChangeNotificationHandler() override;

    void SignalStop() override;

protected:
    void Run() override;
    // Called once for every notice the wait returned; does nothing here.
    virtual void OnNetworkChange() {}

    // Waits for the next notice; false when the handler is to stop or the
    // source cannot watch.
    bool WaitForNetworkChange();

    INetworkChangeSource& GetSource() { return *m_source; }

private:
    std::unique_ptr<INetworkChangeSource> m_source;
};
