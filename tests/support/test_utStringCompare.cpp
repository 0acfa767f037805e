/*
 * Tests the string comparison styles: substring, wildcards, boolean rules with AND, OR and NOT,
 * regular expressions, Boyer-Moore search and identity, each with optional case folding. ExpectAll
 * runs every case through utCompareString and through a TCompiledCompareRule matched twice, so
 * both paths must agree. Other tests fix the style ordinals, the lower-case tags such as <wc> that
 * choose a style and are stripped from a rule, and the way a boolean rule is split into terms.
 * They also check the wildcard matcher against a plain recursive definition on every small case,
 * and the bounds that make costly patterns end or raise ERegExpError.
 */
#include <gtest/gtest.h>

#include "utStringCompare.h"

namespace {
using S = TCompareStyle;

// One check: text is matched against rule, and fits is the expected result.
struct Case {
  std::string text, rule;
  bool ignoreCase, fits;
};

// Every case through a single comparison, and through a rule compiled once
// and matched twice (a compiled rule keeps no state from one text to the
// next).
void ExpectAll(S style, const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(utCompareString(c.text, c.rule, style, c.ignoreCase), c.fits)
        << "'" << c.text << "' / '" << c.rule << "' ignoreCase=" << c.ignoreCase;
    const TCompiledCompareRule compiled(c.rule, style, c.ignoreCase);
    EXPECT_EQ(compiled.Fits(c.text), c.fits) << "compiled: '" << c.text << "' / '" << c.rule;
    EXPECT_EQ(compiled.Fits(c.text), c.fits) << "compiled again: '" << c.text;
  }
}
}  // namespace

TEST(CompareStyles, OrdinalValues) {
  EXPECT_EQ(static_cast<int>(S::csSubString), 0);
  EXPECT_EQ(static_cast<int>(S::csWildcards), 1);
  EXPECT_EQ(static_cast<int>(S::csBoolean), 2);
  EXPECT_EQ(static_cast<int>(S::csRegExp), 3);
  EXPECT_EQ(static_cast<int>(S::csBoyerMoore), 4);
  EXPECT_EQ(static_cast<int>(S::csIdentical), 5);
  EXPECT_EQ(static_cast<int>(TCompareAction::caAnd), 0);
  EXPECT_EQ(static_cast<int>(TCompareAction::caOr), 1);
  // Values outside the enumeration match nothing, even when both strings are the same.
  EXPECT_FALSE(utCompareString("a", "a", static_cast<S>(6), false));
  EXPECT_FALSE(utCompareString("a", "a", static_cast<S>(-1), false));
}

TEST(CompareTags, ChooseTheStyleAndAreStripped) {
  struct TagCase {
    std::string rule, stripped;
    S style;
  } cases[] = {
      {"<wc>*.txt", "*.txt", S::csWildcards},
      {"<substr>abc", "abc", S::csSubString},
      {"<bool>a b", "a b", S::csBoolean},
      {"<regexpr>^a", "^a", S::csRegExp},
      {"<bm>x", "x", S::csBoyerMoore},
      {"<wc> a", " a", S::csWildcards},
      {"<WC>*.txt", "<WC>*.txt", S::csIdentical},
      {"<wc><bm>x", "<bm>x", S::csWildcards},
      {"<other>x", "<other>x", S::csIdentical},
      {"", "", S::csIdentical},
  };
  for (const auto& c : cases) {
    std::string rule = c.rule;
    S style = S::csIdentical;
    // Only one leading lower-case tag is stripped, and it sets the style. Without a tag, both rule
    // and style stay as given, here csIdentical, and '<wc><bm>x' keeps its second tag as pattern
    // text.
    GetCompareIDStyle(rule, style);
    EXPECT_EQ(rule, c.stripped);
    EXPECT_EQ(style, c.style) << c.rule;
  }
  // The tag overrides the style passed in, and ignoreCase alone decides whether 'TXT' fits
  // '*.txt'.
  EXPECT_TRUE(utCompareIDString("report.TXT", "<wc>*.txt", true, S::csSubString));
  EXPECT_FALSE(utCompareIDString("report.TXT", "<wc>*.txt", false, S::csSubString));
  // An upper-case tag is no tag: the default style sees it as pattern text.
  EXPECT_TRUE(utCompareIDString("x<WC>*.txt", "<WC>*.txt", false, S::csSubString));
  // Under wildcards '<WC>' is literal pattern text, which 'report.txt' does not contain.
  EXPECT_FALSE(utCompareIDString("report.txt", "<WC>*.txt", false, S::csWildcards));
  // A blank after the tag is part of the pattern.
  EXPECT_FALSE(utCompareIDString("abc", "<substr> abc", false, S::csIdentical));
  EXPECT_TRUE(utCompareIDString("x abc", "<substr> abc", false, S::csIdentical));
  // '<bm>' leaves an empty pattern, which Boyer-Moore finds in every text.
  EXPECT_TRUE(utCompareIDString("anything", "<bm>", false, S::csIdentical));
}

