/*
 * Builds a read-only registry tree of CurrentControlSet from the running system. Netlink supplies
 * links and addresses, the route file IPv4 default gateways, the resolver file name servers and
 * domain, lease files DHCP settings, and /sys and udev data each device. MakeLiveCurrentControlSet
 * writes them as class, Enum and TCP/IP keys per adapter. MachineLiveHive caches one tree per
 * provider, and a process-wide provider slot under a mutex decides what CurrentLiveHive returns.
 */
#include "plLiveSystemHive.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "plNetlink.h"
#include "plRegistry.h"

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A small text file, or "" (files of /sys and /run are small): at most
// 64 KiB are read, without filling a buffer of that size first.
std::string ReadSmallFile(const std::string& path) {
  // O_NONBLOCK keeps a FIFO or device at the path from holding the caller: a read that would wait
  // fails and ends the loop with what was read. Reads cut by a signal are retried.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return "";
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (text.size() >= 65536) {
      text.resize(65536);
      break;
    }
  }
  ::close(fd);
  return text;
}

// Every byte up to and including space counts as blank, so tabs, carriage returns and newlines go
// too.
std::string Trimmed(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') ++i;
  return s.substr(i);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Dotted(const in_addr& a) {
  char buf[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

// One network interface as the system reports it.
struct TInterface {
  TNetlinkLink link;
  // The hardware address as the adapter's key name is made from
  // ("AA-BB-..."), so that the key stays the one it always was.
  std::string keyHardwareAddress;
  std::vector<std::string> addresses, masks, gateways, ipv6Addresses;
  const std::string& name() const { return link.name; }
};

// Prefix 24: ~0 shifted left by 8 is 0xFFFFFF00, which htonl puts in network order, giving
// 255.255.255.0. Zero is handled apart because shifting a 32-bit value by 32 is undefined; lengths
// above 32 count as 32.
std::string MaskOfPrefix(unsigned prefixLength) {
  in_addr mask{};
  mask.s_addr = prefixLength == 0 ? 0 : htonl(~uint32_t{0} << (32 - std::min(prefixLength, 32u)));
  return Dotted(mask);
}

std::vector<TInterface> ReadInterfaces() {
  std::vector<TInterface> interfaces;
  for (TNetlinkLink& link : ReadNetlinkLinks()) {
    // Colons become dashes and hex letters upper case, 23 characters being eight bytes in colon
    // form: "aa:bb:cc" gives "AA-BB-CC".
    TInterface it;
    // Of at most 8 bytes, as the key names were always made.
    for (const char c : link.hardwareAddress.substr(0, 23))
      it.keyHardwareAddress += c == ':' ? '-' : (c >= 'a' && c <= 'f') ? char(c - 'a' + 'A') : c;
    // IPv4 addresses and masks are parallel lists, entry n of one matching entry n of the other;
    // IPv6 ones keep their prefix, as "fe80::1/64".
    for (const TNetlinkAddress& a : link.addresses) {
      if (a.family == AF_INET) {
        it.addresses.push_back(a.address);
        it.masks.push_back(MaskOfPrefix(a.prefixLength));
      } else {
        it.ipv6Addresses.push_back(a.address + "/" + std::to_string(a.prefixLength));
      }
    }
    it.link = std::move(link);
    interfaces.push_back(std::move(it));
  }
  return interfaces;
}

// Default gateways per interface from the kernel's IPv4 routing table.
void ReadGateways(const std::string& procRoute, std::vector<TInterface>& interfaces) {
  std::unordered_map<std::string, TInterface*> byName;
  for (TInterface& it : interfaces) byName.emplace(it.name(), &it);
  const std::vector<std::string> lines = Lines(ReadSmallFile(procRoute));
  // The first line holds column titles; lines with fewer than eight fields are skipped.
  for (size_t i = 1; i < lines.size(); ++i) {
    std::istringstream f(lines[i]);
    std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
    if (!(f >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask))
      continue;
    if (destination != "00000000" || mask != "00000000") continue;
    in_addr a{};
    // The hex number goes into s_addr as it stands, with no byte swap; gateways of interfaces not
    // in the list are dropped.
    a.s_addr = static_cast<in_addr_t>(std::stoul(gateway, nullptr, 16));
    if (const auto found = byName.find(iface); found != byName.end())
      found->second->gateways.push_back(Dotted(a));
  }
}

// The name servers and domain of the system's resolver.
void ReadResolver(const std::string& resolvConf, std::string& nameServers, std::string& domain) {
  // Only the first word after each keyword counts. Name servers join into a comma-separated list;
  // a domain line always sets the domain, a search line only while none is set, so a domain line
  // wins over a search line in either order.
  for (const std::string& raw : Lines(ReadSmallFile(resolvConf))) {
    std::istringstream f(raw);
    std::string word, value;
    f >> word >> value;
    if (word == "nameserver" && !value.empty())
      nameServers += (nameServers.empty() ? "" : ",") + value;
    else if ((word == "domain" || (word == "search" && domain.empty())) && !value.empty())
      domain = value;
  }
}

// The DHCP settings of an interface from its lease file, when there is one.
struct TLease {
  bool found = false;
  std::string address, mask, server, nameServers, domain;
  std::vector<std::string> routers;
};

// systemd-networkd and NetworkManager: KEY=value lines.
void ReadKeyValueLease(const std::string& text, TLease& lease) {
  // Keys match exactly and values are trimmed; a repeated key keeps its last value, except ROUTER,
  // whose blank-separated addresses all append.
  for (const std::string& line : Lines(text)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = Trimmed(line.substr(eq + 1));
    if (key == "ADDRESS") lease.address = value;
    if (key == "NETMASK") lease.mask = value;
    if (key == "SERVER_ADDRESS") lease.server = value;
    if (key == "DNS") lease.nameServers = value;
    if (key == "DOMAINNAME") lease.domain = value;
    if (key == "ROUTER") {
      std::istringstream r(value);
      for (std::string router; r >> router;) lease.routers.push_back(router);
    }
  }
  lease.found = true;
}

// dhclient: the last "lease { ... }" block of the interface.
void ReadDhclientLease(const std::string& text, const std::string& iface, TLease& lease) {
  // Each "lease {" starts a fresh block, kept at its closing brace only when an interface line
  // inside it named iface, so the last such block in the file wins.
  TLease current;
  bool forInterface = false;
  for (std::string line : Lines(text)) {
    line = Trimmed(line);
    if (!line.empty() && line.back() == ';') line.pop_back();
    // The value after the keyword, trimmed and without double quotes.
    const auto value = [&](const std::string& prefix) {
      std::string v = Trimmed(line.substr(prefix.size()));
      v.erase(std::remove(v.begin(), v.end(), '"'), v.end());
      return v;
    };
    if (line.rfind("lease {", 0) == 0) {
      current = {};
      forInterface = false;
    } else if (line.rfind("interface ", 0) == 0) {
      forInterface = value("interface ") == iface;
    } else if (line.rfind("fixed-address ", 0) == 0) {
      current.address = value("fixed-address ");
    } else if (line.rfind("option subnet-mask ", 0) == 0) {
      current.mask = value("option subnet-mask ");
    } else if (line.rfind("option dhcp-server-identifier ", 0) == 0) {
      current.server = value("option dhcp-server-identifier ");
    } else if (line.rfind("option domain-name-servers ", 0) == 0) {
      current.nameServers = value("option domain-name-servers ");
    } else if (line.rfind("option domain-name ", 0) == 0) {
      current.domain = value("option domain-name ");
    } else if (line.rfind("option routers ", 0) == 0) {
      std::istringstream r(value("option routers "));
      for (std::string router; std::getline(r, router, ',');)
        current.routers.push_back(Trimmed(router));
    } else if (line == "}" && forInterface) {
      lease = current;
      lease.found = true;
    }
  }
}

// The files of the lease folders, listed once for all interfaces.
std::vector<std::filesystem::path> ListLeaseFiles(const TLiveSystemSources& sources) {
  // The error_code form makes a missing folder add nothing instead of throwing.
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const std::string& folder : sources.leaseFolders)
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      files.push_back(entry.path());
  return files;
}

// A systemd-networkd file matches by having the interface index as its name, such as "2"; a file
// named "dhclient...leases" is searched for the interface's blocks. Several files can match, each
// later one overwriting the fields it sets.
TLease ReadLease(const std::vector<std::filesystem::path>& leaseFiles, const TInterface& it) {
  TLease lease;
  for (const std::filesystem::path& path : leaseFiles) {
    const std::string name = path.filename().string();
    const bool networkd = name == std::to_string(it.link.index);
    const bool manager = name.rfind("internal-", 0) == 0 && name.size() > it.name().size() + 6 &&
                         name.compare(name.size() - it.name().size() - 6, std::string::npos,
                                      "-" + it.name() + ".lease") == 0;
    if (networkd || manager) ReadKeyValueLease(ReadSmallFile(path.string()), lease);
    if (name.rfind("dhclient", 0) == 0 && name.size() > 7 &&
        name.compare(name.size() - 7, 7, ".leases") == 0)
      ReadDhclientLease(ReadSmallFile(path.string()), it.name(), lease);
  }
  return lease;
}

// The device of an interface: its instance path, description and media
// subtype (1 Ethernet, 2 wireless, 3 loopback, 0 anything else).
struct TDevice {
  std::string instancePath, description;
  uint32_t mediaSubType = 0;
};

TDevice ReadDevice(const TLiveSystemSources& sources, const TInterface& it) {
  TDevice d;
  const std::string sys = sources.sysClassNet + it.name() + "/";
  const auto exists = [](const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
  };
  // ARPHRD_LOOPBACK and ARPHRD_ETHER; wireless links are Ethernet to the
  // kernel.
  const bool wireless = it.link.type == 1 && (exists(sys + "wireless") || exists(sys + "phy80211"));
  // E.g. type 1 with a wireless entry gives 2, type 1 without gives 1, 772 gives 3, any other type
  // 0.
  d.mediaSubType = it.link.type == 772 ? 3 : wireless ? 2 : it.link.type == 1 ? 1 : 0;
  // Virtual links (loopback, veth, bridges, tunnels) have no device: the
  // paths below are only resolved for those that do.
  std::filesystem::path device;
  std::string driver, vendor, product;
  if (exists(sys + "device")) {
    std::error_code ec;
    // The device entry links into the device tree; its resolved path names bus folder and device,
    // and the driver link's target folder names the driver, looked up only when the device path
    // resolved.
    device = std::filesystem::canonical(sys + "device", ec);
    if (!ec) driver = std::filesystem::canonical(sys + "device/driver", ec).filename().string();
    vendor = Trimmed(ReadSmallFile(sys + "device/vendor"));
    product = Trimmed(ReadSmallFile(sys + "device/device"));
  }
  // The vendor and device files hold "0x" and four hex digits; the "0x" is dropped.
  if (!device.empty() && vendor.size() == 6 && product.size() == 6) {
    // PCI\VEN_8086&DEV_100E\0000:00:03.0, as Windows names PCI devices.
    d.instancePath = "PCI\\VEN_" + Upper(vendor.substr(2)) + "&DEV_" + Upper(product.substr(2)) +
                     "\\" + device.filename().string();
  } else if (!device.empty()) {
    // Other buses: the upper-cased parent folder name, a backslash, and the device folder name.
    d.instancePath =
        Upper(device.parent_path().filename().string()) + "\\" + device.filename().string();
  } else {
    d.instancePath = "ROOT\\NET\\" + it.name();
  }
  // The model from the hardware database, else the driver, else what kind
  // of interface it is.
  for (const std::string& line :
       Lines(ReadSmallFile(sources.udevData + "n" + std::to_string(it.link.index))))
    if (line.rfind("E:ID_MODEL_FROM_DATABASE=", 0) == 0) d.description = line.substr(25);
  // The loop above read the udev record from the file "n" plus the link index, keeping the last
  // model line, 25 being its prefix length. Without one, the driver name, then a text by media
  // subtype.
  if (d.description.empty()) d.description = driver;
  if (d.description.empty())
    d.description =
        d.mediaSubType == 3 ? "Software Loopback Interface" : "Virtual network interface";
  return d;
}

// What `ip` shows of a link beyond its IPv4 settings: IPv6 addresses with
// their prefix lengths and the IPv6 default gateways (multi-strings, in the
// kernel's order), hardware address, operational state, MTU, speed and
// duplex where the driver reports them, and the traffic counters.
void WriteLinkDetails(const TLiveSystemSources& sources, const TInterface& it, TLiveKey& settings) {
  const TNetlinkLink& link = it.link;
  settings.SetMultiString("IPv6Address", it.ipv6Addresses);
  settings.SetMultiString("IPv6DefaultGateway", link.ipv6Gateways);
  if (!link.hardwareAddress.empty()) settings.SetString("HardwareAddress", link.hardwareAddress);
  settings.SetString("OperState", link.operState);
  settings.SetDword("MTU", link.mtu);
  // Drivers without a speed report -1 or fail the read; a link that is
  // down has none either.
  const std::string sys = sources.sysClassNet + it.name() + "/";
  const std::string speed = Trimmed(ReadSmallFile(sys + "speed"));
  // Up to nine digits keeps the number below 2^32, so the cast cannot cut it; "-1" fails the digit
  // test and 0 is left out. Duplex is only written beside a valid speed.
  if (!speed.empty() && speed.size() <= 9 &&
      speed.find_first_not_of("0123456789") == std::string::npos && std::stoul(speed) > 0) {
    settings.SetDword("LinkSpeed", static_cast<uint32_t>(std::stoul(speed)));
    const std::string duplex = Trimmed(ReadSmallFile(sys + "duplex"));
    if (duplex == "full" || duplex == "half") settings.SetString("Duplex", duplex);
  }
  // Counters outgrow a DWORD: decimal text.
  settings.SetString("ReceivedBytes", std::to_string(link.rxBytes));
  settings.SetString("ReceivedPackets", std::to_string(link.rxPackets));
  settings.SetString("SentBytes", std::to_string(link.txBytes));
  settings.SetString("SentPackets", std::to_string(link.txPackets));
}

struct TProviderState {
  std::mutex mutex;
  TLiveHiveProvider provider = MachineLiveHive();
};

TProviderState& Provider() {
  // Built once on first use, even when threads reach it together, starting with a machine
  // provider.
  static TProviderState state;
  return state;
}

}  // namespace

const TLiveKey* TLiveKey::Find(const std::string& subkey) const {
  const auto it = subkeys.find(Upper(subkey));
  return it == subkeys.end() ? nullptr : it->second.get();
}

// ASCII letter case does not count; of two values with one name, the first added is found.
const TLiveValue* TLiveKey::Value(const std::string& value) const {
  // A key has a few dozen values at most; the names are compared in place.
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
  for (const auto& [name, v] : values)
    if (name.size() == value.size() &&
        std::equal(name.begin(), name.end(), value.begin(),
                   [&](char a, char b) { return upper(a) == upper(b); }))
      return &v;
  return nullptr;
}

// Walks the path part by part: each missing level keeps the part's spelling as its name and its
// upper-case form as the map key, so a later Add in another case reuses it. Empty parts from
// leading, trailing or doubled backslashes are skipped; an empty path returns this key.
TLiveKey& TLiveKey::Add(const std::string& path) {
  TLiveKey* key = this;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    auto& slot = key->subkeys[Upper(part)];
    if (!slot) {
      slot = std::make_unique<TLiveKey>();
      slot->name = part;
    }
    key = slot.get();
  }
  return *key;
}

