#pragma once
// The file dialogs of the console's dialogs, as a service that tests answer.
// Without a chooser set, Qt's file dialog asks the user.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

// Answers the chosen file, nothing when the user cancelled.
using OpenFileChooser = std::function<std::optional<QString>(QWidget* parent, const QString& filter)>;

// Replaces the chooser (an empty function puts Qt's dialog back).
void SetOpenFileChooser(OpenFileChooser chooser);
std::optional<QString> ChooseOpenFile(QWidget* parent, const QString& filter);

// Answers the file to save to (the default extension added when the name has
// none), nothing when the user cancelled; an existing file is confirmed.
using SaveFileChooser =
    std::function<std::optional<QString>(QWidget* parent, const QString& filter, const QString& extension)>;
void SetSaveFileChooser(SaveFileChooser chooser);
std::optional<QString> ChooseSaveFile(QWidget* parent, const QString& filter, const QString& extension);

// Answers the chosen files (several may be chosen), nothing when the user
// cancelled.
using OpenFilesChooser = std::function<std::optional<QStringList>(QWidget* parent, const QString& filter)>;

void SetOpenFilesChooser(OpenFilesChooser chooser);
std::optional<QStringList> ChooseOpenFiles(QWidget* parent, const QString& filter);
