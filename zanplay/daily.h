// The daily table: one deal at the Banker's table for each day, the same for everyone who plays
// it that day (UTC), in the terminal and in the page; and the proof line of a game played there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zanplay {

// The table's terms, the same for everyone: the routine played and the starting credit.
inline constexpr std::string_view kDailyRoutine = "BACC";
inline constexpr float kDailyCredit = 1000;

// `text` when it is a day of the calendar written YYYY-MM-DD (from 1970-01-01 to 9999-12-31),
// nothing otherwise.
std::optional<std::string> daily_date(std::string_view text);

// The day it is now in UTC, as YYYY-MM-DD.
std::string today_utc();

// The seed of the day's deal: YYYYMMDD as a number, mixed by splitmix64's finalizer.
std::uint64_t daily_seed(std::string_view date);

// A proof line, "zan daily DATE credit C sha256 HEX": the day, the credit the game ended with
// and the SHA-256 of its recording.
struct Proof {
  std::string date;
  std::string credit;  // as zanplay says it ("1150", "987.5")
  std::string sha256;  // 64 lower-case hexadecimal digits
};
std::string proof_line(const Proof& proof);
// The proof a line says, or nothing when it is none.
std::optional<Proof> parse_proof(std::string_view line);

}  // namespace zanplay
