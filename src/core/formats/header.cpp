#include "core/formats/header.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <utility>

#include "core/formats/identifier.h"

namespace {

// The index a dot keeps under the Mono option: grey stays grey, anything else is
// black, as the monochrome data file stores it.
int KeptIndex(int index, bool mono) {
  if (!mono) return index;
  return index == MonoIndex ? MonoIndex : BlackIndex;
}

// A palette colour's red, green and blue bytes as a header of colours holds
// them: bent by its gamma.
struct TRgb {
  unsigned Red = 0;
  unsigned Green = 0;
  unsigned Blue = 0;
};
using TColours = std::array<TRgb, Palette.size()>;

TColours ColoursOf(double gamma) {
  TColours colours{};
  for (std::size_t index = 0; index < Palette.size(); ++index) {
    const TColor c = Palette[index];
    colours[index] = {GammaByte(RedOf(c), gamma), GammaByte(GreenOf(c), gamma),
                      GammaByte(BlueOf(c), gamma)};
  }
  return colours;
}

unsigned Rgb565Of(const TRgb& c) {
  return (c.Red >> 3u) << 11 | (c.Green >> 2u) << 5 | c.Blue >> 3u;
}
unsigned Rgb888Of(const TRgb& c) { return c.Red << 16 | c.Green << 8 | c.Blue; }

// `value` as 0x and upper-case hex digits, at least `digits` of them.
void AppendHex(std::string& text, unsigned value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  int width = 1;
  while (width < 8 && value >> (4 * width) != 0) ++width;
  width = std::max(width, digits);
  text += "0x";
  for (int i = width - 1; i >= 0; --i) text += kDigits[value >> (4 * i) & 0xFu];
}

std::string Hex(unsigned value, int digits) {
  std::string text;
  AppendHex(text, value, digits);
  return text;
}

// The groups of eight dots a row of `width` dots takes, the last one padded.
int GroupsOf(int width) { return (width + 7) / 8; }

// The mask of group g in row y: bit 0 (or bit 7 with msbFirst) for column 8g;
// the bits of columns past the row's last stay clear.
template <class Lights>
unsigned GroupMask(const TCellGrid& cells, int y, int g, bool msbFirst, Lights lights) {
  unsigned mask = 0;
  for (int k = 0; k < 8 && 8 * g + k < cells.Width(); ++k) {
    if (lights(Palette[cells.At(8 * g + k, y)])) mask |= 1u << (msbFirst ? 7 - k : k);
  }
  return mask;
}

std::string OrientationWords(const THeaderOptions& options) {
  std::string steps;
  const auto add = [&](const std::string& step) {
    if (!steps.empty()) steps += ", then ";
    steps += step;
  };
  const TWiring& wiring = options.Wiring;
  if (wiring.Rotate != 0) add("turned " + std::to_string(wiring.Rotate) + " degrees clockwise");
  if (wiring.FlipX) add("mirrored left to right");
  if (wiring.FlipY) add("mirrored top to bottom");
  if (steps.empty()) return " * Orientation: as drawn.\n";
  return " * Orientation: " + steps +
         ".\n"
         " * Rows, columns and dots below are those of the pattern after these steps.\n";
}

std::string MasksComment(const std::string& name, const THeaderOptions& options, TGridSize size) {
  const std::string rows = " * row y from the top (0.." + std::to_string(size.Height - 1) +
                           "), group g of eight dots (columns 8g to 8g+7,\n * g = 0.." +
                           std::to_string(GroupsOf(size.Width) - 1) + ")";
  std::string text;
  if (options.Mono) {
    text += "/* " + name + "[y][g]:\n" + rows +
            ". A bit is set when the dot is grey, the lit dot of a one-colour\n" +
            " * display; every other colour leaves it clear.\n";
  } else {
    text += "/* " + name + "[y][g][e]:\n" + rows + ", light element e (0 red, 1 green, 2 blue).\n" +
            " * A bit is set when the dot lights the element: red for red, yellow, violet\n" +
            " * and white; green for green, yellow, aqua and white; blue for blue, violet,\n" +
            " * aqua and white. Grey and black light none.\n";
  }
  if (options.MsbFirst) {
    text +=
        " * Bit order: bit 7 (0x80, the most significant) is the leftmost dot of the\n"
        " * group (column 8g), bit 0 (0x01) the rightmost (column 8g+7).\n";
  } else {
    text +=
        " * Bit order: bit 0 (0x01, the least significant) is the leftmost dot of the\n"
        " * group (column 8g), bit 7 (0x80) the rightmost (column 8g+7).\n";
  }
  if (size.Width % 8 != 0) {
    text += " * A row is " + std::to_string(size.Width) + " dots: the bits of group " +
            std::to_string(GroupsOf(size.Width) - 1) + " past column " +
            std::to_string(size.Width - 1) + " are 0.\n";
  }
  return text;
}

// The colours a header bent by a gamma holds, as comment lines: the gamma, then
// each palette colour's value as `valueOf` writes it, a name never apart from
// its value.
template <class ValueOf>
std::string BentColourLines(const THeaderOptions& options, ValueOf valueOf) {
  const TColours colours = ColoursOf(options.Gamma);
  const std::string gamma = GammaText(options.Gamma);
  std::string text =
      " * after gamma " + gamma + ", each byte v sent as round(255 x (v / 255)^" + gamma + "):\n";
  if (options.Mono) {
    return text + " * grey " + valueOf(colours[MonoIndex]) + " and every other dot black " +
           valueOf(colours[BlackIndex]) + ", as the monochrome\n * data file keeps them.\n";
  }
  static constexpr const char* kNames[] = {"red",  "green", "blue", "yellow", "violet",
                                           "aqua", "white", "grey", "black"};
  std::string line = " *";
  for (std::size_t index = 0; index < colours.size(); ++index) {
    std::string item = std::string(kNames[index]) + " " + valueOf(colours[index]);
    item += index + 1 < colours.size() ? "," : ".";
    if (line.size() + 1 + item.size() > 78) {
      text += line + "\n";
      line = " *";
    }
    line += " " + item;
  }
  return text + line + "\n";
}

std::string Rgb565Comment(const std::string& name, const THeaderOptions& options, TGridSize size) {
  std::string text =
      "/* " + name + "[i]:\n" + " * dot i = " + std::to_string(size.Width) +
      " * y + x, row by row from the top-left dot (x the column from\n" +
      " * the left, y the row from the top), each row left to right.\n" +
      " * Each dot is its colour in RGB565 (red in bits 15-11, green in bits 10-5,\n" +
      " * blue in bits 4-0), as Adafruit GFX's drawRGBBitmap takes it:\n";
  if (options.Gamma != 1.0) {
    return text + BentColourLines(options, [](const TRgb& c) { return Hex(Rgb565Of(c), 4); });
  }
  const TColours colours = ColoursOf(options.Gamma);
  if (options.Mono) {
    text += " * grey " + Hex(Rgb565Of(colours[MonoIndex]), 4) + " and every other dot black " +
            Hex(Rgb565Of(colours[BlackIndex]), 4) + ", as the monochrome data file keeps them.\n";
  } else {
    text +=
        " * red 0xF800, green 0x0760, blue 0x001F, yellow 0xFFE0, violet 0xF81F,\n"
        " * aqua 0x07FF, white 0xFFFF, grey 0x9CD3, black 0x0000.\n";
  }
  return text;
}

// The comment lines of an rgb888 array that tell its values: each LED's colour
// as 0x00RRGGBB, and those it takes.
std::string Rgb888ColourLines(const THeaderOptions& options) {
  std::string text =
      " * Each LED is 0x00RRGGBB, as FastLED's CRGB and Adafruit NeoPixel's\n"
      " * setPixelColor take it:\n";
  if (options.Gamma != 1.0) {
    return text + BentColourLines(options, [](const TRgb& c) { return Hex(Rgb888Of(c), 8); });
  }
  if (options.Mono) {
    text +=
        " * grey 0x00999999 and every other dot black 0x00000000, as the monochrome\n"
        " * data file keeps them.\n";
  } else {
    text +=
        " * red 0x00FF0000, green 0x0000EE00, blue 0x000000FF, yellow 0x00FFFF00,\n"
        " * violet 0x00FF00FF, aqua 0x0000FFFF, white 0x00FFFFFF, grey 0x00999999,\n"
        " * black 0x00000000.\n";
  }
  return text;
}

std::string Rgb888Comment(const std::string& name, const THeaderOptions& options, TGridSize size) {
  const std::string width = std::to_string(size.Width);
  std::string text = "/* " + name + "[i]:\n";
  if (options.Wiring.Serpentine) {
    text +=
        " * LED i in wiring order, numbered row by row from the top-left dot in a\n"
        " * zigzag: rows 0, 2, 4, ... run left to right and rows 1, 3, 5, ... right\n"
        " * to left, so LED i is row y = i / " +
        width + " at column x = i % " + width +
        " when y is even\n * and x = " + std::to_string(size.Width - 1) + " - i % " + width +
        " when y is odd.\n";
  } else {
    text +=
        " * LED i in wiring order, numbered row by row from the top-left dot, every\n"
        " * row left to right: LED i is row y = i / " +
        width + " at column x = i % " + width + ".\n";
  }
  text += Rgb888ColourLines(options);
  return text;
}

// The initializer of a masks array, one row of the pattern per line, appended
// to `text`.
void MasksBody(const TCellGrid& cells, const THeaderOptions& options, std::string& text) {
  for (int y = 0; y < cells.Height(); ++y) {
    text += "  {";
    for (int g = 0; g < GroupsOf(cells.Width()); ++g) {
      if (g > 0) text += ", ";
      if (options.Mono) {
        const auto isGrey = [](TColor c) { return c == Palette[MonoIndex]; };
        AppendHex(text, GroupMask(cells, y, g, options.MsbFirst, isGrey), 2);
      } else {
        // Appended piece by piece: GCC 12 at -O2 and above warns falsely of
        // overlapping copies in a chain of std::string `+` (GCC bug 105329).
        text += '{';
        AppendHex(text, GroupMask(cells, y, g, options.MsbFirst, LightsRed), 2);
        text += ", ";
        AppendHex(text, GroupMask(cells, y, g, options.MsbFirst, LightsGreen), 2);
        text += ", ";
        AppendHex(text, GroupMask(cells, y, g, options.MsbFirst, LightsBlue), 2);
        text += '}';
      }
    }
    text += y + 1 < cells.Height() ? "}, /* row " : "}  /* row ";
    text += std::to_string(y) + " */\n";
  }
}

// The initializer of the one panel's LEDs (`size`, the pattern's) in the order
// its wiring chains them, `perLine` values a line, each row of the panel under a
// comment that says which way a serpentine row runs, appended to `text`.
template <class ValueOf>
void DotsBody(const std::vector<std::uint8_t>& leds, TGridSize size, bool serpentine, int perLine,
              int digits, ValueOf valueOf, std::string& text) {
  for (int y = 0; y < size.Height; ++y) {
    const bool reversed = serpentine && y % 2 == 1;
    text += "  /* row " + std::to_string(y) +
            (reversed     ? ", right to left */\n"
             : serpentine ? ", left to right */\n"
                          : " */\n");
    for (int i = 0; i < size.Width; ++i) {
      text += i % perLine == 0 ? "  " : " ";
      AppendHex(text, valueOf(leds[static_cast<std::size_t>(y) * size.Width + i]), digits);
      if (y + 1 < size.Height || i + 1 < size.Width) text += ',';
      if (i % perLine == perLine - 1 || i + 1 == size.Width) text += '\n';
    }
  }
}

// The text as comment lines of at most 78 characters: " * " and the words.
std::string CommentLines(const std::string& text) {
  std::string out;
  std::string line = " *";
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (line.size() + 1 + word.size() > 78 && line.size() > 2) {
      out += line + "\n";
      line = " *";
    }
    line += " " + word;
    start = end + 1;
  }
  return out + line + "\n";
}

