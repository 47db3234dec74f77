#pragma once
// The log files of a node in a resizable modal dialog (168): the server's
// log of the node, the log files its agent keeps (fetched through the
// server), and for the server itself the console's updater log, with a
// level filter that the next dialog starts with. An agent's file is fetched
// into a file of the console's own (made in the data directory's "logs",
// readable by the user only) that goes when the dialog closes.

#include "CResizeDialog.h"

#include <cstdint>
#include <string>
#include <vector>

class CStaticNode;
class QComboBox;
class QPlainTextEdit;
class QPushButton;

class CShowLogFileDlg : public CResizeDialog {
public:
    static constexpr uint32_t kAllProducts = 0xFFFFFFFF;
    // Item data of the source box: the server's log and the updater log;
    // agent files are kFirstFile and on.
    static constexpr int kServerLog = 0;
    static constexpr int kUpdaterLog = 1;
    static constexpr int kFirstFile = 2;

    CShowLogFileDlg(uint32_t nodeId, const std::wstring& name, CStaticNode& root, QWidget* parent, uint32_t productId);
    ~CShowLogFileDlg() override;

    // Makes the nodes open this dialog.
    static void Install();
    // The level box's index that dialogs start with.
    static int StoredLevelIndex();
    static void SetStoredLevelIndex(int index);
    // The file an agent's log was fetched into (empty before).
    const std::string& FetchedFile() const { return m_fetchedFile; }

    void done(int result) override;

protected:
    void OnInitDialog() override;

private:
    struct Source {
        std::wstring path;
        uint32_t productId;
    };

    void FillSources();
    void LoadSource();
    void OnLevelChanged();
    void OnSave();
    bool LoadServerLog();
    bool LoadFile(const std::string& path, bool levelBoxFromFile);
    bool FetchAgentFile(const Source& source);
    void ShowText(const std::wstring& text);
    void ShowError(const std::wstring& text);
    int ChosenLevel() const;
    void RemoveFetchedFile();

    uint32_t m_nodeId;
    std::wstring m_name;
    CStaticNode& m_root;
    uint32_t m_productId;
    std::vector<Source> m_sources;
    std::string m_fetchedFile;
    QPlainTextEdit* m_text = nullptr;
    QComboBox* m_sourceBox = nullptr;
    QComboBox* m_levelBox = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_close = nullptr;
    QWidget* m_rule = nullptr;
};
