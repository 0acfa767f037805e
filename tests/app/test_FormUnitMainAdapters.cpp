/*
 * Compares the Adapters page of the main window with what the ip command and /sys report inside
 * the test's own network namespace; each test skips without one. A test picks an adapter in
 * cbAdapterInfos, calls cbAdapterInfosSelect to fill the two-column table vleAdapterInfo, and
 * reads that table back as a map from row name to value. Values with several entries hold each one
 * followed by a CR LF pair. The traffic counters are parsed from their row text and compared with
 * ip's, allowing for traffic between the two readings.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <array>
#include <cstdio>
#include <map>
#include <sstream>

#include "ChildProcess.h"
#include "LoopbackServer.h"
#include "NetTcpClient.h"
#include "WhoisWindow.h"

extern bool gTraceNamespace;

namespace {

// The rows of the property list.
std::map<QString, QString> Properties(const TformMain& form) {
  std::map<QString, QString> rows;
  for (int r = 0; r < form.vleAdapterInfo->rowCount(); ++r)
    rows[form.vleAdapterInfo->item(r, 0)->text()] = form.vleAdapterInfo->item(r, 1)->text();
  return rows;
}

// What ip prints with -j, by interface name.
std::map<QString, QJsonObject> IpByName(const std::string& command) {
  std::map<QString, QJsonObject> byName;
  // Output that is not a JSON array yields an empty map; each object is keyed by its ifname, a
  // repeated name keeping the last.
  for (const QJsonValue v :
       QJsonDocument::fromJson(QByteArray::fromStdString(CommandOutput(command))).array())
    byName[v.toObject()["ifname"].toString()] = v.toObject();
  return byName;
}

// The rows of the adapter of that name.
std::map<QString, QString> ChooseAdapter(TformMain& form, const QString& name) {
  // findText gives -1 for a name not in the list, which leaves no adapter chosen before the table
  // is filled.
  form.cbAdapterInfos->setCurrentIndex(form.cbAdapterInfos->findText(name));
  form.cbAdapterInfosSelect();
  return Properties(form);
}

// "<bytes> bytes[ (<size>)], <packets> packets" of a row, as numbers.
std::pair<qint64, qint64> Counters(const QString& row) {
  const QStringList words = row.split(' ');
  // Example: "1234 bytes, 10 packets" splits into 1234, "bytes,", 10 and packets, giving {1234,
  // 10}; startsWith lets the comma through, and with a size in brackets the packet count is still
  // taken second from last. Any other text, an empty row included, gives {-1, -1}.
  if (words.size() < 4 || !words[1].startsWith("bytes") || words.last() != "packets") return {-1, -1};
  return {words[0].toLongLong(), words[words.size() - 2].toLongLong()};
}

}  // namespace

TEST(AdaptersPage, ShowsExactlyTheInterfacesOfItsNamespaceAsIpSeesThem) {
  if (!gTraceNamespace) GTEST_SKIP() << "needs root for a network namespace of its own";
  TWhoisWindow w;
  w.form->RefreshAdapterList();

  // What ip reports in the same namespace: interfaces with their IPv4
  // addresses (and masks) in the kernel's order, and the default route.
  std::map<QString, QStringList> addresses;
  std::istringstream links(CommandOutput("ip -o link show"));
  QStringList names;
  // A line such as "2: v0@if3: <...>" gives the name "v0@if3:", cut at the first ':' or '@' to
  // "v0".
  for (std::string line; std::getline(links, line);) {
    std::istringstream f(line);
    std::string index, name;
    f >> index >> name;
    name = name.substr(0, name.find_first_of(":@"));
    names << QString::fromStdString(name);
  }
  std::istringstream addrs(CommandOutput("ip -o -4 addr show"));
  for (std::string line; std::getline(addrs, line);) {
    std::istringstream f(line);
    std::string index, name, family, cidr;
    f >> index >> name >> family >> cidr;
    addresses[QString::fromStdString(name)]
        << QString::fromStdString(cidr.substr(0, cidr.find('/')));
  }
  const std::string route = CommandOutput("ip -4 route show default");
  // The gateway row checked below expects this default route through v0.
  ASSERT_NE(route.find("via 10.201.96.254 dev v0"), std::string::npos) << route;

  QStringList shown;
  for (int i = 0; i < w.form->cbAdapterInfos->count(); ++i)
    shown << w.form->cbAdapterInfos->itemText(i);
  // The list comes in the order of the adapters' keys, as the registry
  // lists them.
  shown.sort();
  names.sort();
  EXPECT_EQ(shown, names);
  for (int i = 0; i < w.form->cbAdapterInfos->count(); ++i) {
    w.form->cbAdapterInfos->setCurrentIndex(i);
    w.form->cbAdapterInfosSelect();
    auto rows = Properties(*w.form);
    const QString name = w.form->cbAdapterInfos->itemText(i);
    QString expected;
    // Each address ends in CR LF, so two addresses give "a CR LF b CR LF" and none gives an empty
    // row.
    for (const QString& a : addresses[name]) expected += a + "\r\n";
    EXPECT_EQ(rows["IPAddress"], expected) << name.toStdString();
    EXPECT_EQ(rows["DefaultGateway"], QString(name == "v0" ? "10.201.96.254\r\n" : ""))
        << name.toStdString();
    EXPECT_EQ(rows["EnableDHCP"], "0x00000000");
    EXPECT_EQ(rows["Name"], name);
    EXPECT_TRUE(rows["AdapterID"].startsWith("{")) << name.toStdString();
    EXPECT_EQ(rows["MediaSubType"], QString(name == "lo" ? "0x00000003" : "0x00000001"))
        << name.toStdString();
    if (name == "v0") {
      // v0 has two IPv4 masks, each on its own line as the addresses are.
      EXPECT_EQ(rows["SubnetMask"], "255.255.255.0\r\n255.255.0.0\r\n");
    }
    // Every row is read-only.
    for (int r = 0; r < w.form->vleAdapterInfo->rowCount(); ++r)
      EXPECT_FALSE(w.form->vleAdapterInfo->item(r, 1)->flags() & Qt::ItemIsEditable);
  }
}

TEST(AdaptersPage, ShowsEachLinksIPv6AddressesStateMtuAndCountersAsIpSeesThem) {
  if (!gTraceNamespace) GTEST_SKIP() << "needs root for a network namespace of its own";
  TWhoisWindow w;
  // Read now: a window made a moment ago (by an earlier test) may have left
  // a reading of the machine that is still fresh enough to be used.
  w.form->aAdapterRefresh->trigger();
  const auto addresses = IpByName("ip -j addr");
  QString v0Gateways;
  for (const QJsonValue r : QJsonDocument::fromJson(QByteArray::fromStdString(CommandOutput(
                                                        "ip -j -6 route show default")))
                                .array())
    if (r.toObject()["dev"].toString() == "v0")
      v0Gateways += r.toObject()["gateway"].toString() + "\r\n";
  ASSERT_EQ(v0Gateways, "fe80::1\r\n");
  std::map<QString, std::map<QString, QString>> shown;
  // Every interface ip lists is chosen in turn, and its rows are kept by name for the checks
  // below.
  for (const auto& [name, ip] : addresses) shown[name] = ChooseAdapter(*w.form, name);
  // The counters of the same moment, read after the page's: the page's
  // are not above them, and nothing much passed in between.
  const auto links = IpByName("ip -j -s link");
  ASSERT_EQ(shown.size(), 5u);  // lo, v0, v1, w0 and w1
  ASSERT_EQ(w.form->cbAdapterInfos->count(), 5);
  for (const auto& [name, ip] : addresses) {
    auto& rows = shown[name];
    SCOPED_TRACE(name.toStdString());
    QString v6;
    // Only inet6 entries count, each written as address/prefix length: 2001:db8:96::1 with
    // prefixlen 64 gives "2001:db8:96::1/64" and CR LF.
    for (const QJsonValue a : ip["addr_info"].toArray())
      if (a.toObject()["family"] == "inet6")
        v6 += a.toObject()["local"].toString() + "/" +
              QString::number(a.toObject()["prefixlen"].toInt()) + "\r\n";
    EXPECT_EQ(rows["IPv6 Address"], v6);
    EXPECT_EQ(rows["IPv6 Default Gateway"], name == "v0" ? v0Gateways : "");
    EXPECT_EQ(rows["Hardware Address"], ip["address"].toString());
    // ip reports states in capitals such as DOWN or UNKNOWN; the page shows them in lower case.
    EXPECT_EQ(rows["State"], ip["operstate"].toString().toLower());
    EXPECT_EQ(rows["MTU"], QString::number(ip["mtu"].toInt()));
    const QString speed =
        QString::fromStdString(
            CommandOutput("cat /sys/class/net/" + name.toStdString() + "/speed 2>/dev/null"))
            .trimmed();
    // A missing speed file gives empty output and toInt 0; any speed not above zero expects an
    // empty Speed row.
    EXPECT_EQ(rows["Speed"], speed.toInt() > 0 ? speed + " Mb/s, full duplex" : "");
    const QJsonObject stats = links.at(name)["stats64"].toObject();
    for (const auto& [row, direction] : {std::pair{"Received", "rx"}, std::pair{"Sent", "tx"}}) {
      const auto [bytes, packets] = Counters(rows[row]);
      const qint64 ipBytes = stats[direction].toObject()["bytes"].toInteger();
      const qint64 ipPackets = stats[direction].toObject()["packets"].toInteger();
      // The page's counters are read first, so they may be lower than ip's but not higher; 4096
      // bytes and 16 packets allow for traffic between the readings, and the -1 of an unparsed row
      // fails.
      EXPECT_TRUE(bytes >= 0 && bytes <= ipBytes && ipBytes - bytes <= 4096)
          << rows[row].toStdString() << " beside ip's " << ipBytes << " bytes";
      EXPECT_TRUE(packets >= 0 && packets <= ipPackets && ipPackets - packets <= 16)
          << rows[row].toStdString();
    }
  }
  // The global address comes before the link-local one in v0's list.
  EXPECT_EQ(shown["v0"]["IPv6 Address"].split("\r\n").first(), "2001:db8:96::1/64");
  EXPECT_TRUE(shown["v0"]["IPv6 Address"].contains("fe80::"));
  EXPECT_EQ(shown["v0"]["MTU"], "1400");
  EXPECT_TRUE(shown["v0"]["Speed"].endsWith(" Mb/s, full duplex"));
  EXPECT_EQ(shown["w0"]["State"], "down");
  EXPECT_EQ(shown["lo"]["State"], "unknown");
}

TEST(AdaptersPage, RefreshShowsTheCountersOfNowAndKeepsTheChosenAdapter) {
  if (!gTraceNamespace) GTEST_SKIP() << "needs root for a network namespace of its own";
  TWhoisWindow w;
  w.form->show();
  // The window is made active so that setFocus below gives the table the keyboard focus the F5
  // press is sent to.
  QApplication::setActiveWindow(w.form.get());
  w.form->RefreshAdapterList();
  ChooseAdapter(*w.form, "lo");
  const auto before = Counters(Properties(*w.form)["Received"]);
  // 100 KB through loopback.
  TLoopbackServer server(TLoopbackServer::Answer(std::string(100000, 'x')));
  TIdTCPClient client;
  client.Host = "127.0.0.1";
  client.Port = server.Port();
  client.Connect();
  client.Write("q\r\n");
  client.ReadUntilClose(200000);
  client.Disconnect();
  // Within the two seconds the machine's tree is kept: only Refresh reads
  // it again.
  w.form->RefreshAdapterList();
  ChooseAdapter(*w.form, "lo");
  EXPECT_EQ(Counters(Properties(*w.form)["Received"]), before);
  QTest::mouseClick(w.form->bnAdapterRefresh, Qt::LeftButton);
  // Refresh reads the machine again but keeps lo chosen.
  EXPECT_EQ(w.form->cbAdapterInfos->currentText(), "lo");
  const auto after = Counters(Properties(*w.form)["Received"]);
  // The answer alone is 100000 bytes, all received on lo, so the count must grow by at least that.
  EXPECT_GE(after.first, before.first + 100000);
  EXPECT_TRUE(w.form->bnAdapterRefresh->isVisible());
  // F5 in the page's list does the same.
  client.Connect();
  client.Write("q\r\n");
  client.ReadUntilClose(200000);
  client.Disconnect();
  w.form->vleAdapterInfo->setFocus();
  // F5 goes to whatever has the focus; if the table lacked it, the press would miss the page and
  // the count would not grow.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
  EXPECT_EQ(w.form->cbAdapterInfos->currentText(), "lo");
  EXPECT_GE(Counters(Properties(*w.form)["Received"]).first, after.first + 100000);
}
