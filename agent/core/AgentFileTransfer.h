#pragma once
// The agent's side of file transfer: where a product's files go, the target
// of the next attachment that a connection receives, which files the agent
// hands out, and the UTF-16 copy of a text file that is sent.
//
// Names that come with a request never leave the directory they are meant
// for: absolute names, drive names, ".." components (with "\" counted as a
// separator) and control characters are refused, and the resolved place
// must lie below its base directory also after symbolic links are followed.
// Every refusal is an Exception with message 1082 ("Agent" and the path),
// code -1.

#include "corlibw/CPathString.h"

#include "plugins/IPluginHost.h"

#include <cstdint>
#include <string>
#include <vector>

struct soap;
class PluginContainer;
class AgentConfig;

// The folder of the agent's temporary files in the data directory.
constexpr const wchar_t AGENT_TEMP_FOLDER[] = L"Temp";

// base extended by subdirectory and fileName after the checks above (the
// directories on the way are not created). fileName must name a file.
CPathString ConfineProductPath(const CPathString& base, const std::wstring& subdirectory, const std::wstring& fileName);

// The place of a product's file: the product's install directory (plug-ins
// of interface version 2610 or later that answer one), else the directory of
// its plug-in's library, extended by subdirectory (created) and fileName,
// confined as ConfineProductPath says. Message 1062 for an unknown product.
CPathString resolveProductFilePath(PluginContainer& container, int32_t productId, const std::wstring& subdirectory,
                                   const std::wstring& fileName);

// The base directories of every product of the container (as
// resolveProductFilePath finds them).
std::vector<CPathString> ProductFilePlaces(PluginContainer& container);

// The target path of the next attachment that the connection of soap
// receives: kept with the connection's context, so that it holds for the
// later requests of that connection only.
void SetDimeTargetPath(struct soap* soap, const std::wstring& path);
// The path set on this connection, or empty.
std::wstring GetDimeTargetPath(struct soap* soap);
void ClearDimeTargetPath(struct soap* soap);

// Whether the agent hands out the file at path: an absolute path that a
// product's log-file list names, or that lies below the data directory or
// a product's file place (a place that holds the agent's install directory
// does not count). agent.ini and the SSL key file are never handed out.
// Gives the path with symbolic links resolved; refuses with message 1082.
CPathString CheckServedFilePath(const std::wstring& path, const std::vector<std::wstring>& listedFiles,
                                const std::vector<CPathString>& roots, const std::vector<CPathString>& secrets);

// The directories below which CheckServedFilePath hands files out: the data
// directory and every product's file place, except places that are the
// install directory or hold it (the agent's own key material lies there).
std::vector<CPathString> ServedFileRoots(PluginContainer& container, const CPathString& dataDirectory,
                                         const CPathString& installDirectory);

// Lets the owner run a received program (files are received readable and
// writable by their owner only). Exception (system error as code) on failure.
void AllowOwnerToRun(const CPathString& path);

// Starts a received program with its arguments (apart from its path, never
// through a shell) once its signature is valid, without waiting for it. A name
// that the start would trim (ending in a blank or a quote) could start another
// file than the one checked: it is refused with message 1082, an invalid
// signature with 1083.
void StartCheckedProgram(IPluginHost& host, const CPathString& program, const std::wstring& arguments);

// Opens the file at path for sending and makes sure that text goes as
// UTF-16: a file that starts with the UTF-16 byte-order mark, or that is
// not UTF-8 text (it holds a zero byte or is not valid UTF-8), is opened as
// it is; a text file is converted into a copy in tempFolder (little-endian
// with byte-order mark, line ends kept), which is deleted before it is
// sent, so nothing stays behind. Gives the descriptor at the start of what
// is to be sent; converted tells which. Refuses with message 1082 when the
// file cannot be opened or is not a regular file.
int convertFileToUnicode(const CPathString& path, const CPathString& tempFolder, bool& converted);