void TLiveKey::SetString(const std::string& value, const std::string& text) {
  // Values are appended, never replaced, so setting a name twice keeps both. "eth0" is stored as
  // five bytes with its zero.
  values.emplace_back(value, TLiveValue{REG_SZ, text + std::string(1, '\0')});
}

void TLiveKey::SetDword(const std::string& value, uint32_t number) {
  std::string data(4, '\0');
  std::memcpy(data.data(), &number, 4);
  values.emplace_back(value, TLiveValue{REG_DWORD, data});
}

void TLiveKey::SetMultiString(const std::string& value, const std::vector<std::string>& texts) {
  std::string data;
  // E.g. {"a", "b"} gives a\0b\0\0, five bytes; an empty list gives one zero byte.
  for (const std::string& t : texts) data += t + std::string(1, '\0');
  data += std::string(1, '\0');
  values.emplace_back(value, TLiveValue{REG_MULTI_SZ, data});
}

// Joining with "|" keeps ("ab", "c") and ("a", "bc") apart. h2 starts from another seed and adds 7
// each step, so the hashes differ; the first three groups take all 64 bits of h1, the last two all
// of h2, and the 38 characters with their terminating zero fit in text.
std::string InterfaceGuid(const std::string& name, const std::string& hardwareAddress) {
  // Two FNV-1a hashes of name and address make 128 stable bits.
  uint64_t h1 = 14695981039346656037ull, h2 = 1099511628211ull * 31;
  for (const char c : name + "|" + hardwareAddress) {
    h1 = (h1 ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    h2 = (h2 ^ static_cast<unsigned char>(c)) * 1099511628211ull + 7;
  }
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(h1 >> 32),
                static_cast<unsigned>((h1 >> 16) & 0xFFFF), static_cast<unsigned>(h1 & 0xFFFF),
                static_cast<unsigned>(h2 >> 48),
                static_cast<unsigned long long>(h2 & 0xFFFFFFFFFFFFull));
  return text;
}

