/*
 * Tests that TNetworkAdapters builds its adapter list from registry keys. Each test fills a
 * private hive through TAdapterHive, runs ReadFromRegistry and compares the "Name=value" lines
 * each adapter writes through AssignToStrings. The first test covers the layout under
 * Control\Network, with its Connection keys, Tcpip IpConfig lists and interface keys. The second
 * covers a hive with no class marked "Net" and the older Services\Class\Net layout. The third
 * reads the live tree and checks that it refuses writes. TAdapterHive must outlive every read in
 * its test, because its destructor turns the live provider back on.
 */
#include <gtest/gtest.h>

#include "NetworkAdapters.h"
#include "RegistrySandbox.h"
#include "brmRegistry.h"
#include "plLiveSystemHive.h"

namespace {

using V = std::vector<std::string>;

// A machine hive of the test's own, with the live tree turned off so that
// hand-made keys stand under SYSTEM\CurrentControlSet.
struct TAdapterHive {
  TRegistrySandbox box;
  // An empty provider switches the live tree off, so only keys written by this fixture are seen.
  // The destructor reinstates MachineLiveHive for later tests, such as the live-tree one below.
  TAdapterHive() { SetLiveHiveProvider({}); }
  ~TAdapterHive() { SetLiveHiveProvider(MachineLiveHive()); }
  void String(const std::string& key, const std::string& name, const std::string& value) {
    // REG_SZ data carries its terminating NUL, so "Net" is stored as 4 bytes.
    Write(key, name, REG_SZ, value + std::string(1, '\0'));
  }
  void Dword(const std::string& key, const std::string& name, uint32_t value) {
    // Stores the four bytes of the value as they lie in memory. On a little-endian host that is
    // the REG_DWORD layout, so 1 becomes 01 00 00 00.
    Write(key, name, REG_DWORD, std::string(reinterpret_cast<const char*>(&value), 4));
  }
  void Multi(const std::string& key, const std::string& name, const V& values) {
    std::string data;
    // Each string ends in a NUL and the whole list gets one more, so {"a","b"} is stored as
    // a\0b\0\0.
    for (const auto& v : values) data += v + std::string(1, '\0');
    Write(key, name, REG_MULTI_SZ, data + std::string(1, '\0'));
  }
  void Write(const std::string& key, const std::string& name, DWORD type, const std::string& data) {
    HKEY h = 0;
    // ASSERT_EQ inside a void helper returns only from Write, not from the test. The key is
    // streamed into the message so that a failure names it.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &h, nullptr),
              ERROR_SUCCESS)
        << key;
    RegSetValueExA(h, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                   static_cast<DWORD>(data.size()));
    RegCloseKey(h);
  }
};

const std::string kNet = "SYSTEM\\CurrentControlSet\\Control\\Network\\";
// The class key whose Class value the tests set to "Net". The adapter subkeys {A}, {B} and {C} go
// below it.
const std::string kClass = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
// Per-adapter keys whose IpConfig list names interface keys relative to kServices.
const std::string kTcpip = "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters\\Adapters\\";
const std::string kServices = "SYSTEM\\CurrentControlSet\\Services\\";

// Flattens an adapter to its lines, in the order AssignToStrings writes them.
V Lines(const TNetworkAdapter& a) {
  TStringList sl;
  a.AssignToStrings(sl);
  return sl.Lines();
}

}  // namespace

