/*
 * Reads the text options into one TTextRequest and draws it as a single standing frame or a
 * scroll. TextRequestOf fills the standing and the scrolling settings side by side, so display,
 * colours and alignment agree in both, and Scrolls alone decides which of them MakeTextAnimation
 * hands to the layout. The font is opened only in that second step, so a font that cannot be
 * opened shows up after the options have passed. The list of installed fonts needs no request.
 */
#include "cli/textoptions.h"

#include <array>
#include <sstream>
#include <vector>

#include "cli/animationinput.h"
#include "core/listtext.h"
#include "core/text/font.h"

namespace {

// The position is the palette index: red is 0, grey 7 and black 8. A new order would change the
// colours that are drawn.
constexpr std::array<std::string_view, 9> kColourNames = {
    "red", "green", "blue", "yellow", "violet", "aqua", "white", "grey", "black"};

std::optional<std::uint8_t> ColourOf(const std::string& text) {
  for (std::size_t i = 0; i < kColourNames.size(); ++i) {
    if (text == kColourNames[i]) return static_cast<std::uint8_t>(i);
  }
  // The second spelling stays out of the table: placed after "grey" there, it would push black
  // from 8 to 9, and the error message would list it.
  if (text == "gray") return static_cast<std::uint8_t>(MonoIndex);
  // A number is the index itself, so "3" is the same as "yellow". The upper end has to match the
  // last position in the table.
  if (const std::optional<int> index = NumberIn(text, 0, 8)) {
    return static_cast<std::uint8_t>(*index);
  }
  return std::nullopt;
}

// Each word fills one axis, in either order, so "top,left" equals "left,top". A word for an axis
// already filled matches no branch: in "left,right" the second word ends in the else.
TStatus AlignmentOf(const std::string& text, TTextRequest& request) {
  std::optional<THorizontalAlign> horizontal;
  std::optional<TVerticalAlign> vertical;
  std::stringstream words(text);
  std::string word;
  int count = 0;
  while (std::getline(words, word, ',')) {
    ++count;
    if (word == "left" && !horizontal) {
      horizontal = THorizontalAlign::Left;
    } else if ((word == "centre" || word == "center") && !horizontal) {
      horizontal = THorizontalAlign::Centre;
    } else if (word == "right" && !horizontal) {
      horizontal = THorizontalAlign::Right;
    } else if (word == "top" && !vertical) {
      vertical = TVerticalAlign::Top;
    } else if (word == "middle" && !vertical) {
      vertical = TVerticalAlign::Middle;
    } else if (word == "bottom" && !vertical) {
      vertical = TVerticalAlign::Bottom;
    } else {
      // More than the two words allowed, so the one test after the loop also refuses unknown and
      // repeated words.
      count = 3;
      break;
    }
  }
  // An empty text gives no word, hence the count of 0. After a trailing comma getline gives no
  // empty word either: "left," counts as 1, so the comma needs a test of its own.
  if (count == 0 || count > 2 || (!text.empty() && text.back() == ',')) {
    return InvalidArgument(
        "invalid --align '" + text +
        "': left, centre or right and top, middle or bottom, one of each at most, "
        "joined by a comma (left,top)");
  }
  // Only the axis that was named is set; the other keeps the default of each layout.
  if (horizontal) request.Standing.Horizontal = request.Scrolling.Horizontal = *horizontal;
  if (vertical) request.Standing.Vertical = request.Scrolling.Vertical = *vertical;
  return std::nullopt;
}

// Bitmap sizes 8 and 16 give the part "bitmap 8, 16"; a font that is scalable too has "outline"
// joined to it with "and".
std::string SizesText(const TFontInfo& font) {
  std::vector<std::string> parts;
  if (!font.BitmapSizes.empty()) {
    std::string sizes;
    for (const int size : font.BitmapSizes)
      sizes += (sizes.empty() ? "" : ", ") + std::to_string(size);
    parts.push_back("bitmap " + sizes);
  }
  if (font.Scalable) parts.push_back("outline");
  return parts.empty() ? "no sizes" : ListText(parts, "and");
}

}  // namespace

TArguments WithoutTextDisplay(const TArguments& arguments) {
  // The option is erased from a copy, so the caller's arguments keep their --display.
  TArguments without = arguments;
  without.Options.erase("--display");
  return without;
}

