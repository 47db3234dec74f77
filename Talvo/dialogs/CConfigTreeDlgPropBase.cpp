#include "CConfigTreeDlgPropBase.h"

#include "CColorBackgroundWnd.h"
#include "DataTypes/CConfigTree.h"
#include "CConsoleResources.h"
#include "ConfigSheetMessageIds.h"
#include "ConfigTreeResources.h"
#include "ConsoleConfigRecords.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "IConsoleServices.h"
#include "ModalWindow.h"
#include "corlibw/Exception.h"
#include "corlibw/StringEncoding.h"
#include "mmc/MmcTypes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>

#include <cwctype>

namespace {

constexpr const char* kAttachedValue = "kvAttachedValue";

// The two words of a check box type: checked, unchecked.
std::pair<const wchar_t*, const wchar_t*> WordsOf(int type) {
    switch (type) {
    case ConfigTreeItem::kCheck10: return {L"1", L"0"};
    case ConfigTreeItem::kCheckTrueFalse: return {L"true", L"false"};
    default: return {L"yes", L"no"};
    }
}

bool EqualNoCase(const std::wstring& a, const wchar_t* b) {
    const std::wstring other(b);
    if (a.size() != other.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(other[i])) return false;
    return true;
}

bool IsCheckBox(int type) { return type >= ConfigTreeItem::kCheck10 && type <= ConfigTreeItem::kCheckYesNo; }
bool IsRadio(int type) { return type == ConfigTreeItem::kRadioText || type == ConfigTreeItem::kRadioNumber; }
bool IsList(int type) { return type >= ConfigTreeItem::kListIndex && type <= ConfigTreeItem::kListDataText; }

std::wstring AttachedText(const QWidget* control, int type) {
    const QVariant value = control->property(kAttachedValue);
    if (type == ConfigTreeItem::kRadioNumber) return std::to_wstring(value.toLongLong());
    return value.toString().toStdWString();
}

}  // namespace

CConfigTreeDlgPropBase::CConfigTreeDlgPropBase(int templateId, ConsoleNodeConfigRecord* data, QWidget* parent)
    : CConfigTreeDlgPropBase(templateId, &data->inheritedTree, &data->ownTree, data->noHighlight, parent) {}

CConfigTreeDlgPropBase::CConfigTreeDlgPropBase(int templateId, CConfigTree* values, CConfigTree* setKeys,
                                               bool noHighlight, QWidget* parent)
    : CDialogPropertyPage(templateId, 0, kModeEmbedded, parent),
      m_values(values),
      m_setKeys(setKeys),
      m_noHighlight(noHighlight) {
    RegisterConfigTreeResources();
}

CConfigTreeDlgPropBase::~CConfigTreeDlgPropBase() = default;

void CConfigTreeDlgPropBase::SetItemTable(std::vector<ConfigTreeItem> table) {
    m_table.clear();
    for (ConfigTreeItem& item : table) {
        if (item.type == ConfigTreeItem::kEnd) break;
        m_table.push_back(std::move(item));
    }
}

QWidget* CConfigTreeDlgPropBase::ControlOf(int controlId) const {
    return findChild<QWidget*>(QString::number(controlId));
}

const CConfigTree* CConfigTreeDlgPropBase::FindKey(const CConfigTree& tree, const ConfigTreeItem& item) const {
    const CConfigTree* section = item.section ? tree.GetChild(*item.section) : &tree;
    return section ? section->GetChild(item.key) : nullptr;
}

CConfigTree& CConfigTreeDlgPropBase::SectionOf(CConfigTree& tree, const ConfigTreeItem& item) {
    if (!item.section) return tree;
    if (CConfigTree* section = tree.GetChild(*item.section)) return *section;
    return *tree.AddChild(*item.section);
}

void CConfigTreeDlgPropBase::SetKey(CConfigTree& tree, const ConfigTreeItem& item, const std::wstring& value) {
    SectionOf(tree, item).SetChild(item.key, value);
}

void CConfigTreeDlgPropBase::RemoveKey(CConfigTree& tree, const ConfigTreeItem& item) {
    CConfigTree* section = item.section ? tree.GetChild(*item.section) : &tree;
    if (section) section->RemoveChild(item.key);
}

std::vector<const ConfigTreeItem*> CConfigTreeDlgPropBase::ItemsOf(int controlId) const {
    std::vector<const ConfigTreeItem*> items;
    for (const ConfigTreeItem& item : m_table)
        if (item.controlId == controlId && item.type != ConfigTreeItem::kConstant) items.push_back(&item);
    return items;
}