TEST(CompareStyles, SubStringAndIdentity) {
  // In this style an empty rule fits nothing, not even an empty text, while identity counts '' as
  // equal to ''.
  ExpectAll(S::csSubString, {{"xxabcxx", "abc", false, true},
                             {"xxABCxx", "abc", false, false},
                             {"xxABCxx", "abc", true, true},
                             {"abc", "", false, false},
                             {"", "", false, false},
                             {"", "a", false, false},
                             // No match starts inside a UTF-8 character:
                             // "\xa4" is the second byte of "\xc3\xa4".
                             {"M\xc3\xa4rz", "\xa4rz", false, false},
                             {"\xa4rz", "\xa4rz", false, true},
                             // A Windows-1252 text has no such characters.
                             {"x\xb0y", "\xb0y", false, true}});
  // With ignoreCase the single bytes 0xE4 and 0xC4 are still not taken as equal.
  ExpectAll(S::csIdentical, {{"abc", "abc", false, true},
                             {"abc", "ABC", false, false},
                             {"abc", "ABC", true, true},
                             {"", "", false, true},
                             {"\xe4", "\xc4", true, false}});
}

TEST(CompareStyles, Wildcards) {
  // Matching is anchored at both ends, so 'a?c' fails inside 'xxabcxx' and '*.txt' fails on
  // 'a.txt.bak'.
  ExpectAll(S::csWildcards, {{"", "*", false, true},
                             {"anything", "*", false, true},
                             {"", "", false, true},
                             {"a", "", false, false},
                             {"", "**", false, false},
                             {"abc", "**", false, false},
                             {"xxabcxx", "*abc*", false, true},
                             {"xxabcxx", "*a?c*", false, true},
                             {"xxabcxx", "a?c", false, false},
                             {"abc", "a?c", false, true},
                             {"a", "a**", false, false},
                             {"a", "a*", false, true},
                             {"ab", "a**", false, true},
                             {"report.TXT", "*.txt", true, true},
                             {"report.TXT", "*.txt", false, false},
                             {"a.txt.bak", "*.txt", false, false},
                             {"x", "?", false, true},
                             {"", "?", false, false},
                             {"abc", "*b", false, false},
                             {"ab", "*a*b", false, true},
                             {"aXbXc", "a*b*c", false, true}});
}

TEST(CompareStyles, MatchPatternFollowsItsRecursiveDefinition) {
  struct PatternCase {
    std::string text, pattern;
    bool fits;
  } cases[] = {{"a", "a**", false},  {"", "*", true},       {"", "**", false},
               {"", "", true},       {"a", "", false},      {"", "a", false},
               {"ab", "**", true},   {"a", "*?", true},     {"", "*?", false},
               {"abc", "a*c", true}, {"ac", "a*?c", false}, {"abbc", "a*?c", true},
               {"b", "*a*", false},  {"ba", "*a*", true}};
  // A lone '*' is the only pattern that fits the empty text. '**' and '*?' need at least one
  // character.
  for (const auto& c : cases)
    EXPECT_EQ(MatchStrings(c.text, c.pattern), c.fits) << c.text << " / " << c.pattern;
}

// The recursive definition itself, for small cases.
bool RecursiveMatch(std::string_view e, std::string_view p) {
  // The test for exactly '*' comes before the empty-text test. That is why '' fits '*' but not
  // '**': the empty text with '**' reaches the second line and the pattern is not empty.
  if (p == "*") return true;
  if (e.empty()) return p.empty();
  if (p.empty()) return false;
  // A leading star either matches nothing, and is dropped, or takes one more text character and
  // stays. For 'ab' against '*b': dropping the star gives 'ab' against 'b', which fails. Taking
  // 'a' gives 'b' against '*b', and dropping the star then gives 'b' against 'b', which fits.
  if (p[0] == '*') return RecursiveMatch(e, p.substr(1)) || RecursiveMatch(e.substr(1), p);
  if (p[0] == '?' || p[0] == e[0]) return RecursiveMatch(e.substr(1), p.substr(1));
  return false;
}