// Whether the array is every LED of a chain other than the one panel of the
// pattern's size (`pattern` as drawn).
bool IsChain(const THeaderOptions& options, TGridSize pattern) {
  return options.Target == THeaderTarget::Rgb888 && !IsSinglePanel(options.Wiring, pattern);
}

std::string ChainComment(const std::string& name, const THeaderOptions& options) {
  const TWiring& wiring = options.Wiring;
  std::string text = "/* " + name + "[i]:\n";
  text += CommentLines("LED i of the chain (0 to " + HeaderNameOf(options.Name) +
                       "_LED_COUNT - 1), in wiring order: " + WiringWords(wiring) +
                       ". speckwork-cli wiring with the same options shows where each LED is. "
                       "LEDs off the pattern are black.");
  text += Rgb888ColourLines(options);
  return text;
}

// The initializer of every LED of a chain (in its order), eight a line, under a
// comment a panel, appended to `text`.
void ChainBody(const std::vector<std::uint8_t>& leds, const THeaderOptions& options,
               std::string& text) {
  const TWiring& wiring = options.Wiring;
  const TColours colours = ColoursOf(options.Gamma);
  const int count = static_cast<int>(leds.size());
  const int perPanel = wiring.Map ? count : wiring.PanelWidth * wiring.PanelHeight;
  const int panels = (count + perPanel - 1) / perPanel;
  for (int led = 0; led < count; ++led) {
    if (led % perPanel == 0) {
      const int last = std::min(led + perPanel, count) - 1;
      text += "  /* ";
      if (panels > 1) text += "panel " + std::to_string(led / perPanel) + ": ";
      text += "LEDs " + std::to_string(led) + " to " + std::to_string(last) + " */\n";
    }
    const int inPanel = led % perPanel;
    text += inPanel % 8 == 0 ? "  " : " ";
    AppendHex(text, Rgb888Of(colours[leds[static_cast<std::size_t>(led)]]), 8);
    if (led + 1 < count) text += ',';
    if (inPanel % 8 == 7 || led + 1 == count || (led + 1) % perPanel == 0) text += '\n';
  }
}

}  // namespace

