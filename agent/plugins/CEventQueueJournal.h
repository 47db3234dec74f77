#pragma once
// The event queue's journal: EventQueue.journal beside EventQueue.xml, an
// append-only file of the events queued on top of what EventQueue.xml holds,
// so that a new event costs one append instead of a rewrite of the whole
// file. Together the two files hold the queue: the events of EventQueue.xml
// first, then those of the journal.
//
// The journal begins with a header that names the EventQueue.xml it extends
// (a digest of the file's bytes, or "no file"); a journal whose header names
// another file than the one present was overtaken by a change of
// EventQueue.xml (its events were written into the file, or delivered and
// the file removed) and holds nothing. The header is written in one step
// (through a temporary file); each record after it carries its length and a
// checksum, so a record cut short by a crash ends the journal and is dropped
// at the next open. A record is an event, appended to the queue, or the
// number of events delivered from the front of the queue.
//
// Not locked: the queue calls it from one thread at a time.

#include "enterpriseH.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CEventQueueJournal {
public:
    // What a journal extends: EventQueue.xml with its bytes' digest, or no
    // file at all.
    struct Base {
        bool fileExists = false;
        uint64_t digest = 0;
        bool operator==(const Base& other) const {
            return fileExists == other.fileExists && (!fileExists || digest == other.digest);
        }
    };

    // xmlPath: EventQueue.xml; the journal's name is its name with
    // ".journal" in place of ".xml".
    explicit CEventQueueJournal(const std::wstring& xmlPath);
    ~CEventQueueJournal();
    CEventQueueJournal(const CEventQueueJournal&) = delete;
    CEventQueueJournal& operator=(const CEventQueueJournal&) = delete;

    static std::wstring PathFor(const std::wstring& xmlPath);
    // The base that EventQueue.xml's bytes make.
    static Base BaseOf(bool fileExists, std::string_view bytes);

    // Appends the events of the journal at path to events when its header
    // names base; the length of its intact part (0: nothing of it counts).
    // Never changes the file.
    static uint64_t Read(const std::wstring& path, const Base& base, std::vector<RepEntEvent>& events);

    // Opens the journal for appending after its intact part, which Read
    // found (a torn record after it is cut off); with intactLength 0 a new
    // journal over base replaces whatever is there. Throws Exception.
    void Open(const Base& base, uint64_t intactLength);
    // Replaces the journal by an empty one over base. Throws Exception.
    void Restart(const Base& base);
    // Appends the events and waits until they are on the disk. Throws
    // Exception; after a failure the journal must be restarted.
    void Append(const RepEntEvent* events, size_t count);
    // Records that the first count events of the queue were delivered (and
    // so are no longer kept). Throws as Append.
    void AppendDelivered(uint64_t count);
    // Removes the journal file (closing it first).
    void Remove();

    const std::wstring& Path() const { return m_path; }

    // One event as a record (for the file and its tests).
    static std::string EncodeRecord(const RepEntEvent& event);

private:
    // Appends the bytes and waits until they are on the disk.
    void Write(const std::string& bytes);
    void Close();

    std::wstring m_path;
    int m_fd = -1;
};
