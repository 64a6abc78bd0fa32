// zanplay's reading of a recording, against what the recording console writes: every key's text
// read back as the same key, the JSON of the lines and base64 of the header read back as they
// were written, the lines a cut or a bad file leaves; and the daily table's days, seeds and proof
// lines, and the SHA-256 the proof holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "asciicast.h"
#include "cast_file.h"
#include "daily.h"
#include "sha256.h"
#include "zan/errors.h"

namespace {

namespace cast = zan::detail::asciicast;
using zan::Key;

// Sets every header field but the timestamp and MARK.ZAN, so `keys_zan` comes out as the last
// field of the line. The bad-line test counts on that order when it cuts the header at that name
// and writes its own ending. The line ends in its own newline, so events can be appended directly.
std::string header_line() {
  cast::Header header;
  header.program = "zanplay";
  header.program_version = "1.2";
  header.build = "abc";
  header.seed = 18'446'744'073'709'551'615ull;  // 64 bits, every one read exactly
  header.credit = 987.5;
  header.pace_us = 100;
  header.routines = {"BACC", "KEYS"};
  // The length is given because a plain literal would end at the NUL: four letters, CR, LF, NUL
  // and 0xFF make 8. The NUL and 0xFF show that base64 carries bytes that are not text.
  header.keys_zan = std::string("LOOK\r\n\0\xFF", 8);
  return cast::header_line(header);
}

TEST(CastReading, EveryKeysTextReadsBackAsTheSameKey) {
  std::vector<Key> keys = {Key::enter(), Key::backspace(), Key::escape(), Key::silent()};
  // Code 0's glyph is a blank, the space's: written alike, it reads back as the space.
  for (int code = 1; code < 256; ++code) keys.push_back(Key::character(code));
  for (int n = 1; n <= zan::kFunctionKeys; ++n) keys.push_back(Key::function(n));
  for (const Key& key : keys) {
    SCOPED_TRACE(zanplay::shown(cast::key_text(key)));
    const auto read = zanplay::key_of_text(cast::key_text(key));
    // Stops the test here, as the next line reads the value.
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, key);
  }
  // A pasted character is written as typed: the marker `paste` says it was pasted.
  EXPECT_EQ(zanplay::key_of_text(cast::key_text(Key::pasted('7'))), Key::character('7'));
  // Another sequence types nothing; a text that is no key's is none.
  EXPECT_EQ(zanplay::key_of_text("\x1bx"), Key::silent());
  // Esc and a character of two bytes is still one press, so the é must be read whole and not taken
  // as two keys.
  EXPECT_EQ(zanplay::key_of_text("\x1b\xc3\xa9"), Key::silent());
  EXPECT_EQ(zanplay::key_of_text("\t"), Key::silent());
  // A pasted line, glyph by glyph; only characters are pasted.
  EXPECT_EQ(zanplay::keys_of_text("0\xe2\x95\x90", true),
            (std::vector<Key>{Key::pasted('0'), Key::pasted(205)}));
  EXPECT_EQ(zanplay::keys_of_text("\r", false), (std::vector<Key>{Key::enter()}));
  // One text that is no character refuses the whole paste, even though the 0 before it could be
  // pasted; the same CR is Enter when not pasted.
  EXPECT_FALSE(zanplay::keys_of_text("0\r", true).has_value());
  EXPECT_FALSE(zanplay::keys_of_text("", true).has_value());
  // Exactly one key is wanted here: two characters are refused, not cut to the first.
  EXPECT_FALSE(zanplay::key_of_text("ab").has_value());
  EXPECT_FALSE(zanplay::key_of_text("").has_value());
  EXPECT_EQ(zanplay::key_of_text(cast::key_text(Key::character(0))), Key::character(' '));
}

