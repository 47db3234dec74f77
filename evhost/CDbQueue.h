#pragma once
// A database queue: one thread that does the event manager's writes to the
// event database in the order they come, while the callers (the SOAP
// session threads) wait for their own write to be done. A caller returns
// only when what it asked for is committed, or with the failure of its own
// write, so an acknowledged Evhost:sendReport never loses an event.
//
// Event batches that wait at the same time are written together in one
// transaction (at most kMaxEventsPerTransaction events); when such a joint
// write fails, each batch is written again on its own, so one caller's
// failure is never another's.
//
// Stop (SignalStop and the thread's end) finishes every write that was
// accepted; later calls throw.

#include "EvhostDb/CDbEvent.h"
#include "EvhostDb/IEventDB.h"
#include "corlibw/Thread.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CDbQueue : public Thread {
public:
    static constexpr size_t kMaxEventsPerTransaction = 10000;
    // Code of the Exception for a call to a queue that does not run.
    static constexpr int32_t kErrorStopped = 1053;

    CDbQueue(const std::wstring& name, IEventDB& db);
    ~CDbQueue() override;

    // Writes the events (IEventDB::WriteEvents) and returns once they are
    // committed; throws the failure.
    void WriteEvents(std::vector<CDbEvent> events);
    // Runs work with the database on the queue's thread and returns when it
    // is done; what it throws is thrown here.
    void Execute(std::function<void(IEventDB&)> work);

    void SignalStop() override;

protected:
    bool Initial() override;
    void Run() override;
    void Final() override;

private:
    struct Job {
        std::vector<CDbEvent> events;         // an event batch, or
        std::function<void(IEventDB&)> work;  // other work
        bool done = false;
        std::exception_ptr failure;
    };

    void Submit(const std::shared_ptr<Job>& job);
    void Finish(const std::vector<std::shared_ptr<Job>>& jobs, const std::exception_ptr& failure);
    void WriteBatches(std::vector<std::shared_ptr<Job>>& batches);
    void RunOne(const std::shared_ptr<Job>& job);

    IEventDB& m_db;
    std::mutex m_mutex;
    std::condition_variable m_wake;  // the queue's thread: work or stop
    std::condition_variable m_done;  // the callers: a job finished
    std::deque<std::shared_ptr<Job>> m_jobs;
    bool m_ended = false;  // the thread has taken its last job
};