namespace {

// The array's layout: its comment, its element type and dimensions after any
// frame dimension, its initializer for one frame and its size in bytes.
struct TLayout {
  std::string Comment;
  std::string Type;
  std::string Dimensions;
  std::size_t FrameBytes = 0;
  const char* Reader = "";  // the AVR program-memory read of one element
};

// The dots after Rotate and the flips, each as Mono keeps it.
TCellGrid KeptDots(const TCellGrid& cells, const THeaderOptions& options) {
  const TWiring& wiring = options.Wiring;
  TCellGrid dots = TransformCells(cells, wiring.Rotate, wiring.FlipX, wiring.FlipY);
  for (auto& index : dots) index = static_cast<std::uint8_t>(KeptIndex(index, options.Mono));
  return dots;
}

// Every LED of the wiring's chain in order, each dot as Mono keeps it.
std::vector<std::uint8_t> KeptLeds(const TCellGrid& cells, const THeaderOptions& options) {
  TCellGrid kept = cells;
  for (auto& index : kept) index = static_cast<std::uint8_t>(KeptIndex(index, options.Mono));
  return WiredCells(kept, options.Wiring);
}

// The layouts are of `pattern`, the frames' size as drawn; the arrays hold the
// pattern turned (TurnedSize).
TLayout MasksLayout(const std::string& arrayName, const THeaderOptions& options,
                    TGridSize pattern) {
  const TGridSize size = TurnedSize(pattern, options.Wiring.Rotate);
  const int groups = GroupsOf(size.Width);
  const std::string dimensions = "[" + std::to_string(size.Height) + "][" + std::to_string(groups) +
                                 "]" + (options.Mono ? "" : "[3]");
  const std::size_t bytes = static_cast<std::size_t>(size.Height) * groups * (options.Mono ? 1 : 3);
  return {MasksComment(arrayName, options, size), "uint8_t", dimensions, bytes, "pgm_read_byte"};
}
void MasksInitializer(const TCellGrid& cells, const THeaderOptions& options, std::string& text) {
  MasksBody(KeptDots(cells, options), options, text);
}
// A masks row is at most its groups of "{0xRR, 0xGG, 0xBB}, " and its comment.
std::size_t MasksBound(TGridSize pattern, const THeaderOptions& options) {
  const TGridSize size = TurnedSize(pattern, options.Wiring.Rotate);
  const std::size_t group = options.Mono ? 6 : 20;
  return static_cast<std::size_t>(size.Height) * (GroupsOf(size.Width) * group + 32);
}

TLayout Rgb565Layout(const std::string& arrayName, const THeaderOptions& options,
                     TGridSize pattern) {
  const TGridSize size = TurnedSize(pattern, options.Wiring.Rotate);
  return {Rgb565Comment(arrayName, options, size), "uint16_t",
          "[" + std::to_string(size.Dots()) + "]", 2 * size.Dots(), "pgm_read_word"};
}
void Rgb565Initializer(const TCellGrid& cells, const THeaderOptions& options, std::string& text) {
  // Row by row from the top-left dot: the plain wiring of one panel, after the turn.
  const TGridSize size = TurnedSize(cells.Size(), options.Wiring.Rotate);
  THeaderOptions rows = options;
  rows.Wiring = TWiring{};
  rows.Wiring.Rotate = options.Wiring.Rotate;
  rows.Wiring.FlipX = options.Wiring.FlipX;
  rows.Wiring.FlipY = options.Wiring.FlipY;
  rows.Wiring.PanelWidth = size.Width;
  rows.Wiring.PanelHeight = size.Height;
  const TColours colours = ColoursOf(options.Gamma);
  DotsBody(
      KeptLeds(cells, rows), size, false, 8, 4,
      [&](std::uint8_t index) { return Rgb565Of(colours[index]); }, text);
}
// A dot is at most "  0xRRRR," and a row's comment a line.
std::size_t Rgb565Bound(TGridSize pattern, const THeaderOptions& options) {
  const TGridSize size = TurnedSize(pattern, options.Wiring.Rotate);
  return static_cast<std::size_t>(size.Dots()) * 9 + static_cast<std::size_t>(size.Height) * 40;
}

TLayout Rgb888Layout(const std::string& arrayName, const THeaderOptions& options,
                     TGridSize pattern) {
  if (IsChain(options, pattern)) {
    const std::size_t leds = static_cast<std::size_t>(LedCountOf(options.Wiring));
    return {ChainComment(arrayName, options), "uint32_t",
            "[" + HeaderNameOf(options.Name) + "_LED_COUNT]", 4 * leds, "pgm_read_dword"};
  }
  const TGridSize size = TurnedSize(pattern, options.Wiring.Rotate);
  return {Rgb888Comment(arrayName, options, size), "uint32_t",
          "[" + std::to_string(size.Dots()) + "]", 4 * size.Dots(), "pgm_read_dword"};
}
void Rgb888Initializer(const TCellGrid& cells, const THeaderOptions& options, std::string& text) {
  if (IsChain(options, cells.Size())) {
    ChainBody(KeptLeds(cells, options), options, text);
    return;
  }
  const TColours colours = ColoursOf(options.Gamma);
  DotsBody(
      KeptLeds(cells, options), TurnedSize(cells.Size(), options.Wiring.Rotate),
      options.Wiring.Serpentine, 8, 8, [&](std::uint8_t index) { return Rgb888Of(colours[index]); },
      text);
}
// An LED is at most "  0x00RRGGBB," and a row's or a panel's comment a line.
std::size_t Rgb888Bound(TGridSize pattern, const THeaderOptions& options) {
  if (IsChain(options, pattern)) {
    const TWiring& wiring = options.Wiring;
    const std::size_t leds = static_cast<std::size_t>(LedCountOf(wiring));
    const std::size_t perPanel =
        wiring.Map ? leds : static_cast<std::size_t>(wiring.PanelWidth) * wiring.PanelHeight;
    return leds * 13 + (leds / std::max<std::size_t>(perPanel, 1) + 1) * 64;
  }
  const TGridSize size = TurnedSize(pattern, options.Wiring.Rotate);
  return static_cast<std::size_t>(size.Dots()) * 13 + static_cast<std::size_t>(size.Height) * 40;
}

// One row a target: its name on the command line, its array's layout, its
// initializer for one frame (appended to a text) and about the most characters
// that initializer takes, to reserve them at once.
struct TTargetRow {
  THeaderTarget Target;
  std::string_view Name;
  TLayout (*Layout)(const std::string& arrayName, const THeaderOptions& options, TGridSize pattern);
  void (*Initializer)(const TCellGrid& cells, const THeaderOptions& options, std::string& text);
  std::size_t (*Bound)(TGridSize pattern, const THeaderOptions& options);
};

constexpr TTargetRow TargetRows[] = {
    {THeaderTarget::Masks, "masks", MasksLayout, MasksInitializer, MasksBound},
    {THeaderTarget::Rgb565, "rgb565", Rgb565Layout, Rgb565Initializer, Rgb565Bound},
    {THeaderTarget::Rgb888, "rgb888", Rgb888Layout, Rgb888Initializer, Rgb888Bound},
};

const TTargetRow& RowOf(THeaderTarget target) {
  for (const TTargetRow& row : TargetRows) {
    if (row.Target == target) return row;
  }
  return TargetRows[0];
}

TLayout LayoutOf(const std::string& arrayName, const THeaderOptions& options, TGridSize pattern) {
  return RowOf(options.Target).Layout(arrayName, options, pattern);
}

std::string BodyOf(const TCellGrid& cells, const THeaderOptions& options) {
  const TTargetRow& row = RowOf(options.Target);
  std::string text;
  text.reserve(row.Bound(cells.Size(), options));
  row.Initializer(cells, options, text);
  return text;
}

}  // namespace

