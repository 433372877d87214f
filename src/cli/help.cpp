#include "cli/help.h"

#include <initializer_list>
#include <string>

#include "cli/commands.h"

#ifndef SPECKWORK_VERSION
#define SPECKWORK_VERSION "0"
#endif

namespace {

// The parts end to end: a help that tells the wiring options is its own text with
// them joined in.
std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

// The options that say how a display is wired, and what each means: the same in
// convert (.h), send and wiring, so the three commands' help tells them alike.
constexpr std::string_view WiringOptions =
    R"(  The display is one panel of 32 x 32 LEDs (for a header, of the frames' size)
  unless told otherwise; each option below is the same in convert (.h, --target
  rgb888), send and wiring:
      --panel WxH        a panel's LEDs across and down (default 32x32)
      --first-led C      the corner of each panel its first LED is in:
                         top-left (default), top-right, bottom-left or
                         bottom-right
      --columns          each panel's LEDs chained in columns, not rows
      --serpentine       every second row (column) of a panel chained back
      --panels AxD       panels across and down (default 1x1), chained a whole
                         panel after the one before
      --first-panel C    the corner panel the chain starts in (as --first-led)
      --panel-columns    the panels chained in columns, not rows
      --panel-serpentine every second row (column) of panels chained back
      --offset X,Y       the place of the pattern's top-left dot on a display
                         larger than the frames (default 0,0); the LEDs around
                         it are sent black
      --map FILE.json    an LED map in place of the panels: WLED's ledmap.json,
                         {"width": W, "height": H, "map": [...]}, each place of
                         the display row by row from the top-left with the
                         number of its LED, -1 for none (without width and
                         height, the 1024 places of 32 x 32); no option of the
                         panels, nor --serpentine, goes with it
  A display is at most 65536 LEDs (send: as many as its protocol carries), a
  panel at most 256 LEDs a side, and the pattern must lie on the display: a
  frame of the display's size fills it, a smaller one stands at --offset, and
  a larger one is refused unless --crop takes a part of it:
      --crop WxH+X+Y     send and convert: every frame's W x H dots from its
                         dot (X, Y), as ImageMagick writes a geometry (16x16+8+0;
                         WxH alone from 0,0), before anything else is made of
                         it; wiring: the frames' size placed (default 32x32)
)";

// Their names, where the options of convert and send point to them.
constexpr std::string_view WiringOptionNames =
    R"(      --panel, --first-led, --columns, --panels, --first-panel,
      --panel-columns, --panel-serpentine, --offset, --map, --crop
)";

}  // namespace

const std::string_view VersionText = "speckwork-cli " SPECKWORK_VERSION "\n";

// The commands' lines come from the command table.
std::string_view ProgramHelp() {
  static const std::string text = [] {
    std::string commands;
    for (const TCommand& command : Commands) {
      std::string line = "  " + std::string(command.Name);
      line.resize(12, ' ');
      for (char c : command.Summary) {
        line += c;
        if (c == '\n') line += std::string(12, ' ');
      }
      commands += line + "\n";
    }
    return Joined({R"(Usage: speckwork-cli COMMAND [OPTION]... ARGUMENT...
Convert and check Speckwork dot patterns (RGB LED dots: 32 x 32 in the window
and the pattern pair, 1 x 1 to 256 x 256 in pictures) without the window.

Commands:
)",
                   commands, R"(
Options:
  -h, --help     show this help, or a command's with 'speckwork-cli COMMAND --help'
      --version  show the version

An INPUT is recognised by its content, never by its name, and '-' is standard
input: a pattern data file, a pattern text file (colour or monochrome form), a
PNG image or a GIF image (every frame of an animated one).

Exit status: 0 success; 1 'check' found a difference; 2 usage error; 3 the input
(or an LED map) could not be read or was refused; 4 the output could not be
written; 5 'send' could not reach its target; 6 the output would be larger than
one command writes (256 MiB) or draws (67108864 pixels).
Errors go to standard error as 'speckwork-cli: FILE: reason'.
)"});
  }();
  return text;
}

