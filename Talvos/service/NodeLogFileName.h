#pragma once
// The file name of a computer node's own log.

#include <cstdint>
#include <string>

// The first path directory + "/" (unless it ends with one) + prefix + the node id as eight lower-case
// hexadecimal digits + ".log" that names no existing file. The prefix starts
// at "KV" and on each taken name advances its first letter, carrying into the
// second one (Z wraps to A): node 42 gives KV0000002a.log, or LV0000002a.log
// when that is taken. When all 676 prefixes are taken it throws
// CKvFileException (EEXIST) instead of searching for ever. Not atomic with the creation of the file: the caller
// holds the lock of the node tree.
std::wstring MakeNodeLogFileName(const std::wstring& directory, uint32_t nodeId);