TEST(CompareStyles, MatchPatternAgreesWithTheRecursionOnEverySmallCase) {
  // Every text over "ab" up to 6 characters against every pattern over
  // "ab*?" up to 5 characters.
  const auto all = [](const std::string& alphabet, size_t maxLength) {
    std::vector<std::string> out{""};
    // Builds the strings level by level. The range [start, end) holds the strings of length len,
    // and each of them gets every letter appended. out then lists all lengths from 0 to maxLength
    // in order: 127 texts over 'ab' and 1365 patterns over 'ab*?'.
    for (size_t start = 0, len = 0; len < maxLength; ++len) {
      const size_t end = out.size();
      for (size_t k = start; k < end; ++k)
        for (char c : alphabet) out.push_back(out[k] + c);
      start = end;
    }
    return out;
  };
  const auto texts = all("ab", 6), patterns = all("ab*?", 5);
  // 1365 patterns times 127 texts gives 173,355 pairs, and ASSERT_EQ stops at the first pair where
  // the two disagree.
  for (const auto& p : patterns)
    for (const auto& t : texts)
      ASSERT_EQ(MatchPattern(t, p), RecursiveMatch(t, p)) << t << " / " << p;
}

TEST(CompareStyles, ManyStarsDoNotTakeExponentialTime) {
  // The recursion would try about n^7 ways here; the table takes n * 15 steps.
  const std::string text(20000, 'a');
  EXPECT_FALSE(MatchStrings(text, "*a*a*a*a*a*a*b"));
  EXPECT_TRUE(MatchStrings(text + "b", "*a*a*a*a*a*a*b"));
  // The trailing '*a' still comes after a 'b' the text lacks, so this fails as well.
  EXPECT_FALSE(WildcardCompareString(text, "*a*a*a*a*a*a*b*a", false));
}

TEST(CompareStyles, BooleanRules) {
  // Terms separated only by blanks are ORed, and keywords are matched without regard to case. A
  // keyword with no term after it is ignored, and a leading AND is an ordinary term. Terms combine
  // from left to right: 'a OR b AND c' is (a OR b) AND c, so 'a' alone fails and 'a c' fits.
  ExpectAll(S::csBoolean, {{"an apple", "apple pear", false, true},
                           {"a pear", "apple pear", false, true},
                           {"a plum", "apple pear", false, false},
                           {"apple", "apple AND pear", false, false},
                           {"apple pear", "apple AND pear", false, true},
                           {"apple", "apple AND NOT pear", false, true},
                           {"apple pear", "apple AND NOT pear", false, false},
                           {"plum", "NOT apple", false, true},
                           {"apple", "NOT apple", false, false},
                           {"plum", "NOT NOT apple", false, true},
                           {"apple", "apple OR", false, true},
                           {"apple", "apple AND", false, true},
                           {"apple", "apple NOT", false, true},
                           {"AND", "AND apple", false, true},
                           {"apple", "AND apple", false, true},
                           {"x", "AND apple", false, false},
                           {"a big apple", "\"big apple\" pear", false, true},
                           {"an apple", "\"big apple\" pear", false, false},
                           {"a", "a OR b AND c", false, false},
                           {"a c", "a OR b AND c", false, true},
                           {"APPLE PEAR", "Apple and pear", true, true},
                           {"Apple", "Apple and pear", false, false},
                           {"Apple pear", "Apple and pear", false, true},
                           {"apple", "", false, false},
                           {"x \"AND\" y", "x \"AND\" y", false, true}});
}