// Joined when asked for, so that a run of any other command spends nothing on it.
std::string_view ConvertHelp() {
  static const std::string text = Joined({
      R"(Usage: speckwork-cli convert [OPTION]... INPUT... OUTPUT
Read a pattern from INPUT and write it to OUTPUT, byte for byte as the window
writes it, or as a C header for firmware. Several INPUTs, or a GIF, make an
animation: the frames of every INPUT in order, each with its delay. Every frame
of an animation has one size: INPUTs of two sizes are refused.

INPUT, recognised by its content ('-' reads standard input):
  data file   1024 palette indices and a line feed, as the window saves it; the
              window's refusals (too short, a byte above 8) apply.
  text file   the colour or monochrome initializer the window saves, also with
              LF line ends or other spacing. Colour masks give each dot the
              palette colour of the elements it lights, black for none; grey
              lights no element, so grey reads back as black from the colour
              form. Monochrome masks give grey for a set bit, black otherwise.
              Anything else is refused with the line and column.
  PNG image   one pixel per dot at its own size, 1 to 256 pixels a side and at
              most 65536 pixels (a larger one needs --fit), or a 257 x 257
              field picture read at the cells' sample points as 32 x 32 dots
              (so a --field picture reads back). Every pixel read must be a
              palette colour; a fully transparent pixel is black, a partly
              transparent one its colour laid over black.
  GIF image   every frame, composed as a browser shows it (disposal, transparency,
              local colour tables, interlacing), then read as a PNG of that size
              is; each keeps its delay (0 or 1 hundredth reads as 100 ms) and the
              loop count comes along. At most 16 MiB, 10000 frames and
              4096 x 4096 pixels, and frames needing at most 33554432 pixels
              decoded in all (rows below the screen and frames off it are not
              decoded) and with --fit at most 67108864 pixels scaled; a
              truncated or damaged GIF is refused.

OUTPUT, chosen by its extension, in upper or lower case:
  NAME.dat    the data file          NAME.txt   the text file
  NAME.png    a PNG image            NAME.xbm   an X bitmap, a bit set for
                                                every dot that is not black
  NAME.gif    an animated GIF of every frame: GIF89a, the palette as its colour
              table, each frame's delay, the loop count, and per frame only the
              rectangle that changed; --scale, --field and --round as for PNG
  NAME.h      a C header for firmware (see "Firmware headers" below)
  NAME.fseq   a show file for show players, every frame (see "Show files" below)
  NAME.out    raw RGB frames: W x H x 3 bytes a frame, its dots' red, green and
              blue, top row first and each row left to right, no header
  BASE        any other name: the pair BASE.txt and BASE.dat, as the window's
              save as writes it (a dot inside BASE, as in v1.2, is kept)
  -           standard output, in the format given by --to (never a pair)
An OUTPUT that is a folder or ends in '/' is refused, and so is one named after
an image or document format not written here (.jpg, .bmp, .pdf and the like).
The pair, .dat and .txt hold 32 x 32 dots, and frames of another size are
refused there (exit status 4, nothing written); .png, .gif, .xbm, .h, .fseq
and .out take frames of any size, --field only 32 x 32.
A .dat, .txt, .png, .xbm or pair holds one frame: an animation of more frames
needs --frame N, or an OUTPUT numbered with %d or %0Nd (frames/f%03d.dat, or a
pair base heart-%02d), which writes every frame to its own file, numbered from 1.
Every file is written safely (temporary file, sync, rename): a failed convert
leaves no partial file and changes nothing that was there.
One command writes at most 256 MiB (a header, or every numbered file together)
and draws at most 67108864 pixels of pictures (a GIF's frames, or every PNG of
a numbered OUTPUT: 10000 frames at --scale 2, 1024 at --scale 8, 1016 field
pictures). Both are worked out from the options and the frames before anything
is drawn or written; a larger output is refused with its size, exit status 6.

Options:
      --mono       the monochrome forms of .txt, .dat and the pair: grey dots
                   set, every other dot clear; for .h see below
      --nearest    take the nearest palette colour (in RGB; ties to the lower
                   palette index) for a PNG pixel outside the palette
      --fit        scale a PNG or GIF of another size than the display to fit
                   it (area averaging, aspect kept, centred on black), then
                   --nearest; a field picture is read as it is
      --display WxH  with --fit: the display's dots across and down, 1 to 256
                   a side and at most 65536 dots (default 32x32)
      --dither     Floyd-Steinberg error diffusion, for photos and gradients
                   (PNG and GIF input, frame by frame), over the colours a
                   colour display shows: black and the seven lit colours, never
                   grey (with --mono: grey and black); implies --nearest
      --lit-only   choose only black and the seven lit colours, never grey,
                   which lights nothing on a colour display; a dark pixel
                   becomes black, the display's LEDs off; implies --nearest;
                   not with --mono
      --delay MS   the delay of every frame that brings none (all but GIF
                   frames): 20 to 655350 ms, a multiple of 10; default 100
      --loop N     how many times the animation plays, 0 for forever (default:
                   the first GIF input's, else 0)
      --frame N    write only frame N (1 for the first)
      --scale N    PNG, GIF: draw each dot as N x N pixels (1 to 32; default 1)
      --field      PNG, GIF: draw the 257 x 257 field exactly as the window shows
                   it, grid lines included
      --round      with --field: round dots
      --to FORMAT  the format for '-' or any OUTPUT: dat, txt, png, xbm, gif, h,
                   fseq or out
      --target T   .h: masks (the default), rgb565 or rgb888
      --name NAME  .h: the array's name and its macros' prefix: letters, digits
                   and single _ between them, starting with a letter, and no
                   keyword of C or C++ nor a name <stdint.h> or <stddef.h> may
                   define (default: OUTPUT's file name without its extension,
                   'pattern' for '-', made such a name: other characters become
                   _, runs of _ one, a _ at either end goes, and 'pattern_' goes
                   before a name that starts with a digit or is such a keyword
                   or name, so 3d.h gives pattern_3d and int.h pattern_int)
      --msb-first  .h masks: the leftmost dot of a group in bit 7, not bit 0
      --serpentine .h rgb888, .fseq: rows 1, 3, 5, ... wired right to left
                   (with --columns, columns)
      --gamma G    .h rgb565 and rgb888, .fseq, .out: each colour byte v becomes
                   round(255 x (v / 255)^G); 0.1 to 5, default 1 (the bytes as
                   they are); 2.2 gives LEDs the colours a screen shows
      --order ORDER  .fseq: the LEDs' colour order: RGB (default), RBG, GRB,
                   GBR, BRG or BGR
      --compress C .fseq: none (the default), zstd or zlib
      --step-time MS  .fseq: the step time, 1 to 255 ms (default: the longest
                   that every frame's delay is a whole number of)
)",
      WiringOptionNames,
      R"(                   .h rgb888, .fseq: the display's wiring, as below
      --rotate DEG .h, .fseq: turn the pattern clockwise by 90, 180 or 270
                   degrees
      --flip-x     .h, .fseq: mirror the pattern left to right (after --rotate)
      --flip-y     .h, .fseq: mirror it top to bottom (after --flip-x)
      --progmem    .h: put the array in AVR program memory (PROGMEM) behind
                   #ifdef __AVR__; other compilers see a plain const array
  -h, --help       show this help
      --version    show the version

Firmware headers (OUTPUT ending in .h, or --to h):
  A C header that compiles as C99 and as C++: an include guard, <stdint.h>,
  NAME_WIDTH and NAME_HEIGHT (the frames' width and height after --rotate, 32
  for the window's patterns) and one array NAME, with a comment above it that
  states its layout, its bit or wiring order and the steps below. The layouts
  below are those of 32 x 32 dots; a frame of W x H dots has H rows of
  G = W / 8 groups (rounded up, the last group of a row padded with zero bits)
  in the masks, and W * H values in rgb565 and rgb888. Without --panel the
  display is one panel of the frame's size.
  --target masks (the default)
      static const uint8_t NAME[32][4][3]: rows from the top; in every row four
      groups of eight dots (columns 0-7, 8-15, 16-23, 24-31), each with a red, a
      green and a blue mask: the colour text file's masks. Bit 0 is the leftmost
      dot of a group, bit 7 the rightmost; with --msb-first bit 7 is the
      leftmost and bit 0 the rightmost. With --mono: NAME[32][4], one mask per
      group, a bit set for every grey dot, as the monochrome text file. For
      three-bit displays driven through shift registers.
  --target rgb565
      static const uint16_t NAME[1024]: dot 32 * y + x, row by row from the
      top-left dot, every row left to right; each dot its palette colour in
      RGB565 (red bits 15-11, green 10-5, blue 4-0): red 0xF800, green 0x0760,
      blue 0x001F, yellow 0xFFE0, violet 0xF81F, aqua 0x07FF, white 0xFFFF,
      grey 0x9CD3, black 0x0000. For HUB75 panels through Adafruit GFX's
      drawRGBBitmap (Protomatter, SmartMatrix).
  --target rgb888
      static const uint32_t NAME[1024]: one 0x00RRGGBB per LED in wiring order:
      the LEDs are numbered row by row from the top-left dot, LED i at row
      i / 32 and column i % 32; with --serpentine every second row (rows 1, 3,
      5, ...) runs right to left, LED i at column 31 - i % 32 there, for
      zigzag-wired matrices. For WS2812 matrices through FastLED's CRGB or
      Adafruit NeoPixel's setPixelColor.
      With the wiring options below the display is any chain of panels or an
      LED map: NAME_LED_COUNT is its LEDs and NAME[NAME_LED_COUNT] one
      0x00RRGGBB per LED of the chain, those off the pattern black; the
      comment says how the LEDs run ('speckwork-cli wiring' with the same
      options shows each one's place).
)",
      WiringOptions,
      R"(  With --mono, rgb565 and rgb888 keep grey dots grey and make every other dot
  black, as the monochrome data file keeps them.
  On every target the pattern is first turned clockwise by --rotate (as an
  image viewer's "rotate right"), then mirrored left to right by --flip-x, then
  top to bottom by --flip-y, for a display mounted turned or mirrored; the
  layout above applies to the result.
  An animation of more than one frame gives every array a leading
  [NAME_FRAME_COUNT] dimension (NAME[NAME_FRAME_COUNT][32][4][3], ...[1024]),
  beside NAME_FRAME_COUNT, NAME_LOOP_COUNT (plays, 0 for forever) and
  NAME_delays_ms[NAME_FRAME_COUNT], each frame's delay in milliseconds
  (uint16_t, or uint32_t when a delay exceeds 65535); --progmem covers the
  delays too, and a comment states the frame count, the loop count and the
  flash the arrays take. One frame gives the header above.

Show files (OUTPUT ending in .fseq, or --to fseq):
  The sequence show players (FPP, xLights) and their controllers play by
  themselves: .fseq version 2.0. Each frame holds the wiring's LEDs, three
  channels each in --order, bent by --gamma; without --panel or --map the
  display is one panel of the frame's size. The step time is one frame of the
  file: every delay must be a whole number of steps, and a frame is repeated for
  as many steps as its delay holds (a delay that is none is refused, exit
  status 4). The loop count is the player's to choose. --compress zstd or zlib
  writes blocks of whole frames, about 64 KB each, each a stream of its own;
  none is what the smallest controllers read. The layout, byte by byte, is in
  the show files page of the documentation.

Palette (index: red, green, blue): 0 red 255,0,0; 1 green 0,238,0; 2 blue 0,0,255;
3 yellow 255,255,0; 4 violet 255,0,255; 5 aqua 0,255,255; 6 white 255,255,255;
7 grey 153,153,153; 8 black 0,0,0.

Examples:
  speckwork-cli convert heart.dat heart.txt
  speckwork-cli convert --field --round heart.dat heart-field.png
  speckwork-cli convert --fit logo.png logo          (writes logo.txt, logo.dat)
  speckwork-cli convert --fit --display 64x32 photo.png sign.gif
  speckwork-cli convert --to xbm heart.txt - > heart.xbm
  speckwork-cli convert --target rgb888 --serpentine heart.dat heart.h
  speckwork-cli convert --target rgb888 --panel 16x16 --panels 2x2 heart.dat heart.h
  speckwork-cli convert --delay 200 a.dat b.dat c.dat blink.gif
  speckwork-cli convert --dither --lit-only photo.gif --target rgb565 anim.h
  speckwork-cli convert anim.gif frames/f%03d.dat
  speckwork-cli convert --order GRB --gamma 2.2 --compress zstd anim.gif show.fseq

Exit status: 0 success; 2 usage error; 3 the input (or an LED map) could not be
read or was refused; 4 the output could not be written; 6 the output would be
larger than one command writes or draws (see OUTPUT above).
)"});
  return text;
}

const std::string_view TextHelp =
    R"(Usage: speckwork-cli text [OPTION]... TEXT OUTPUT
       speckwork-cli text --list-fonts
Draw TEXT (UTF-8; a line feed starts a new line) in a font into the dots of a
display, 32 x 32 unless --display names another, one colour on a background,
and write it to OUTPUT as 'convert' writes any OUTPUT: a data file, text file,
pair (32 x 32 only), PNG, X bitmap, animated GIF or C header, or numbered files
of every frame (see 'speckwork-cli convert --help').

Standing text is one frame: its lines aligned on the display. What does not fit
is refused, never cut. Scrolling text (--scroll) is an animation across the
display's whole width (left, right) or height (up, down): the text enters at one
edge and leaves at the other, its last frame empty, or with --gap loops
seamlessly, a copy following the last after GAP dots.

Fonts are found by family name as the desktop finds them (fontconfig), bitmap
fonts included, or given as a file; FreeType reads BDF, PCF, TrueType and
OpenType (bitmap strikes drawn as they are, outlines rendered without
smoothing at the size asked).

Options:
      --font NAME|FILE   the font: a family name (any case, spaces, '-' and '_'
                         ignored) or a font file. Default: "Misaki Gothic" at 8
                         pixels standing (four lines fit), "Unifont" at 16
                         scrolling
      --size PX          the pixel size: one of a bitmap font's sizes, any from 1
                         to 256 for an outline font (default: the font's first
                         bitmap size, or 16)
      --colour COLOUR    the text's colour (default white)
      --background COLOUR
                         the other dots' colour (default black)
      --display WxH      the display's size in dots, each side 1 to 256 and at most
                         65536 dots (default 32x32): every frame's size
      --align H[,V]      H left, centre or right; V top, middle or bottom (default
                         centre,middle): the lines, and the text on the display;
                         scrolling, the text across the display
      --scroll DIR       scroll the text left, right, up or down
      --step N           dots moved a frame, 1 to 32 and at most the display's
                         width (left, right) or height (up, down) (default 1)
      --gap N            loop the scroll with N dots (0 to 1024) between copies
      --delay MS         each frame's delay (default 50 scrolling, 100 standing):
                         20 to 655350 ms in steps of 10
      --loop N           plays: 0 forever (default), 1 once, at most 65536
      --list-fonts       list the installed fonts, one face a line: family,
                         style, sizes ("bitmap 8", "outline", or both), file,
                         separated by tabs
      --to, --frame, and the options of each OUTPUT as 'convert' takes them
  -h, --help             show this help
      --version          show the version
COLOUR is red, green, blue, yellow, violet, aqua, white, grey or black, or its
palette index 0 to 8.

Refused with the reason, writing nothing: invalid UTF-8 (with the byte), a
control character other than a line feed, empty text, a character the font
lacks (with its code point and the installed fonts that have it), an unknown
font (with the closest names), a size the font has no bitmap for (with its
sizes), text that does not fit the display (with both sizes), a scroll of more
than 10000 frames, or of more than 67108864 dots in all (1024 frames of
256 x 256).

Examples:
  speckwork-cli text "営業中" open.dat
  speckwork-cli text --colour red --scroll left "Welcome!" welcome.gif
  speckwork-cli text --display 128x16 --scroll left "Open today" sign.gif
  speckwork-cli text --scroll up --gap 8 --font Unifont $'1\n2\n3' count-%03d.png

Exit status: 0 success; 2 usage error; 3 the text or font was refused (an
unknown font, a missing character, text that does not fit); 4 the output could
not be written; 6 the output would be larger than one command writes (256 MiB)
or draws (67108864 pixels), as for 'convert'.
)";

const std::string_view CheckHelp =
    R"(Usage: speckwork-cli check [OPTION]... BASE
Compare BASE.txt with the text the window would save for BASE.dat, in the colour
or the monochrome form, whichever BASE.txt is in. A firmware tree's guard against
a text file that drifted from its pattern.

Without --strict only the masks count: line ends and spacing may differ.

BASE is the pair's name without .txt or .dat: 'check patterns/heart' compares
patterns/heart.txt with patterns/heart.dat.

Options:
      --strict   the bytes must be identical to what the window writes
  -h, --help     show this help
      --version  show the version

Example:
  speckwork-cli check patterns/heart

Exit status: 0 the files agree; 1 they differ (the first row and group that
differ, or with --strict the first line and column, go to standard output);
2 usage error; 3 a file could not be read or was refused.
)";

const std::string_view CountsHelp =
    R"(Usage: speckwork-cli counts [OPTION]... INPUT...
Print the physical and the visual dot counts of the pattern in INPUT (any input
'convert' reads, at its size; '-' is standard input) as the window shows them:
percentages of the frame's dots (the window's 1024 for 32 x 32) with three
significant digits, one line each:
  physical red R green G blue B lit L
  visual red R green G blue B yellow Y violet V aqua A white W lit L
An animation (several INPUTs, or a GIF of more than one frame) prints these two
lines for every frame under a line 'frame N (D ms)', then the largest count of
each element over all frames, each element's own peak (they may come from
different frames, so together they can be more than any frame lights):
  peak physical red R green G blue B lit L