void CConfigTreeDlgPropBase::SetControl(const ConfigTreeItem& item, const std::wstring& value) {
    QWidget* control = ControlOf(item.controlId);
    if (!control) return;
    if (IsCheckBox(item.type)) {
        auto* box = qobject_cast<QAbstractButton*>(control);
        if (!box) return;
        const auto [on, off] = WordsOf(item.type);
        if (auto* check = qobject_cast<QCheckBox*>(box); check && EqualNoCase(value, on))
            check->setCheckState(Qt::Checked);
        else if (check && EqualNoCase(value, off))
            check->setCheckState(Qt::Unchecked);
        else if (!check && (EqualNoCase(value, on) || EqualNoCase(value, off)))
            box->setChecked(EqualNoCase(value, on));
    } else if (item.type == ConfigTreeItem::kEdit || item.type == ConfigTreeItem::kPassword) {
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(
                QString::fromStdWString(item.type == ConfigTreeItem::kPassword ? DecodeStringW(value) : value));
    } else if (IsList(item.type)) {
        auto* list = qobject_cast<QComboBox*>(control);
        if (!list) return;
        int index = -1;
        if (item.type == ConfigTreeItem::kListIndex) {
            bool ok = false;
            const int number = QString::fromStdWString(value).toInt(&ok);
            if (ok && number >= 0 && number < list->count()) index = number;
        } else if (item.type == ConfigTreeItem::kListData) {
            bool ok = false;
            const long long number = QString::fromStdWString(value).toLongLong(&ok);
            for (int i = 0; ok && i < list->count() && index < 0; ++i)
                if (list->itemData(i).toLongLong() == number) index = i;
        } else {
            index = list->findData(QString::fromStdWString(value));
        }
        if (index >= 0) list->setCurrentIndex(index);
    } else if (IsRadio(item.type)) {
        auto* button = qobject_cast<QAbstractButton*>(control);
        if (!button) return;
        const bool checked = AttachedText(control, item.type) == value;
        if (checked == button->isChecked()) return;
        // Unchecking the checked button of an exclusive group needs the
        // group's rule lifted for the moment.
        const bool exclusive = button->autoExclusive();
        button->setAutoExclusive(false);
        button->setChecked(checked);
        button->setAutoExclusive(exclusive);
    }
}

CConfigTreeDlgPropBase::ReadResult CConfigTreeDlgPropBase::ReadControl(const ConfigTreeItem& item,
                                                                       std::wstring& value) const {
    QWidget* control = ControlOf(item.controlId);
    if (!control) return ReadResult::Nothing;
    if (IsCheckBox(item.type)) {
        auto* box = qobject_cast<QAbstractButton*>(control);
        if (!box) return ReadResult::Nothing;
        if (auto* check = qobject_cast<QCheckBox*>(box); check && check->checkState() == Qt::PartiallyChecked)
            return ReadResult::Undefined;
        const auto [on, off] = WordsOf(item.type);
        value = box->isChecked() ? on : off;
        return ReadResult::Value;
    }
    if (item.type == ConfigTreeItem::kEdit || item.type == ConfigTreeItem::kPassword) {
        auto* edit = qobject_cast<QLineEdit*>(control);
        if (!edit) return ReadResult::Nothing;
        value = edit->text().toStdWString();
        if (item.type == ConfigTreeItem::kPassword) value = EncodeStringW(value);
        return ReadResult::Value;
    }
    if (IsList(item.type)) {
        auto* list = qobject_cast<QComboBox*>(control);
        if (!list) return ReadResult::Nothing;
        const int index = list->currentIndex();
        if (index < 0) return ReadResult::Undefined;
        if (item.type == ConfigTreeItem::kListIndex)
            value = std::to_wstring(index);
        else if (item.type == ConfigTreeItem::kListData)
            value = std::to_wstring(list->itemData(index).toLongLong());
        else
            value = list->itemData(index).toString().toStdWString();
        return ReadResult::Value;
    }
    if (IsRadio(item.type)) {
        auto* button = qobject_cast<QAbstractButton*>(control);
        if (!button || !button->isChecked()) return ReadResult::Nothing;
        value = AttachedText(control, item.type);
        return ReadResult::Value;
    }
    return ReadResult::Nothing;
}