std::string_view TargetName(THeaderTarget target) { return RowOf(target).Name; }

std::optional<THeaderTarget> TargetOf(std::string_view name) {
  for (const TTargetRow& row : TargetRows) {
    if (row.Name == name) return row.Target;
  }
  return std::nullopt;
}

std::vector<std::string> TargetNames() {
  std::vector<std::string> names;
  for (const TTargetRow& row : TargetRows) names.emplace_back(row.Name);
  return names;
}

namespace {

// The title line, the include guard, <stdint.h>, the AVR program-memory macro
// and the size macros.
std::string Preamble(const std::string& name, const std::string& title,
                     const THeaderOptions& options, TGridSize pattern) {
  std::string text = "/* " + title + ", made by speckwork-cli (target " +
                     std::string(TargetName(options.Target)) + (options.Mono ? ", mono" : "") +
                     "). */\n";
  const std::string guard = "SPECKWORK_" + name + "_H";
  text += "#ifndef " + guard + "\n#define " + guard + "\n\n#include <stdint.h>\n\n";
  if (options.Progmem) {
    text += "#ifdef __AVR__\n#include <avr/pgmspace.h>\n#define " + name +
            "_PROGMEM PROGMEM\n#else\n#define " + name + "_PROGMEM\n#endif\n\n";
  }
  const TGridSize size = TurnedSize(pattern, options.Wiring.Rotate);
  text += "#define " + name + "_WIDTH " + std::to_string(size.Width) + "\n#define " + name +
          "_HEIGHT " + std::to_string(size.Height) + "\n";
  if (IsChain(options, pattern)) {
    text += "#define " + name + "_LED_COUNT " + std::to_string(LedCountOf(options.Wiring)) + "\n";
  }
  return text;
}

// "A 32 x 32" or "An 8 x 8": the start of the title of a pattern of `size`.
std::string TitleOf(TGridSize size) {
  const int w = size.Width;
  const bool vowel = w == 8 || w == 11 || w == 18 || (w >= 80 && w < 90);
  return std::string(vowel ? "An " : "A ") + SizeText(size);
}

std::string Indented(const std::string& lines) {
  std::string text;
  std::size_t start = 0;
  while (start < lines.size()) {
    const std::size_t end = lines.find('\n', start);
    text += "  " + lines.substr(start, end - start + 1);
    start = end + 1;
  }
  return text;
}

}  // namespace

