/*
 * Builds the list of network adapters from the registry and writes each one out as name=value
 * lines. ReadFromRegistry walks the network class found under sNetworkNT. For each adapter key,
 * its Connection subkey gives the name, PnP instance and media subtype, and the instance's Enum
 * key gives the description. The Tcpip adapter key lists IpConfig entries, each naming a Services
 * key from which one adapter's TCP/IP and link values are read. When that yields nothing,
 * ReadOlderLayout reads the older Class\Net layout and looks up each device's class under
 * sNetworkEnum. One TMyRegistry is reused for every key, so subkey names are copied out before a
 * key is closed and the next opened.
 */
#include "NetworkAdapters.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "brmRegistry.h"

namespace {

// Paths under HKEY_LOCAL_MACHINE, each ending in a backslash so a subkey name can be appended
// directly, as in kServices + entry + "\\".
constexpr const char* kTcpipAdapters = "\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Adapters\\";
constexpr const char* kServices = "\\SYSTEM\\CurrentControlSet\\Services\\";
constexpr const char* kDeviceEnum = "\\SYSTEM\\CurrentControlSet\\Enum\\";
constexpr const char* kOlderNetClass = "\\SYSTEM\\CurrentControlSet\\Services\\Class\\Net\\";

// Reads a value into a field only when it is there.
void ReadStringIf(TMyRegistry& reg, const char* name, std::string& field) {
  // A missing value leaves the field as it was, so callers preset defaults such as 0 or an empty
  // string. A value stored with another type fails inside the registry layer, not here.
  if (reg.ValueExists(name)) field = reg.ReadString(name);
}
void ReadMultiIf(TMyRegistry& reg, const char* name, std::string& field) {
  if (reg.ValueExists(name)) field = reg.ReadMultiString(name);
}
void ReadIntegerIf(TMyRegistry& reg, const char* name, int32_t& field) {
  if (reg.ValueExists(name)) field = reg.ReadInteger(name);
}

// A "name=value" line for a value that is set.
void AddIfSet(TStringList& sl, const char* name, const std::string& value) {
  // Empty values are left out entirely, so a reader of the list cannot tell an empty setting from
  // a missing one.
  if (!value.empty()) sl.Add(std::string(name) + "=" + value);
}

// " (1.5 MiB)" for a count of bytes from 1 KiB up, "" below.
std::string BinarySize(const std::string& bytes) {
  // Example: "1572864" is 1536 after the first division, which is still at least 1024, so it is
  // divided again to 1.5 with unit 1, giving " (1.5 MiB)". "1000" is below 1024 and gives "".
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double size = std::strtod(bytes.c_str(), nullptr);
  if (size < 1024) return "";
  size_t unit = 0;
  // The loop stops at the last unit, so sizes beyond it are shown as a large EiB count instead of
  // indexing past the table.
  for (size /= 1024; size >= 1024 && unit + 1 < std::size(kUnits); size /= 1024) ++unit;
  char text[32];
  std::snprintf(text, sizeof text, " (%.1f %s)", size, kUnits[unit]);
  return text;
}

// Copies the subkey names of the key currently open in reg. The caller must open the key first and
// may close it right after, since the names come back by value.
std::vector<std::string> KeyNames(TMyRegistry& reg) {
  TStringList names;
  reg.GetKeyNames(names);
  return names.Lines();
}

}  // namespace

// Casting to unsigned makes the shifts fill with zeros. Digits run from the top nibble (shift 28)
// down, always eight of them: -1 gives "0xFFFFFFFF", 255 gives "0x000000FF".
std::string HexDword(int32_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  const auto v = static_cast<uint32_t>(value);
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(v >> shift) & 0xF];
  return text;
}

void TNetworkAdapter::Assign(const TNetworkAdapter& Source) {
  // Copying the whole object would also copy Source's FOwner, so the target's owner is saved and
  // put back. An adapter therefore stays tied to the collection it was made in.
  TNetworkAdapters* owner = FOwner;
  *this = Source;
  FOwner = owner;
}

void TNetworkAdapter::AssignToStrings(TStringList& sl) const {
  // These identity lines are written even when empty, unlike the settings added through AddIfSet.
  sl.Add("Name=" + FName);
  sl.Add("Adapter=" + FAdapter);
  sl.Add("AdapterID=" + FAdapterID);
  sl.Add("PnpInstanceID=" + FPnpInstanceID);
  sl.Add("MediaSubType=" + HexDword(FMediaSubType));
  AddIfSet(sl, "IPAddress", FIPAddress);
  AddIfSet(sl, "SubnetMask", FSubnetMask);
  AddIfSet(sl, "DefaultGateway", FDefaultGateway);
  AddIfSet(sl, "NameServer", FNameServer);
  AddIfSet(sl, "Domain", FDomain);
  // EnableDHCP itself is always written; the Dhcp settings follow only when it is above 0, so 0 or
  // a negative value hides them even if they hold text.
  sl.Add("EnableDHCP=" + HexDword(FEnableDHCP));
  if (FEnableDHCP > 0) {
    AddIfSet(sl, "DhcpServer", FDhcpServer);
    AddIfSet(sl, "DhcpIPAddress", FDhcpIPAddress);
    AddIfSet(sl, "DhcpSubnetMask", FDhcpSubnetMask);
    AddIfSet(sl, "DhcpDefaultGateway", FDhcpDefaultGateway);
    AddIfSet(sl, "DhcpNameServer", FDhcpNameServer);
    AddIfSet(sl, "DhcpDomain", FDhcpDomain);
  }
  AssignLinkDetails(sl);
}

