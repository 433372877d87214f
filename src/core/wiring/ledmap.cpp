#include "core/wiring/ledmap.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "core/save/patternfiles.h"

namespace {

// A reader of the one JSON object a ledmap.json holds. It keeps where it is, so
// every refusal names the line and column of what was refused.
class TMapReader {
 public:
  explicit TMapReader(std::string_view text) : text_(text) {}

  std::size_t At() const { return at_; }
  void SkipSpace() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  void Skip(std::size_t bytes) { at_ = std::min(at_ + bytes, text_.size()); }
  bool AtEnd() const { return at_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[at_]; }
  // Takes `c` after any space; false, taking nothing, when something else comes.
  bool Take(char c) {
    SkipSpace();
    if (Peek() != c) return false;
    ++at_;
    return true;
  }

  // "line L, column C: " for the byte at `at`.
  std::string Where(std::size_t at) const {
    int line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < at && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        lineStart = i + 1;
      }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(at - lineStart + 1) + ": ";
  }
  TError Refuse(std::size_t at, const std::string& reason) const {
    return TError(TErrorKind::NotAPattern, Where(at) + reason);
  }
  // What comes next, for a message: "'x'", or "the end of the text".
  std::string Seen() const {
    if (AtEnd()) return "the end of the text";
    const unsigned char c = static_cast<unsigned char>(Peek());
    if (c < 0x20 || c >= 0x7F) return "a byte " + std::to_string(c);
    return std::string("'") + Peek() + "'";
  }

  // A JSON string; nothing after setting `error`.
  std::optional<std::string> String(TStatus& error) {
    SkipSpace();
    if (Peek() != '"') {
      error = Refuse(at_, "expected a string in double quotes, found " + Seen());
      return std::nullopt;
    }
    ++at_;
    std::string value;
    while (true) {
      if (AtEnd()) {
        error = Refuse(at_, "the string has no closing '\"'");
        return std::nullopt;
      }
      const char c = text_[at_];
      if (c == '"') {
        ++at_;
        return value;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        error = Refuse(at_, "a control character inside a string");
        return std::nullopt;
      }
      if (c != '\\') {
        value += c;
        ++at_;
        continue;
      }
      const std::size_t escape = at_;
      ++at_;
      const char e = Peek();
      ++at_;
      switch (e) {
        case '"':
        case '\\':
        case '/':
          value += e;
          break;
        case 'b':
          value += '\b';
          break;
        case 'f':
          value += '\f';
          break;
        case 'n':
          value += '\n';
          break;
        case 'r':
          value += '\r';
          break;
        case 't':
          value += '\t';
          break;
        case 'u': {
          const std::optional<unsigned> unit = Hex4();
          if (!unit || (*unit >= 0xD800 && *unit <= 0xDFFF)) {
            // Surrogates would need their pair; a name has no use for them.
            error = Refuse(escape,
                           "a \\u escape is four hexadecimal digits of a character "
                           "outside the surrogates");
            return std::nullopt;
          }
          AppendUtf8(value, *unit);
          break;
        }
        default:
          error = Refuse(escape, "an unknown escape in a string");
          return std::nullopt;
      }
    }
  }

  // A whole number as JSON writes it; nothing after setting `error`.
  std::optional<long long> Integer(TStatus& error) {
    SkipSpace();
    const std::size_t start = at_;
    bool negative = false;
    if (Peek() == '-') {
      negative = true;
      ++at_;
    }
    if (Peek() < '0' || Peek() > '9') {
      at_ = start;
      error = Refuse(start, "expected a whole number, found " + Seen());
      return std::nullopt;
    }
    if (Peek() == '0' && at_ + 1 < text_.size() && text_[at_ + 1] >= '0' && text_[at_ + 1] <= '9') {
      error = Refuse(start, "a number with a leading zero");
      return std::nullopt;
    }
    long long value = 0;
    while (Peek() >= '0' && Peek() <= '9') {
      value = std::min<long long>(value * 10 + (Peek() - '0'), 1LL << 40);
      ++at_;
    }
    if (Peek() == '.' || Peek() == 'e' || Peek() == 'E') {
      error = Refuse(start,
                     "a number with a fraction or an exponent: LED numbers and sizes are "
                     "whole numbers");
      return std::nullopt;
    }
    return negative ? -value : value;
  }