std::string HeaderBytes(const TCellGrid& cells, const THeaderOptions& options) {
  const std::string name = HeaderNameOf(options.Name);
  const TLayout layout = LayoutOf(name, options, cells.Size());
  std::string text =
      Preamble(name, TitleOf(cells.Size()) + " dot pattern for firmware", options, cells.Size()) +
      "\n";
  text += layout.Comment + OrientationWords(options);
  if (options.Progmem) {
    text += " * On AVR the array is in program memory: read its elements with " +
            std::string(layout.Reader) + ".\n";
  }
  text += " */\n";
  text += "static const " + layout.Type + " " + name + layout.Dimensions +
          (options.Progmem ? " " + name + "_PROGMEM" : std::string()) + " = {\n";
  // The initializer made in place, in a text reserved for it and what follows,
  // so that a large one is neither copied nor grown step by step.
  const std::string end = "};\n\n#endif /* SPECKWORK_" + name + "_H */\n";
  const TTargetRow& row = RowOf(options.Target);
  text.reserve(text.size() + row.Bound(cells.Size(), options) + end.size());
  row.Initializer(cells, options, text);
  text += end;
  return text;
}

namespace {

// The pieces of an animation's header of more than one frame, in order, to `put`;
// the initializer of frame f, indented, through `body(f)`, so that a measure can
// count the one size every frame's initializer has (its values are written at a
// fixed width) instead of making them all.
void AnimationHeaderPieces(const TAnimation& animation, const THeaderOptions& options,
                           const std::function<void(std::string_view)>& put,
                           const std::function<void(std::size_t frame)>& body) {
  const std::size_t frames = animation.Frames.size();
  const std::string name = HeaderNameOf(options.Name);
  const std::string count = std::to_string(frames);
  const std::string progmem = options.Progmem ? " " + name + "_PROGMEM" : std::string();
  bool wide = false;
  for (const TAnimationFrame& frame : animation.Frames) wide = wide || frame.DelayMs > 65535;
  const std::size_t delayBytes = frames * (wide ? 4 : 2);
  const TGridSize pattern = AnimationSize(animation);
  TLayout layout = LayoutOf(name + "[f]", options, pattern);
  const std::size_t arrayBytes = frames * layout.FrameBytes;

  std::string text =
      Preamble(name, TitleOf(pattern) + " dot animation of " + count + " frames for firmware",
               options, pattern);
  text += "#define " + name + "_FRAME_COUNT " + count + "\n#define " + name + "_LOOP_COUNT " +
          std::to_string(animation.LoopCount) + "\n\n";

  text += "/* " + count + " frames, played " +
          (animation.LoopCount == 0   ? std::string("forever")
           : animation.LoopCount == 1 ? std::string("once")
                                      : std::to_string(animation.LoopCount) + " times") +
          " (" + name + "_LOOP_COUNT, 0 for forever).\n";
  text += " * The arrays take " + std::to_string(arrayBytes + delayBytes) +
          " bytes of flash: " + name + " " + std::to_string(arrayBytes) + ", " + name +
          "_delays_ms " + std::to_string(delayBytes) + ".\n";
  text += " * " + name + "_delays_ms[f]: how long frame f (0 to " + name +
          "_FRAME_COUNT - 1) is shown,\n * in milliseconds.\n";
  if (options.Progmem) {
    text += std::string(" * On AVR the delays are in program memory: read them with ") +
            (wide ? "pgm_read_dword" : "pgm_read_word") + ".\n";
  }
  text += " */\n";
  text += std::string("static const ") + (wide ? "uint32_t " : "uint16_t ") + name + "_delays_ms[" +
          name + "_FRAME_COUNT]" + progmem + " = {\n";
  for (std::size_t f = 0; f < frames; ++f) {
    text += f % 8 == 0 ? "  " : " ";
    text += std::to_string(animation.Frames[f].DelayMs);
    if (f + 1 < frames) text += ',';
    if (f % 8 == 7 || f + 1 == frames) text += '\n';
  }
  text += "};\n\n";

  // The frame's layout comment, with the frame dimension named after its first line.
  const std::size_t firstLine = layout.Comment.find('\n') + 1;
  layout.Comment.insert(firstLine, " * frame f (0 to " + name + "_FRAME_COUNT - 1), then:\n");
  text += layout.Comment + OrientationWords(options);
  if (options.Progmem) {
    text += " * On AVR the array is in program memory: read its elements with " +
            std::string(layout.Reader) + ".\n";
  }
  text += " */\n";
  text += "static const " + layout.Type + " " + name + "[" + name + "_FRAME_COUNT]" +
          layout.Dimensions + progmem + " = {\n";
  put(text);
  for (std::size_t f = 0; f < frames; ++f) {
    put("  { /* frame " + std::to_string(f) + " */\n");
    body(f);
    put(f + 1 < frames ? "  },\n" : "  }\n");
  }
  put("};\n\n#endif /* SPECKWORK_" + name + "_H */\n");
}

}  // namespace

