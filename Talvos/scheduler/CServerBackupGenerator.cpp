/*
 * Builds the backup zip by deleting any earlier archive and then adding the data directory, the
 * mirror's files and the account directories to one new file, one call after another. The
 * constructor fixes the zip program and the exclusions that these calls work with. An exception on
 * the way removes the half-built archive and then goes on to the caller.
 */
#include "scheduler/CServerBackupGenerator.h"

#include "service/ServerPaths.h"

#include "corlibw/CPathString.h"
#include "corlibw/Exception.h"
#include "corlibw/FileUtils.h"
#include "corlibw/StringConv.h"

#include <cstdio>

#include <sys/stat.h>

namespace {

void RemoveArchive(const std::wstring& path) { std::remove(WideToUtf8(path).c_str()); }

}  // namespace

std::wstring CServerBackupGenerator::DefaultZipProgram() {
    const std::wstring own = CPathString(GetServerPath()).getExtend(L"zip");
    return FileExists(own) ? own : std::wstring(L"zip");
}

CServerBackupGenerator::CServerBackupGenerator(ServerBackupSources sources, std::wstring zipProgram)
    : CBackupGenerator(zipProgram.empty() ? DefaultZipProgram() : std::move(zipProgram)),
      m_sources(std::move(sources)) {
    SetExcluded({L"*/Temp/*", L"*.pid"});
}

bool CServerBackupGenerator::Generate(std::wstring& archivePath) {
    // mkdir leaves an existing directory's mode alone, so the chmod after it brings an older
    // directory to 0700 as well.
    const std::string temp = WideToUtf8(m_sources.tempDirectory);
    ::mkdir(temp.c_str(), 0700);
    ::chmod(temp.c_str(), 0700);
    archivePath = CPathString(m_sources.tempDirectory).getExtend(kArchiveName);
    RemoveArchive(archivePath);
    try {
        AddToArchive(archivePath, m_sources.dataDirectory, {L"*.*"});
        AddToArchive(archivePath, m_sources.mirrorDataDirectory, {L"*.htm", L"*.txt", L"*.conf", L"*.xml", L"logs/*"});
        for (const std::wstring& account : m_sources.accountDirectories) AddToArchive(archivePath, account, {});
    } catch (...) {
        RemoveArchive(archivePath);
        throw;
    }
    // Covers the case in which no call threw and yet no file appeared.
    if (!FileExists(archivePath)) throw Exception(L"The zip program wrote no archive " + archivePath + L".", -1);
    ::chmod(WideToUtf8(archivePath).c_str(), 0600);
    return true;
}
