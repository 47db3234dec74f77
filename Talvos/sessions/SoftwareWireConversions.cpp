#include "sessions/SoftwareWireConversions.h"

#include "corlibw/StringConv.h"

void SoftwarePackageToWire(const CSoftwarePackageInfo& entry, CSoapSoftware& wire) {
    wire.mulId = entry.GetId();
    wire.mcInstallerFileName = WideToUtf8(entry.GetInstaller());
    wire.mcTemplateFileName = WideToUtf8(entry.GetTemplateFile());
    wire.mcPluginFileName = WideToUtf8(entry.GetPlugin());
    wire.mcReportLib = WideToUtf8(entry.GetReportLib());
    wire.mcGuiLib = WideToUtf8(entry.GetGuiPlugin());
    wire.mcName = WideToUtf8(entry.GetName());
    wire.mbWithInstaller = entry.GetWithInstaller();
    wire.mulMaxCount = entry.GetMaxCount();
    wire.mcFiles.clear();
    for (const std::wstring& file : entry.GetFiles()) wire.mcFiles.push_back(WideToUtf8(file));
    wire.mbStatic = entry.GetStatic();
    wire.mcPackageVersion = WideToUtf8(entry.GetVersion());
}

void SoftwarePackageFromWire(const CSoapSoftware& wire, CSoftwarePackageInfo& entry) {
    entry.SetId(wire.mulId);
    entry.SetInstaller(Utf8ToWide(wire.mcInstallerFileName));
    entry.SetTemplateFile(Utf8ToWide(wire.mcTemplateFileName));
    entry.SetPlugin(Utf8ToWide(wire.mcPluginFileName));
    entry.SetReportLib(Utf8ToWide(wire.mcReportLib));
    entry.SetGuiPlugin(Utf8ToWide(wire.mcGuiLib));
    entry.SetName(Utf8ToWide(wire.mcName));
    entry.SetWithInstaller(wire.mbWithInstaller);
    entry.SetMaxCount(wire.mulMaxCount);
    entry.GetFiles().clear();
    for (const std::string& file : wire.mcFiles) entry.GetFiles().push_back(Utf8ToWide(file));
    entry.SetStatic(wire.mbStatic);
    entry.SetVersion(Utf8ToWide(wire.mcPackageVersion));
}