std::shared_ptr<const TLiveKey> MakeLiveCurrentControlSet(const TLiveSystemSources& sources) {
  auto root = std::make_shared<TLiveKey>();
  root->name = "CurrentControlSet";
  TLiveKey& network = root->Add("Control\\Network");
  network.Add(kNetClassGuid).SetString("Class", "Net");
  // Windows has further classes beside the adapters' one.
  network.Add("{4D36E973-E325-11CE-BFC1-08002BE10318}").SetString("Class", "NetClient");
  TLiveKey& adapters = network.Add(kNetClassGuid);
  TLiveKey& services = root->Add("Services");
  TLiveKey& tcpipAdapters = services.Add("Tcpip\\Parameters\\Adapters");

  // Resolver settings, lease file list and gateways are read once for all interfaces; gateways
  // need the interface list first, as they attach to it by name.
  std::string nameServers, domain;
  ReadResolver(sources.resolvConf, nameServers, domain);
  std::vector<TInterface> interfaces = ReadInterfaces();
  const std::vector<std::filesystem::path> leaseFiles = ListLeaseFiles(sources);
  ReadGateways(sources.procRoute, interfaces);
  for (const TInterface& it : interfaces) {
    const std::string guid = InterfaceGuid(it.name(), it.keyHardwareAddress);
    const TDevice device = ReadDevice(sources, it);
    // Connection sits under the class key at the adapter's GUID; the instance path's backslashes
    // make several levels under Enum, as PCI\VEN_...\0000:00:03.0.
    TLiveKey& connection = adapters.Add(guid + "\\Connection");
    connection.SetString("Name", it.name());
    connection.SetString("PnpInstanceID", device.instancePath);
    connection.SetDword("MediaSubType", device.mediaSubType);
    root->Add("Enum\\" + device.instancePath).SetString("DeviceDesc", device.description);

    const std::string entry = "Tcpip\\Parameters\\Interfaces\\" + guid;
    tcpipAdapters.Add(guid).SetMultiString("IpConfig", {entry});
    TLiveKey& settings = services.Add(entry);
    const TLease lease = ReadLease(leaseFiles, it);
    // DHCP reads as on only when a lease for the interface was found; the Dhcp values appear only
    // then.
    settings.SetDword("EnableDHCP", lease.found ? 1 : 0);
    settings.SetMultiString("IPAddress", it.addresses);
    settings.SetMultiString("SubnetMask", it.masks);
    settings.SetMultiString("DefaultGateway", it.gateways);
    settings.SetString("NameServer", nameServers);
    settings.SetString("Domain", domain);
    if (lease.found) {
      settings.SetString("DhcpIPAddress", lease.address);
      settings.SetString("DhcpSubnetMask", lease.mask);
      settings.SetString("DhcpServer", lease.server);
      settings.SetString("DhcpNameServer", lease.nameServers);
      settings.SetString("DhcpDomain", lease.domain);
      settings.SetMultiString("DhcpDefaultGateway", lease.routers);
    }
    WriteLinkDetails(sources, it, settings);
  }
  return root;
}

