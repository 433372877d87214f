// Scrolling text: the laid-out text moved across the display, a frame a step.
#include <algorithm>
#include <numeric>
#include <vector>

#include "core/text/textlayout.h"

namespace {

bool Horizontal(TScrollDirection direction) {
  return direction == TScrollDirection::Left || direction == TScrollDirection::Right;
}

TError Refused(std::string reason) { return TError(TErrorKind::NotAPattern, std::move(reason)); }

int Across(int room, THorizontalAlign align) {
  if (align == THorizontalAlign::Centre) return room / 2;
  return align == THorizontalAlign::Right ? room : 0;
}
int Across(int room, TVerticalAlign align) {
  if (align == TVerticalAlign::Middle) return room / 2;
  return align == TVerticalAlign::Bottom ? room : 0;
}

std::int64_t Modulo(std::int64_t value, std::int64_t by) {
  const std::int64_t rest = value % by;
  return rest < 0 ? rest + by : rest;
}

}  // namespace

std::string_view ScrollDirectionName(TScrollDirection direction) {
  for (const TScrollDirectionName& row : ScrollDirections) {
    if (row.Direction == direction) return row.Name;
  }
  return {};
}

std::optional<TScrollDirection> ScrollDirectionOf(std::string_view name) {
  for (const TScrollDirectionName& row : ScrollDirections) {
    if (row.Name == name) return row.Direction;
  }
  return std::nullopt;
}

