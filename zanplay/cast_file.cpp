// Reading a recording: a small JSON reader for its lines (objects, arrays, strings, numbers,
// true, false, null), the header's fields and the events in their order.
#include "cast_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "zan/cp437.h"
#include "zan/errors.h"

namespace zanplay {
namespace {

// A JSON value. A number keeps its text, so that a seed of 64 bits is read exactly.
struct Value;
// Names are looked up as they are written in the sources (std::less<> takes a string_view), so
// that no name is made a std::string inline, where its bytes would stand cut in the code.
using Object = std::map<std::string, Value, std::less<>>;
using Array = std::vector<Value>;
struct Number {
  std::string text;
};
// Arrays and objects sit behind shared pointers because Value is still incomplete here and holds
// Values of its own. Copying a Value therefore shares its array or object instead of duplicating
// it. The null type stands first, so a default-made Value is JSON null.
struct Value {
  std::variant<std::nullptr_t, bool, Number, std::string, std::shared_ptr<Array>,
               std::shared_ptr<Object>>
      v;
};

// Carries a syntax error from Reader up to parse_lines, which alone knows the line number: it
// either turns it into a refusal or takes it as the sign of a line cut short.
class NotJson : public std::exception {
 public:
  explicit NotJson(std::string reason) : reason_(std::move(reason)) {}
  const char* what() const noexcept override { return reason_.c_str(); }

 private:
  std::string reason_;
};

// Callers pass at most 0x10FFFF and no surrogate, since string() has replaced or joined those. The
// lead byte tells the length and each further byte carries six bits: U+00E9 takes the second
// branch and gives C3 A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One line's JSON value, nested at most kDeepest levels.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // A line holds exactly one value: blanks may follow it, but anything else is an error, so "1 2"
  // is refused at column 3.
  Value whole() {
    Value value = next(0);
    blanks();
    if (at_ != text_.size()) throw NotJson("more after the value at column " + column());
    return value;
  }

 private:
  // The outermost value has depth 0 and one at depth 65 is refused, which bounds the recursion of
  // next, object and array, and so the stack a hostile or broken line can use.
  static constexpr int kDeepest = 64;

  // Columns count bytes from 1, not glyphs.
  std::string column() const { return std::to_string(at_ + 1); }

