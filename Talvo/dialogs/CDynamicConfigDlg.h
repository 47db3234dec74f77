#pragma once
// A configuration page whose controls are made at run time from a
// configuration description: each parameter becomes a label and one
// control (ids from 10000 in parameter order, hidden and unsupported
// parameters counted too; labels and group boxes carry 65535). Values go
// through the item table of the configuration-tree page; the parameters'
// checks run on the values tree when the page is saved.
//
// Kinds: text edits for strings, e-mail addresses, host names, file names,
// addresses, URLs, numbers, dates and times; a password edit; drop-down
// lists (MP-LIST by index, MP-COMBO by the data text of "text=data" items);
// check boxes for flags and master flags (a master enables the later
// controls of its subsection); hidden parameters are constants.

#include "CConfigTreeDlgPropScrollable.h"
#include "ConsoleConfigRecords.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CValidateControlBase;
class QGroupBox;
class QLabel;

// The layout arithmetic of the page, without a window.
struct DynamicConfigLayout {
    struct Row {
        int controlId = 0;
        int top = -1;  // -1: no row (a hidden parameter)
    };
    struct Group {
        std::wstring caption;
        int top = 0;
        int bottom = 0;
    };
    std::vector<Row> rows;
    std::vector<Group> groups;
    int contentHeight = 0;

    static constexpr int kFirstControlId = 10000;
    static constexpr int kRowHeight = 20;

    // The rows of the description's parameters, in order.
    static DynamicConfigLayout For(const ConsoleConfigDescription& description);

    // The columns for a client width and the widest label (0: not
    // measured): the label and control columns and the right edge of the
    // group boxes.
    struct Columns {
        int labelLeft = 10;
        int labelWidth = 0;
        int controlLeft = 0;
        int controlWidth = 0;
        int groupRight = 0;
    };
    static Columns ColumnsFor(int clientWidth, int widestLabel);
};

// The items of a list: separated by ";", a final ";" optional. For a combo
// list each item is text "=" data; an item without "=" is left out.
struct DynamicListItem {
    std::wstring text;
    std::wstring data;
};
std::vector<DynamicListItem> SplitListElements(const std::wstring& elements, bool withData);

class CDynamicConfigDlg : public CConfigTreeDlgPropScrollable {
public:
    static constexpr int kTemplateId = 308;
    static constexpr int kStaticId = 65535;

    CDynamicConfigDlg(const ConsoleConfigDescription& description, ConsoleNodeConfigRecord* data,
                      QWidget* parent = nullptr);
    ~CDynamicConfigDlg() override;

    // Builds the controls for the present width, sizes the page to its
    // content and loads the values; false when a value could not be loaded.
    // Runs once.
    bool OnInitDialog();
    bool IsInitialised() const { return m_initialised; }

    // Runs every check on the values tree (disabled controls and keys the
    // tree lacks are skipped); the first failure gets the focus and a box.
    bool SaveData() override;

    // A parameter's "value" is the default of its key (else the default is
    // empty); on until switched off before initialisation.
    void SetDefaultsFromDescription(bool on) { m_defaultsFromDescription = on; }
    // Takes the colour of the page's top-left pixel as drawn at the first
    // paint (the background of the window it lies on) instead of the
    // button-face colour; a sampled button-face colour is left to the style.
    void SetBackgroundFromFirstPaint();
    std::optional<QColor> BackgroundColor() const { return m_background; }

    // The widest and the highest label text of the description in this
    // font (the controls need not exist yet).
    QSize MeasureLabels(const QFont& font) const;
    QSize MeasureLabels() const { return MeasureLabels(font()); }
    // The label measure shared by the pages of one sheet.
    void SetLabelMeasure(QSize measure);
    int WidestLabel() const { return m_widestLabel; }

    // Every control back to the values tree, the masters applied again.
    int ResetToValues() override;

    void OnMasterChanged(int masterId, const std::wstring& value);
    // The master a control depends on, 0 for none.
    int MasterOf(int controlId) const;

    const ConsoleConfigDescription& Description() const { return m_description; }
    const DynamicConfigLayout& Layout() const { return m_layout; }
    const std::vector<std::unique_ptr<CValidateControlBase>>& Validators() const { return m_validators; }

    // A description made of hidden parameters only needs no page.
    static bool HasOnlyHiddenParameters(const ConsoleConfigDescription& description);
    // Writes every parameter's value into the tree; sections without
    // parameters become empty section children.
    static void WriteValuesInto(const ConsoleConfigDescription& description, CConfigTree& tree);

protected:
    void OnValueChanged(int controlId, const std::wstring& value) override;
    void OnValueUndefined(int controlId) override;
    void OnSizeChanged() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildControls();
    QWidget* MakeControl(const ConsoleConfigParameter& parameter, int id, ConfigTreeItem& item);
    void MakeValidators(const ConsoleConfigSection& section, const ConsoleConfigParameter& parameter, int id);
    void LayoutColumns();
    void ApplyMasters();
    void FocusControl(int controlId);
    void SampleBackground();

    ConsoleConfigDescription m_description;
    DynamicConfigLayout m_layout;
    std::vector<std::unique_ptr<CValidateControlBase>> m_validators;
    std::vector<QLabel*> m_labels;
    std::vector<QGroupBox*> m_groups;
    std::map<int, QWidget*> m_controls;
    std::map<int, int> m_masterOf;
    std::map<int, bool> m_readOnly;
    int m_widestLabel = 0;
    bool m_labelMeasureSet = false;
    bool m_defaultsFromDescription = true;
    bool m_sampleBackground = false;
    bool m_sampled = false;
    bool m_initialised = false;
    std::optional<QColor> m_background;
};
