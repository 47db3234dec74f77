#pragma once
// Reads and writes EventQueue.xml, the file in which the event queue keeps
// the events that are not yet delivered to the event manager.
//
// The file's root element "EventQueue" holds one element "Event" per queued
// event, in queue order, each with 19 elements holding the event's fields as
// text: "eventId", "productId", "productName", "actorName",
// "eventAttribute", "eventLevel", "eventType", "eventSubtype", "issueTime",
// "msg", "msgIndex", "p1" to "p8". Numbers are written as signed 32-bit
// decimals (4294967295 as "-1") and read back into the same 32 bits; texts
// are UTF-8 on the wire record and in the file. Reading compares the names
// without regard to case and ignores elements of other names; a field that
// an "Event" lacks stays 0 or empty.

#include "corlibw/BasicXMLParser.h"

#include "enterpriseH.h"

#include <string>
#include <vector>

class CEventQueuePersistence : public BasicXMLParser {
public:
    // events: the queue's list, which loading appends to and saving writes.
    CEventQueuePersistence(const std::wstring& path, std::vector<RepEntEvent>& events);
    ~CEventQueuePersistence() override;

    // Appends the events of the file when it exists; true when it existed.
    // The file is left in place. Throws Exception when it cannot be read or
    // is malformed.
    bool loadEventQueue();
    // Writes the whole list into the file, replacing it in one step; with an
    // empty list the file is removed, so that it never holds events that
    // were delivered. Throws Exception on failure.
    void saveEventQueue();

protected:
    void onElementContents(int depth, const std::wstring& name, const std::wstring& contents) override;
    void onEndBranch(int depth, const std::wstring& name) override;

private:
    std::wstring m_path;
    std::vector<RepEntEvent>& m_events;
    RepEntEvent m_current;
};