void TNetworkAdapter::AssignLinkDetails(TStringList& sl) const {
  AddIfSet(sl, "IPv6 Address", FIPv6Address);
  AddIfSet(sl, "IPv6 Default Gateway", FIPv6DefaultGateway);
  AddIfSet(sl, "Hardware Address", FHardwareAddress);
  AddIfSet(sl, "State", FOperState);
  // MTU and speed use 0 for unknown, so only positive values produce a line.
  if (FMTU > 0) sl.Add("MTU=" + std::to_string(FMTU));
  // Example: 1000 with "full" gives "Speed=1000 Mb/s, full duplex"; 100 with an empty duplex gives
  // "Speed=100 Mb/s".
  if (FLinkSpeed > 0)
    sl.Add("Speed=" + std::to_string(FLinkSpeed) + " Mb/s" +
           (FDuplex.empty() ? "" : ", " + FDuplex + " duplex"));
  // A counter line needs both the byte and the packet text. The size suffix is computed from the
  // decimal byte text, e.g. "Received=1572864 bytes (1.5 MiB), 12 packets".
  const auto counters = [&](const char* name, const std::string& bytes,
                            const std::string& packets) {
    if (!bytes.empty() && !packets.empty())
      sl.Add(std::string(name) + "=" + bytes + " bytes" + BinarySize(bytes) + ", " + packets +
             " packets");
  };
  counters("Received", FReceivedBytes, FReceivedPackets);
  counters("Sent", FSentBytes, FSentPackets);
}

TNetworkAdapter& TNetworkAdapters::Add() {
  // Adapters are held by unique_ptr, so the returned reference stays valid when later additions
  // grow the vector, until Clear removes it.
  items_.push_back(std::make_unique<TNetworkAdapter>(this));
  return *items_.back();
}

void TNetworkAdapters::ReadFromRegistry() {
  // Clearing first means any early return below leaves an empty collection, not the previous
  // contents.
  Clear();
  TMyRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  const auto open = [&](const std::string& path) { return reg.OpenKeyReadOnly(path, false, false); };
  // Returning here, or at the empty netClass check, skips the older layout too. The fallback at
  // the end runs only when a Net class key was found.
  if (!open(sNetworkNT)) return;
  const std::vector<std::string> classes = KeyNames(reg);
  reg.CloseKey();
  std::string netClass;
  for (const std::string& c : classes) {
    if (!open(sNetworkNT + c + "\\")) continue;
    // The loop does not stop at a match: if several classes carry Class=Net, the last one listed
    // wins.
    if (reg.ValueExists("Class") && reg.ReadString("Class") == "Net") netClass = c;
    reg.CloseKey();
  }
  if (netClass.empty()) return;

  if (open(sNetworkNT + netClass + "\\")) {
    const std::vector<std::string> ids = KeyNames(reg);
    reg.CloseKey();
    for (const std::string& id : ids) {
      std::string name, instance, description;
      int32_t mediaSubType = 0;
      // Values absent from the Connection key stay empty or 0, and the adapter is still read from
      // its IpConfig entries.
      if (open(sNetworkNT + netClass + "\\" + id + "\\Connection\\")) {
        ReadStringIf(reg, "Name", name);
        ReadStringIf(reg, "PnpInstanceID", instance);
        ReadIntegerIf(reg, "MediaSubType", mediaSubType);
        reg.CloseKey();
      }
      // Without a PnP instance no Enum key is opened, and the description stays empty.
      if (!instance.empty() && open(kDeviceEnum + instance + "\\")) {
        ReadStringIf(reg, "DeviceDesc", description);
        reg.CloseKey();
      }
      std::string ipConfig;
      if (open(kTcpipAdapters + id + "\\")) {
        ReadMultiIf(reg, "IpConfig", ipConfig);
        reg.CloseKey();
      }
      TStringList entries;
      // IpConfig is a multi-string. Each of its lines names one Services subkey, and each such
      // entry becomes a separate adapter that shares the identity read above; IpConfigCount
      // records how many lines there were.
      entries.SetText(ipConfig);
      for (const std::string& entry : entries.Lines()) {
        // An entry whose Services key cannot be opened adds no adapter, but it is still counted in
        // its siblings' IpConfigCount.
        if (!open(kServices + entry + "\\")) continue;
        // Listed only when every value could be read: a value of the wrong
        // type ends the reading with its error, and leaves no adapter
        // half-read behind.
        auto adapter = std::make_unique<TNetworkAdapter>(this);
        TNetworkAdapter& a = *adapter;
        a.FAdapter = description;
        a.FAdapterID = id;
        a.FName = name;
        a.FPnpInstanceID = instance;
        a.FMediaSubType = mediaSubType;
        a.FIpConfigCount = static_cast<int32_t>(entries.Count());
        ReadIntegerIf(reg, "EnableDHCP", a.FEnableDHCP);
        ReadMultiIf(reg, "DefaultGateway", a.FDefaultGateway);
        ReadMultiIf(reg, "DhcpDefaultGateway", a.FDhcpDefaultGateway);
        ReadStringIf(reg, "DhcpDomain", a.FDhcpDomain);
        ReadStringIf(reg, "DhcpIPAddress", a.FDhcpIPAddress);
        ReadStringIf(reg, "DhcpNameServer", a.FDhcpNameServer);
        ReadStringIf(reg, "DhcpServer", a.FDhcpServer);
        ReadStringIf(reg, "DhcpSubnetMask", a.FDhcpSubnetMask);
        ReadStringIf(reg, "Domain", a.FDomain);
        ReadMultiIf(reg, "IPAddress", a.FIPAddress);
        ReadStringIf(reg, "NameServer", a.FNameServer);
        ReadMultiIf(reg, "SubnetMask", a.FSubnetMask);
        ReadMultiIf(reg, "IPv6Address", a.FIPv6Address);
        ReadMultiIf(reg, "IPv6DefaultGateway", a.FIPv6DefaultGateway);
        ReadStringIf(reg, "HardwareAddress", a.FHardwareAddress);
        ReadStringIf(reg, "OperState", a.FOperState);
        ReadIntegerIf(reg, "MTU", a.FMTU);
        ReadIntegerIf(reg, "LinkSpeed", a.FLinkSpeed);
        ReadStringIf(reg, "Duplex", a.FDuplex);
        ReadStringIf(reg, "ReceivedBytes", a.FReceivedBytes);
        ReadStringIf(reg, "ReceivedPackets", a.FReceivedPackets);
        ReadStringIf(reg, "SentBytes", a.FSentBytes);
        ReadStringIf(reg, "SentPackets", a.FSentPackets);
        items_.push_back(std::move(adapter));
      }
    }
  }
  // Falls back only when the newer layout yielded no adapter, so items_ is empty when
  // ReadOlderLayout starts.
  if (Count() == 0) ReadOlderLayout();
}