then the frame that draws the most (the first of equals, numbered from 1), the
one a power supply must carry, with the elements it lights (red, green and blue
together, as counted above) and the current it draws at full brightness, from
the bytes 'send' sends for it to a display of the frame's size: each byte / 255
times its element's --element-ma, over every LED, rounded up:
  peak frame N: lit elements E
  peak current C mA
A dot lights the red element when it is red, yellow, violet or white (green:
green, yellow, aqua, white; blue: blue, violet, aqua, white). Lit dots are those
neither black nor grey. Grey lights no element in the counts, yet it is sent at
0x99 on all three elements and draws current; green is sent at 0xEE.

Options:
      --json           one JSON object with dot counts instead of percentages,
                       and the occupancy bar's position (whole percent of lit
                       dots, truncated):
                       {"physical":{"red":..,"green":..,"blue":..,"lit":..},
                        "visual":{"red":..,...,"white":..,"lit":..},
                        "occupancy":..};
                       for an animation {"frames":[one such object a frame],
                        "peak":{"red":..,"green":..,"blue":..,"lit":..},
                        "peak_frame":{"frame":..,"lit_elements":..,
                        "current_ma":..}}
      --element-ma MA  the current one element draws at full brightness, for an
                       animation's peak current, as for 'send': 0 to 10000
                       (default 20); or R,G,B, one for each element (a WS2812:
                       16,11,15)
      --nearest, --fit, --display WxH, --dither, --lit-only
                       read images as 'convert' does
  -h, --help           show this help
      --version        show the version