TEST(CastReading, TheHeaderAndEventsReadBackAsWritten) {
  // Thirteen bytes and a NUL appended apart: an Esc, a quote and a backslash that JSON must
  // escape, a glyph that passes as UTF-8, then DEL, Tab and NUL.
  const std::string text =
      std::string("\x1b[1;1H\"\\\xE2\x95\x90\x7f\t", 13) + std::string(1, '\0');
  const std::string file =
      header_line() + cast::event_line(0, 'o', text) + cast::event_line(1'500'001, 'm', "key") +
      cast::event_line(1'500'001, 'i', "\x1bOP") + "[2.5, \"o\", \"\\ud83c\\udca1 \\u00e9\"]\n";
  const zanplay::CastFile read = zanplay::parse_cast("t.cast", file);
  EXPECT_EQ(read.header.program, "zanplay");
  // This is 2^64 - 1; read through a double it would round up to 2^64.
  EXPECT_EQ(read.header.seed, 18'446'744'073'709'551'615ull);
  EXPECT_EQ(read.header.credit, 987.5);
  EXPECT_EQ(read.header.pace_us, 100);
  EXPECT_EQ(read.header.routines, (std::vector<std::string>{"BACC", "KEYS"}));
  EXPECT_EQ(read.header.keys_zan, std::string("LOOK\r\n\0\xFF", 8));
  EXPECT_FALSE(read.header.mark_zan.has_value());
  ASSERT_EQ(read.events.size(), 4u);
  EXPECT_EQ(read.events[0].text, text);
  EXPECT_EQ(read.events[1].line, 3);
  EXPECT_EQ(read.events[1].time_us, 1'500'001);
  EXPECT_EQ(read.events[2].text, "\x1bOP");
  EXPECT_EQ(read.events[3].time_us, 2'500'000);
  EXPECT_EQ(read.events[3].text, "\xF0\x9F\x82\xA1 \xC3\xA9");
  EXPECT_FALSE(read.cut_short);
  EXPECT_EQ(read.last_line, 5);

  // Cut in its last line: the events before it.
  const zanplay::CastFile cut = zanplay::parse_cast("t.cast", file.substr(0, file.size() - 6));
  EXPECT_TRUE(cut.cut_short);
  EXPECT_EQ(cut.events.size(), 3u);
  EXPECT_EQ(cut.last_line, 4);
}

TEST(CastReading, Base64ReadsBackWhatWasWritten) {
  std::string bytes;
  // Checks lengths 0 to 11, so each remainder by 3, and with it each form of padding, comes up
  // four times. The bytes from 0xF0 up have their high bit set, which shows a sign mistake.
  for (int n = 0; n < 12; ++n) {
    EXPECT_EQ(zanplay::from_base64(cast::base64(bytes)), bytes) << n;
    bytes += static_cast<char>(0xF0 + n);
  }
  // In order: a lone digit, padding before a digit, three pads (six bits make no byte), a
  // character outside the alphabet, and padding in the middle.
  for (const char* bad : {"A", "AB=C", "A===", "ab$d", "AA==AA=="}) {
    EXPECT_FALSE(zanplay::from_base64(bad).has_value()) << bad;
  }
}

TEST(CastReading, ABadLineIsRefusedNamingIt) {
  const std::string header = header_line();
  struct Case {
    std::string file;
    std::string said;
  };
  // Valid JSON is not enough: a negative time and one with an exponent are refused too. Columns
  // count from 1, so the missing bracket is noticed at the second string's quote, column 11. Times
  // may be equal, as in the test above, but not go back.
  const std::vector<Case> cases = {
      {"", "t.cast line 1: empty"},
      {"[1, \"o\", \"x\"]\n", "t.cast line 1: not a recording's header"},
      {"{\"version\": 2, \"program\": \"zanplay\"}\n",
       "t.cast line 1: the header has no \"program_version\""},
      {header + "[0.1, \"o\", \"x\"]\n{\"a\": 1}\n", "t.cast line 3: not an event"},
      {header + "[0.1, \"o\" \"x\"]\n", "t.cast line 2: not JSON: no ']' at column 11"},
      {header + "[-1, \"o\", \"x\"]\n", "t.cast line 2: not an event"},
      {header + "[1e3, \"o\", \"x\"]\n", "t.cast line 2: not an event"},
      {header + "[0.1, \"o\", \"bad \\q\"]\n", "t.cast line 2: not JSON: a bad escape"},
      {header + "[0.2, \"o\", \"x\"]\n[0.1, \"o\", \"y\"]\n",
       "t.cast line 3: an event out of order (at 0.100000 s, after one at 0.200000 s)"},
      {header.substr(0, header.find("\"keys_zan\": ")) + "\"keys_zan\": \"@@@@\"}\n",
       "t.cast line 1: the header's \"keys_zan\" is not base64"},
  };
  for (const Case& c : cases) {
    try {
      zanplay::parse_cast("t.cast", c.file);
      // Reached only when nothing was thrown.
      ADD_FAILURE() << "taken: " << c.file;
    } catch (const zan::CannotRun& refused) {
      // `rfind` from position 0 matches only at the start, so a message may say more after the
      // expected words.
      EXPECT_EQ(std::string(refused.what()).rfind(c.said, 0), 0u) << refused.what();
    }
  }
}

