/*
 * Shows one log at a time as filtered text and lets the user save what is shown. OnInitDialog
 * fills the source box and then connects both boxes; from then on a new source, a new level or F5
 * leads to LoadSource, which picks the server log, the updater log or an agent's file by the item
 * data. Loaded text ends in ShowText, which also turns on saving. Agent files share one local
 * copy, made at the first fetch and removed by done or the destructor. The chosen level index
 * outlives the dialog in a variable of this file.
 */
#include "CShowLogFileDlg.h"

#include "CServerConnection.h"
#include "CStaticNode.h"
#include "ConsoleMessageIds.h"
#include "ConsoleMessages.h"
#include "DialogServices.h"
#include "IConsoleServices.h"
#include "LogFileText.h"
#include "ModalWindow.h"
#include "ShowLogFile.h"
#include "StateListMessageIds.h"

#include "corlibw/CKvLogger.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <QComboBox>
#include <QFrame>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The level of each item of the level box.
constexpr int kLevels[] = {KvLogDebug, KvLogWarning, KvLogError};
// An index into kLevels, not a level itself. It is stored unchecked, so FillSources tests its
// range before using it.
int g_levelIndex = 0;

// The text as it stands in the message (no catalogue lookup): the console's
// data directory could not be named.
constexpr const wchar_t* kNoDataDirectory =
    L"Die Anwendungsregistryschlüssel konnten nicht gefunden werden. Bitte überprüfen Sie Ihre Installation";

QString Q(const std::wstring& text) { return QString::fromStdWString(text); }