Examples:
  speckwork-cli counts heart.dat
  speckwork-cli counts --element-ma 12 anim.gif
  speckwork-cli counts --element-ma 16,11,15 anim.gif
  speckwork-cli counts --fit --dither photo.png

Exit status: 0 success; 2 usage error; 3 the input could not be read or was
refused.
)";

// Joined when asked for, so that a run of any other command spends nothing on it.
std::string_view SendHelp() {
  static const std::string text = Joined({
      R"(Usage: speckwork-cli send [OPTION]... TARGET INPUT...
       speckwork-cli send [OPTION]... TARGET --text TEXT
Show the pattern on a real LED display: send it over a protocol the display's
controller already receives. Several INPUTs, or an animated GIF, make an
animation, played at its frame delays and its loop count (0 plays forever, until
interrupted).

TARGET:
  e131://HOST[:PORT]    E1.31 (sACN), UDP port 5568; 170 LEDs a universe
  artnet://HOST[:PORT]  Art-Net ArtDmx, UDP port 6454; 170 LEDs a port address
  opc://HOST[:PORT]     Open Pixel Control, TCP port 7890, channel 0
  ddp://HOST[:PORT]     DDP, UDP port 4048 (WLED's fastest)
  tpm2:DEVICE           tpm2 over a serial device, e.g. tpm2:/dev/ttyACM0
  adalight:DEVICE       Adalight over a serial device, e.g. adalight:/dev/ttyUSB0
HOST is a name or an address, an IPv6 address in brackets. E1.31, Art-Net and
DDP carry a display of up to 65536 LEDs (E1.31 and Art-Net in up to 386
universes of 170 LEDs); tpm2 and OPC up to 21845 LEDs, the 65535 colour bytes
of their 16-bit length, and Adalight as many as tpm2. A larger display is
refused.

The display is 1024 LEDs, one a dot, chained row by row from the top-left dot,
each LED's three colour bytes in the order --order gives, unless the wiring
options below say otherwise.

Options:
      --dry-run          print the packets as a hex dump instead of sending them
                         (at most 256 MiB of it, refused before any is printed)
      --repeat           keep sending the frame until interrupted (each frame of
                         an animation while it shows), as receivers drop a stream
                         that falls silent: three times, then every 850 ms
      --universe N       e131: the first universe (default 1); artnet: the first
                         port address (default 0)
      --multicast        e131: send to each universe's multicast group
                         (239.255.0.0 + universe); HOST, if given, is the address
                         of the interface to send from
      --sync             e131: universe synchronization on the first universe
                         (a sync packet after each frame's universes); artnet:
                         an ArtSync after each frame's ArtDmx; receivers that
                         honour them show a frame's universes at once
      --source-name NAME e131: the source name, UTF-8 (default Speckwork); one
                         longer than 63 bytes is cut after a whole character
      --cid UUID         e131: the CID to send under (8-4-4-4-12 hexadecimal
                         digits); default the installation's own, made at random
                         once and kept in $XDG_CONFIG_HOME/speckwork/e131-cid
                         (~/.config/speckwork/e131-cid)
      --check-device     ask the target host's WLED HTTP interface strictly:
                         whatever the wiring, within 5 s, and a host that does
                         not answer is refused (see Double mapping below)
      --no-check-device  ask the target host nothing; send as wired
      --baud RATE        tpm2, adalight: the baud rate (default 115200); the bytes
                         are paced to it, with a pause after each frame while the
                         receiver shows it
      --order ORDER      the LEDs' colour order: RGB (default), RBG, GRB, GBR, BRG
                         or BGR (WS2812: GRB)
      --brightness N     scale every value by N / 255 (default 255)
      --gamma G          then send each value v as round(255 x (v / 255)^G): 0.1
                         to 5, default 1 (as it is); 2.2 gives the colours a
                         screen shows on receivers that apply none (WLED's
                         realtime modes); --budget-ma counts the bytes after it
      --element-ma MA    the current one element draws at full brightness
                         (default 20); or R,G,B, one for each element (a WS2812:
                         16,11,15)
      --budget-ma MA     the most the display may draw: what a frame draws is
                         worked out from the bytes sent, each byte / 255 times
                         its element's --element-ma (grey goes out at 0x99 on
                         all three elements, green at 0xEE), and a frame that
                         would draw more is dimmed until its bytes draw no more;
                         an animation is dimmed as a whole, every frame by the
                         level that keeps each within it, so its brightness
                         holds from frame to frame; the program says by how
                         much, once
      --serpentine       odd rows are chained right to left (with --columns,
                         odd columns bottom to top)
      --rotate DEGREES   turn the pattern clockwise first: 0, 90, 180 or 270
      --flip-x           then mirror it left to right
      --flip-y           then mirror it top to bottom
)",
      WiringOptionNames,
      R"(                         the display's wiring, as below
      --delay MS         frame delay of INPUTs that are no GIF: 20 to 655350 ms
                         in steps of 10 (default 100)
      --loop N           plays of the animation: 0 forever; default the GIF's,
                         else 0
      --nearest, --fit, --display WxH, --dither, --lit-only
                         read images as 'convert' does
      --text TEXT        show TEXT in place of INPUTs, drawn as 'text' draws it;
                         --font, --size, --colour, --background, --align,
                         --scroll, --step and --gap as for 'text'; --display WxH
                         the size it is drawn at, by default the wiring's display
                         from the pattern's place on (turned back by --rotate,
                         at most 256 a side)
  -h, --help             show this help
      --version          show the version

Wiring:
)",
      WiringOptions,
      R"(
