/*
 * Holds the one table that ties each command word to its function and help summary, and builds the
 * list of names for messages from it, so the two cannot drift apart.
 */
#include "cli/commands.h"

#include "core/listtext.h"

namespace {

constexpr TCommand CommandTable[] = {
    {"convert", RunConvert,
     "write a pattern or an animation as a data file, text file, pair,\n"
     "PNG, X bitmap, animated GIF or C header"},
    {"text", RunText,
     "draw text in a bitmap font, standing or scrolling, into any\n"
     "OUTPUT convert writes"},
    {"check", RunCheck, "tell whether a text file still matches its data file"},
    {"counts", RunCounts, "print the dot counts the window shows"},
    {"send", RunSend,
     "show a pattern or animation on an LED display (E1.31, Art-Net,\n"
     "OPC, DDP, tpm2, Adalight)"},
    {"wiring", RunWiring,
     "show where each LED of a display's wiring is: a picture, a table,\n"
     "an LED map (ledmap.json)"},
    {"device", RunDevice,
     "store a GIF on a WLED controller and play it there; set its panels,\n"
     "LED map and presets; read back what it shows"},
};

}  // namespace

// The header's extern declaration gives this const its external linkage; without it the span would
// be visible only here.
const std::span<const TCommand> Commands(CommandTable);

std::string CommandNames() {
  // Sized from the table, so a new row needs no change here.
  std::string_view names[std::size(CommandTable)];
  for (std::size_t i = 0; i < std::size(CommandTable); ++i) names[i] = CommandTable[i].Name;
  return ListText(names, "or");
}