TResult<TTextRequest> TextRequestOf(const TArguments& arguments, TGridSize display) {
  TTextRequest request;
  if (arguments.Has("--display")) {
    const std::string text = arguments.Value("--display");
    const TResult<TGridSize> size = GridSizeOf(text);
    if (!size.Ok()) {
      return InvalidArgument("invalid --display '" + text + "': " + size.Error()->Reason);
    }
    display = size.Value();
  }
  request.Standing.Display = request.Scrolling.Display = display;
  // Read before the font and size, whose defaults depend on whether the text scrolls.
  request.Scrolls = arguments.Has("--scroll");
  if (request.Scrolls) {
    const std::string text = arguments.Value("--scroll");
    const std::optional<TScrollDirection> direction = ScrollDirectionOf(text);
    if (!direction) {
      std::vector<std::string_view> names;
      for (const TScrollDirectionName& row : ScrollDirections) names.push_back(row.Name);
      return InvalidArgument("invalid --scroll '" + text + "': " + ListText(names, "or"));
    }
    request.Scrolling.Direction = *direction;
  } else {
    // Both set fields of the scroll only and would do nothing to standing text, so they are
    // refused rather than ignored.
    for (const std::string_view name : {"--step", "--gap"}) {
      if (arguments.Has(name))
        return InvalidArgument(std::string(name) + " needs --scroll DIRECTION");
    }
  }
  request.Font = arguments.Value(
      "--font", std::string(request.Scrolls ? DefaultScrollingFont : DefaultStandingFont));
  // Three cases: --size is taken as given; with neither --size nor --font the size is the one that
  // goes with the default font; with --font alone Size stays 0, and OpenFont is called with that.
  if (arguments.Has("--size")) {
    const std::optional<int> size = NumberIn(arguments.Value("--size"), 1, MaxFontPixelSize);
    if (!size) {
      return InvalidArgument("invalid --size '" + arguments.Value("--size") + "': 1 to " +
                             std::to_string(MaxFontPixelSize) + " pixels");
    }
    request.Size = *size;
  } else if (!arguments.Has("--font")) {
    request.Size = request.Scrolls ? DefaultScrollingSize : DefaultStandingSize;
  }
  TTextColours colours;
  // Each name is paired with a pointer to the field it fills, so both options share one reading
  // and one message. A colour not given keeps its default.
  for (const auto& [name, into] :
       {std::pair{"--colour", &colours.Colour}, std::pair{"--background", &colours.Background}}) {
    if (!arguments.Has(name)) continue;
    const std::string text = arguments.Value(name);
    const std::optional<std::uint8_t> colour = ColourOf(text);
    if (!colour) {
      return InvalidArgument("invalid " + std::string(name) + " '" + text +
                             "': " + ListText(kColourNames, "or") + ", or a palette index 0 to 8");
    }
    *into = *colour;
  }
  request.Standing.Colours = request.Scrolling.Colours = colours;
  if (arguments.Has("--align")) {
    if (TStatus error = AlignmentOf(arguments.Value("--align"), request)) return *error;
  }
  if (arguments.Has("--step")) {
    const std::optional<int> step = NumberIn(arguments.Value("--step"), 1, MaxScrollStep);
    if (!step) {
      return InvalidArgument("invalid --step '" + arguments.Value("--step") + "': 1 to " +
                             std::to_string(MaxScrollStep) + " dots a frame");
    }
    request.Scrolling.Step = *step;
  }
  if (arguments.Has("--gap")) {
    // A gap of 0 is valid: the test below is for an empty optional, not for zero.
    request.Scrolling.Gap = NumberIn(arguments.Value("--gap"), 0, MaxScrollGap);
    if (!request.Scrolling.Gap) {
      return InvalidArgument("invalid --gap '" + arguments.Value("--gap") + "': 0 to " +
                             std::to_string(MaxScrollGap) +
                             " dots between the copies of a looping scroll");
    }
  }
  const TResult<TAnimationOptions> read = AnimationOptionsOf(WithoutTextDisplay(arguments));
  if (!read.Ok()) return *read.Error();
  const TAnimationOptions& animation = read.Value();
  request.DelayMs = animation.DelayMs;
  // Standing text takes whatever delay was read, but a scroll takes it only when --delay was given
  // and otherwise keeps its own default.
  if (arguments.Has("--delay")) request.Scrolling.DelayMs = animation.DelayMs;
  request.LoopCount = animation.LoopCount.value_or(0);
  request.Scrolling.LoopCount = request.LoopCount;
  return request;
}

TResult<TAnimation> MakeTextAnimation(const TTextRequest& request, const std::string& text) {
  TResult<TFont> font = OpenFont(request.Font, request.Size);
  if (!font.Ok()) {
    TError error = *font.Error();
    // Filled in only when empty, so an error that already names the font's file keeps that path.
    if (error.Path.empty()) error.Path = "--font " + request.Font;
    return error;
  }
  if (request.Scrolls) {
    // The scroll gets its delay and loop count from request.Scrolling; the request's own DelayMs
    // and LoopCount serve standing text only.
    TResult<TAnimation> scrolled = ScrollingText(font.Value(), text, request.Scrolling);
    if (!scrolled.Ok()) {
      TError error = *scrolled.Error();
      error.Path = "text";
      return error;
    }
    return scrolled;
  }
  TResult<TCellGrid> cells = StandingText(font.Value(), text, request.Standing);
  if (!cells.Ok()) {
    TError error = *cells.Error();
    error.Path = "text";
    return error;
  }
  TAnimation animation;
  animation.Frames = {TAnimationFrame{cells.Value(), request.DelayMs}};
  animation.LoopCount = request.LoopCount;
  return animation;
}

std::string FontListText() {
  std::string text;
  for (const TFontInfo& font : InstalledFonts()) {
    text +=
        font.Family + '\t' + font.Style + '\t' + SizesText(font) + '\t' + font.File.string() + '\n';
  }
  return text;
}
