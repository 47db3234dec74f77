/*
 * Converts a list of events to an XML file and back. Loading is driven by parser callbacks:
 * onElementContents fills m_current field by field, and onEndBranch appends it to m_events and
 * clears it. Saving builds the whole tree in memory before it is written. The element names in
 * saveEventQueue and the upper-case keys in onElementContents must match, or a field is lost on
 * the way.
 */
#include "plugins/CEventQueuePersistence.h"

#include "corlibw/BasicXmlTree.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"
#include "corlibw/StringUtils.h"

namespace {

template <class T>
void SetNumber(T& field, const std::wstring& text) {
    field = static_cast<T>(Str2Num(text));
}

// Unsigned fields pass through int32_t, so 4294967295 is stored as -1; the cast in SetNumber turns
// -1 back into 4294967295.
void AddNumber(BasicXmlElement& parent, const wchar_t* name, int32_t value) {
    parent.addChild(name).setContents(Num2Str(value));
}

void AddText(BasicXmlElement& parent, const wchar_t* name, const std::string& value) {
    parent.addChild(name).setContents(Utf8ToWide(value));
}

}  // namespace

CEventQueuePersistence::CEventQueuePersistence(const std::wstring& path, std::vector<RepEntEvent>& events)
    : m_path(path), m_events(events), m_current() {}

CEventQueuePersistence::~CEventQueuePersistence() = default;

bool CEventQueuePersistence::loadEventQueue() {
    // Without a file the list is left untouched; with one, its events are added behind those
    // already in the list.
    if (!FileExists(m_path)) return false;
    m_current = RepEntEvent();
    parse(m_path);
    return true;
}

void CEventQueuePersistence::saveEventQueue() {
    // An empty list is stored as no file at all, so CEventQueue::rewriteFiles then bases its new
    // journal on an absent file.
    if (m_events.empty()) {
        RemoveFile(m_path);
        return;
    }
    BasicXmlTree tree(L"EventQueue");
    BasicXmlElement& root = tree.getRoot();
    for (const RepEntEvent& event : m_events) {
        BasicXmlElement& e = root.addChild(L"Event");
        AddNumber(e, L"eventId", static_cast<int32_t>(event.event_id));
        AddNumber(e, L"productId", static_cast<int32_t>(event.product_id));
        AddText(e, L"productName", event.product_name);
        AddText(e, L"actorName", event.actor_name);
        AddNumber(e, L"eventAttribute", event.event_attribute);
        AddNumber(e, L"eventLevel", event.event_level);
        AddNumber(e, L"eventType", static_cast<int32_t>(event.event_type));
        AddNumber(e, L"eventSubtype", static_cast<int32_t>(event.event_subtype));
        AddNumber(e, L"issueTime", event.issue_time);
        AddText(e, L"msg", event.msg);
        AddNumber(e, L"msgIndex", static_cast<int32_t>(event.msg_index));
        AddText(e, L"p1", event.p1);
        AddText(e, L"p2", event.p2);
        AddText(e, L"p3", event.p3);
        AddText(e, L"p4", event.p4);
        AddText(e, L"p5", event.p5);
        AddText(e, L"p6", event.p6);
        AddText(e, L"p7", event.p7);
        AddText(e, L"p8", event.p8);
    }
    BasicXMLParser::save(tree, m_path);
}

void CEventQueuePersistence::onElementContents(int depth, const std::wstring& name, const std::wstring& contents) {
    // Depth 1 is an Event and depth 2 its fields; contents at other depths are ignored.
    if (depth != 2) return;
    // Names match in any case. An unknown name is skipped, a missing one leaves the field as
    // RepEntEvent() set it, and of a repeated one the last counts.
    const std::wstring key = getUpper(name);
    RepEntEvent& e = m_current;
    if (key == L"EVENTID")
        SetNumber(e.event_id, contents);
    else if (key == L"PRODUCTID")
        SetNumber(e.product_id, contents);
    else if (key == L"PRODUCTNAME")
        e.product_name = WideToUtf8(contents);
    else if (key == L"ACTORNAME")
        e.actor_name = WideToUtf8(contents);
    else if (key == L"EVENTATTRIBUTE")
        SetNumber(e.event_attribute, contents);
    else if (key == L"EVENTLEVEL")
        SetNumber(e.event_level, contents);
    else if (key == L"EVENTTYPE")
        SetNumber(e.event_type, contents);
    else if (key == L"EVENTSUBTYPE")
        SetNumber(e.event_subtype, contents);
    else if (key == L"ISSUETIME")
        SetNumber(e.issue_time, contents);
    else if (key == L"MSG")
        e.msg = WideToUtf8(contents);
    else if (key == L"MSGINDEX")
        SetNumber(e.msg_index, contents);
    else if (key == L"P1")
        e.p1 = WideToUtf8(contents);
    else if (key == L"P2")
        e.p2 = WideToUtf8(contents);
    else if (key == L"P3")
        e.p3 = WideToUtf8(contents);
    else if (key == L"P4")
        e.p4 = WideToUtf8(contents);
    else if (key == L"P5")
        e.p5 = WideToUtf8(contents);
    else if (key == L"P6")
        e.p6 = WideToUtf8(contents);
    else if (key == L"P7")
        e.p7 = WideToUtf8(contents);
    else if (key == L"P8")
        e.p8 = WideToUtf8(contents);
}

void CEventQueuePersistence::onEndBranch(int depth, const std::wstring& name) {
    // An Event with no fields is still appended, with the values of RepEntEvent().
    if (depth != 1 || getUpper(name) != L"EVENT") return;
    m_events.push_back(m_current);
    // Without this reset, a field missing in the next Event would keep this one's value.
    m_current = RepEntEvent();
}
