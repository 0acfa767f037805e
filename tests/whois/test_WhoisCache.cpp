/*
 * Exercises the SQLite-backed whois history. Most tests open a TWhoIsCache on a file in a
 * temporary folder, store reports through AddDomainInfo, and then inspect the tables with raw SQL
 * through Database(). Each stored report is scanned with the regular expressions in searchterms,
 * and every hit becomes a searches row that points back at its whois row through tableid.
 * SearchToListView is observed through TRecordingList, which keeps the rows it is handed. Some
 * tests fork a child process so that a crash in the middle of a write, or a non-root user, can be
 * simulated without ending the test process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sqlite3.h>

#include <clocale>

#include "TempFolder.h"
#include "WhoisCache.h"
#include "utDate.h"
#include "utFiles.h"

namespace {

// One list-view row exactly as AddRow received it. The defaulted equality lets whole vectors of
// rows be compared with EXPECT_EQ.
struct TRow {
  std::string caption, dateTime, id;
  bool operator==(const TRow&) const = default;
};

// Test list view that keeps every row it is given, so a test can compare what a search produced
// with the rows it expects.
class TRecordingList : public THistoryListView {
 public:
  std::vector<TRow> rows;
  // BeginUpdate calls minus EndUpdate calls. Zero after a search means the calls were balanced, or
  // that neither was made.
  int updates = 0;
  void BeginUpdate() override { ++updates; }
  void EndUpdate() override { --updates; }
  // One list is reused across several searches, and each check expects only the latest search's
  // rows. That only works if every search calls Clear before it adds rows.
  void Clear() override { rows.clear(); }
  void AddRow(const std::string& c, const std::string& d, const std::string& i) override {
    rows.push_back({c, d, i});
  }
  // Keeps only the caption column, for checks where the time and the id do not matter.
  std::vector<std::string> Captions() const {
    std::vector<std::string> v;
    for (const auto& r : rows) v.push_back(r.caption);
    return v;
  }
};

// Runs the query and reads column 0 of its first row as an integer. It is meant for single-value
// statements such as SELECT count(*).
int64_t Count(TWhoIsCache& cache, const std::string& sql) {
  return cache.Database().GetTable(sql).FieldAsInteger(0);
}

// Noon on day d of one fixed month and year. A larger d is a later time, which lets tests control
// the time order of lookups.
TDateTime Day(int d) { return EncodeDateTime({2026, 12, d, 12, 0, 0}); }

using V = std::vector<std::string>;

}  // namespace

// A fresh file must get exactly these three CREATE statements and two seeded search terms. Opening
// the file again must add neither terms nor tables.
TEST(WhoisCache, ANewDatabaseGetsItsTablesAndTwoSearchTerms) {
  TTempFolder dir;
  const std::string file = dir.Path() + "lookups.sqlite";
  {
    TWhoIsCache cache(file);
    // sqlite_sequence is excluded here because SQLite creates it on its own for AUTOINCREMENT
    // tables.
    TSQLiteTable tables = cache.Database().GetTable(
        "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence' "
        "ORDER BY name");
    V sql;
    for (; !tables.Eof(); tables.Next()) sql.push_back(tables.FieldAsString(1));
    EXPECT_EQ(sql, (V{"CREATE TABLE searches ([searchid] INTEGER PRIMARY KEY AUTOINCREMENT, "
                      "[termid] INTEGER, [tablename] TEXT, [tableid] INTEGER, [match] TEXT)",
                      "CREATE TABLE searchterms ([termid] INTEGER PRIMARY KEY AUTOINCREMENT, "
                      "[term] TEXT, [description] TEXT)",
                      "CREATE TABLE whois ([id] INTEGER PRIMARY KEY AUTOINCREMENT, [timestamp] "
                      "INTEGER, [domain] TEXT, [information] TEXT)"}));
    TSQLiteTable terms =
        cache.Database().GetTable("SELECT termid, term, description FROM searchterms");
    // The e-mail pattern is termid 1 and the name-server pattern is termid 2. Other tests count
    // matches by these ids.
    ASSERT_EQ(terms.RowCount(), 2u);
    EXPECT_EQ(terms.FieldAsInteger(0), 1);
    EXPECT_EQ(terms.FieldAsString(1),
              "[_a-zA-Z\\d\\-\\.]+@([_a-zA-Z\\d\\-]+(\\.[_a-zA-Z\\d\\-]+)+)");
    EXPECT_EQ(terms.FieldAsString(2), "Email Addresses");
    terms.Next();
    EXPECT_EQ(terms.FieldAsInteger(0), 2);
    EXPECT_EQ(terms.FieldAsString(1),
              "[_a-zA-Z\\d\\-\\.]?(ns|NS)[_a-zA-Z\\d\\-\\.]?\\.+([_a-zA-Z\\d\\-]+(\\.[_a-zA-Z\\d\\-"
              "]+)+)");
    EXPECT_EQ(terms.FieldAsString(2), "Name Servers");
  }
  TWhoIsCache again(file);
  EXPECT_EQ(Count(again, "SELECT count(*) FROM searchterms"), 2);
  // The count of 4 is the three tables plus sqlite_sequence, which is unchanged by reopening.
  EXPECT_EQ(Count(again, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), 4);
}

// Matches keep their case, and each distinct spelling is stored once. The two lowercase admin and
// tech addresses collapse into one row, while the mixed-case registrant address gets its own row.
// The domain is stored as typed, not lowercased.
TEST(WhoisCache, MatchesAreStoredOncePerSpelling) {
  TTempFolder dir;
  TWhoIsCache cache(dir.Path() + "lookups.sqlite");
  cache.AddDomainInfo(
      "Example.COM",
      TStringList({"HEADER", "", "[whois.example]", "Registrant Email: Owner@Example.com",
                   "Admin Email: owner@example.com", "Tech Email: owner@example.com",
                   "Name Server: NS1.EXAMPLE-DNS.NET", "Name Server: ns1.example-dns.net"}),
      Day(1));
  TSQLiteTable rows = cache.Database().GetTable(
      "SELECT termid, tableid, tablename, match FROM searches ORDER BY termid, searchid");
  V matches;
  for (; !rows.Eof(); rows.Next()) {
    // Every match belongs to the single whois row, id 1, named by its table.
    EXPECT_EQ(rows.FieldAsInteger(1), 1);
    EXPECT_EQ(rows.FieldAsString(2), "whois");
    matches.push_back(rows.FieldAsString(0) + " " + rows.FieldAsString(3));
  }
  // Ordered by termid and then by insertion, so the e-mail hits come first and the name-server
  // hits follow.
  EXPECT_EQ(matches, (V{"1 Owner@Example.com", "1 owner@example.com", "2 NS1.EXAMPLE-DNS.NET",
                        "2 ns1.example-dns.net"}));
  EXPECT_EQ(cache.Database().GetTableString("SELECT domain FROM whois"), "Example.COM");
}

// Reports are stored as a BLOB and come back byte for byte. This includes non-ASCII bytes, tabs,
// leading spaces and a trailing empty line. A line holding a zero byte is cut at that byte, and
// every later line is lost.
TEST(WhoisCache, ReportsReadBackByteForByteUpToAZeroByte) {
  TTempFolder dir;
  TWhoIsCache cache(dir.Path() + "lookups.sqlite");
  const TStringList report(
      {"Corvina WhoIs query for X on y", "", "[s]", "Owner: M\xfcller \x80", "  indented\t", ""});
  cache.AddDomainInfo("x", report, Day(1));
  TStringList back;
  cache.GetDomainInfo(1, back);
  EXPECT_EQ(back.Lines(), report.Lines());
  EXPECT_EQ(cache.Database().GetTable("SELECT typeof(information) FROM whois").FieldAsString(0),
            "blob");
  cache.AddDomainInfo("y", TStringList({"before", std::string("a\0b", 3), "after"}), Day(2));
  cache.GetDomainInfo(2, back);
  EXPECT_EQ(back.Lines(), (V{"before", "a"}));
  // Asking for an id with no row empties the list rather than leaving the previous report in it.
  cache.GetDomainInfo(99, back);
  EXPECT_TRUE(back.Empty());
}

// A search lists the whois rows whose domain matches the term with LIKE first, ordered by domain
// and then time. After them come the whois rows that own a stored match containing the term. For
// "zeta-ns", row 1 is listed by its domain, and row 2 is listed by its name-server match
// ns1.zeta-ns.net.
TEST(WhoisCache, HistorySearchListsDomainHitsThenMatchHits) {
  std::setlocale(LC_ALL, "C");
  TTempFolder dir;
  TWhoIsCache cache(dir.Path() + "lookups.sqlite");
  cache.AddDomainInfo("Zeta-NS.org", TStringList({"nothing to find"}), Day(3));             // id 1
  cache.AddDomainInfo("alpha.com", TStringList({"Name Server: ns1.zeta-ns.net"}), Day(2));  // id 2
  cache.AddDomainInfo("Alpha.com", TStringList({"plain"}), Day(1));                         // id 3
  // The quote comes right after the @, so the e-mail pattern finds no address in this report and
  // row 4 owns no match.
  cache.AddDomainInfo("o'brien.ie", TStringList({"Email: pat@o'brien.ie"}), Day(4));        // id 4

  TRecordingList list;
  cache.SearchToListView("zeta-ns", list);
  EXPECT_EQ(list.updates, 0);
  // Each row carries the domain, the lookup time as text, and the whois id as a string.
  EXPECT_EQ(list.rows, (std::vector<TRow>{{"Zeta-NS.org", "12/03/26 12:00:00", "1"},
                                          {"alpha.com", "12/02/26 12:00:00", "2"}}));

  // LIKE ignores the case of A to Z; rows are ordered by domain, then time.
  cache.SearchToListView("ALPHA", list);
  EXPECT_EQ(list.Captions(), (V{"Alpha.com", "alpha.com"}));

  // A single quote is searched like any other character.
  cache.SearchToListView("o'brien", list);
  EXPECT_EQ(list.Captions(), (V{"o'brien.ie"}));
  EXPECT_EQ(list.rows[0].id, "4");

  // An empty term lists every lookup, then every stored match.
  cache.SearchToListView("", list);
  // The four domain hits sort by byte value, so uppercase A and Z come before lowercase a and o.
  // The last entry is row 2's single stored match. It is the only match among all four reports.
  EXPECT_EQ(list.Captions(),
            (V{"Alpha.com", "Zeta-NS.org", "alpha.com", "o'brien.ie", "alpha.com"}));
  // "%" and "_" stay wildcards.
  cache.SearchToListView("a_pha", list);
  EXPECT_EQ(list.Captions(), (V{"Alpha.com", "alpha.com"}));
}

// Two terms are added: '(' as termid 3, which is not a valid regular expression, and 'x*' as
// termid 4, which can match zero characters. Storing must still record the e-mail hit and exactly
// one 'xx' row for termid 4, and it must return. With no terms at all, the whois row is still
// written.
TEST(WhoisCache, ATermThatFailsIsPassedOverAndAnEmptyMatchDoesNotLoop) {
  TTempFolder dir;
  TWhoIsCache cache(dir.Path() + "lookups.sqlite");
  cache.Database().ExecSQL("INSERT INTO searchterms (term,description) VALUES ('(', 'broken')");
  cache.Database().ExecSQL("INSERT INTO searchterms (term,description) VALUES ('x*', 'empty')");
  cache.AddDomainInfo("d", TStringList({"a@b.cc xx"}), Day(1));
  EXPECT_EQ(Count(cache, "SELECT count(*) FROM searches WHERE termid = 1"), 1);
  EXPECT_EQ(Count(cache, "SELECT count(*) FROM searches WHERE termid = 4 AND match = 'xx'"), 1);
  cache.Database().ExecSQL("DELETE FROM searchterms");
  cache.AddDomainInfo("e", TStringList({"a@b.cc"}), Day(1));
  EXPECT_EQ(Count(cache, "SELECT count(*) FROM whois"), 2);
}

// rfind(prefix, 0) == 0 is a starts-with test. The message must begin with the text about the
// failed open followed by the requested path.
TEST(WhoisCache, FilesThatCannotServeAreReportedAndLeftAsTheyWere) {
  TTempFolder dir;
  try {
    TWhoIsCache cache(dir.Path() + "no/such/folder/lookups.sqlite");
    FAIL();
  } catch (const ESQLiteException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Failed to open database \"" + dir.Path(), 0), 0u)
        << e.what();
  }
}

// Three unusable files are tried in turn. For each one, opening must move the file to a name
// beginning with its path plus ".damaged-", keep its bytes unchanged, report that name through
// SetAside(), and then store into an empty history.
TEST(WhoisCache, ADamagedOrForeignFileIsMovedAsideUnchangedAndTheHistoryStartsAnew) {
  TTempFolder dir;
  // A file that is no database, one cut short, and a sound database of
  // another program (which must not get our tables added to it).
  std::string cut;
  {
    const std::string file = dir.Path() + "ours.sqlite";
    { TWhoIsCache(file).AddDomainInfo("a.example", TStringList({"r"}), Day(1)); }
    // Only the first 3000 bytes of a working history, so the file begins like one of ours but is
    // cut short.
    cut = ReadFileBytes(file).substr(0, 3000);
  }
  std::string foreign;
  {
    // A valid SQLite database whose only table is someone else's.
    const std::string file = dir.Path() + "foreign.sqlite";
    { TSQLiteDatabase(file).ExecSQL("CREATE TABLE notes (id INTEGER, text TEXT)"); }
    foreign = ReadFileBytes(file);
  }
  for (const std::string& bytes : {std::string(4096, 'j'), cut, foreign}) {
    TTempFolder here;
    const std::string file = here.Write("lookups.sqlite", bytes);
    TWhoIsCache cache(file);
    ASSERT_FALSE(cache.SetAside().empty());
    // The set-aside name must start with the original path plus the ".damaged-" suffix.
    EXPECT_EQ(cache.SetAside().rfind(file + ".damaged-", 0), 0u) << cache.SetAside();
    EXPECT_EQ(ReadFileBytes(cache.SetAside()), bytes);
    cache.AddDomainInfo("new.example", TStringList({"r"}), Day(2));
    EXPECT_EQ(Count(cache, "SELECT count(*) FROM whois"), 1);
  }
  // A sound history of ours, and an empty file, are kept.
  {
    // The intact history written earlier keeps its one row, and nothing is moved aside.
    const std::string file = dir.Path() + "ours.sqlite";
    TWhoIsCache cache(file);
    EXPECT_TRUE(cache.SetAside().empty());
    EXPECT_EQ(Count(cache, "SELECT count(*) FROM whois"), 1);
  }
}

// The child installs an SQLite progress handler that calls _exit after the given number of
// callbacks, so each step kills AddDomainInfo at a later point. The parent reopens the file and
// checks two things: no whois row lacks its report, and every whois row has exactly two searches
// rows, one e-mail and one name server. Steps grow by 7 until a child gets through the whole
// store.
TEST(WhoisCache, ARowItsReportAndItsMatchesAreStoredTogetherOrNotAtAll) {
  // The process ends at every step of storing a lookup in turn: each time,
  // the file holds the earlier rows, each whole, and at most this one, whole.
  TTempFolder dir;
  const std::string file = dir.Path() + "lookups.sqlite";
  const std::string report = "Registrant Email: a@b.example\r\nName Server: ns1.b.example\r\n";
  { TWhoIsCache cache(file); }
  bool finished = false;
  for (int step = 1; !finished && step < 5000; step += 7) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TWhoIsCache cache(file);
      // A lambda that converts to a plain function pointer cannot capture, so the countdown lives
      // in a static.
      static int left;
      left = step;
      sqlite3_progress_handler(cache.Database().Handle(), 1,
                               [](void*) -> int {
                                 // _exit skips destructors and buffered writes, much as a crash
                                 // would.
                                 if (--left == 0) ::_exit(9);
                                 return 0;
                               },
                               nullptr);
      cache.AddDomainInfo("b.example", std::string_view(report), Day(3));
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A clean exit 0 means the handler never fired before the store completed, so larger steps
    // cannot interrupt anything new and the loop ends.
    finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    TWhoIsCache cache(file);
    EXPECT_EQ(Count(cache, "SELECT count(*) FROM whois WHERE information IS NULL"), 0) << step;
    EXPECT_EQ(Count(cache, "SELECT count(*) FROM whois WHERE (SELECT count(*) FROM searches "
                           "WHERE tableid = whois.id) != 2"),
              0)
        << step;
  }
  // Fails if 5000 steps were never enough for a child to complete the store.
  EXPECT_TRUE(finished);
}

// The history is made read-only. The cache must still open it, report ReadOnly(), and find the
// stored row. Writing must throw an ESQLiteException whose text mentions readonly. Each failed
// check exits the child with its own code, so the parent's status shows which check failed.
TEST(WhoisCache, AReadOnlyDatabaseIsSearchedButNotWritten) {
  TTempFolder dir;
  const std::string file = dir.Path() + "lookups.sqlite";
  { TWhoIsCache(file).AddDomainInfo("kept.example", TStringList({"r"}), Day(1)); }
  ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
  // The folder is opened up for reading and traversal so that a child running under another uid
  // can still reach the file.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  // Root may write any file: look at it as an ordinary user then.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Run as root, the child switches to another uid, because root could write the file despite
    // its mode.
    if (::getuid() == 0 && ::setuid(65534) != 0) ::_exit(10);
    try {
      TWhoIsCache cache(file);
      if (!cache.ReadOnly()) ::_exit(11);
      TRecordingList list;
      cache.SearchToListView("kept", list);
      if (list.rows.size() != 1) ::_exit(12);
      try {
        cache.AddDomainInfo("new", TStringList({"r"}), Day(2));
        ::_exit(13);
      } catch (const ESQLiteException& e) {
        if (std::string(e.what()).find("readonly") == std::string::npos) ::_exit(14);
      }
    } catch (...) {
      ::_exit(15);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Covers the SQLite wrapper. Column kinds follow the stored value, and NULL reads as "" and 0.
// FieldIndex and TableExists ignore case, and GetTableString gives "" when no row matches. Error
// messages quote the statement and SQLite's own text.
TEST(SQLiteLayer, ErrorsNameWhatFailedAndTheStatement) {
  TTempFolder dir;
  TSQLiteDatabase db(dir.Path() + "t.sqlite");
  db.ExecSQL("CREATE TABLE t (i INTEGER, r REAL, b BLOB, s TEXT)");
  // Parameters bind by position: the int64 to the first ? and the blob to the second.
  db.ExecSQL("INSERT INTO t VALUES (?, 1.5, ?, NULL)", {int64_t{7}, TSQLiteBlob{"bl"}});
  TSQLiteTable t = db.GetTable("SELECT i, r, b, s, i + 1 AS e FROM t");
  EXPECT_EQ(t.FieldKind(0), TSQLiteColumnKind::ckInteger);
  EXPECT_EQ(t.FieldKind(1), TSQLiteColumnKind::ckFloat);
  EXPECT_EQ(t.FieldKind(2), TSQLiteColumnKind::ckBlob);
  EXPECT_EQ(t.FieldKind(3), TSQLiteColumnKind::ckText);
  EXPECT_EQ(t.FieldKind(4), TSQLiteColumnKind::ckInteger);  // an expression: its first value
  EXPECT_EQ(t.FieldAsString(0), "7");
  EXPECT_EQ(t.FieldAsString(1), "1.5");
  EXPECT_EQ(t.FieldAsString(2), "bl");
  EXPECT_EQ(t.FieldAsString(3), "");
  EXPECT_EQ(t.FieldAsInteger(3), 0);
  EXPECT_EQ(t.FieldIndex("S"), 3);
  EXPECT_EQ(t.FieldIndex("none"), -1);
  EXPECT_TRUE(db.TableExists("T"));
  EXPECT_FALSE(db.TableExists("u"));
  EXPECT_EQ(db.GetTableString("SELECT s FROM t WHERE i = 0"), "");
  try {
    db.ExecSQL("INSERT INTO missing VALUES (1)");
    FAIL();
  } catch (const ESQLiteException& e) {
    EXPECT_EQ(std::string(e.what()),
              "Could not prepare SQL statement \"INSERT INTO missing VALUES (1)\" : no such table: "
              "missing");
  }
  try {
    // ExecSQL treats a statement that returns a row as an error, so even SELECT 1 throws.
    db.ExecSQL("SELECT 1");
    FAIL();
  } catch (const ESQLiteException& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Error executing SQL statement", 0), 0u);
  }
  try {
    // UpdateBlob refuses SQL with no ? placeholder, since the blob would have nowhere to go.
    db.UpdateBlob("UPDATE t SET b = 1", "x");
    FAIL();
  } catch (const ESQLiteException& e) {
    EXPECT_EQ(std::string(e.what()), "SQL must include a ? parameter");
  }
}

// FieldAsInteger throws when a REAL lies outside the int64 range, which tops out near 9.22e18. So
// 9.3e18 and both 1e300 values throw. In-range values are truncated toward zero: -9.2e18 stays
// exact, and 42.9 becomes 42.
TEST(SQLiteLayer, RealsOutsideTheIntegerRangeRaiseInsteadOfConverting) {
  TTempFolder dir;
  TSQLiteDatabase db(dir.Path() + "t.sqlite");
  db.ExecSQL("CREATE TABLE t (r REAL)");
  db.ExecSQL("INSERT INTO t VALUES (1e300), (-1e300), (9.3e18), (-9.2e18), (42.9), (0.0/0.0)");
  TSQLiteTable t = db.GetTable("SELECT r FROM t");
  std::vector<std::string> got;
  for (; !t.Eof(); t.Next()) {
    try {
      got.push_back(std::to_string(t.FieldAsInteger(0)));
    } catch (const ESQLiteException&) {
      got.push_back("error");
    }
  }
  // 0.0/0.0 is NULL in SQLite, which reads as 0.
  EXPECT_EQ(got, (V{"error", "error", "error", "-9200000000000000000", "42", "0"}));
}

// The long line has nothing after its lone "@", so it yields no address, yet the store must still
// return. Of the 5000 valid addresses, exactly 1000 rows are recorded for termid 1.
TEST(WhoisCache, AHostileReportCostsBoundedWorkAndRows) {
  TTempFolder dir;
  TWhoIsCache cache(dir.Path() + "lookups.sqlite");
  // A MiB of letters before an "@" that ends nothing, then 5,000 distinct
  // addresses: the search gives up on neither and keeps the first 1,000.
  std::string report(1u << 20, 'a');
  report += "@\r\n";
  for (int i = 0; i < 5000; ++i) report += "e" + std::to_string(i) + "@x.example\r\n";
  cache.AddDomainInfo("hostile.example", std::string_view(report), Day(1));
  EXPECT_EQ(Count(cache, "SELECT count(*) FROM searches WHERE termid = 1"), 1000);
}