TEST(CompareRule, FromStringBuildsTheTerms) {
  TCompareRule rule;
  // A quote joins text across a blank until the closing quote, even in the middle of a word: 'a"b
  // c"d' gives the terms 'ab c' and 'd'. An unclosed quote runs to the end of the rule.
  rule.FromString("a\"b c\"d  NOT e OR \"open quote");
  ASSERT_EQ(rule.Count(), 4u);
  EXPECT_EQ(rule.Items(0).Text, "ab c");
  EXPECT_EQ(rule.Items(1).Text, "d");
  EXPECT_EQ(rule.Items(2).Text, "e");
  EXPECT_TRUE(rule.Items(2).Negator);
  EXPECT_EQ(rule.Items(3).Text, "open quote");
  EXPECT_EQ(rule.Items(3).Action, TCompareAction::caOr);
  // A quoted keyword is still a keyword.
  rule.FromString("x \"AND\" y");
  ASSERT_EQ(rule.Count(), 2u);
  EXPECT_EQ(rule.Items(1).Action, TCompareAction::caAnd);
  rule.FromString("AND x");
  ASSERT_EQ(rule.Count(), 2u);
  EXPECT_EQ(rule.Items(0).Text, "AND");
  EXPECT_EQ(rule.Items(0).Action, TCompareAction::caOr);
  // A keyword with no term leaves the rule empty, and an empty rule fits nothing.
  rule.FromString("NOT");
  EXPECT_EQ(rule.Count(), 0u);
  EXPECT_FALSE(rule.StringFits("anything"));
  // Add returns the index of the new term.
  EXPECT_EQ(rule.Add({"z"}), 0u);
  rule.Delete(0);
  EXPECT_EQ(rule.Count(), 0u);
}

TEST(CompareStyles, BoyerMoore) {
  // Unlike the substring style, an empty pattern is found in any text here.
  ExpectAll(S::csBoyerMoore, {{"xxabcxx", "abc", false, true},
                              {"xxabdxx", "abc", false, false},
                              {"xxabcxx", "abd", false, false},
                              {"ab", "abc", false, false},
                              {"xxabcxx", "ABC", true, true},
                              {"xxabcxx", "ABC", false, false},
                              {"", "", false, true},
                              {"abc", "", false, true},
                              {"abc", "abc", false, true},
                              {"aaab", "aab", false, true},
                              {"abcabd", "abd", false, true}});
}

TEST(CompareStyles, RegularExpressionsSearchAndRaiseOnBadRules) {
  ExpectAll(S::csRegExp, {{"report.txt", "\\.txt$", false, true},
                          {"report.TXT", "\\.txt$", false, false},
                          {"report.TXT", "\\.txt$", true, true},
                          {"xxabcxx", "b", false, true},
                          {"xxabcxx", "^b", false, false},
                          {"a1b", "[0-9]", false, true},
                          {"line1\nline2", "^line2", false, false}});
  try {
    utCompareString("text", "(", S::csRegExp, false);
    FAIL() << "no error";
  } catch (const ERegExpError& e) {
    const std::string message = e.what();
    // The message names both where the pattern broke and why.
    EXPECT_NE(message.find("offset 1"), std::string::npos) << message;
    EXPECT_NE(message.find("missing closing parenthesis"), std::string::npos) << message;
  }
  EXPECT_THROW(utCompareIDString("text", "<regexpr>a[", false, S::csWildcards), ERegExpError);
}

TEST(CompareStyles, RegularExpressionsEndAtTheirBoundsWithAClearError) {
  // Runs of letters that make a nested repetition try every split.
  std::string runs;
  while (runs.size() < 840) runs += std::string(19, 'a') + "b";
  const struct {
    std::string rule, text, reason;
  } cases[] = {
      {"(a+)+$", std::string(840, 'a') + "b", "match limit exceeded"},
      {"(a+)+$", runs, "match limit exceeded"},
      // Within the match limit at each position, but not at a million of them.
      {"(a|aa)+$", [] {
         std::string t;
         while (t.size() < (1u << 20)) t += std::string(18, 'a') + "b";
         return t;
       }(),
       "it took longer than 550 ms"},
  };
  for (const auto& c : cases) {
    try {
      utCompareString(c.text, c.rule, S::csRegExp, false);
      ADD_FAILURE() << c.rule << ": no error";
    } catch (const ERegExpError& e) {
      // The message quotes the rule and gives the reason word for word.
      EXPECT_EQ(std::string(e.what()), "Regular expression \"" + c.rule + "\" failed: " + c.reason);
    }
  }
  // A rule that needs deep backtracking memory stops at its heap bound.
  const TRegExpr deep("(?:a|b)*+c|(a(?1)?)", TRegExpr::roNone);
  EXPECT_THROW(deep.Matches(std::string(1u << 20, 'a')), ERegExpError);
}