void CConfigTreeDlgPropBase::MakeHighlight(const ConfigTreeItem& item) {
    if (m_highlights.count(item.controlId)) return;
    if (IsRadio(item.type)) {
        // One frame round every button of the key.
        std::vector<int> group;
        for (const ConfigTreeItem& other : m_table)
            if (IsRadio(other.type) && other.section == item.section && other.key == item.key &&
                ControlOf(other.controlId))
                group.push_back(other.controlId);
        auto* frame = new CColorBackgroundWnd();
        if (!frame->CreateAroundControls(ContentWidget(), group)) {
            delete frame;
            return;
        }
        frame->SetHighlighted(false);
        for (int id : group) m_highlights[id] = frame;
        return;
    }
    auto* frame = new CColorBackgroundWnd();
    if (!frame->CreateAroundControl(ContentWidget(), item.controlId)) {
        delete frame;
        return;
    }
    frame->SetHighlighted(false);
    m_highlights[item.controlId] = frame;
}

void CConfigTreeDlgPropBase::Connect(const ConfigTreeItem& item) {
    QWidget* control = ControlOf(item.controlId);
    if (!control || m_connected[item.controlId]) return;
    m_connected[item.controlId] = true;
    control->setContextMenuPolicy(Qt::CustomContextMenu);
    const int id = item.controlId;
    connect(control, &QWidget::customContextMenuRequested, this,
            [this, id, control](const QPoint& at) { ShowContextMenu(id, control->mapToGlobal(at)); });
    if (item.flags & ConfigTreeItem::kNoSubclass) return;
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        connect(button, &QAbstractButton::clicked, this, [this, control] { OnControlChanged(control); });
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        connect(edit, &QLineEdit::textEdited, this, [this, control] { OnControlChanged(control); });
    else if (auto* list = qobject_cast<QComboBox*>(control))
        connect(list, &QComboBox::activated, this, [this, control] { OnControlChanged(control); });
}

bool CConfigTreeDlgPropBase::LoadValues() {
    for (const ConfigTreeItem& item : m_table) {
        if (item.type == ConfigTreeItem::kConstant) continue;
        std::wstring value;
        if (const CConfigTree* key = FindKey(*m_values, item)) {
            value = key->GetString();
        } else {
            if (!item.defaultValue) return false;
            value = *item.defaultValue;
            SetKey(*m_values, item, value);
            if (m_noHighlight) SetKey(*m_setKeys, item, value);
        }
        if (item.flags & ConfigTreeItem::kBeforeSet) BeforeSetValue(item, value);
        if (!((item.flags & ConfigTreeItem::kCustom) && SetCustomValue(item, value))) SetControl(item, value);
        MakeHighlight(item);
        Connect(item);
        if (!m_noHighlight && FindKey(*m_setKeys, item)) SetHighlight(item.controlId, true);
    }
    return true;
}

bool CConfigTreeDlgPropBase::StoreValues() {
    for (const ConfigTreeItem& item : m_table) {
        if (item.type == ConfigTreeItem::kConstant) {
            SetKey(*m_values, item, item.defaultValue.value_or(std::wstring()));
            continue;
        }
        std::wstring value;
        ReadResult read = ReadResult::Nothing;
        if ((item.flags & ConfigTreeItem::kCustom) && GetCustomValue(item, value)) {
            read = ReadResult::Value;
        } else {
            try {
                read = ReadControl(item, value);
            } catch (const Exception&) {
                // A password longer than its stored form can hold.
                if (QWidget* control = ControlOf(item.controlId)) control->setFocus();
                ShowMessageBox(GetDialogParentHwnd(), FormatText(MSG_PASSWORD_TOO_LONG), FormatText(MSG_ERROR_CAPTION),
                               MB_OK | MB_ICONEXCLAMATION);
                return false;
            }
        }
        if (read == ReadResult::Nothing) continue;
        if (read == ReadResult::Undefined) {
            OnValueUndefined(item.controlId);
            return false;
        }
        SetKey(*m_values, item, value);
        if (m_noHighlight || IsHighlighted(item.controlId))
            SetKey(*m_setKeys, item, value);
        else
            RemoveKey(*m_setKeys, item);
    }
    return true;
}

void CConfigTreeDlgPropBase::OnControlChanged(QWidget* control) {
    if (!control) return;
    bool ok = false;
    const int id = control->objectName().toInt(&ok);
    if (!ok) return;
    const std::vector<const ConfigTreeItem*> items = ItemsOf(id);
    if (items.empty()) return;
    if (!m_noHighlight) SetHighlight(id, true);
    for (const ConfigTreeItem* item : items) {
        if (!(item->flags & ConfigTreeItem::kReportChange)) continue;
        std::wstring value;
        if (ReadControl(*item, value) == ReadResult::Value) OnValueChanged(id, value);
    }
}