namespace {
std::atomic<unsigned> gMachineReadings{0};
}  // namespace

void RefreshMachineLiveHive() { ++gMachineReadings; }

TLiveHiveProvider MachineLiveHive() {
  // One tree serves the reads of a moment (a walk opens many keys); the
  // next moment sees the machine as it is then. Each provider keeps its own.
  struct TCache {
    std::mutex mutex;
    std::shared_ptr<const TLiveKey> tree;
    std::chrono::steady_clock::time_point made;
    unsigned reading = 0;
  };
  // Each call makes its own cache, shared by copies of the returned function. The lock is held
  // while building, so concurrent readers of one provider wait and then share the new tree; a
  // reader holding an older tree keeps it alive through its shared pointer.
  auto cache = std::make_shared<TCache>();
  return [cache] {
    std::lock_guard lock(cache->mutex);
    const auto now = std::chrono::steady_clock::now();
    const unsigned reading = gMachineReadings;
    // E.g. a tree made at t and read at t+2.5 s is made again, as is one made before a refresh.
    if (!cache->tree || now - cache->made > std::chrono::seconds(2) || cache->reading != reading) {
      cache->tree = MakeLiveCurrentControlSet();
      cache->made = now;
      cache->reading = reading;
    }
    return cache->tree;
  };
}

void SetLiveHiveProvider(TLiveHiveProvider provider) {
  std::lock_guard lock(Provider().mutex);
  Provider().provider = std::move(provider);
}

// The provider is copied under the lock and called outside it, so a slow build does not block
// SetLiveHiveProvider, and a provider replaced meanwhile stays alive until its call ends.
std::shared_ptr<const TLiveKey> CurrentLiveHive() {
  TLiveHiveProvider provider;
  {
    std::lock_guard lock(Provider().mutex);
    provider = Provider().provider;
  }
  return provider ? provider() : nullptr;
}
