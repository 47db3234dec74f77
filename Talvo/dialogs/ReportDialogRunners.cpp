/*
 * Runs the report dialogs and hands them to the rest of the program as callbacks.
 * InstallReportDialogs registers lambdas that turn wide strings into Qt strings and back around
 * the wizard, the save dialog and the printer. Saving and printing first look at a replaceable
 * function held in a static; while that is empty, Qt's own dialog or the default printer does the
 * work. Failures come back as false, an empty optional or a reason text.
 */
#include "ReportDialogRunners.h"

#include "CComputerGroupBase.h"
#include "CReportTemplateSheet.h"
#include "ModalWindow.h"
#include "ReportDialogs.h"

#include "corlibw/CKvLogger.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextDocument>
#include <QUrl>

namespace {

QWidget* Parent() { return static_cast<QWidget*>(GetDialogParentWnd()); }

// Built on the first call and handed out by reference, so that SetSaveFileChooser can assign to
// it. It starts empty, which ChooseSaveFile takes as the sign to use Qt's dialog.
SaveFileChooser& Chooser() {
    static SaveFileChooser chooser;
    return chooser;
}

HtmlPrinter& Printer() {
    static HtmlPrinter printer;
    return printer;
}

// Fills the reason on failure only; on success the caller's string stays as it was.
bool PrintOnDefaultPrinter(const QString& htmlPath, QString& reason) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull()) {
        reason = QStringLiteral("no printer is set up");
        return false;
    }
    QFile file(htmlPath);
    if (!file.open(QIODevice::ReadOnly)) {
        reason = file.errorString();
        return false;
    }
    // The base URL ends in a slash because resolving a relative name drops what follows the last
    // one. For /tmp/r/page.htm, logo.png becomes /tmp/r/logo.png; without the slash it would
    // become /tmp/logo.png.
    QTextDocument document;
    // Pictures and style sheets named relative to the page lie beside it.
    document.setBaseUrl(QUrl::fromLocalFile(QFileInfo(htmlPath).absolutePath() + QLatin1Char('/')));
    document.setHtml(QString::fromUtf8(file.readAll()));
    QPrinter printer(info, QPrinter::HighResolution);
    if (!printer.isValid()) {
        reason = QStringLiteral("the printer %1 cannot be used").arg(info.printerName());
        return false;
    }
    printer.setDocName(QFileInfo(htmlPath).fileName());
    document.print(&printer);
    // QTextDocument::print returns nothing, so the printer's state is what tells of a failure.
    if (printer.printerState() == QPrinter::Error) {
        reason = QStringLiteral("the printer %1 refused the page").arg(info.printerName());
        return false;
    }
    return true;
}

}  // namespace

bool RunReportTemplateWizard(const std::vector<ReportTemplateInfoRecord>& types,
                             const std::vector<std::wstring>& existingNames, const std::wstring& title,
                             ReportTemplateRecord& record, bool change) {
    CReportTemplateSheet sheet(types, existingNames, title, Parent());
    if (change) sheet.SetTemplate(record);
    if (sheet.DoModal() != CReportTemplateSheet::kFinishButton) return false;
    // An error while reading the sheet is logged and answered like a cancelled wizard, so the
    // caller needs no handler for it.
    try {
        sheet.GetTemplate(record);
    } catch (const std::exception& e) {
        KVLOG(KvLogError, L"The report template could not be taken: " << QString::fromUtf8(e.what()).toStdWString());
        return false;
    }
    return true;
}

// An empty function brings Qt's dialog back.
void SetSaveFileChooser(SaveFileChooser chooser) { Chooser() = std::move(chooser); }

std::optional<QString> ChooseSaveFile(QWidget* parent, const QString& defaultSuffix, const QString& fileName,
                                      const QString& filter) {
    if (Chooser()) return Chooser()(parent, defaultSuffix, fileName, filter);
    QFileDialog dialog(parent, QString(), fileName, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt adds the suffix to a name typed without one: with htm, report becomes report.htm.
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}

void SetHtmlPrinter(HtmlPrinter printer) { Printer() = std::move(printer); }

bool PrintHtmlFile(const QString& htmlPath, QString& reason) {
    if (Printer()) return Printer()(htmlPath, reason);
    return PrintOnDefaultPrinter(htmlPath, reason);
}

void InstallReportDialogs() {
    ReportDialogs dialogs;
    dialogs.changeTemplate = [](const std::vector<ReportTemplateInfoRecord>& types,
                                const std::vector<std::wstring>& names, const std::wstring& title,
                                ReportTemplateRecord& record) {
        return RunReportTemplateWizard(types, names, title, record, true);
    };
    dialogs.saveFile = [](const std::wstring& suffix, const std::wstring& fileName,
                          const std::wstring& filter) -> std::optional<std::wstring> {
        const std::optional<QString> chosen =
            ChooseSaveFile(Parent(), QString::fromStdWString(suffix), QString::fromStdWString(fileName),
                           QString::fromStdWString(filter));
        if (!chosen) return std::nullopt;
        return chosen->toStdWString();
    };
    dialogs.print = [](const std::wstring& path, std::wstring& reason) {
        QString why;
        const bool printed = PrintHtmlFile(QString::fromStdWString(path), why);
        // Copied back on success too, so the caller's earlier reason is replaced in either case.
        reason = why.toStdWString();
        return printed;
    };
    SetReportDialogs(std::move(dialogs));
    // A new template starts from an empty wizard and passes no existing names, while the change
    // path above passes both names and record.
    CComputerGroupBase::GetDialogs().reportTemplate = [](const std::vector<ReportTemplateInfoRecord>& types,
                                                         const std::wstring& title, ReportTemplateRecord& record) {
        return RunReportTemplateWizard(types, {}, title, record, false);
    };
}
