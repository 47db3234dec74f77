#include "CCopyFilesToComputersDlg.h"

#include "CHListBox.h"
#include "ConsoleMessages.h"
#include "DialogServices.h"
#include "ModalWindow.h"
#include "NodeDialogHelpers.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr uint32_t kMsgCaption = 7017;
constexpr uint32_t kMsgNoFile = 7030;
constexpr uint32_t kMsgBadTarget = 7199;
constexpr uint32_t kMsgBadFile = 7201;
constexpr uint32_t kMsgFileFilter = 7326;

void Warn(const std::wstring& text) {
    ShowMessageBox(GetDialogParentHwnd(), text, FormatText(kMsgCaption), MB_OK | MB_ICONEXCLAMATION);
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

CCopyFilesToComputersDlg::CCopyFilesToComputersDlg(QWidget* parent) : CMMCModalDialog(187, parent) {
    setWindowTitle(QStringLiteral("Copy files to computers"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Files:"), this));
    auto* files = new QHBoxLayout();
    m_list = new CHListBox(this);
    m_list->setObjectName("184");
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    files->addWidget(m_list);
    auto* fileButtons = new QVBoxLayout();
    auto* add = new QPushButton(QStringLiteral("Add..."), this);
    add->setObjectName("185");
    auto* remove = new QPushButton(QStringLiteral("Remove"), this);
    remove->setObjectName("186");
    fileButtons->addWidget(add);
    fileButtons->addWidget(remove);
    fileButtons->addStretch();
    files->addLayout(fileButtons);
    layout->addLayout(files);
    auto* form = new QFormLayout();
    m_targetEdit = new QLineEdit(this);
    m_targetEdit->setObjectName("286");
    form->addRow(QStringLiteral("Target directory:"), m_targetEdit);
    m_runBox = new QCheckBox(QStringLiteral("Run the selected file after copying"), this);
    m_runBox->setObjectName("329");
    form->addRow(m_runBox);
    m_parametersEdit = new QLineEdit(this);
    m_parametersEdit->setObjectName("274");
    form->addRow(QStringLiteral("Parameters:"), m_parametersEdit);
    m_preview = new QLineEdit(this);
    m_preview->setObjectName("131");
    m_preview->setReadOnly(true);
    form->addRow(QStringLiteral("Command line:"), m_preview);
    layout->addLayout(form);
    node_dialogs::AddButtons(this, layout);

    connect(add, &QPushButton::clicked, this, [this] { AddFiles(); });
    connect(remove, &QPushButton::clicked, this, [this] { RemoveFiles(); });
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        m_run = false;
        m_runBox->setChecked(false);
        Refresh();
    });
    connect(m_runBox, &QCheckBox::clicked, this, [this](bool checked) {
        m_run = checked;
        Refresh();
    });
    connect(m_parametersEdit, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
    connect(m_targetEdit, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
    // Insert and Delete work wherever the focus is.
    qApp->installEventFilter(this);
    Refresh();
}

bool CCopyFilesToComputersDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && isActiveWindow()) {
        // The key as its first receiver gets it (not again as it goes up
        // to the parents).
        QWidget* first = QApplication::focusWidget() ? QApplication::focusWidget() : this;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == first && widget->window() == this) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Insert) AddFiles();
            if (key == Qt::Key_Delete) RemoveFiles();
        }
    }
    return CMMCModalDialog::eventFilter(watched, event);
}

void CCopyFilesToComputersDlg::AddFiles() {
    const std::optional<QStringList> chosen =
        ChooseOpenFiles(this, QString::fromStdWString(FormatText(kMsgFileFilter)));
    if (!chosen) return;
    // One missing or empty file and none is added.
    for (const QString& path : *chosen) {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile() || info.size() == 0) {
            Warn(FormatText(kMsgBadFile, {path.toStdWString()}));
            return;
        }
    }
    for (const QString& path : *chosen) m_list->AddString(path);
    Refresh();
}

void CCopyFilesToComputersDlg::RemoveFiles() {
    for (int row = m_list->count() - 1; row >= 0; --row)
        if (m_list->item(row)->isSelected()) m_list->DeleteString(row);
    Refresh();
}

std::wstring CCopyFilesToComputersDlg::SelectedFileName() const {
    const QList<QListWidgetItem*> selected = m_list->selectedItems();
    if (selected.size() != 1) return {};
    const std::wstring text = selected.front()->text().toStdWString();
    const size_t slash = text.find_last_of(L"\\/");
    return slash == std::wstring::npos ? text : text.substr(slash + 1);
}

void CCopyFilesToComputersDlg::Refresh() {
    const bool one = !SelectedFileName().empty();
    m_runBox->setEnabled(one);
    m_parametersEdit->setEnabled(one && m_run);
    UpdatePreview();
}

void CCopyFilesToComputersDlg::UpdatePreview() {
    const std::wstring file = SelectedFileName();
    if (file.empty() || !m_run) {
        m_preview->clear();
        return;
    }
    std::wstring target = m_targetEdit->text().toStdWString();
    std::wstring line;
    if (CheckTargetDirectory(target) && !target.empty()) line = target + L"/";
    line += file + L" " + m_parametersEdit->text().toStdWString();
    m_preview->setText(QString::fromStdWString(line));
}

bool CCopyFilesToComputersDlg::CheckTargetDirectory(std::wstring& target) {
    while (!target.empty() && IsSeparator(target.back())) target.pop_back();
    if (target.empty()) return true;
    // Below the base only: no drive, no root, and no dot at all, so that
    // neither ".." nor a name with an extension passes.
    return target.find(L':') == std::wstring::npos && target.find(L'.') == std::wstring::npos &&
           !IsSeparator(target.front());
}

void CCopyFilesToComputersDlg::accept() {
    if (m_list->count() == 0) {
        Warn(FormatText(kMsgNoFile));
        return;
    }
    m_files.clear();
    for (int row = 0; row < m_list->count(); ++row) m_files.push_back(m_list->item(row)->text().toStdWString());
    m_fileToRun = m_run ? SelectedFileName() : std::wstring();
    m_parameters = m_parametersEdit->text().toStdWString();
    m_target = m_targetEdit->text().toStdWString();
    if (!CheckTargetDirectory(m_target)) {
        m_targetEdit->setFocus();
        Warn(FormatText(kMsgBadTarget));
        return;
    }
    CMMCModalDialog::accept();
}

bool CCopyFilesToComputersDlg::Run(CStaticNode&, CNodeContextMenuManager::CopyFilesChoice& choice) {
    CCopyFilesToComputersDlg dialog(reinterpret_cast<QWidget*>(GetDialogParentWnd()));
    if (dialog.DoModal() != IDOK) return false;
    choice.files = dialog.GetFiles();
    choice.targetDirectory = dialog.GetTargetDirectory();
    choice.fileToRun = dialog.GetFileToRun();
    choice.parameters = dialog.GetParameters();
    return true;
}

void CCopyFilesToComputersDlg::Install() {
    CNodeContextMenuManager::SetCopyFilesRunner(&CCopyFilesToComputersDlg::Run);
}