void CConfigTreeDlgPropBase::ResetControl(int controlId, bool clearMark) {
    for (const ConfigTreeItem* item : ItemsOf(controlId)) {
        // A radio button goes back with every button of its key.
        for (const ConfigTreeItem& other : m_table) {
            const bool same =
                other.controlId == controlId || (IsRadio(item->type) && IsRadio(other.type) &&
                                                 other.section == item->section && other.key == item->key);
            if (!same || other.type == ConfigTreeItem::kConstant) continue;
            if (const CConfigTree* key = FindKey(*m_values, other)) SetControl(other, key->GetString());
        }
    }
    if (clearMark) SetHighlight(controlId, false);
}

int CConfigTreeDlgPropBase::ResetToValues() {
    for (const ConfigTreeItem& item : m_table) {
        if (item.type == ConfigTreeItem::kConstant) continue;
        if (const CConfigTree* key = FindKey(*m_values, item)) SetControl(item, key->GetString());
        SetHighlight(item.controlId, false);
    }
    return 0;
}

void CConfigTreeDlgPropBase::SetHighlight(int controlId, bool highlighted) {
    if (CColorBackgroundWnd* frame = HighlightOf(controlId)) frame->SetHighlighted(highlighted);
}

bool CConfigTreeDlgPropBase::IsHighlighted(int controlId) const {
    const CColorBackgroundWnd* frame = HighlightOf(controlId);
    return frame && frame->IsHighlighted();
}

CColorBackgroundWnd* CConfigTreeDlgPropBase::HighlightOf(int controlId) const {
    const auto found = m_highlights.find(controlId);
    return found == m_highlights.end() ? nullptr : found->second;
}

QMenu* CConfigTreeDlgPropBase::MakeContextMenu(int controlId) {
    const MenuResource* resource = CConsoleResources::Instance().FindMenu(kMenuId);
    if (!resource || resource->topLevel.empty()) return nullptr;
    auto* menu = new QMenu(this);
    const bool marked = IsHighlighted(controlId);
    for (const MenuResourceEntry& entry : resource->topLevel.front().children) {
        if (entry.kind == MenuResourceEntry::Kind::Separator) {
            menu->addSeparator();
            continue;
        }
        const long id = entry.commandId;
        bool enabled = true;
        if (m_noHighlight) {
            if (id == kCommandMarkSet || id == kCommandReset) continue;
        } else {
            if (id == kCommandResetValue) continue;
            if (id == kCommandMarkSet) enabled = !marked;
            if (id == kCommandReset) enabled = marked;
        }
        QAction* action = menu->addAction(QString::fromStdWString(entry.text));
        action->setObjectName(QString::number(id));
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this,
                [this, controlId, id] { RunContextCommand(controlId, static_cast<int>(id)); });
    }
    return menu;
}

void CConfigTreeDlgPropBase::RunContextCommand(int controlId, int command) {
    if (ItemsOf(controlId).empty()) return;
    if (command == kCommandMarkSet && !m_noHighlight) SetHighlight(controlId, true);
    if (command == kCommandReset) ResetControl(controlId, true);
    if (command == kCommandResetValue) ResetControl(controlId, false);
}

void CConfigTreeDlgPropBase::ShowContextMenu(int controlId, const QPoint& at) {
    QMenu* menu = MakeContextMenu(controlId);
    if (!menu) return;
    menu->exec(at);
    menu->deleteLater();
}

void CConfigTreeDlgPropBase::SetAttachedValue(QAbstractButton* button, const std::wstring& text) {
    button->setProperty(kAttachedValue, QString::fromStdWString(text));
}

void CConfigTreeDlgPropBase::SetAttachedValue(QAbstractButton* button, long long number) {
    button->setProperty(kAttachedValue, number);
}

bool CConfigTreeDlgPropBase::GetCustomValue(const ConfigTreeItem&, std::wstring&) { return false; }
bool CConfigTreeDlgPropBase::SetCustomValue(const ConfigTreeItem&, const std::wstring&) { return false; }
void CConfigTreeDlgPropBase::BeforeSetValue(const ConfigTreeItem&, std::wstring&) {}
void CConfigTreeDlgPropBase::OnValueChanged(int, const std::wstring&) {}
void CConfigTreeDlgPropBase::OnValueUndefined(int) {}
