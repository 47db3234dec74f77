#pragma once
// A piece of work that may take long: created by its requester, handed to a
// CJobExecutor (which owns it from then on), run once on a worker thread and
// destroyed right after Run, also when Run ends by an exception.

class CJobBase {
public:
    CJobBase() = default;
    CJobBase(const CJobBase&) = delete;
    CJobBase& operator=(const CJobBase&) = delete;
    virtual ~CJobBase() = default;

    virtual void Run() = 0;
};