  void blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n')) {
      ++at_;
    }
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw NotJson(what + " at column " + column());
  }

  void expect(char c) {
    blanks();
    if (at_ >= text_.size() || text_[at_] != c) fail(std::string("no '") + c + "'");
    ++at_;
  }

  // Moves on only when the whole word matches. A longer word such as "trueish" passes here and
  // fails at whatever is read next, where a comma, a bracket or the end should stand.
  bool word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  // Chooses by the first byte after the blanks. The branches for objects, arrays and strings leave
  // at_ on the opening mark, which the method called skips itself.
  Value next(int depth) {
    if (depth > kDeepest) fail("nested too deep");
    blanks();
    if (at_ >= text_.size()) fail("the line ends");
    const char c = text_[at_];
    if (c == '{') return object(depth);
    if (c == '[') return array(depth);
    if (c == '"') return Value{string()};
    if (word("true")) return Value{true};
    if (word("false")) return Value{false};
    if (word("null")) return Value{nullptr};
    if (c == '-' || (c >= '0' && c <= '9')) return Value{number()};
    fail("no JSON value");
  }

  // Entered with at_ on the brace. The empty object is settled before the loop, so that after a
  // comma a name is required and {"a":1,} is refused. When a name comes twice, the later value
  // replaces the earlier one.
  Value object(int depth) {
    ++at_;
    auto object = std::make_shared<Object>();
    blanks();
    if (at_ < text_.size() && text_[at_] == '}') {
      ++at_;
      return Value{object};
    }
    for (;;) {
      blanks();
      if (at_ >= text_.size() || text_[at_] != '"') fail("no name");
      std::string name = string();
      expect(':');
      (*object)[name] = next(depth + 1);
      blanks();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      expect('}');
      return Value{object};
    }
  }

  // Works as object() does: the empty array is taken first, so in [1,] the value missing after the
  // comma makes next() fail at the bracket.
  Value array(int depth) {
    ++at_;
    auto array = std::make_shared<Array>();
    blanks();
    if (at_ < text_.size() && text_[at_] == ']') {
      ++at_;
      return Value{array};
    }
    for (;;) {
      array->push_back(next(depth + 1));
      blanks();
      if (at_ < text_.size() && text_[at_] == ',') {
        ++at_;
        continue;
      }
      expect(']');
      return Value{array};
    }
  }

  // Checks only the shape and keeps the text; the range and the type are for whole(), time_us() or
  // strtod to settle. At least one digit must stand before the point, after it, and in the
  // exponent, so "-", "1." and "1e+" fail.
  Number number() {
    const std::size_t start = at_;
    if (text_[at_] == '-') ++at_;
    const auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
      if (at_ == from) fail("a number without digits");
    };
    digits();
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      digits();
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      digits();
    }
    return Number{std::string(text_.substr(start, at_ - start))};
  }

  unsigned hex4() {
    if (at_ + 4 > text_.size()) fail("a \\u escape cut short");
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, value, 16);
    // The end is compared too, because from_chars stops without an error at the first byte that is
    // no hex digit: "12G4" would otherwise be read as 0x12.
    if (ec != std::errc() || end != text_.data() + at_ + 4) fail("a bad \\u escape");
    at_ += 4;
    return value;
  }

  // Entered with at_ on the opening quote, returns with it just past the closing one. Bytes from
  // 0x80 up are copied as they stand, without a check that they are UTF-8.
  std::string string() {
    ++at_;
    std::string out;
    for (;;) {
      if (at_ >= text_.size()) fail("a string not closed");
      const char c = text_[at_++];
      if (c == '"') return out;
      // The cast matters where char is signed: bytes of UTF-8 glyphs would be negative and be
      // taken for controls.
      if (static_cast<unsigned char>(c) < 0x20) fail("a control character in a string");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) fail("a string not closed");
      const char e = text_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          char32_t value = hex4();
          if (value >= 0xD800 && value <= 0xDBFF && word("\\u")) {
            const unsigned low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) fail("a bad surrogate pair");
            // Each half carries ten bits above 0x10000: D83D and DE00 give 0x10000 + (0x3D << 10)
            // + 0x200 = 0x1F600.
            value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
          } else if (value >= 0xD800 && value <= 0xDFFF) {
            // A surrogate standing alone has no UTF-8 form, so the replacement character takes its
            // place and the line is still read.
            value = 0xFFFD;
          }
          append_utf8(out, value);
          break;
        }
        default:
          fail("a bad escape");
      }
    }
  }

  // A view only: the line's bytes must outlive the Reader. The Values it returns own their strings
  // and do not depend on it.
  std::string_view text_;
  // The next byte to read, never past the end of text_; the columns in the messages come from it.
  std::size_t at_ = 0;
};

[[noreturn]] void refuse(std::string_view name, int line, const std::string& reason) {
  throw zan::CannotRun(std::string(name) + " line " + std::to_string(line) + ": " + reason);
}

// The pointer points into the object and lives as long as it does. A field written as null is
// found, and so differs from one that is absent.
const Value* field(const Object& object, std::string_view name) {
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &it->second;
}

// The header's field `name` as the type asked for, or the refusal naming it.
template <class T>
const T& header_field(std::string_view file, const Object& header, std::string_view name) {
  const Value* value = field(header, name);
  if (value == nullptr) refuse(file, 1, "the header has no \"" + std::string(name) + "\"");
  // The variant must hold exactly T; nothing is converted, so a seed written as a string is
  // refused. The reference returned points into the header's own Value.
  const T* typed = std::get_if<T>(&value->v);
  if (typed == nullptr) {
    refuse(file, 1, "the header's \"" + std::string(name) + "\" is not what it should be");
  }
  return *typed;
}