 private:
  std::optional<unsigned> Hex4() {
    unsigned unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char h = Peek();
      unsigned digit = 0;
      if (h >= '0' && h <= '9') {
        digit = static_cast<unsigned>(h - '0');
      } else if (h >= 'a' && h <= 'f') {
        digit = static_cast<unsigned>(h - 'a' + 10);
      } else if (h >= 'A' && h <= 'F') {
        digit = static_cast<unsigned>(h - 'A' + 10);
      } else {
        return std::nullopt;
      }
      unit = unit * 16 + digit;
      ++at_;
    }
    return unit;
  }
  static void AppendUtf8(std::string& text, unsigned c) {
    if (c < 0x80) {
      text += static_cast<char>(c);
    } else if (c < 0x800) {
      text += static_cast<char>(0xC0 | c >> 6);
      text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      text += static_cast<char>(0xE0 | c >> 12);
      text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

constexpr int MaxMapSide = 4096;

std::string Place(int index, int width) {
  return "place " + std::to_string(index) + " (" + std::to_string(index % width) + ", " +
         std::to_string(index / width) + ")";
}

}  // namespace

TResult<TLedMap> ParseLedMap(std::string_view text, int ledLimit) {
  TMapReader reader(text);
  TStatus error;
  TLedMap map;
  std::optional<long long> width, height;
  std::size_t widthAt = 0, mapAt = 0;
  bool haveMap = false, haveName = false;
  std::vector<std::size_t> entryAt;  // where each place's number starts

  // A UTF-8 byte order mark, as some editors write, is no part of the JSON.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") reader.Skip(3);
  if (!reader.Take('{')) {
    return reader.Refuse(reader.At(),
                         "expected '{', the start of the map's object, found " + reader.Seen());
  }
  bool first = true;
  while (true) {
    // After a ',' a key must come: a '}' there is refused as no string.
    if (reader.Take('}')) break;
    if (!first && !reader.Take(',')) {
      return reader.Refuse(reader.At(), "expected ',' or '}', found " + reader.Seen());
    }
    first = false;
    reader.SkipSpace();
    const std::size_t keyAt = reader.At();
    const std::optional<std::string> key = reader.String(error);
    if (!key) return *error;
    if (!reader.Take(':')) {
      return reader.Refuse(reader.At(),
                           "expected ':' after \"" + *key + "\", found " + reader.Seen());
    }
    reader.SkipSpace();
    const std::size_t valueAt = reader.At();
    const auto twice = [&](bool seen) -> TStatus {
      if (seen) return reader.Refuse(keyAt, "\"" + *key + "\" is given twice");
      return std::nullopt;
    };
    if (*key == "map") {
      if (TStatus again = twice(haveMap)) return *again;
      haveMap = true;
      mapAt = valueAt;
      if (!reader.Take('[')) {
        return reader.Refuse(valueAt, "\"map\" is an array of LED numbers, found " + reader.Seen());
      }
      if (!reader.Take(']')) {
        while (true) {
          reader.SkipSpace();
          const std::size_t numberAt = reader.At();
          const std::optional<long long> led = reader.Integer(error);
          if (!led) return *error;
          if (*led < -1 || *led >= ledLimit) {
            return reader.Refuse(numberAt, "LED " + std::to_string(*led) +
                                               ": an LED number is 0 to " +
                                               std::to_string(ledLimit - 1) + ", or -1 for no LED");
          }
          if (map.Leds.size() >= static_cast<std::size_t>(MaxLedMapPlaces)) {
            return reader.Refuse(
                numberAt, "a map has at most " + std::to_string(MaxLedMapPlaces) + " places");
          }
          map.Leds.push_back(static_cast<int>(*led));
          entryAt.push_back(numberAt);
          if (reader.Take(']')) break;
          if (!reader.Take(',')) {
            return reader.Refuse(reader.At(),
                                 "expected ',' or ']' in \"map\", found " + reader.Seen());
          }
        }
      }
    } else if (*key == "width" || *key == "height") {
      std::optional<long long>& side = *key == "width" ? width : height;
      if (TStatus again = twice(side.has_value())) return *again;
      if (*key == "width") widthAt = valueAt;
      side = reader.Integer(error);
      if (!side) return *error;
      if (*side < 1 || *side > MaxMapSide) {
        return reader.Refuse(valueAt, "\"" + *key + "\" is 1 to " + std::to_string(MaxMapSide));
      }
    } else if (*key == "n") {
      if (TStatus again = twice(haveName)) return *again;
      haveName = true;
      const std::optional<std::string> name = reader.String(error);
      if (!name) return *error;
      map.Name = *name;
    } else {
      return reader.Refuse(keyAt, "unknown key \"" + *key +
                                      "\": a map has \"map\", \"width\", \"height\" and \"n\"");
    }
  }
  reader.SkipSpace();
  if (!reader.AtEnd()) {
    return reader.Refuse(reader.At(), "text after the map's closing '}': " + reader.Seen());
  }
  if (!haveMap) return reader.Refuse(0, "no \"map\": the array of LED numbers is missing");
  if (width.has_value() != height.has_value()) {
    return reader.Refuse(width ? widthAt : 0, "\"width\" and \"height\" go together");
  }
  const long long places = static_cast<long long>(map.Leds.size());
  if (width) {
    if (*width * *height != places) {
      return reader.Refuse(mapAt, "\"map\" has " + std::to_string(places) +
                                      " places, and a width of " + std::to_string(*width) +
                                      " and height of " + std::to_string(*height) + " need " +
                                      std::to_string(*width * *height));
    }
    map.Width = static_cast<int>(*width);
    map.Height = static_cast<int>(*height);
  } else {
    if (places != 32 * 32) {
      return reader.Refuse(mapAt, "\"map\" has " + std::to_string(places) +
                                      " places and no \"width\" and \"height\": give them, or the "
                                      "1024 places of 32 x 32");
    }
    map.Width = map.Height = 32;
  }
  // One LED at one place: a map that lights an LED from two places is a slip.
  std::vector<int> placeOf(static_cast<std::size_t>(std::max(ledLimit, 0)), -1);
  bool anyLed = false;
  for (std::size_t i = 0; i < map.Leds.size(); ++i) {
    const int led = map.Leds[i];
    if (led < 0) continue;
    anyLed = true;
    int& seen = placeOf[static_cast<std::size_t>(led)];
    if (seen >= 0) {
      return reader.Refuse(entryAt[i], "LED " + std::to_string(led) + " is at " +
                                           Place(static_cast<int>(i), map.Width) + " and at " +
                                           Place(seen, map.Width) + " too");
    }
    seen = static_cast<int>(i);
  }
  if (!anyLed) return reader.Refuse(mapAt, "\"map\" names no LED: every place is -1");
  return map;
}

namespace {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static const char* const hex = "0123456789abcdef";
      out += "\\u00";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

std::string LedMapText(const TLedMap& map) {
  std::string text = "{";
  if (!map.Name.empty()) text += "\"n\":" + JsonString(map.Name) + ",";
  text += "\"width\":" + std::to_string(map.Width) + ",\"height\":" + std::to_string(map.Height) +
          ",\"map\":[\n";
  for (std::size_t i = 0; i < map.Leds.size(); ++i) {
    text += std::to_string(map.Leds[i]);
    if (i + 1 < map.Leds.size()) text += ',';
    if (map.Width > 0 && (i + 1) % static_cast<std::size_t>(map.Width) == 0) text += '\n';
  }
  text += "]}\n";
  return text;
}

TResult<TLedMap> ReadLedMapFile(const std::filesystem::path& path, int ledLimit) {
  std::string bytes;
  if (TStatus error = ReadFileStart(path, MaxLedMapFileSize, TLongerFile::Refused, bytes)) {
    return *error;
  }
  TResult<TLedMap> map = ParseLedMap(bytes, ledLimit);
  if (!map.Ok()) {
    TError error = *map.Error();
    error.Path = path;
    return error;
  }
  return map;
}
