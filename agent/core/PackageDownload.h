#pragma once
// Fetching a product's package from the update manager instead of the
// management server (agent.ini general/packages_from_pov).
//
// The update manager keeps each product's package gzip-compressed under
// "/upd/pkg/down/packages/package<product id>/<setup name>.gz". The agent
// takes the host and the port of communication/update_uri (port 80 when the
// URI names none; the URI's own path and scheme play no part), resolves the
// host to an IPv4 address, downloads the compressed package over plain HTTP
// into "<setup name>.gz" of the product's setup directory and unpacks it
// there into "<setup name>", where the installation looks for the package.
//
// Both files are written under a temporary name beside them and renamed
// when complete, so a failed download or unpack never leaves a partial file
// under the final name. Every failure is an Exception whose text names the
// URL or the file: an update_uri without a host, a refused or broken
// connection, an answer other than HTTP 200, data that is not
// gzip-compressed or is damaged, a file that cannot be written (code -1),
// and a host that does not resolve to an IPv4 address (the resolver's code).

#include "corlibw/CPathString.h"

#include <cstdint>
#include <string>

// The URL of a product's package on the update manager named by updateUri:
// "http://<host>:<port>/upd/pkg/down/packages/package<id>/<setup name>.gz",
// the setup name percent-encoded where a URL path needs it.
std::string PackageDownloadUrl(const std::wstring& updateUri, uint32_t productId, const std::wstring& setupName);

// Downloads the package of productId from the update manager of updateUri
// into setupDirectory and unpacks it there as setupName (a plain file name,
// checked by the caller).
void downloadProductPackage(const std::wstring& updateUri, uint32_t productId, const std::wstring& setupName,
                            const CPathString& setupDirectory);

// Decompresses the gzip file source into the file target (replaced).
void UnpackGzipFile(const CPathString& source, const CPathString& target);