// The number's whole text must fit Int: a fraction, an exponent or an overflow gives nothing, even
// for "1.0" or "1e3". With an unsigned Int a minus sign gives nothing as well.
template <class Int>
std::optional<Int> whole(const Number& number) {
  Int value = 0;
  const char* first = number.text.data();
  const char* last = first + number.text.size();
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

// An event's time, seconds with up to six decimals, as microseconds.
std::optional<long long> time_us(const Number& number) {
  const std::string& text = number.text;
  // Signs and exponents are ruled out here, which leaves only digits with perhaps one point among
  // them for the steps below.
  if (text.empty() || text[0] == '-' || text.find_first_of("eE") != std::string::npos) {
    return std::nullopt;
  }
  const std::size_t point = text.find('.');
  const auto seconds = whole<long long>(Number{text.substr(0, point)});
  // The bound keeps the product below within 64 bits: 10^12 seconds are 10^18 microseconds, and a
  // long long reaches about 9.2 * 10^18.
  if (!seconds || *seconds > 1'000'000'000'000) return std::nullopt;
  long long us = *seconds * 1'000'000;
  if (point != std::string::npos) {
    std::string fraction = text.substr(point + 1);
    // Shorter fractions gain zeros on the right and longer ones are cut, not rounded: "1.5"
    // becomes "500000" and 1500000 us, "1.2345678" becomes "234567" and 1234567 us.
    fraction.resize(6, '0');  // more than six decimals: the microseconds
    const auto part = whole<long long>(Number{fraction});
    if (!part) return std::nullopt;
    us += *part;
  }
  return us;
}

// The version is judged before the other fields, so that a file of another version is refused for
// that and not for a field it lacks. Fields the code does not ask for are ignored.
zan::RecordingHeader read_header(std::string_view name, const Value& value) {
  const auto* object = std::get_if<std::shared_ptr<Object>>(&value.v);
  if (object == nullptr) refuse(name, 1, "not a recording's header (no JSON object)");
  const Object& header = **object;
  const auto version = whole<long long>(header_field<Number>(name, header, "version"));
  if (!version) refuse(name, 1, "the header's \"version\" is not a whole number");
  if (*version > kCastVersion) {
    refuse(name, 1,
           "asciicast version " + std::to_string(*version) +
               ", newer than zanplay reads (version " + std::to_string(kCastVersion) + ")");
  }
  if (*version != kCastVersion) {
    refuse(name, 1,
           "asciicast version " + std::to_string(*version) + ", which zanplay does not read");
  }
  zan::RecordingHeader fields;
  // Looked up by hand ahead of header_field, because a header without this field is most likely a
  // recording made by some other tool, and the message can then say so.
  if (field(header, "program") == nullptr) {
    refuse(name, 1, "not a recording of zanplay or adieu (its header has no \"program\")");
  }
  fields.program = header_field<std::string>(name, header, "program");
  if (fields.program != "zanplay" && fields.program != "adieu") {
    refuse(name, 1, "a recording of " + shown(fields.program) + ", not of zanplay or adieu");
  }
  fields.program_version = header_field<std::string>(name, header, "program_version");
  fields.build = header_field<std::string>(name, header, "build");
  // Read straight from the digits into 64 unsigned bits: a double would round most seeds above
  // 2^53, and the replay would start from another one.
  const auto seed = whole<std::uint64_t>(header_field<Number>(name, header, "seed"));
  if (!seed) refuse(name, 1, "the header's \"seed\" is not a whole number of 64 bits");
  fields.seed = *seed;
  const std::string& credit = header_field<Number>(name, header, "credit").text;
  // The Reader has checked the number's shape, so only its size is in question: 1e999 becomes
  // infinity and is refused below.
  fields.credit = std::strtod(credit.c_str(), nullptr);
  if (!std::isfinite(fields.credit)) refuse(name, 1, "the header's \"credit\" is out of range");
  const auto pace = whole<long long>(header_field<Number>(name, header, "pace"));
  if (!pace || *pace < 0)
    refuse(name, 1, "the header's \"pace\" is not a whole number of 0 or more");
  fields.pace_us = *pace;
  for (const Value& routine : *header_field<std::shared_ptr<Array>>(name, header, "routines")) {
    const auto* text = std::get_if<std::string>(&routine.v);
    if (text == nullptr) refuse(name, 1, "the header's \"routines\" are not all names");
    fields.routines.push_back(*text);
  }
  // The two arrays run in parallel: entry i of the one receives the header field named by entry i
  // of the other, so they must keep the same order.
  std::optional<std::string>* const files[] = {&fields.keys_zan, &fields.mark_zan};
  static constexpr std::string_view kFileFields[] = {"keys_zan", "mark_zan"};
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string_view file = kFileFields[i];
    const Value* bytes = field(header, file);
    // Absent and null both leave the optional unset, which keeps "there was no such file" apart
    // from a file with contents.
    if (bytes == nullptr || std::holds_alternative<std::nullptr_t>(bytes->v)) continue;
    const auto* text = std::get_if<std::string>(&bytes->v);
    // A value that is no string takes the same way as bad base64 and meets the same refusal.
    const auto decoded = text != nullptr ? from_base64(*text) : std::nullopt;
    if (!decoded) {
      refuse(name, 1, "the header's \"" + std::string(file) + "\" is not base64");
    }
    *files[i] = *decoded;
  }
  return fields;
}

