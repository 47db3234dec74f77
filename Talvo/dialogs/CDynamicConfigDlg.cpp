#include "CDynamicConfigDlg.h"

#include "CColorBackgroundWnd.h"
#include "CValidateControlBase.h"
#include "ConfigSheetMessageIds.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "WireEnums.h"
#include "corlibw/Exception.h"
#include "mmc/MmcTypes.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QImage>
#include <QPixmap>
#include <QTimer>

#include <algorithm>

namespace {

bool IsTextKind(int type) {
    switch (type) {
    case MP_STRING:
    case MP_EMAIL:
    case MP_HOST:
    case MP_FILENAME:
    case MP_IP:
    case MP_URL:
    case MP_NUMBER:
    // Dates and times are shown and edited as their stored text.
    case MP_DATE:
    case MP_TIME: return true;
    default: return false;
    }
}

bool IsSupported(int type) {
    return IsTextKind(type) || type == MP_PASSWORD || type == MP_LIST || type == MP_COMBO || type == MP_BOOLEAN ||
           type == MP_MASTER || type == MP_HIDDEN;
}

// The check-box words follow the default's form.
int CheckTypeFor(const std::wstring& defaultValue) {
    if (defaultValue == L"1" || defaultValue == L"0") return ConfigTreeItem::kCheck10;
    if (defaultValue == L"yes" || defaultValue == L"no") return ConfigTreeItem::kCheckYesNo;
    return ConfigTreeItem::kCheckTrueFalse;
}

// The two characters backslash and n stand for a line break.
QString HelpText(const std::wstring& help) {
    QString text = QString::fromStdWString(help);
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace

std::vector<DynamicListItem> SplitListElements(const std::wstring& elements, bool withData) {
    std::vector<DynamicListItem> items;
    size_t start = 0;
    while (start < elements.size()) {
        size_t end = elements.find(L';', start);
        if (end == std::wstring::npos) end = elements.size();
        const std::wstring item = elements.substr(start, end - start);
        start = end + 1;
        if (!withData) {
            items.push_back({item, item});
            continue;
        }
        const size_t equals = item.find(L'=');
        if (equals == std::wstring::npos) continue;
        items.push_back({item.substr(0, equals), item.substr(equals + 1)});
    }
    return items;
}

DynamicConfigLayout DynamicConfigLayout::For(const ConsoleConfigDescription& description) {
    DynamicConfigLayout layout;
    int y = 10;
    int id = kFirstControlId;
    std::wstring subsection;
    std::optional<Group> open;
    for (const ConsoleConfigSection& section : description.sections) {
        for (const ConsoleConfigParameter& parameter : section.parameters) {
            Row row;
            row.controlId = id++;
            if (parameter.type != MP_HIDDEN) {
                if (parameter.subsection != subsection) {
                    y += 20;
                    if (open && !open->caption.empty()) {
                        open->bottom = y - 20;
                        layout.groups.push_back(*open);
                    }
                    open = Group{parameter.subsection, y - 15, 0};
                    subsection = parameter.subsection;
                }
                row.top = y;
                y += 30;
            }
            layout.rows.push_back(row);
        }
    }
    if (open && !open->caption.empty()) {
        open->bottom = y;
        layout.groups.push_back(*open);
    }
    layout.contentHeight = y + 10;
    return layout;
}

DynamicConfigLayout::Columns DynamicConfigLayout::ColumnsFor(int clientWidth, int widestLabel) {
    Columns columns;
    columns.labelLeft = 10;
    columns.labelWidth = clientWidth - 205;
    columns.controlLeft = clientWidth - 185;
    columns.controlWidth = 175;
    if (widestLabel > 0 && widestLabel + 10 < clientWidth - 205) {
        columns.labelWidth = widestLabel + 10;
        columns.controlLeft = 10 + widestLabel + 20;
        columns.controlWidth = clientWidth - 10 - columns.controlLeft;
    }
    columns.groupRight = columns.controlLeft + columns.controlWidth + 10;
    return columns;
}

CDynamicConfigDlg::CDynamicConfigDlg(const ConsoleConfigDescription& description, ConsoleNodeConfigRecord* data,
                                     QWidget* parent)
    : CConfigTreeDlgPropScrollable(kTemplateId, data, parent), m_description(description) {
    m_background = palette().color(QPalette::Button);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, *m_background);
    setPalette(colours);
    setAutoFillBackground(true);
}

CDynamicConfigDlg::~CDynamicConfigDlg() = default;

bool CDynamicConfigDlg::HasOnlyHiddenParameters(const ConsoleConfigDescription& description) {
    for (const ConsoleConfigSection& section : description.sections)
        for (const ConsoleConfigParameter& parameter : section.parameters)
            if (parameter.type != MP_HIDDEN) return false;
    return true;
}

void CDynamicConfigDlg::WriteValuesInto(const ConsoleConfigDescription& description, CConfigTree& tree) {
    for (const ConsoleConfigSection& section : description.sections) {
        CConfigTree* node = tree.GetChild(section.name);
        if (!node) node = tree.AddChild(section.name);
        for (const ConsoleConfigParameter& parameter : section.parameters)
            node->SetChild(parameter.name, parameter.value);
    }
}

QWidget* CDynamicConfigDlg::MakeControl(const ConsoleConfigParameter& parameter, int id, ConfigTreeItem& item) {
    QWidget* content = ContentWidget();
    QWidget* control = nullptr;
    if (IsTextKind(parameter.type) || parameter.type == MP_PASSWORD) {
        auto* edit = new QLineEdit(content);
        if (parameter.type == MP_PASSWORD) {
            edit->setEchoMode(QLineEdit::Password);
            edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
            item.type = ConfigTreeItem::kPassword;
        } else {
            item.type = ConfigTreeItem::kEdit;
        }
        control = edit;
    } else if (parameter.type == MP_LIST || parameter.type == MP_COMBO) {
        const bool withData = parameter.type == MP_COMBO;
        auto* list = new QComboBox(content);
        for (const DynamicListItem& entry : SplitListElements(parameter.listelements, withData))
            list->addItem(QString::fromStdWString(entry.text), QString::fromStdWString(entry.data));
        item.type = withData ? ConfigTreeItem::kListDataText : ConfigTreeItem::kListIndex;
        control = list;
    } else if (parameter.type == MP_BOOLEAN || parameter.type == MP_MASTER) {
        control = new QCheckBox(content);
        item.type = CheckTypeFor(parameter.value);
        if (parameter.type == MP_MASTER) item.flags |= ConfigTreeItem::kReportChange;
    }
    if (!control) return nullptr;
    control->setObjectName(QString::number(id));
    control->setFont(font());
    if (!parameter.help.empty()) control->setToolTip(HelpText(parameter.help));
    if (parameter.flags == READ_ONLY) {
        control->setEnabled(false);
        m_readOnly[id] = true;
    }
    control->show();
    return control;
}

void CDynamicConfigDlg::MakeValidators(const ConsoleConfigSection& section, const ConsoleConfigParameter& parameter,
                                       int id) {
    // A parameter without pattern gets no pattern check: an empty pattern
    // would accept anything, and a password check would refuse a value that
    // was never stored in the encoded form.
    const bool withPattern = !parameter.validation.empty();
    if (parameter.type == MP_NUMBER)
        m_validators.push_back(std::make_unique<CValidateControlNumber>(id, section.name, parameter.name, parameter.err,
                                                                        static_cast<int32_t>(parameter.minVal),
                                                                        static_cast<int32_t>(parameter.maxVal)));
    if (!withPattern) return;
    if (parameter.type == MP_PASSWORD)
        m_validators.push_back(std::make_unique<CPWValidateControlRegExp>(id, section.name, parameter.name,
                                                                          parameter.err, parameter.validation));
    else if (IsTextKind(parameter.type))
        m_validators.push_back(std::make_unique<CValidateControlRegExp>(id, section.name, parameter.name, parameter.err,
                                                                        parameter.validation));
}

void CDynamicConfigDlg::BuildControls() {
    m_layout = DynamicConfigLayout::For(m_description);
    const DynamicConfigLayout::Columns columns = DynamicConfigLayout::ColumnsFor(ClientWidth(), 0);
    std::vector<ConfigTreeItem> table;
    size_t index = 0;
    int master = 0;
    std::wstring subsection;
    bool first = true;
    for (const ConsoleConfigSection& section : m_description.sections) {
        for (const ConsoleConfigParameter& parameter : section.parameters) {
            const DynamicConfigLayout::Row& row = m_layout.rows[index++];
            const int id = row.controlId;
            ConfigTreeItem item;
            item.section = section.name;
            item.key = parameter.name;
            item.controlId = id;
            item.defaultValue = m_defaultsFromDescription ? parameter.value : std::wstring();
            if (parameter.type == MP_HIDDEN) {
                item.type = ConfigTreeItem::kConstant;
                item.defaultValue = parameter.value;
                item.controlId = 0;
                table.push_back(item);
                continue;
            }
            if (first || parameter.subsection != subsection) master = 0;
            first = false;
            subsection = parameter.subsection;
            auto* label = new QLabel(QString::fromStdWString(parameter.label), ContentWidget());
            label->setObjectName(QString::number(kStaticId));
            label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            label->setGeometry(columns.labelLeft, row.top, columns.labelWidth, DynamicConfigLayout::kRowHeight);
            label->show();
            m_labels.push_back(label);
            if (!IsSupported(parameter.type)) continue;
            QWidget* control = MakeControl(parameter, id, item);
            if (!control) continue;
            control->setGeometry(columns.controlLeft, row.top, columns.controlWidth, DynamicConfigLayout::kRowHeight);
            m_controls[id] = control;
            if (master != 0) m_masterOf[id] = master;
            if (parameter.type == MP_MASTER) master = id;
            MakeValidators(section, parameter, id);
            table.push_back(item);
        }
    }
    for (const DynamicConfigLayout::Group& group : m_layout.groups) {
        auto* box = new QGroupBox(QString::fromStdWString(group.caption), ContentWidget());
        box->setObjectName(QString::number(kStaticId));
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        box->setGeometry(0, group.top, columns.groupRight, group.bottom - group.top);
        box->lower();
        box->show();
        m_groups.push_back(box);
    }
    SetItemTable(std::move(table));
    if (!m_labelMeasureSet) m_widestLabel = MeasureLabels().width();
}

bool CDynamicConfigDlg::OnInitDialog() {
    if (m_initialised) return true;
    m_initialised = true;
    BuildControls();
    resize(width(), m_layout.contentHeight);
    InitScrolling();
    const bool loaded = LoadValues();
    ApplyMasters();
    LayoutColumns();
    return loaded;
}

void CDynamicConfigDlg::SetBackgroundFromFirstPaint() {
    m_sampleBackground = true;
    m_sampled = false;
    // Until sampled the page lets the window below show through.
    m_background.reset();
    setAutoFillBackground(false);
}

void CDynamicConfigDlg::paintEvent(QPaintEvent* event) {
    CConfigTreeDlgPropScrollable::paintEvent(event);
    if (!m_sampleBackground || m_sampled) return;
    m_sampled = true;
    // The pixel can be read once this paint is through.
    QTimer::singleShot(0, this, [this] { SampleBackground(); });
}

void CDynamicConfigDlg::SampleBackground() {
    QWidget* top = window();
    const QImage pixel = top->grab(QRect(mapTo(top, QPoint(0, 0)), QSize(1, 1))).toImage();
    if (pixel.isNull()) return;
    const QColor sampled = pixel.pixelColor(0, 0);
    if (sampled == palette().color(QPalette::Button)) return;
    m_background = sampled;
    QPalette colours = palette();
    colours.setColor(QPalette::Window, sampled);
    setPalette(colours);
    setAutoFillBackground(true);
    update();
}

QSize CDynamicConfigDlg::MeasureLabels(const QFont& font) const {
    const QFontMetrics metrics(font);
    QSize measure;
    for (const ConsoleConfigSection& section : m_description.sections) {
        for (const ConsoleConfigParameter& parameter : section.parameters) {
            if (parameter.type == MP_HIDDEN) continue;
            const QRect bounds = metrics.boundingRect(QString::fromStdWString(parameter.label));
            measure.setWidth(
                std::max(measure.width(), metrics.horizontalAdvance(QString::fromStdWString(parameter.label))));
            measure.setHeight(std::max(measure.height(), bounds.height()));
        }
    }
    return measure;
}

void CDynamicConfigDlg::SetLabelMeasure(QSize measure) {
    m_widestLabel = measure.width();
    m_labelMeasureSet = true;
    if (m_initialised) LayoutColumns();
}

int CDynamicConfigDlg::ResetToValues() {
    const int answer = CConfigTreeDlgPropScrollable::ResetToValues();
    ApplyMasters();
    return answer;
}

void CDynamicConfigDlg::OnSizeChanged() {
    if (m_initialised) LayoutColumns();
}

void CDynamicConfigDlg::LayoutColumns() {
    const DynamicConfigLayout::Columns columns = DynamicConfigLayout::ColumnsFor(ClientWidth(), m_widestLabel);
    for (QLabel* label : m_labels)
        label->setGeometry(columns.labelLeft, label->y(), columns.labelWidth, label->height());
    for (const auto& [id, control] : m_controls) {
        control->setGeometry(columns.controlLeft, control->y(), columns.controlWidth, control->height());
        if (CColorBackgroundWnd* frame = HighlightOf(id))
            frame->setGeometry(control->geometry().adjusted(-2, -2, 2, 2));
    }
    for (QGroupBox* box : m_groups) box->setGeometry(box->x(), box->y(), columns.groupRight - box->x(), box->height());
}

int CDynamicConfigDlg::MasterOf(int controlId) const {
    const auto found = m_masterOf.find(controlId);
    return found == m_masterOf.end() ? 0 : found->second;
}

void CDynamicConfigDlg::OnMasterChanged(int masterId, const std::wstring& value) {
    const bool enable = value == L"true" || value == L"1" || value == L"yes";
    for (const auto& [id, master] : m_masterOf) {
        if (master != masterId) continue;
        // A read-only control stays disabled.
        if (QWidget* control = m_controls[id]) control->setEnabled(enable && !m_readOnly.count(id));
    }
}

void CDynamicConfigDlg::ApplyMasters() {
    for (const ConfigTreeItem& item : ItemTable()) {
        if (!(item.flags & ConfigTreeItem::kReportChange)) continue;
        std::wstring value;
        if (ReadControl(item, value) == ReadResult::Value) OnMasterChanged(item.controlId, value);
    }
}

void CDynamicConfigDlg::OnValueChanged(int controlId, const std::wstring& value) {
    if (m_masterOf.end() != std::find_if(m_masterOf.begin(), m_masterOf.end(),
                                         [controlId](const auto& entry) { return entry.second == controlId; }))
        OnMasterChanged(controlId, value);
}

void CDynamicConfigDlg::FocusControl(int controlId) {
    const auto found = m_controls.find(controlId);
    if (found == m_controls.end()) return;
    found->second->setFocus();
    ScrollIntoView(found->second);
}

void CDynamicConfigDlg::OnValueUndefined(int controlId) {
    FocusControl(controlId);
    ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_LIST_WITHOUT_SELECTION), FormatText(MSG_ERROR_CAPTION),
                   MB_OK | MB_ICONEXCLAMATION);
}

bool CDynamicConfigDlg::SaveData() {
    for (const std::unique_ptr<CValidateControlBase>& validator : m_validators) {
        const auto control = m_controls.find(validator->GetControlId());
        if (control != m_controls.end() && !control->second->isEnabled()) continue;
        const CConfigTree* section = ValuesTree()->GetChild(validator->GetSection());
        const CConfigTree* key = section ? section->GetChild(validator->GetParameter()) : nullptr;
        if (!key) continue;
        const std::wstring value = key->GetString();
        try {
            if (validator->Validate(value)) continue;
            FocusControl(validator->GetControlId());
            ShowMessageBox(GetDialogParentHwnd(), validator->GetErrorText(value), FormatText(MSG_ERROR_CAPTION),
                           MB_OK | MB_ICONEXCLAMATION);
            return false;
        } catch (const Exception& error) {
            // A check that cannot run is reported, and the others go on.
            ShowMessageBox(GetDialogParentHwnd(), error.GetDisplayText(), FormatText(MSG_ERROR_CAPTION),
                           MB_OK | MB_ICONEXCLAMATION);
        }
    }
    return true;
}
