#pragma once
// The result-list texts of one event: the six event columns (entity,
// level, product, actor, message, time), the entity's display name as item
// text, and for sorting the level (column 1) and the event id (column 5).

#include "CKvResultViewerBase.h"
#include "ConsoleRecords.h"

#include <cstdint>
#include <string>

// The one column table of every event list; EventColumns() loads the
// catalogue's titles into it.
const ResultColumnTable& EventColumns();
// The level's text (7016 for a level without one of its own).
std::wstring EventLevelText(uint32_t level);
// The message as shown: a message that starts with a double quote is
// translated as a whole; one with a quote later keeps the part before it
// and the rest is translated; any other is shown as it is.
std::wstring EventMessageText(const std::wstring& message);
// The result image of an event of that level.
int32_t EventLevelImage(uint32_t level);

class CEventResultViewer : public CKvResultViewerBase {
public:
    explicit CEventResultViewer(const CEventRecord& record);

    std::wstring GetText(int column) override;
    bool GetNumber(int column, int64_t& value) override;
    const CEventRecord& Record() const { return m_record; }

private:
    CEventRecord m_record;
};