TResult<TAnimation> ScrollingText(const TFont& font, std::string_view utf8,
                                  const TScrollingText& options) {
  if (options.Step < 1 || options.Step > MaxScrollStep) {
    return Refused("invalid step " + std::to_string(options.Step) + ": 1 to " +
                   std::to_string(MaxScrollStep) + " dots a frame");
  }
  if (!IsFrameDelay(options.DelayMs)) {
    return Refused("invalid delay " + std::to_string(options.DelayMs) + ": " + FrameDelayRule);
  }
  if (options.LoopCount < 0 || options.LoopCount > MaxLoopCount) {
    return Refused("invalid loop count " + std::to_string(options.LoopCount) + ": 0 to " +
                   std::to_string(MaxLoopCount) + " plays");
  }
  if (options.Gap && (*options.Gap < 0 || *options.Gap > MaxScrollGap)) {
    return Refused("invalid gap " + std::to_string(*options.Gap) + ": 0 to " +
                   std::to_string(MaxScrollGap) + " dots");
  }
  if (TStatus error = TextColoursProblem(options.Colours)) return *error;
  if (TStatus error = TextDisplayProblem(options.Display)) return *error;
  const TGridSize display = options.Display;
  const bool horizontal = Horizontal(options.Direction);
  const std::string_view direction = ScrollDirectionName(options.Direction);
  // The display's length along the scroll and its breadth across it.
  const int along = horizontal ? display.Width : display.Height;
  const int room = horizontal ? display.Height : display.Width;
  const bool field = display == FieldGridSize;
  // A step longer than the display would jump over dots of the text.
  if (options.Step > along) {
    return Refused("invalid step " + std::to_string(options.Step) + ": a scroll " +
                   std::string(direction) + " on the display of " + SizeText(display) +
                   " moves 1 to " + std::to_string(along) + " dots a frame");
  }
  TResult<TTextLayout> layout = ArrangeText(font, utf8, options.Horizontal);
  if (!layout.Ok()) return *layout.Error();

  // The text's length along the scroll, and its breadth across, which must fit:
  // both from the metrics, before a glyph is rendered.
  const std::int64_t length = horizontal ? layout.Value().Width : layout.Value().Height;
  const int breadth = horizontal ? layout.Value().Height : layout.Value().Width;
  if (breadth > room) {
    // The field keeps the words it has always had.
    return Refused("the text is " + std::to_string(breadth) + " dots " +
                   (horizontal ? "high" : "wide") + " and a scroll " + std::string(direction) +
                   (field ? std::string() : " on the display of " + SizeText(display)) + " shows " +
                   std::to_string(room) + ": it does not fit across the " +
                   (field ? "field" : "display"));
  }
  const std::int64_t step = options.Step;
  // Entering and leaving, the text travels the display and its own length;
  // looping, one period (text and gap), repeated until a whole number of steps
  // fits it.
  const std::int64_t period = options.Gap ? std::max<std::int64_t>(length + *options.Gap, 1) : 0;
  const std::int64_t frames =
      options.Gap ? period / std::gcd(period, step) : (along + length + step - 1) / step;
  // The frames' dots together are bounded too: a large display holds fewer.
  const std::int64_t mostFrames = std::min<std::int64_t>(
      MaxAnimationFrames, static_cast<std::int64_t>(MaxAnimationDots / display.Dots()));
  if (frames > mostFrames) {
    // 10,000 of 32 x 32, as always; 1,024 of 256 x 256 dots, 64 Mi dots in all.
    const std::string holds =
        mostFrames == MaxAnimationFrames
            ? std::to_string(MaxAnimationFrames) + " an animation holds"
            : std::to_string(mostFrames) + " of " + SizeText(display) + " dots an animation holds";
    return Refused(
        "the scroll needs " + std::to_string(frames) + " frames, more than the " + holds +
        " (the text is " + std::to_string(length) + " dots long, moved " + std::to_string(step) +
        " a frame" +
        (options.Gap ? ", looping with a gap of " + std::to_string(*options.Gap) : std::string()) +
        ")");
  }
  // Every dot of the text shows in some frame (a step is at most the display's
  // length along, so the frames' views along the text overlap or touch), so every
  // glyph the text renders lands in the frames.
  TResult<TTextBlock> laid = DrawText(font, layout.Value());
  if (!laid.Ok()) return *laid.Error();
  const TTextBlock& block = laid.Value();
  const int across = horizontal ? Across(room - breadth, options.Vertical)
                                : Across(room - breadth, options.Horizontal);
  const bool forward =
      options.Direction == TScrollDirection::Left || options.Direction == TScrollDirection::Up;

  TAnimation animation;
  animation.LoopCount = options.LoopCount;
  const std::uint8_t lit = options.Colours.Colour;
  const std::uint8_t background = options.Colours.Background;
  const std::size_t width = static_cast<std::size_t>(block.Width);
  const std::size_t displayWidth = static_cast<std::size_t>(display.Width);
  // Every frame starts as background: written once, by the copy.
  TAnimationFrame blank;
  blank.Cells = TCellGrid(display, background);
  blank.DelayMs = options.DelayMs;
  animation.Frames.assign(static_cast<std::size_t>(frames), blank);
  std::vector<int> offsets(static_cast<std::size_t>(along));  // the text's dot at each place, or -1
  for (std::int64_t n = 0; n < frames; ++n) {
    TAnimationFrame& frame = animation.Frames[static_cast<std::size_t>(n)];
    // Where the text's first dot along the scroll stands on the display this
    // frame; looping, the text also stands at every period before and after it.
    std::int64_t start = 0;
    if (options.Gap) {
      const std::int64_t moved = n * step;
      start = forward ? -moved : along - length + moved;
    } else {
      const std::int64_t moved = (n + 1) * step;
      start = forward ? along - moved : -length + moved;
    }
    bool any = false;
    std::int64_t offset = options.Gap ? Modulo(-start, period) : -start;
    for (int place = 0; place < along; ++place, ++offset) {
      if (options.Gap && offset == period) offset = 0;
      offsets[static_cast<std::size_t>(place)] =
          offset >= 0 && offset < length ? static_cast<int>(offset) : -1;
      any = any || offsets[static_cast<std::size_t>(place)] >= 0;
    }
    if (!any) continue;
    std::uint8_t* cells = frame.Cells.data();
    if (horizontal) {
      for (int dot = 0; dot < breadth; ++dot) {
        const std::uint8_t* ink = block.Ink.data() + static_cast<std::size_t>(dot) * width;
        std::uint8_t* row = cells + static_cast<std::size_t>(across + dot) * displayWidth;
        for (int place = 0; place < along; ++place) {
          const int at = offsets[static_cast<std::size_t>(place)];
          if (at >= 0 && ink[at] != 0) row[place] = lit;
        }
      }
    } else {
      for (int place = 0; place < along; ++place) {
        const int at = offsets[static_cast<std::size_t>(place)];
        if (at < 0) continue;
        const std::uint8_t* ink = block.Ink.data() + static_cast<std::size_t>(at) * width;
        std::uint8_t* row = cells + static_cast<std::size_t>(place) * displayWidth + across;
        for (int dot = 0; dot < breadth; ++dot) {
          if (ink[dot] != 0) row[dot] = lit;
        }
      }
    }
  }
  return animation;
}
