// Text as speckwork-cli takes it (the text command, and send --text): the
// options that choose the font, colours, alignment and scroll, the animation
// they make through the core's text layout, and the list of installed fonts.
#pragma once

#include <optional>
#include <string>

#include "cli/options.h"
#include "core/frames/animation.h"
#include "core/result.h"
#include "core/text/textlayout.h"

// The options of text, besides --delay, --loop and --display (which send also
// takes for its INPUTs' --fit).
inline constexpr TOptionSpec TextOptions[] = {
    {"--font", true},   {"--size", true}, {"--colour", true}, {"--background", true},
    {"--scroll", true}, {"--step", true}, {"--gap", true},    {"--align", true},
};

struct TTextRequest {
  std::string Font;  // a family or a file
  int Size = 0;
  bool Scrolls = false;
  TStandingText Standing;
  TScrollingText Scrolling;
  int DelayMs = DefaultFrameDelayMs;  // of standing text's one frame
  int LoopCount = 0;
};

// Reads the text options, --delay, --loop and --display WxH, the display the
// text stands on or scrolls across (`display` when it is not given);
// InvalidArgument with the usage error's message when one is wrong or they do
// not go together (--step or --gap without --scroll).
TResult<TTextRequest> TextRequestOf(const TArguments& arguments, TGridSize display = FieldGridSize);

// The arguments without --display, for the readers of the options text shares
// with INPUTs (AnimationOptionsOf), where --display is the size --fit scales
// into.
TArguments WithoutTextDisplay(const TArguments& arguments);

// The text's frames: the standing text as one frame, or the scroll's. Errors
// carry what they concern in Path: the font ("--font NAME" or its file) or
// "text".
TResult<TAnimation> MakeTextAnimation(const TTextRequest& request, const std::string& text);

// The installed fonts, one face a line: family, style, sizes ("bitmap 8, 16",
// "outline", or both) and file, separated by tabs.
std::string FontListText();
