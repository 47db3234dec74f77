#pragma once
// The bases of the console's dialogs, sheets and pages on Qt. A dialog or
// sheet run with DoModal is the console's current modal window for as long
// as it runs (message boxes and further dialogs take it as parent); the
// registration is cleared afterwards, also when an exception passes. The
// results are the console's: IDOK (1) and IDCANCEL (2).
//
// A CDialogPropertyPage serves inside a CMMCPropertySheet (mode 2: the
// sheet's buttons are used, its own OK (1) and Cancel (2) are hidden) or
// embedded in another window (mode 1: its own buttons are shown and end
// that window). Mode 0 is decided when the page is attached to its host.

#include <QDialog>
#include <QWidget>

#include <vector>

class QDialogButtonBox;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

class CMMCDialog : public QDialog {
public:
    CMMCDialog(int templateId, QWidget* parent);
    int DoModal();
    void accept() override { done(1); }
    void reject() override { done(2); }

protected:
    // The modal loop (exec); a seam for the registration rule.
    virtual int RunModalLoop() { return exec(); }
};

class CMMCModalDialog : public CMMCDialog {
public:
    using CMMCDialog::CMMCDialog;
};

class CMMCPropertySheet;
class QLabel;

// A label of the page's text that breaks its lines to the page's width.
QLabel* WrappedText(const char* text, QWidget* parent);

// A page of the console: object name its template id, title the text of
// its caption id (none for 0). In a sheet it answers the page protocol:
// leaving it (OnKillActive) and applying it (OnApply) are accepted unless a
// page says otherwise.
class CSafePropertyPage : public QWidget {
public:
    CSafePropertyPage(int templateId, int captionId, QWidget* parent = nullptr);
    // A page that goes before its sheet (a member of a derived sheet) leaves
    // the sheet first, so that nothing of the sheet reaches it afterwards.
    ~CSafePropertyPage() override;
    CSafePropertyPage(const CSafePropertyPage&) = delete;
    CSafePropertyPage& operator=(const CSafePropertyPage&) = delete;
    int TemplateId() const { return m_templateId; }

    // Puts the page into its host (a sheet or any other widget).
    virtual void AttachTo(QWidget* host);
    // Whether the page may be left; false keeps it active.
    virtual bool OnKillActive() { return true; }
    // The sheet's OK or Apply; false keeps the sheet open on this page.
    virtual bool OnApply() { return true; }
    // The page became the sheet's active page.
    virtual void OnSetActive() {}
    // In a wizard: Back, Next or Finish was taken on this page; false keeps
    // the wizard where it is.
    virtual bool OnWizardBack() { return true; }
    virtual bool OnWizardNext() { return true; }
    virtual bool OnWizardFinish() { return true; }
    // Tells the sheet (when there is one) that the page changed.
    void SetModified(bool modified);
    CMMCPropertySheet* Sheet() const { return m_sheet; }

private:
    friend class CMMCPropertySheet;
    int m_templateId;
    CMMCPropertySheet* m_sheet = nullptr;
};

class CDialogPropertyPage : public CSafePropertyPage {
public:
    enum Mode { kModeUnknown = 0, kModeEmbedded = 1, kModeInSheet = 2 };
    CDialogPropertyPage(int templateId, int captionId, int mode = kModeUnknown, QWidget* parent = nullptr);

    // Checks the page's input and stores it; true when accepted. The page
    // shows its own messages.
    virtual bool SaveData() = 0;

    // Mode 0 becomes 2 in a sheet, else 1; the page's own OK and Cancel are
    // shown in mode 1 only.
    void AttachTo(QWidget* host) override;
    int GetMode() const { return m_mode; }
    // Tells the sheet that the page changed (mode 2 only).
    void SetPageModified(bool modified);

    // Mode 1: SaveData, then the host window ends with IDOK; a refusal
    // keeps it open.
    void OnOK();
    void OnCancel();
    bool OnApply() override { return SaveData(); }
    // Mode 2: a refusing SaveData keeps the page active.
    bool OnKillActive() override;
    // Ends in mode 1 with the result of the page's own buttons.
    int EmbeddedResult() const { return m_embeddedResult; }

private:
    void EndHost(int result);

