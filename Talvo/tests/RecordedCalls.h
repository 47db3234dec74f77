#pragma once
// The requests a test's fault-injecting server answered, per operation, in
// the order they came.

#include "FaultServer.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class RecordedCalls {
public:
    // Answers the operation on the server and notes each of its requests.
    void Answer(FaultServer& server, const std::string& operation, const std::string& answer) {
        server.On(operation, [this, operation, answer](const std::string& request) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_calls.emplace_back(operation, request);
            return answer;
        });
    }
    std::vector<std::string> Operations() {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> names;
        for (const auto& call : m_calls) names.push_back(call.first);
        return names;
    }
    std::vector<std::string> RequestsOf(const std::string& operation) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> requests;
        for (const auto& call : m_calls)
            if (call.first == operation) requests.push_back(call.second);
        return requests;
    }
    // The first request of the operation; empty when none came.
    std::string RequestOf(const std::string& operation) {
        const std::vector<std::string> requests = RequestsOf(operation);
        return requests.empty() ? std::string() : requests.front();
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_calls;
};
