#pragma once
// A page that shows part of a configuration tree in its controls and
// writes the controls back, by an item table: which control (by id, its
// object name) shows which key of which section, and how. Every control
// has a highlight frame (CColorBackgroundWnd) that marks its value as set
// on this node; the set keys are kept in a second tree. In the
// no-highlight mode nothing is marked and every shown value counts as set.
//
// Value types: 0-2 check boxes ("1"/"0", "true"/"false", "yes"/"no"),
// 3 edit, 4 password edit (the stored encoded form), 5-7 drop-down lists
// (selected index, the selected item's numeric data, its data text),
// 8-9 radio buttons (their attached text or number when checked), 10 a
// button without value, 11 a constant without control, 12 the end.
//
// A user change (click, edit, selection) reaches OnControlChanged through
// the control's signal; ResetToValues puts every control back to the
// values tree and clears the marks.

#include "CMMCDialogs.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class CColorBackgroundWnd;
class CConfigTree;
class QAbstractButton;
class QMenu;
struct ConsoleNodeConfigRecord;

struct ConfigTreeItem {
    enum Type {
        kCheck10 = 0,
        kCheckTrueFalse = 1,
        kCheckYesNo = 2,
        kEdit = 3,
        kPassword = 4,
        kListIndex = 5,
        kListData = 6,
        kListDataText = 7,
        kRadioText = 8,
        kRadioNumber = 9,
        kButton = 10,
        kConstant = 11,
        kEnd = 12,
    };
    enum Flags : uint32_t {
        kNoSubclass = 1,    // no change reports from the control
        kCustom = 2,        // GetCustomValue and SetCustomValue handle it
        kBeforeSet = 4,     // BeforeSetValue before the control is set
        kReportChange = 8,  // changes go to OnValueChanged
    };
    std::optional<std::wstring> section;  // none: the key lies under the root
    std::wstring key;
    int controlId = 0;
    int type = kEnd;
    std::optional<std::wstring> defaultValue;  // the constant of a type-11 entry
    uint32_t flags = 0;
};

class CConfigTreeDlgPropBase : public CDialogPropertyPage {
public:
    // Context-menu commands of menu 197.
    static constexpr int kMenuId = 197;
    static constexpr int kCommandMarkSet = 201;
    static constexpr int kCommandReset = 202;
    static constexpr int kCommandResetValue = 207;

    // The values tree is the record's inherited tree, the set-keys tree its
    // own tree.
    CConfigTreeDlgPropBase(int templateId, ConsoleNodeConfigRecord* data, QWidget* parent = nullptr);
    CConfigTreeDlgPropBase(int templateId, CConfigTree* values, CConfigTree* setKeys, bool noHighlight,
                           QWidget* parent = nullptr);
    ~CConfigTreeDlgPropBase() override;

    // The table (an entry of type 12 ends it early).
    void SetItemTable(std::vector<ConfigTreeItem> table);
    const std::vector<ConfigTreeItem>& ItemTable() const { return m_table; }

    // Sets the controls from the values tree, adding missing keys with
    // their defaults; false for a missing key without default.
    bool LoadValues();
    // Writes the controls into the values tree and the marked ones into the
    // set-keys tree; false for a check box in its third state or a list
    // without selection (OnValueUndefined was called).
    bool StoreValues();
    bool SaveData() override { return StoreValues(); }

    // A user change of the control.
    void OnControlChanged(QWidget* control);
    // Every control back to the values tree, every mark cleared; answers 0.
    virtual int ResetToValues();

    // Menu 197's first submenu for the control, its items removed and
    // enabled by the control's mark; the caller owns it.
    QMenu* MakeContextMenu(int controlId);
    void RunContextCommand(int controlId, int command);

    bool IsHighlighted(int controlId) const;
    CColorBackgroundWnd* HighlightOf(int controlId) const;
    bool IsNoHighlight() const { return m_noHighlight; }
    CConfigTree* ValuesTree() const { return m_values; }
    CConfigTree* SetKeysTree() const { return m_setKeys; }

    // A radio button's attached value (type 8: text, type 9: number).
    static void SetAttachedValue(QAbstractButton* button, const std::wstring& text);
    static void SetAttachedValue(QAbstractButton* button, long long number);

protected:
    virtual bool GetCustomValue(const ConfigTreeItem& item, std::wstring& value);
    virtual bool SetCustomValue(const ConfigTreeItem& item, const std::wstring& value);
    virtual void BeforeSetValue(const ConfigTreeItem& item, std::wstring& value);
    virtual void OnValueChanged(int controlId, const std::wstring& value);
    virtual void OnValueUndefined(int controlId);

    // The widget that holds the controls.
    virtual QWidget* ContentWidget() { return this; }
    QWidget* ControlOf(int controlId) const;
    // The control's current value text; false when it gives none.
    enum class ReadResult { Value, Nothing, Undefined };
    ReadResult ReadControl(const ConfigTreeItem& item, std::wstring& value) const;
    void SetControl(const ConfigTreeItem& item, const std::wstring& value);

private:
    const CConfigTree* FindKey(const CConfigTree& tree, const ConfigTreeItem& item) const;
    CConfigTree& SectionOf(CConfigTree& tree, const ConfigTreeItem& item);
    void SetKey(CConfigTree& tree, const ConfigTreeItem& item, const std::wstring& value);
    void RemoveKey(CConfigTree& tree, const ConfigTreeItem& item);
    std::vector<const ConfigTreeItem*> ItemsOf(int controlId) const;
    void SetHighlight(int controlId, bool highlighted);
    void ResetControl(int controlId, bool clearMark);
    void MakeHighlight(const ConfigTreeItem& item);
    void Connect(const ConfigTreeItem& item);
    void ShowContextMenu(int controlId, const QPoint& at);

    CConfigTree* m_values;
    CConfigTree* m_setKeys;
    bool m_noHighlight;
    std::vector<ConfigTreeItem> m_table;
    // The frame of each control; the radio buttons of one key share one.
    std::map<int, CColorBackgroundWnd*> m_highlights;
    std::map<int, bool> m_connected;
};