TEST(NetworkAdapters, TheNtLayoutWithStaticAndDhcpAdapters) {
  TAdapterHive hive;
  // A sibling key with another Class value is passed over; only the key marked "Net" is walked.
  hive.String(kNet + "{OTHER}", "Class", "NetClient");
  hive.String(kNet + kClass, "Class", "Net");
  // {A}: static, two interface entries, two addresses; {B}: DHCP, no media
  // subtype; {C}: no IpConfig, so no adapter.
  hive.String(kNet + kClass + "\\{A}\\Connection", "Name", "Wired");
  // The PnpInstanceID is also a path under Enum, and the DeviceDesc found there becomes the
  // Adapter line.
  hive.String(kNet + kClass + "\\{A}\\Connection", "PnpInstanceID", "PCI\\VEN_8086&DEV_100E\\3");
  hive.Dword(kNet + kClass + "\\{A}\\Connection", "MediaSubType", 1);
  hive.String("SYSTEM\\CurrentControlSet\\Enum\\PCI\\VEN_8086&DEV_100E\\3", "DeviceDesc",
              "Intel PRO/1000");
  // Each IpConfig entry yields its own adapter. {A}'s two entries become Items(0) and Items(1),
  // both with AdapterID {A}, which with {B} makes a count of 3.
  hive.Multi(kTcpip + "{A}", "IpConfig", {"Tcpip\\Parameters\\Interfaces\\{A}", "Tcpip\\X"});
  hive.Dword(kServices + "Tcpip\\Parameters\\Interfaces\\{A}", "EnableDHCP", 0);
  hive.Multi(kServices + "Tcpip\\Parameters\\Interfaces\\{A}", "IPAddress",
             {"10.0.0.5", "10.0.0.6"});
  hive.Multi(kServices + "Tcpip\\Parameters\\Interfaces\\{A}", "SubnetMask", {"255.0.0.0"});
  // With EnableDHCP 0 the DhcpServer value is not reported; {A}'s expected lines have no
  // DhcpServer line.
  hive.String(kServices + "Tcpip\\Parameters\\Interfaces\\{A}", "DhcpServer", "not shown");
  hive.Dword(kServices + "Tcpip\\X", "EnableDHCP", 0);
  hive.String(kNet + kClass + "\\{B}\\Connection", "Name", "Wireless");
  hive.Multi(kTcpip + "{B}", "IpConfig", {"Tcpip\\Parameters\\Interfaces\\{B}"});
  // EnableDHCP 1 switches the report to DhcpServer and DhcpIPAddress, in place of IPAddress and
  // SubnetMask.
  hive.Dword(kServices + "Tcpip\\Parameters\\Interfaces\\{B}", "EnableDHCP", 1);
  hive.String(kServices + "Tcpip\\Parameters\\Interfaces\\{B}", "DhcpIPAddress", "192.0.2.9");
  hive.String(kServices + "Tcpip\\Parameters\\Interfaces\\{B}", "DhcpServer", "192.0.2.1");
  // {B}'s link: the details after the settings, sizes from 1 KiB up.
  const std::string b = kServices + "Tcpip\\Parameters\\Interfaces\\{B}";
  hive.Multi(b, "IPv6Address", {"2001:db8::9/64", "fe80::1/64"});
  hive.Multi(b, "IPv6DefaultGateway", {"fe80::fe"});
  hive.String(b, "HardwareAddress", "02:00:5e:00:53:01");
  hive.String(b, "OperState", "dormant");
  hive.Dword(b, "MTU", 1500);
  // LinkSpeed and Duplex join into one line: "Speed=300 Mb/s, half duplex".
  hive.Dword(b, "LinkSpeed", 300);
  hive.String(b, "Duplex", "half");
  // 1023 is below 1 KiB, so no size in brackets follows it. 3221225472 is 3 × 2^30, so it reads
  // "3.0 GiB".
  hive.String(b, "ReceivedBytes", "1023");
  hive.String(b, "ReceivedPackets", "1");
  hive.String(b, "SentBytes", "3221225472");
  hive.String(b, "SentPackets", "70000");
  // {C} has no Tcpip adapter key with an IpConfig, so it yields no adapter.
  hive.String(kNet + kClass + "\\{C}\\Connection", "Name", "Unbound");

  TNetworkAdapters adapters;
  adapters.ReadFromRegistry();
  // Two adapters come from {A}'s two IpConfig entries and one comes from {B}.
  ASSERT_EQ(adapters.Count(), 3u);
  EXPECT_EQ(Lines(adapters.Items(0)),
            (V{"Name=Wired", "Adapter=Intel PRO/1000", "AdapterID={A}",
               "PnpInstanceID=PCI\\VEN_8086&DEV_100E\\3", "MediaSubType=0x00000001",
               "IPAddress=10.0.0.5\r\n10.0.0.6\r\n", "SubnetMask=255.0.0.0\r\n",
               "EnableDHCP=0x00000000"}));
  EXPECT_EQ(adapters.Items(0).IpConfigCount(), 2);
  EXPECT_EQ(adapters.Items(1).AdapterID(), "{A}");
  // {B} has no PnpInstanceID and no MediaSubType, so it gets an empty line and 0x00000000 rather
  // than no line. It is listed after both {A} adapters.
  EXPECT_EQ(Lines(adapters.Items(2)),
            (V{"Name=Wireless", "Adapter=", "AdapterID={B}", "PnpInstanceID=",
               "MediaSubType=0x00000000", "EnableDHCP=0x00000001", "DhcpServer=192.0.2.1",
               "DhcpIPAddress=192.0.2.9", "IPv6 Address=2001:db8::9/64\r\nfe80::1/64\r\n",
               "IPv6 Default Gateway=fe80::fe\r\n", "Hardware Address=02:00:5e:00:53:01",
               "State=dormant", "MTU=1500", "Speed=300 Mb/s, half duplex",
               "Received=1023 bytes, 1 packets",
               "Sent=3221225472 bytes (3.0 GiB), 70000 packets"}));

  // A value of the wrong type ends the reading; the adapters read before
  // stay, the one whose reading failed is left out, not shown half-read.
  hive.String(kServices + "Tcpip\\Parameters\\Interfaces\\{B}", "EnableDHCP", "1");
  // A fresh list reads the same hive. The REG_SZ EnableDHCP now on {B} makes the read throw.
  TNetworkAdapters again;
  EXPECT_THROW(again.ReadFromRegistry(), ERegistryException);
  // Both {A} adapters were read before {B} and stay in the list.
  ASSERT_EQ(again.Count(), 2u);
  EXPECT_EQ(again.Items(1).AdapterID(), "{A}");
}

