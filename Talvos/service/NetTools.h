#pragma once
// Network and system tools: URLs, TCP probe, ICMP echo, remote server
// information, the LAN group, operating-system names and local services.

#include "service/CIpAddress.h"
#include "service/INetworkInfo.h"
#include "service/IServiceStatus.h"

#include <cstdint>
#include <string>

// Splits "http[s]://host[:port]..." (scheme in any case, optional) into host,
// port and whether the scheme is the secure one. Without a port the scheme's
// port (443 or 80) is taken; a text without scheme needs a port. The port is
// the number after the last ":" (what follows the digits, a path, is ignored);
// without a port the host keeps what follows it.
bool SplitHttpUrl(const std::wstring& url, std::wstring& host, int& port, bool& secure);
// Host and port of a URL (corlibw CURLString); hasPort tells whether the URL
// named a port (port is 0 when it did not). False when the text is no URL.
bool SplitUrl(const std::wstring& url, std::wstring& host, int& port, bool& hasPort);

// True when a TCP connection to the address and port completes within the
// time-out (non-blocking connect, then the socket's error state). A refused
// connection gives false as soon as it is refused.
bool TestTcpConnect(const CIpAddress& address, int port, uint32_t timeoutMs);

// ICMP echo through an ICMP datagram socket (net.ipv4.ping_group_range must
// hold the process's group), else a raw socket where the process may open
// one. LoadIcmpLibrary tells whether either can be opened.
bool LoadIcmpLibrary();
void UnloadIcmpLibrary();
// One echo with the 27 bytes "abcdefghijklmnopqrstuvwxyz\0", TTL 64, waiting
// up to 1000 ms; true when the reply came. False when no ICMP socket can be
// opened.
bool PingHost(const CIpAddress& address);
inline bool PingAddress(const CIpAddress& address) { return PingHost(address); }

// Installs the Samba implementation of the network information (rpcclient
// for server information, smb.conf for the workgroup), first removing one
// installed before; true. Nothing needs loading on this platform, so it cannot
// fail: a query that cannot be answered (no Samba client tools, the computer
// refuses) reports its own error code.
bool LoadNetapi32();
// False when nothing was installed.
bool UnloadNetapi32();
// Installs an implementation (owned by the caller; null removes it).
void SetNetworkInfo(INetworkInfo* info);

// The OS name of a computer from its server information; 0, or the error
// code of the query with name untouched (50 when nothing is installed).
uint32_t GetRemoteOsVersion(const std::wstring& host, std::wstring& osName);
// The same asked with an account (empty login: the server account's own).
uint32_t GetRemoteOsVersionAs(const std::wstring& host, const std::wstring& login, const std::wstring& password,
                              std::wstring& osName);
// The LAN group of this computer; false when it cannot be told.
bool GetLocalWorkgroupName(std::wstring& name);

// "Dos", "Windows", "Windows NT", "OSF", "VMS" for 300 .. 700, else "Unknown".
std::wstring GetOsPlatformName(uint32_t platformId);
// The display name of an operating system from its server information.
std::wstring GetOsDisplayName(uint32_t platformId, uint32_t type, uint32_t major, uint32_t minor);

// Whether a local service runs: the Windows name is mapped to this
// computer's service ("Browser" is Samba's nmbd) and asked of systemd.
bool IsServiceRunning(const std::wstring& serviceName);
// Installs the source of service states (owned by the caller; null goes back
// to the systemd one).
void SetServiceStatus(IServiceStatus* status);