// Exactly three parts are asked for, and the code is kept without checking it is a known one. The
// line goes into the event, so that later messages can name it.
CastEvent read_event(std::string_view name, int line, const Value& value) {
  const auto* array = std::get_if<std::shared_ptr<Array>>(&value.v);
  if (array == nullptr || (*array)->size() != 3) {
    refuse(name, line, "not an event ([time, code, text])");
  }
  const Array& parts = **array;
  const auto* time = std::get_if<Number>(&parts[0].v);
  const auto* code = std::get_if<std::string>(&parts[1].v);
  const auto* text = std::get_if<std::string>(&parts[2].v);
  const auto us = time != nullptr ? time_us(*time) : std::nullopt;
  if (!us || code == nullptr || text == nullptr) {
    refuse(name, line, "not an event ([time, code, text])");
  }
  return CastEvent{line, *us, *code, *text};
}

// Expects a time of 0 or more, as time_us gives: a negative remainder would print a second minus
// sign. 1500000 becomes "1.500000".
std::string seconds(long long us) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%06lld", us / 1'000'000, us % 1'000'000);
  return text;
}

// Declared ahead because parse_cast and parse_events stand before its definition, which is in this
// same unnamed namespace further down.
CastFile parse_lines(std::string_view name, std::string_view bytes, bool with_header);

}  // namespace

std::string shown(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Each character adds six bits to group, and a byte is taken off whenever eight are waiting. For
// "QUI=" the values 16, 20 and 8 give 65 after the second and 66 after the third: "AB". Blanks and
// line breaks are refused like any other foreign character.
std::optional<std::string> from_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  std::uint32_t group = 0;
  int bits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    if (c >= '0' && c <= '9') value = c - '0' + 52;
    if (c == '+') value = 62;
    if (c == '/') value = 63;
    if (c == '=') {
      // Padding only at the end: one or two of them.
      const std::size_t left = text.size() - i;
      // The length is a multiple of four, so counting what is left is enough: "AA==" has two left
      // and passes, "A===" has three and fails, and so does "AA=A".
      if (left > 2 || (left == 2 && text[i + 1] != '=')) return std::nullopt;
      break;
    }
    if (value < 0) return std::nullopt;
    // Old bits run off the top of the 32 without harm: at most 12 bits are waiting at any time,
    // and the mask below picks out the byte.
    group = (group << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((group >> bits) & 0xFFu);
    }
  }
  return out;
}

std::optional<zan::Key> key_of_text(std::string_view text) {
  if (text == "\r") return zan::Key::enter();
  if (text == "\x7f") return zan::Key::backspace();
  // Esc alone must be told apart here, before the longer texts that begin with the same byte.
  if (text == "\x1b") return zan::Key::escape();
  static constexpr std::string_view kFunctionKeys[] = {
      "\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[15~",
      "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~",
  };
  // These texts begin with Esc too, so the table has to be searched before the rule below that
  // makes every other such sequence silent.
  for (int n = 1; n <= zan::kFunctionKeys; ++n) {
    if (text == kFunctionKeys[n - 1]) return zan::Key::function(n);
  }
  // Any other sequence types nothing, and so does a control: the recording writes such a key as
  // the terminal sent it (Alt and a key as Esc and the key), or as the Up arrow's.
  if (text.size() > 1 && text[0] == '\x1b') return zan::Key::silent();
  if (text.size() == 1 && (static_cast<unsigned char>(text[0]) < 0x20)) return zan::Key::silent();
  // One code page 437 glyph (a blank is the space's: code 0 looks the same and is written so).
  const auto lead = text.empty() ? 0u : static_cast<unsigned char>(text[0]);
  // The lead byte gives the glyph's length in UTF-8. Empty text counts as length 1 and so fails
  // the comparison below.
  const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (text.size() != length) return std::nullopt;
  // The mask keeps the lead byte's payload: for C3 A9 it is 0x1F, leaving 3, and the next byte's
  // six bits make (3 << 6) | 0x29 = 0xE9.
  char32_t value = length == 1 ? lead : lead & (0xFFu >> (length + 1));
  for (std::size_t i = 1; i < length; ++i) {
    value = (value << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
  }
  const int code = zan::cp437_code(value);
  // Writing the glyph back and comparing catches what the decoding above lets through, such as a
  // wrong continuation byte or an overlong form.
  if (code < 0 || zan::cp437_utf8(static_cast<std::uint8_t>(code)) != text) return std::nullopt;
  return zan::Key::character(code);
}

std::optional<std::vector<zan::Key>> keys_of_text(std::string_view text, bool pasted) {
  std::vector<zan::Key> keys;
  if (!pasted) {
    const auto key = key_of_text(text);
    if (!key) return std::nullopt;
    keys.push_back(*key);
    return keys;
  }
  // A pasted line: glyph after glyph.
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The same rule as in key_of_text, which works the length out again: a glyph cut off at the
    // end comes out too short there and is refused, so `at` never passes the end.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const auto key = key_of_text(text.substr(at, length));
    // One key that is not a character spoils the whole paste; no part of it is returned.
    if (!key || key->kind != zan::KeyKind::Char) return std::nullopt;
    keys.push_back(zan::Key::pasted(key->code));
    at += length;
  }
  if (keys.empty()) return std::nullopt;
  return keys;
}