TEST(NetworkAdapters, NoNetClassGivesNothingAndTheOlderLayoutIsRead) {
  {
    TAdapterHive hive;
    // Lowercase "net" does not match the class. Nothing is listed, even though an older
    // Services\Class\Net key is present.
    hive.String(kNet + "{OTHER}", "Class", "net");
    hive.String("SYSTEM\\CurrentControlSet\\Services\\Class\\Net\\0000", "DriverDesc", "Old");
    TNetworkAdapters adapters;
    adapters.ReadFromRegistry();
    EXPECT_EQ(adapters.Count(), 0u);  // no "Net" class: no second walk
  }
  TAdapterHive hive;
  hive.String(kNet + kClass, "Class", "Net");
  // In the older layout the DriverDesc gives both the Name and the Adapter.
  hive.String("SYSTEM\\CurrentControlSet\\Services\\Class\\Net\\0000", "DriverDesc", "Old NIC");
  hive.String("SYSTEM\\CurrentControlSet\\Services\\Class\\Net\\0000", "MatchingDeviceId",
              "PCI\\VEN_1&DEV_2");
  // This key sits directly under HKLM, not under CurrentControlSet. It is found from
  // MatchingDeviceId even though its name has an extra "&SUBSYS" part, and its ClassGUID becomes
  // the AdapterID.
  hive.String("Enum\\PCI\\VEN_1&DEV_2&SUBSYS\\INST", "ClassGUID", "{CLASS}");
  TNetworkAdapters adapters;
  adapters.ReadFromRegistry();
  ASSERT_EQ(adapters.Count(), 1u);
  EXPECT_EQ(adapters.Items(0).Name(), "Old NIC");
  EXPECT_EQ(adapters.Items(0).Adapter(), "Old NIC");
  EXPECT_EQ(adapters.Items(0).AdapterID(), "{CLASS}");
  // -1 converts to the all-ones 32-bit value, shown as eight upper-case hex digits.
  EXPECT_EQ(HexDword(-1), "0xFFFFFFFF");
}

TEST(NetworkAdapters, TheLiveTreeIsReadOnlyAndNamesThisMachinesInterfaces) {
  // Only the sandbox is used, with no TAdapterHive, so the live provider stays on and this
  // machine's interfaces appear.
  TRegistrySandbox box;
  TNetworkAdapters adapters;
  adapters.ReadFromRegistry();
  bool loopback = false;
  for (size_t i = 0; i < adapters.Count(); ++i)
    if (adapters.Items(i).Name() == "lo") {
      loopback = true;
      EXPECT_EQ(adapters.Items(i).MediaSubType(), 3);
      EXPECT_EQ(adapters.Items(i).IPAddress(), "127.0.0.1\r\n");
      EXPECT_EQ(adapters.Items(i).PnpInstanceID(), "ROOT\\NET\\lo");
    }
  EXPECT_TRUE(loopback);
  HKEY h = 0;
  // The live tree refuses both creating a key and opening an existing one for writing.
  EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\X", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services", 0,
                          KEY_WRITE, &h),
            ERROR_ACCESS_DENIED);
}