TEST(DailyTable, DaysOfTheCalendarOnly) {
  for (const char* day : {"2027-01-04", "2024-02-29", "2000-02-29", "1970-01-01", "9999-12-31"}) {
    EXPECT_EQ(zanplay::daily_date(day), std::string(day));
  }
  // 1900 divides by 100 but not by 400, so it is no leap year, while 2000 above is. Days before
  // 1970 are refused, as are a month of one digit and anything after the day.
  for (const char* none : {"2023-02-29", "1900-02-29", "2027-13-01", "2027-00-10", "2027-04-31",
                           "2027-1-04", "1969-12-31", "2027-01-04x", "2027/01/04", ""}) {
    EXPECT_FALSE(zanplay::daily_date(none).has_value()) << none;
  }
  EXPECT_TRUE(zanplay::daily_date(zanplay::today_utc()).has_value()) << zanplay::today_utc();
}

TEST(DailyTable, EachDayItsOwnSeed) {
  std::vector<std::uint64_t> seeds;
  for (int month = 1; month <= 12; ++month) {
    // Stopping at 28 keeps every date real in every month, 336 in all.
    for (int day = 1; day <= 28; ++day) {
      char date[16];
      std::snprintf(date, sizeof date, "2027-%02d-%02d", month, day);
      seeds.push_back(zanplay::daily_seed(date));
    }
  }
  // `adjacent_find` compares neighbours only, so equal seeds must first be brought together.
  std::sort(seeds.begin(), seeds.end());
  EXPECT_EQ(std::adjacent_find(seeds.begin(), seeds.end()), seeds.end());
  EXPECT_EQ(zanplay::daily_seed("2027-01-04"), zanplay::daily_seed("2027-01-04"));
}

TEST(DailyTable, AProofLineReadsBackAndNothingElseIsOne) {
  // The credit is text, so it comes back exactly as written, with no rounding.
  const zanplay::Proof proof{"2027-01-04", "987.5", std::string(64, 'a')};
  const std::string line = zanplay::proof_line(proof);
  EXPECT_EQ(line, "zan daily 2027-01-04 credit 987.5 sha256 " + std::string(64, 'a'));
  const auto read = zanplay::parse_proof(line);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->date, proof.date);
  EXPECT_EQ(read->credit, proof.credit);
  EXPECT_EQ(read->sha256, proof.sha256);
  // Blanks around the words, as a copy from a terminal may bring, and upper-case digits.
  EXPECT_EQ(
      zanplay::parse_proof("  zan daily 2027-01-04 credit 1 sha256 " + std::string(64, 'F') + " ")
          ->sha256,
      std::string(64, 'f'));
  // Each line breaks one thing: no digest, a day February lacks, 63 digits, 64 with one that is
  // not hexadecimal, another word for daily.
  for (const std::string& none :
       {std::string("zan daily 2027-01-04 credit 1"),
        "zan daily 2027-02-30 credit 1 sha256 " + std::string(64, 'a'),
        "zan daily 2027-01-04 credit 1 sha256 " + std::string(63, 'a'),
        "zan daily 2027-01-04 credit 1 sha256 " + std::string(63, 'a') + "g",
        "zan weekly 2027-01-04 credit 1 sha256 " + std::string(64, 'a')}) {
    EXPECT_FALSE(zanplay::parse_proof(none).has_value()) << none;
  }
}

TEST(DailyTable, Sha256GivesTheStandardsDigests) {
  // FIPS 180-2's examples, and the lengths around a block's padding.
  EXPECT_EQ(zanplay::sha256_hex(""),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(zanplay::sha256_hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: with the padding bit and the 8-byte length they no longer fit one block of 64, so a
  // second is needed.
  EXPECT_EQ(zanplay::sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // Exactly 15,625 blocks, so the state must carry over a long run.
  EXPECT_EQ(zanplay::sha256_hex(std::string(1'000'000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // One full block, which leaves the padding a block of its own.
  EXPECT_EQ(zanplay::sha256_hex(std::string(64, 'a')),
            "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
}

}  // namespace