// An empty file counts as read and gives no bytes; a file that cannot be opened leaves bytes as
// they were.
bool ReadBytes(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

// The positions fit the 620 by 420 start size with a margin of 8: the close button ends at 536 +
// 76 = 612, the text at 50 + 362 = 412. The object names are the numbers OnInitDialog passes to
// AddItem, so the two have to agree.
CShowLogFileDlg::CShowLogFileDlg(uint32_t nodeId, const std::wstring& name, CStaticNode& root, QWidget* parent,
                                 uint32_t productId)
    : CResizeDialog(168, parent, 0), m_nodeId(nodeId), m_name(name), m_root(root), m_productId(productId) {
    resize(620, 420);
    m_rule = new QFrame(this);
    m_rule->setObjectName("325");
    static_cast<QFrame*>(m_rule)->setFrameShape(QFrame::HLine);
    m_rule->setGeometry(8, 40, 604, 4);
    m_sourceBox = new QComboBox(this);
    m_sourceBox->setObjectName("233");
    m_sourceBox->setGeometry(8, 8, 300, 26);
    m_levelBox = new QComboBox(this);
    m_levelBox->setObjectName("234");
    m_levelBox->setGeometry(316, 8, 130, 26);
    m_save = new QPushButton(Q(L"Save..."), this);
    m_save->setObjectName("393");
    m_save->setGeometry(454, 8, 76, 26);
    m_close = new QPushButton(Q(L"Close"), this);
    m_close->setObjectName("1");
    m_close->setGeometry(536, 8, 76, 26);
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName("148");
    m_text->setReadOnly(true);
    m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_text->setGeometry(8, 50, 604, 362);
    connect(m_close, &QPushButton::clicked, this, [this] { done(1); });
    connect(m_save, &QPushButton::clicked, this, [this] { OnSave(); });
    // F5 reloads whichever control has the focus.
    auto* reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    // Going through OnLevelChanged runs the whole load again, so an agent's file is fetched anew
    // and not just filtered again.
    connect(reload, &QShortcut::activated, this, [this] { OnLevelChanged(); });
}

// Covers a dialog destroyed without done; after done the name is empty and this does nothing.
CShowLogFileDlg::~CShowLogFileDlg() { RemoveFetchedFile(); }

void CShowLogFileDlg::Install() {
    SetShowLogFileRunner([](CStaticNode& root, uint32_t nodeId, const std::wstring& name, uint32_t productId) {
        CShowLogFileDlg dialog(nodeId, name, root, static_cast<QWidget*>(GetDialogParentWnd()), productId);
        dialog.DoModal();
    });
}

int CShowLogFileDlg::StoredLevelIndex() { return g_levelIndex; }
void CShowLogFileDlg::SetStoredLevelIndex(int index) { g_levelIndex = index; }

// QDialog's accept and reject both end here, so the local copy goes whichever way the dialog is
// closed.
void CShowLogFileDlg::done(int result) {
    RemoveFetchedFile();
    CResizeDialog::done(result);
}

void CShowLogFileDlg::RemoveFetchedFile() {
    if (m_fetchedFile.empty()) return;
    ::unlink(m_fetchedFile.c_str());
    // Forgetting the name makes a second call harmless and lets a later fetch make a new file.
    m_fetchedFile.clear();
}

void CShowLogFileDlg::OnInitDialog() {
    setWindowTitle(Q(FormatText(MSG_LOG_TITLE, {m_name})));
    AddItem(325, 0, 0, 1, 0);
    AddItem(233, 0, 0, 0, 0);
    AddItem(148, 0, 0, 1, 1);
    AddItem(1, 1, 0, 1, 0);
    AddItem(393, 1, 0, 1, 0);
    CResizeDialog::OnInitDialog();
    // Nothing is loaded yet; ShowText enables the button with the first text.
    m_save->setEnabled(false);
    FillSources();
    // Connected only after FillSources, because adding the first item to an empty combo box
    // selects it and would start a load while the boxes are still being filled.
    connect(m_sourceBox, &QComboBox::currentIndexChanged, this, [this] { LoadSource(); });
    connect(m_levelBox, &QComboBox::currentIndexChanged, this, [this] { OnLevelChanged(); });
    if (m_sourceBox->count() == 0) {
        m_sourceBox->setEnabled(false);
        m_levelBox->setEnabled(false);
        ShowError(FormatText(MSG_LOG_NONE));
    } else if (m_sourceBox->count() == 1) {
        // The only item is already current, so setting index 0 emits no change and LoadSource has
        // to be called directly.
        m_sourceBox->setEnabled(false);
        m_sourceBox->setCurrentIndex(0);
        LoadSource();
    } else {
        // With several sources none is loaded until the user picks one. Index -1 does emit a
        // change, which LoadSource ignores.
        m_levelBox->setEnabled(false);
        m_sourceBox->setCurrentIndex(-1);
    }
}

void CShowLogFileDlg::FillSources() {
    // A dialog opened for a single product leaves out the server's log.
    if (m_productId == kAllProducts) m_sourceBox->addItem(Q(FormatText(MSG_LOG_SERVER_SOURCE)), kServerLog);
    std::wstring dataDir;
    // The file name is appended to dataDir without a separator, so the path has to end in one.
    if (m_nodeId == 0 && CStaticNode::FindGuiDataPath(dataDir) &&
        std::filesystem::is_regular_file(WideToUtf8(dataDir) + "logs/updategui.log"))
        m_sourceBox->addItem(Q(FormatText(MSG_LOG_UPDATER_SOURCE)), kUpdaterLog);
    // The order must match kLevels, as ChosenLevel uses the box's index to look up the level.
    for (uint32_t message : {MSG_LOG_LEVEL_ALL, MSG_LOG_LEVEL_WARNINGS, MSG_LOG_LEVEL_ERRORS})
        m_levelBox->addItem(Q(FormatText(message)));
    // A stored index outside the box, such as -1 or 3 with three items, falls back to the first
    // level.
    m_levelBox->setCurrentIndex(g_levelIndex >= 0 && g_levelIndex < m_levelBox->count() ? g_levelIndex : 0);
    CServerConnection* connection = m_root.GetServerConnection();
    std::vector<CLogFileRecord> files;
    // A refusal has been shown by the connection.
    if (!connection || !connection->GetLogFilesList(m_nodeId, files)) return;
    for (const CLogFileRecord& file : files) {
        if (m_productId != kAllProducts && file.productId != m_productId) continue;
        // Pushed before the item is added, since the item data is worked out from the new size:
        // the first file gets 2 + 1 - 1 = 2, and LoadSource subtracts 2 to reach m_sources[0].
        m_sources.push_back({file.path, file.productId});
        m_sourceBox->addItem(Q(file.displayName), kFirstFile + static_cast<int>(m_sources.size()) - 1);
    }
}

// No selection counts as the debug level.
int CShowLogFileDlg::ChosenLevel() const {
    const int index = m_levelBox->currentIndex();
    return index >= 0 && index < static_cast<int>(std::size(kLevels)) ? kLevels[index] : KvLogDebug;
}

void CShowLogFileDlg::OnLevelChanged() {
    g_levelIndex = m_levelBox->currentIndex();
    LoadSource();
}

void CShowLogFileDlg::LoadSource() {
    if (m_sourceBox->currentIndex() < 0) return;
    const int data = m_sourceBox->currentData().toInt();
    if (data == kServerLog) {
        LoadServerLog();
        return;
    }
    if (data == kUpdaterLog) {
        m_levelBox->setEnabled(false);
        std::wstring dataDir;
        CStaticNode::FindGuiDataPath(dataDir);
        LoadFile(WideToUtf8(dataDir) + "logs/updategui.log", false);
        return;
    }
    // A value below kFirstFile would wrap to a huge index and fail the size test that follows.
    const size_t index = static_cast<size_t>(data - kFirstFile);
    if (index < m_sources.size() && FetchAgentFile(m_sources[index])) LoadFile(m_fetchedFile, true);
}

// When the log cannot be had, the text and the level box stay as they were.
bool CShowLogFileDlg::LoadServerLog() {
    CServerConnection* connection = m_root.GetServerConnection();
    std::wstring text;
    if (!connection || !connection->GetComputerNodeLogFile(m_nodeId, text)) return false;
    // Only a text that carries levels can be filtered, so the level box follows each loaded text.
    const bool withLevels = LogFileText::CarriesLevels(text);
    m_levelBox->setEnabled(withLevels);
    ShowText(LogFileText::FormatServerLog(text, withLevels, ChosenLevel()));
    return true;
}

bool CShowLogFileDlg::FetchAgentFile(const Source& source) {
    std::wstring dataDir;
    if (!CStaticNode::FindGuiDataPath(dataDir)) {
        ShowError(kNoDataDirectory);
        return false;
    }
    CServerConnection* connection = m_root.GetServerConnection();
    if (!connection) return false;
    // Later fetches in this dialog reuse the same file, so at most one has to be removed at the
    // end.
    if (m_fetchedFile.empty()) {
        // The name is the console's own: the server's listing never chooses
        // where the file goes.
        const std::filesystem::path logs = std::filesystem::path(WideToUtf8(dataDir)) / "logs";
        std::error_code ignored;
        // An error here needs no handling of its own: without the directory mkstemp fails and
        // reports it.
        std::filesystem::create_directories(logs, ignored);
        std::string pattern = (logs / "agent-log-XXXXXX").string();
        // mkstemp replaces the six X in place, so pattern must be writable and afterwards holds
        // the real name.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            KVLOG(KvLogWarning, L"No file for an agent's log could be made in " << Utf8ToWide(logs.string()));
            ShowError(FormatText(MSG_LOG_CANNOT_READ));
            return false;
        }
        ::fchmod(fd, S_IRUSR | S_IWUSR);
        ::close(fd);
        // Recorded before the fetch, so the file is removed on closing even if the fetch fails.
        m_fetchedFile = pattern;
    }
    // Passes the file's own product, as m_productId may be kAllProducts.
    return connection->GetFileFromAgent(m_nodeId, source.productId, source.path, Utf8ToWide(m_fetchedFile));
}

