/*
 * Checks the layout of log lines, the log's file name and header, and opening and appending to a
 * run log. The layout tests push a fixed time through At and Format, so they can compare whole
 * strings. The file tests open the log first and then hand the path set by OpenRunLogAt to
 * AppendLogLine. That call takes no time from the caller, so the tests step over each line's time
 * prefix by its length instead of comparing it.
 */
#include "console/core/run_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/paths.h"

using namespace kn;

namespace {

// tm_year counts from 1900 and tm_mon from 0, so the fixed date is 2 January 2024.
std::tm At(int h, int m, int s) {
  std::tm t{};
  t.tm_year = 124;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  return t;
}

// FormatLogLine takes a va_list, so this builds one from the variadic arguments. The array
// reference makes any buffer of another size a compile error.
size_t Format(char (&line)[kLogLineBuffer], const std::tm& t, const char* fmt, ...) {
  va_list a;
  va_start(a, fmt);
  size_t n = FormatLogLine(line, t, fmt, a);
  va_end(a);
  return n;
}

TEST(RunLog, LineHasTimePrefixTextAndCrLf) {
  char line[kLogLineBuffer];
  size_t n = Format(line, At(7, 5, 9), "sent %d bytes to %s", 12, "COM3");
  EXPECT_STREQ(line, "[07:05:09]  - sent 12 bytes to COM3\r\n");
  EXPECT_EQ(n, std::strlen(line));
}

TEST(RunLog, LongLineIsCutAt1021AndStillEndsWithCrLf) {
  std::string text(3000, 'x');
  char line[kLogLineBuffer];
  size_t n = Format(line, At(23, 59, 59), "%s", text.c_str());
  // The 14-byte prefix and 1007 of the 3000 x's make 1021 bytes, and CR LF brings the length to
  // 1023, not counting the terminator.
  EXPECT_EQ(n, 1023u);
  EXPECT_EQ(std::strlen(line), 1023u);
  EXPECT_EQ(std::string(line, 14), "[23:59:59]  - ");
  EXPECT_EQ(line[1020], 'x');
  EXPECT_EQ(std::string(line + 1021), "\r\n");
  // Exactly at the limit: nothing is cut.
  std::string fits(1021 - 14, 'y');
  n = Format(line, At(0, 0, 0), "%s", fits.c_str());
  EXPECT_EQ(n, 1023u);
  EXPECT_EQ(line[1020], 'y');
}

TEST(RunLog, FileNameAndHeader) {
  std::tm t = At(14, 3, 0);
  t.tm_year = 125;
  t.tm_mon = 10;
  t.tm_mday = 30;
  EXPECT_EQ(RunLogFileName("C:\\Prog\\", t), "C:\\Prog\\Log\\20251130_140300.log");
  EXPECT_EQ(RunLogHeader("VEK Konsol  - V4.20", "Jan  2 2024", "10:11:12"),
            " ****  VEK Konsol  - V4.20__Jan  2 2024 10:11:12 started...  ****\r\n\r\n");
  // The title takes at most 80 bytes.
  std::string longTitle(100, 't');
  std::string head = RunLogHeader(longTitle.c_str(), "D", "T");
  EXPECT_EQ(head, " ****  " + std::string(80, 't') + "__D T started...  ****\r\n\r\n");
}

TEST(RunLog, OpenWritesFirstLineThenLinesAppend) {
  std::string dir = kn_test::ScratchDir("run_log");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // The log path is made by joining "Log" directly to the folder text, so the folder must end in a
  // separator.
  std::string folder = dir + (dir.find('\\') != std::string::npos ? "\\" : "/");
  std::string path;
  OpenRunLogAt(folder, "Title", At(1, 2, 3), path);
  ASSERT_FALSE(path.empty());
  auto emit = [&](const char* fmt, ...) {
    va_list a;
    va_start(a, fmt);
    AppendLogLine(path.c_str(), fmt, a);
    va_end(a);
  };
  emit("one %d", 1);
  emit("two");
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << path;
  std::stringstream all;
  all << in.rdbuf();
  std::string text = all.str();
  EXPECT_EQ(text.rfind(" ****  Title__", 0), 0u) << text;
  size_t body = text.find("started...  ****\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  // The searched header end is 20 bytes long: 16 of text and two CR LF pairs.
  std::string lines = text.substr(body + 20);
  ASSERT_EQ(lines.size(), 14 + 7 + 14 + 5u);
  EXPECT_EQ(lines.substr(14, 7), "one 1\r\n");
  EXPECT_EQ(lines.substr(14 + 7 + 14), "two\r\n");
  // Opening again for a new run truncates.
  OpenRunLogAt(folder, "Title", At(1, 2, 3), path);
  // The same time gives the same file name, so the second open hits the file that already holds
  // "one 1".
  std::ifstream again(path, std::ios::binary);
  std::stringstream s2;
  s2 << again.rdbuf();
  EXPECT_EQ(s2.str().find("one 1"), std::string::npos);
}

TEST(RunLog, NoFileMeansLinesAreDropped) {
  std::string path;
  OpenRunLogAt(kn_test::ScratchDir("no_such_parent") + "/missing/", "T", At(0, 0, 0), path);
  auto emit = [&](const char* fmt, ...) {
    va_list a;
    va_start(a, fmt);
    AppendLogLine(path.c_str(), fmt, a);
    va_end(a);
  };
  emit("lost");  // must not fail
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
