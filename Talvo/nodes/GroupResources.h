#pragma once
// The group's context menu (152) and the toolbars of computers (452),
// groups (453) and the root group (510), with the status-bar and tooltip
// texts of their commands, entered into the console's resources on first
// use.

// The command ids of the group menu's entries.
namespace group_commands {
constexpr long kNewGroup = 153;
constexpr long kInsertComputer = 157;
constexpr long kResetErrors = 189;
constexpr long kTimingRun = 32770;
constexpr long kSearch = 32974;
constexpr long kVirtualGroup = 32979;
constexpr long kIpFilter = 32981;
constexpr long kErrorStatesViewCommand = 32908;
constexpr long kServerTasksViewCommand = 32875;
constexpr long kPendingOpsViewCommand = 32884;
constexpr long kMembersViewCommand = 32874;
constexpr long kImportViewCommand = 32994;
constexpr long kImportWizard = 32900;
constexpr long kImportTask = 32993;
constexpr long kImportPlaceholder = 32899;
}  // namespace group_commands

void RegisterGroupResources();