Double mapping: a WLED with a 2D set-up places its LEDs itself, so frames in any
order but plain rows would have every dot moved twice. A wiring that is not
plain rows, sent over DDP, E1.31 or Art-Net to one host (no multicast or
broadcast address), asks http://HOST/json/info first, once, within 1 s to
connect and 2 s in all, and is refused where it shows a 2D set-up. A host that
does not answer as WLED is taken as no such device and the send goes on, with a
note when it did not answer in time. Plain rows, OPC, serial targets and
--dry-run ask nothing.

Examples:
  speckwork-cli send --order GRB --budget-ma 2000 ddp://wled-matrix.local heart.dat
  speckwork-cli send --serpentine tpm2:/dev/ttyACM0 frame1.dat frame2.dat
  speckwork-cli send --panel 16x16 --panels 2x2 --serpentine ddp://matrix heart.dat
  speckwork-cli send ddp://sign.local --text "営業中"
  speckwork-cli send --panel 64x16 --panels 2x1 ddp://sign --text Hi --scroll left

Exit status: 0 success (also when interrupted); 2 usage error; 3 the input could
not be read or was refused; 4 standard output could not be written (--dry-run);
5 the target could not be reached: an unknown host, a refused connection, a
serial device that is missing or busy; 6 the --dry-run dump would be larger than
one command writes (256 MiB).
)"});
  return text;
}