    int m_mode;
    int m_embeddedResult = 0;
    bool m_buttonsConnected = false;
};

class CMMCPropertySheet : public QDialog {
public:
    CMMCPropertySheet(const QString& caption, QWidget* parent = nullptr, int firstPage = 0);
    ~CMMCPropertySheet() override;
    CMMCPropertySheet(const CMMCPropertySheet&) = delete;
    CMMCPropertySheet& operator=(const CMMCPropertySheet&) = delete;

    void AddPage(CSafePropertyPage* page);
    // Takes the page out (it is not deleted and stays the sheet's child,
    // hidden); when it was active, the page after it, else the one before,
    // becomes active.
    void RemovePage(CSafePropertyPage* page);
    int PageCount() const;
    CSafePropertyPage* Page(int index) const;
    int ActiveIndex() const;
    // Switches pages; refused (false) while the active page keeps itself.
    bool SetActivePage(int index);
    // OK: the active page is left, then every page applies its data; the
    // first page that refuses becomes active and the sheet stays open.
    bool Apply();
    void SetModified(CSafePropertyPage* page, bool modified);
    bool IsModified() const;
    // A sheet without Apply button (OK and Cancel only).
    void RemoveApplyButton();
    QTabWidget* Tabs() const { return m_tabs; }
    // The sheet's own button of that id (OK 1, Cancel 2, Apply 12321); pages
    // may hold buttons of the same ids.
    QPushButton* SheetButton(int id) const;

    int DoModal();
    void accept() override;
    void reject() override { done(2); }

protected:
    void showEvent(QShowEvent* event) override;
    virtual int RunModalLoop() { return exec(); }
    // The row of the sheet's buttons.
    QDialogButtonBox* ButtonBox() const { return m_buttons; }

private:
    friend class CSafePropertyPage;
    void OnTabChanged(int index);
    // A page that is being destroyed: out of the lists and the tabs, with
    // no page or sheet handler called.
    void ForgetPage(CSafePropertyPage* page);

    QTabWidget* m_tabs;
    QDialogButtonBox* m_buttons;
    std::vector<CSafePropertyPage*> m_pages;
    std::vector<CSafePropertyPage*> m_modified;
    int m_firstPage;
    int m_active = -1;
    bool m_switching = false;
};

// A sheet run as a wizard: no tabs, no OK and no Apply; Back (12323), Next
// (12324) or Finish (12325) in its place, and Cancel (2). The pages say
// with SetWizardButtons which steps they offer; Enter takes the offered
// step. A run that ends with Finish answers 12325. When the wizard first
// shows, OnWizardStart runs, then the active page's OnSetActive.
class CMMCWizardSheet : public CMMCPropertySheet {
public:
    static constexpr int kBackButton = 12323;
    static constexpr int kNextButton = 12324;
    static constexpr int kFinishButton = 12325;
    // The button flags of SetWizardButtons; Finish (or a disabled Finish)
    // takes the place of Next.
    static constexpr int kBack = 1;
    static constexpr int kNext = 2;
    static constexpr int kFinish = 4;
    static constexpr int kDisabledFinish = 8;

    explicit CMMCWizardSheet(const QString& caption, QWidget* parent = nullptr);

    void SetWizardButtons(int flags);
    int WizardButtons() const { return m_buttonFlags; }
    // Back, Next and Finish by their ids; any other id is the sheet's.
    QPushButton* WizardButton(int id) const;

    // The steps, refused while their button is not offered or a page keeps
    // the wizard where it is.
    void Back();
    void Next();
    void Finish();

protected:
    void showEvent(QShowEvent* event) override;
    // The wizard shows for the first time, before its page is activated.
    virtual void OnWizardStart() {}
    // Back or Next on the active page: the index of the page to go to, or
    // -1 (any index without a page) to stay; Next may add the page it leads
    // to. By default the page before or after, when the active page's
    // OnWizardBack or OnWizardNext agrees.
    virtual int OnWizardBack();
    virtual int OnWizardNext();
    // Finish on the active page, after that page was left; false keeps the
    // wizard open. By default the active page's OnWizardFinish.
    virtual bool OnWizardFinish();

private:
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_finish = nullptr;
    int m_buttonFlags = 0;
    bool m_started = false;
};
