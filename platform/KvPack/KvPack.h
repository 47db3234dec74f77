#pragma once
/*
 * The archive library: a C interface that programs bind at run time by name
 * (dlopen/dlsym). It reads zip archives, tar archives (plain or gzip
 * compressed) and single gzip-compressed files, lists their entries and
 * writes one entry at a time into a directory.
 *
 * Use: KvPackInit -> ArchiveOpenW -> ArchiveFindFirst / ArchiveFindNext ->
 * ArchiveExtractFileW ... -> ArchiveCloseW -> KvPackUninit. Failures give an
 * error code; ArchiveGetErrorMessageW turns a code into text (with the detail
 * of the last failure of that code on the calling thread).
 *
 * Entries: regular files (attribute KVPACK_ATTR_FILE) and directories
 * (KVPACK_ATTR_DIRECTORY), in archive order. Symbolic links, hard links and
 * special files are not offered. An entry's name is UTF-8 as the archive
 * stores it (folder parts included, "/" as separator); a single gzip file
 * has one entry named after the archive without its ".gz".
 *
 * Extraction writes below the destination directory only: a target name
 * that is absolute or climbs with ".." is refused (KVPACK_E_UNSAFE_NAME),
 * and no symbolic link on the way is followed. The file is written under a
 * temporary name and renamed when complete, so a failure leaves no partial
 * file.
 *
 * All wide strings are wchar_t (UTF-32 here). An archive handle may be used
 * from several threads; its calls are serialised.
 */

#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KVPACK_API __attribute__((visibility("default")))

/* The interface version that KvPackInit reports. */
#define KVPACK_INTERFACE_VERSION 1u

/* Entry attributes. */
#define KVPACK_ATTR_FILE 1u
#define KVPACK_ATTR_DIRECTORY 2u

/* Bytes of an entry name, its terminating zero included. */
#define KVPACK_MAX_NAME 4096

/* Buffer size, in wide characters, of ArchiveGetErrorMessageW. */
#define KVPACK_ERROR_TEXT_CHARS 260

/* Error codes. */
#define KVPACK_OK 0
#define KVPACK_E_NOT_DONE (-1)      /* the preset value: no result was given */
#define KVPACK_E_INVALID_ARGUMENT 1 /* null or unknown handle, bad flags or text */
#define KVPACK_E_OPEN 2             /* the archive file cannot be opened or read */
#define KVPACK_E_FORMAT 3           /* not an archive of a known format */
#define KVPACK_E_DAMAGED 4          /* the archive's data is damaged or truncated */
#define KVPACK_E_ENTRY 5            /* the entry is not one of this archive */
#define KVPACK_E_UNSAFE_NAME 6      /* the target name would leave the destination */
#define KVPACK_E_WRITE 7            /* the target file cannot be written */
#define KVPACK_E_NO_MEMORY 8
#define KVPACK_E_UNSUPPORTED 9  /* encrypted entry, unknown compression, over-long name */
#define KVPACK_E_DESTINATION 10 /* the destination directory does not exist */

/* One entry as the find functions give it. The name comes first. */
typedef struct KvPackEntry {
    char szFileName[KVPACK_MAX_NAME]; /* UTF-8, zero-terminated */
    uint32_t dwAttributes;            /* KVPACK_ATTR_FILE or KVPACK_ATTR_DIRECTORY */
    uint32_t dwIndex;                 /* position among the entries, from 0 */
    uint64_t qwSize;                  /* expanded size in bytes (0 for directories) */
    int64_t tModified;                /* modification time, seconds since 1970 */
} KvPackEntry;

/* Starts a session. reserved must be 0. *pError (may be null) receives the
 * result code; *pVersion (may be null) the interface version. Null on failure. */
KVPACK_API void* KvPackInit(int32_t reserved, int32_t* pError, uint32_t* pVersion);
/* Ends a session (null is ignored). Archives opened in it stay usable until closed. */
KVPACK_API void KvPackUninit(void* session);

/* Opens the archive file at path and reads its list of entries. flags and
 * reserved must be 0. *pError (may be null) receives the result code,
 * *pEntryCount (may be null) the number of entries. Null on failure. */
KVPACK_API void* ArchiveOpenW(void* session, const wchar_t* path, uint32_t flags, int32_t* pError,
                              uint32_t* pEntryCount, uintptr_t reserved);
/* Closes an archive (null is ignored); its entries are gone afterwards. */
KVPACK_API void ArchiveCloseW(void* archive);

/* The first entry, or null when there is none; *pIndex (may be null)
 * receives its position. */
KVPACK_API const KvPackEntry* ArchiveFindFirst(void* archive, uint32_t* pIndex);
/* The entry after the one last found, or null after the last. */
KVPACK_API const KvPackEntry* ArchiveFindNext(void* archive, uint32_t* pIndex);

/* Writes one entry below destDir (which must exist) as fileName, a relative
 * name that may have folder parts ("/" or "\"); a null or empty fileName
 * takes the entry's own name. A file entry replaces an existing file; a
 * directory entry creates the directory. Returns 0 or an error code. */
KVPACK_API int32_t ArchiveExtractFileW(void* archive, const KvPackEntry* entry, const wchar_t* destDir,
                                       const wchar_t* fileName);

/* The archive file's size in bytes; -1 for an invalid handle. */
KVPACK_API int64_t ArchiveGetSize(void* archive);
/* The sum of the entries' expanded sizes; -1 for an invalid handle. */
KVPACK_API int64_t ArchiveGetExpSize(void* archive);
/* The number of entries; -1 for an invalid handle. */
KVPACK_API int32_t ArchiveGetFileCount(void* archive);
/* Writes the library's version text (such as "KvPack 1.0 (libarchive 3.6.2)")
 * into buffer of chars wide characters, cut to fit. Returns 0 or an error code. */
KVPACK_API int32_t ArchiveGetVersionInfo(wchar_t* buffer, uint32_t chars);
/* Writes the text of an error code into buffer, which holds
 * KVPACK_ERROR_TEXT_CHARS wide characters (the text is cut to fit). */
KVPACK_API void ArchiveGetErrorMessageW(int32_t code, wchar_t* buffer);

#ifdef __cplusplus
}
#endif