void TNetworkAdapters::ReadOlderLayout() {
  TMyRegistry reg;
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  const auto open = [&](const std::string& path) { return reg.OpenKeyReadOnly(path, false, false); };
  // Each subkey of the older class key becomes one adapter, named by DriverDesc, which also serves
  // as its Adapter text. No TCP/IP values are read in this layout.
  if (!open(kOlderNetClass)) return;
  const std::vector<std::string> keys = KeyNames(reg);
  reg.CloseKey();
  for (const std::string& k : keys) {
    if (!open(kOlderNetClass + k + "\\")) continue;
    auto adapter = std::make_unique<TNetworkAdapter>(this);
    TNetworkAdapter& a = *adapter;
    ReadStringIf(reg, "DriverDesc", a.FName);
    a.FAdapter = a.FName;
    ReadStringIf(reg, "MatchingDeviceId", a.FPnpInstanceID);
    reg.CloseKey();
    items_.push_back(std::move(adapter));
  }
  // A second pass finds each device's class. MatchingDeviceId is split at its last backslash into
  // a folder under sNetworkEnum and a device name: "a\b" gives path sNetworkEnum + "a\" and device
  // "b", and an id without a backslash is all device.
  for (size_t index = 0; index < items_.size(); ++index) {
    TNetworkAdapter& a = *items_[index];
    const std::string& id = a.FPnpInstanceID;
    const size_t last = id.rfind('\\');
    const std::string path = std::string(sNetworkEnum) + (last == std::string::npos ? "" : id.substr(0, last + 1));
    const std::string device = last == std::string::npos ? id : id.substr(last + 1);
    if (!open(path)) continue;
    const std::vector<std::string> subkeys = KeyNames(reg);
    reg.CloseKey();
    for (const std::string& s : subkeys) {
      // Every subkey whose name starts with the device name matches, and an empty id matches them
      // all. Each match's first instance is read, so the last match holding a ClassGUID sets
      // AdapterID.
      if (s.compare(0, device.size(), device) != 0) continue;
      if (!open(path + s)) continue;
      const std::vector<std::string> instances = KeyNames(reg);
      reg.CloseKey();
      // Only the first instance subkey is consulted; a matching folder without instances is
      // skipped.
      if (instances.empty() || !open(path + s + "\\" + instances.front())) continue;
      try {
        ReadStringIf(reg, "ClassGUID", a.FAdapterID);
      } catch (...) {
        // An adapter whose class cannot be read is left out; the error is
        // passed on.
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
        throw;
      }
      reg.CloseKey();
    }
  }
}
