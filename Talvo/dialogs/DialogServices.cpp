/*
 * Asks for a file to open, a file to save to or several files to open, through a replaceable
 * function or Qt's own dialog. Each kind keeps its own chooser, which its setter replaces and its
 * Choose function tests on every call. A chooser that is set answers alone, and its result goes
 * back unchanged. On the Qt path a cancelled dialog becomes an empty optional, so callers need not
 * test for empty names.
 */
#include "DialogServices.h"

#include <QFileDialog>

namespace {

// A function-local static is built on first use, so a chooser can be set even while other static
// objects are still being initialised.
OpenFileChooser& Chooser() {
    static OpenFileChooser chooser;
    return chooser;
}

SaveFileChooser& SaveChooser() {
    static SaveFileChooser chooser;
    return chooser;
}

OpenFilesChooser& FilesChooser() {
    static OpenFilesChooser chooser;
    return chooser;
}

}  // namespace

void SetOpenFileChooser(OpenFileChooser chooser) { Chooser() = std::move(chooser); }

std::optional<QString> ChooseOpenFile(QWidget* parent, const QString& filter) {
    if (Chooser()) return Chooser()(parent, filter);
    // The dialog keeps the current directory and offers no read-only box.
    const QString file = QFileDialog::getOpenFileName(parent, QString(), QString(), filter, nullptr,
                                                      QFileDialog::ReadOnly | QFileDialog::DontConfirmOverwrite);
    if (file.isEmpty()) return std::nullopt;
    return file;
}

void SetSaveFileChooser(SaveFileChooser chooser) { SaveChooser() = std::move(chooser); }

std::optional<QString> ChooseSaveFile(QWidget* parent, const QString& filter, const QString& extension) {
    if (SaveChooser()) return SaveChooser()(parent, filter, extension);
    QFileDialog dialog(parent, QString(), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt appends this suffix only to a name that has none: with "txt", "log" becomes "log.txt"
    // while "log.old" stays.
    dialog.setDefaultSuffix(extension);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().front();
}

void SetOpenFilesChooser(OpenFilesChooser chooser) { FilesChooser() = std::move(chooser); }

std::optional<QStringList> ChooseOpenFiles(QWidget* parent, const QString& filter) {
    if (FilesChooser()) return FilesChooser()(parent, filter);
    const QStringList files = QFileDialog::getOpenFileNames(parent, QString(), QString(), filter);
    if (files.isEmpty()) return std::nullopt;
    return files;
}