// levelBoxFromFile lets the text decide whether the level box is usable; otherwise the caller has
// set the box already.
bool CShowLogFileDlg::LoadFile(const std::string& path, bool levelBoxFromFile) {
    std::string bytes;
    if (!ReadBytes(path, bytes)) {
        ShowError(FormatText(MSG_LOG_CANNOT_READ));
        return false;
    }
    const std::wstring text = LogFileText::Decode(bytes);
    if (levelBoxFromFile) m_levelBox->setEnabled(LogFileText::CarriesLevels(text));
    ShowText(LogFileText::FilterLines(text, ChosenLevel()));
    return true;
}

void CShowLogFileDlg::ShowText(const std::wstring& text) {
    m_text->setPlainText(Q(LogFileText::SingleCarriageReturns(text)));
    m_save->setEnabled(true);
}

void CShowLogFileDlg::ShowError(const std::wstring& text) {
    ShowMessageBox(GetDialogParentHwnd(), text, FormatText(MSG_ERROR_CAPTION), MB_OK | MB_ICONEXCLAMATION);
}

// Saves the text as displayed, so lines removed by the level filter are missing from the saved
// file too. The output is UTF-16LE.
void CShowLogFileDlg::OnSave() {
    const std::optional<QString> chosen =
        ChooseSaveFile(this, Q(FormatText(MSG_LOG_SAVE_FILTER)), Q(FormatText(MSG_LOG_SAVE_EXTENSION)));
    if (!chosen) return;
    const std::wstring target = chosen->toStdWString();
    // A failed write must not leave this slot as an exception, since Qt does not support throwing
    // through its event loop.
    try {
        WriteFileAtomic(target, EncodeText(m_text->toPlainText().toStdWString(), TextEncoding::Utf16LE));
    } catch (const std::exception& e) {
        KVLOG(KvLogWarning, L"The log could not be saved in " << target << L": " << Utf8ToWide(e.what()));
        ShowError(FormatText(MSG_LOG_NOT_SAVED, {target}));
    }
}
