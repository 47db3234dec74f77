#pragma once
// Dialog 187: files of this machine to copy to computers (list 184; Add 185
// or Insert, Remove 186 or Delete), the target directory on the computers
// (edit 286, relative to the agent's base there) and, for one selected
// file, whether to run it afterwards (329) with parameters (274); edit 131
// previews the command line. OK needs a file and a target directory that
// stays below the base: no drive, no root, no dot, no "..".

#include "CMMCDialogs.h"
#include "CNodeContextMenuManager.h"

#include <string>
#include <vector>

class CHListBox;
class QCheckBox;
class QLineEdit;
class QPushButton;

class CCopyFilesToComputersDlg : public CMMCModalDialog {
public:
    explicit CCopyFilesToComputersDlg(QWidget* parent = nullptr);

    std::vector<std::wstring> GetFiles() const { return m_files; }
    std::wstring GetTargetDirectory() const { return m_target; }
    std::wstring GetFileToRun() const { return m_fileToRun; }
    std::wstring GetParameters() const { return m_parameters; }

    void AddFiles();
    void RemoveFiles();
    void accept() override;

    // The node menus' copy-files dialog (CNodeContextMenuManager::
    // SetCopyFilesRunner): modal over the console's dialog parent; after OK
    // the choice holds what the user chose.
    static bool Run(CStaticNode& root, CNodeContextMenuManager::CopyFilesChoice& choice);
    static void Install();

    // Whether a target directory stays below the computers' base; trailing
    // separators are dropped from it first.
    static bool CheckTargetDirectory(std::wstring& target);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The name of the one selected file, else empty.
    std::wstring SelectedFileName() const;
    void Refresh();
    void UpdatePreview();

    std::vector<std::wstring> m_files;
    std::wstring m_fileToRun;
    std::wstring m_parameters;
    std::wstring m_target;
    bool m_run = false;
    CHListBox* m_list;
    QLineEdit* m_parametersEdit;
    QLineEdit* m_preview;
    QLineEdit* m_targetEdit;
    QCheckBox* m_runBox;
};