void WriteAnimationHeader(const TAnimation& animation, const THeaderOptions& options,
                          TOutputStream& out) {
  if (animation.Frames.size() == 1) {
    out.Put(HeaderBytes(animation.Frames[0].Cells, options));
    return;
  }
  AnimationHeaderPieces(
      animation, options, [&](std::string_view piece) { out.Put(piece); },
      [&](std::size_t frame) {
        // Nothing more is made once a write failed: the output is lost anyway.
        if (!out.Failed()) out.Put(Indented(BodyOf(animation.Frames[frame].Cells, options)));
      });
}

std::uint64_t AnimationHeaderSize(const TAnimation& animation, const THeaderOptions& options) {
  const TCellGrid& first = animation.Frames[0].Cells;
  if (animation.Frames.size() == 1) return HeaderBytes(first, options).size();
  const std::uint64_t body = Indented(BodyOf(first, options)).size();
  std::uint64_t size = 0;
  AnimationHeaderPieces(
      animation, options, [&](std::string_view piece) { size += piece.size(); },
      [&](std::size_t) { size += body; });
  return size;
}

std::string AnimationHeaderBytes(const TAnimation& animation, const THeaderOptions& options) {
  std::string bytes;
  TOutputStream out([&](std::string_view block) {
    bytes.append(block);
    return 0;
  });
  WriteAnimationHeader(animation, options, out);
  out.Finish();
  return bytes;
}