CastFile parse_cast(std::string_view name, std::string_view bytes) {
  // Without this the loop in parse_lines would not run at all, and a header nobody had read would
  // be returned.
  if (bytes.empty()) refuse(name, 1, "empty: no recording's header");
  return parse_lines(name, bytes, true);
}

// Unlike parse_cast it takes empty bytes, and gives no events for them. When the last line is cut
// short the caller is not told: only the events before it come back.
std::vector<CastEvent> parse_events(std::string_view name, std::string_view bytes) {
  return parse_lines(name, bytes, false).events;
}

namespace {

CastFile parse_lines(std::string_view name, std::string_view bytes, bool with_header) {
  CastFile cast;
  std::size_t start = 0;
  // Raised before each line is read: with a header the first line is 1, without one it is 2, as if
  // the header stood above it.
  int line = with_header ? 0 : 1;
  long long last_time = 0;
  while (start < bytes.size()) {
    ++line;
    const std::size_t end = bytes.find('\n', start);
    const bool whole_line = end != std::string_view::npos;
    const std::string_view text =
        bytes.substr(start, whole_line ? end - start : std::string_view::npos);
    start = whole_line ? end + 1 : bytes.size();
    Value value;
    // Only the JSON reading is inside the try. A last line that is sound JSON but no event is thus
    // refused, even without its newline.
    try {
      value = Reader(text).whole();
    } catch (const NotJson& reason) {
      // The last line without its newline: the file was cut short there.
      if (!whole_line && (line > 1 || !with_header)) {
        cast.cut_short = true;
        break;
      }
      refuse(name, line, std::string("not JSON: ") + reason.what());
    }
    if (line == 1 && with_header) {
      cast.header = read_header(name, value);
      cast.last_line = 1;
      continue;
    }
    CastEvent event = read_event(name, line, value);
    // Equal times are in order; only a step back is refused.
    if (event.time_us < last_time) {
      refuse(name, line,
             "an event out of order (at " + seconds(event.time_us) + " s, after one at " +
                 seconds(last_time) + " s)");
    }
    last_time = event.time_us;
    cast.events.push_back(std::move(event));
    cast.last_line = line;
  }
  return cast;
}

}  // namespace

std::string read_cast_bytes(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    throw zan::CannotRun("cannot read " + path + ": " + std::strerror(errno));
  }
  // Checked before opening, since a pipe or a device has no size to hold against the bound and
  // could block the read.
  if (!S_ISREG(status.st_mode)) throw zan::CannotRun(path + ": not a regular file");
  if (static_cast<std::uint64_t>(status.st_size) > kMostCastBytes) {
    throw zan::CannotRun(path + ": too large (" + std::to_string(status.st_size) +
                         " bytes; a recording is at most 64 MB)");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw zan::CannotRun("cannot read " + path + ": " + std::strerror(errno));
  std::string bytes;
  // One byte past the size it has, to see whether it has grown since, and never more than one
  // byte past the bound.
  bytes.resize(static_cast<std::size_t>(status.st_size) + 1);
  // Asking for more than the file holds makes the stream fail at the end in the ordinary case, so
  // the length is taken from gcount and not from the stream's state.
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kMostCastBytes) {
    throw zan::CannotRun(path + ": too large (more than 64 MB; a recording is at most 64 MB)");
  }
  return bytes;
}

CastFile read_cast(const std::string& path) {
  return parse_cast(path, read_cast_bytes(path));
}

}  // namespace zanplay