// Joined when asked for, so that a run of any other command spends nothing on it.
std::string_view WiringHelp() {
  static const std::string text = Joined({
      R"(Usage: speckwork-cli wiring [OPTION]... OUTPUT
Show a display's wiring as it is checked against the build: where each LED of
the chain is, for the same options that convert (.h) and send take.

OUTPUT:
  NAME.png    a picture of the display: a square a place, each with its LED's
              number; the chain drawn from LED to LED (orange inside a panel,
              violet from a panel's last LED to the next one's first); the
              first LED's square green and the last one's red; white lines
              between the panels and around the pattern on a larger display;
              the pattern's places lighter than those around it; no square
              where an LED map has no LED
  NAME.txt    a table: two comment lines ('#') saying what the wiring is, then
  -           a line a row of the display from the top, each place's LED
              number, '.' for none ('-' writes it to standard output)
OUTPUT may be left out with --ledmap. Files are written safely (temporary file,
sync, rename).

Options:
      --ledmap FILE.json write the wiring as an LED map, WLED's ledmap.json:
                         {"width":W,"height":H,"map":[...]}, one row of the
                         display a line; --map reads it back
      --rotate, --flip-x, --flip-y
                         taken as convert and send take them; they turn the
                         pattern, not the LEDs, so the places stay as they are
  -h, --help             show this help
      --version          show the version

Wiring:
)",
      WiringOptions,
      R"(
Examples:
  speckwork-cli wiring --panel 16x16 --panels 2x2 --serpentine four.png
  speckwork-cli wiring --panel 32x8 --panels 1x4 --columns --serpentine -
  speckwork-cli wiring --panel 64x32 --offset 16,0 --ledmap hub75.json
  speckwork-cli wiring --map ledmap.json check.png
  speckwork-cli wiring --panel 16x16 --crop 16x16 --serpentine small.png

Exit status: 0 success; 2 usage error; 3 the LED map could not be read or was
refused; 4 an output could not be written.
)"});
  return text;
}
