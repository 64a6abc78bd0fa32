// The daily table's day, seed and proof line.
#include "daily.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

namespace zanplay {
namespace {

// 2024 and 2000 are leap years, 1900 is not.
bool leap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// Runs of blanks and tabs separate words and give no empty ones. The words are views into `line`,
// which must outlive them.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

}  // namespace

// Only the exact form YYYY-MM-DD passes, and only for a day that exists from 1970 on. With one
// spelling for each day, dates can be compared as text.
std::optional<std::string> daily_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return std::nullopt;
  }
  const auto number = [&](std::size_t at, std::size_t n) {
    int value = 0;
    for (std::size_t i = at; i < at + n; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const int year = number(0, 4);
  const int month = number(5, 2);
  const int day = number(8, 2);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has to be checked before it indexes kDays below.
  if (year < 1970 || month < 1 || month > 12 || day < 1) return std::nullopt;
  // 2024-02-29 passes with a last day of 29, 2023-02-29 fails with 28.
  const int last = kDays[month - 1] + (month == 2 && leap(year) ? 1 : 0);
  if (day > last) return std::nullopt;
  return std::string(text);
}

// The day from the days since 1970-01-01, by the calendar's own arithmetic (the C library's
// gmtime and strftime would bring the page's module a time zone's machinery it never needs).
std::string today_utc() {
  // Whole days in UTC, so the date changes at midnight UTC wherever the player is.
  const long long days = static_cast<long long>(std::time(nullptr)) / 86400;
  // Eras of 400 years from 0000-03-01, as H. Hinnant's days_from_civil runs backwards.
  const long long z = days + 719468;
  const long long era = z / 146097;
  const long long day_of_era = z - era * 146097;
  const long long year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const long long day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Months count from March as 0; five of them, March to July, make 153 days. Day 365 of the
  // example gives m = 11, day 365 - 337 + 1 = 29 and month 2.
  const long long m = (5 * day_of_year + 2) / 153;
  const long long day = day_of_year - (153 * m + 2) / 5 + 1;
  const long long month = m < 10 ? m + 3 : m - 9;
  // January and February belong to the March year before, hence the 1: 399 + 1600 + 1 = 2000.
  const long long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  char text[64];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", year, month, day);
  return text;
}

// "2024-05-01" gives 20240501 before the mixing. Each mixing step can be undone in 64 bits, so two
// different dates never share a seed. Any change to the constants gives every date another table.
std::uint64_t daily_seed(std::string_view date) {
  // YYYYMMDD as a number, mixed by splitmix64's finalizer: every day a seed of its own.
  std::uint64_t x = 0;
  for (const char c : date) {
    if (c >= '0' && c <= '9') x = x * 10 + static_cast<std::uint64_t>(c - '0');
  }
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Seven words with single blanks between them, as parse_proof expects; a blank inside the credit
// would keep the line from being read back.
std::string proof_line(const Proof& proof) {
  return "zan daily " + proof.date + " credit " + proof.credit + " sha256 " + proof.sha256;
}

// Checks the form only: the credit may be any word, and whether the hash fits a recording is not
// decided here.
std::optional<Proof> parse_proof(std::string_view line) {
  const auto words = words_of(line);
  if (words.size() != 7 || words[0] != "zan" || words[1] != "daily" || words[3] != "credit" ||
      words[5] != "sha256") {
    return std::nullopt;
  }
  const auto date = daily_date(words[2]);
  if (!date || words[6].size() != 64) return std::nullopt;
  for (const char c : words[6]) {
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0) return std::nullopt;
  }
  std::string hex(words[6]);
  // Lower case throughout, so that the same hash typed in capitals compares equal.
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return Proof{*date, std::string(words[4]), hex};
}

}  // namespace zanplay
