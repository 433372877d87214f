// The device command's --help.
#include "cli/help.h"

// Returns a view of one literal, which lives as long as the program, so nothing is built or freed;
// unlike the help of send it only names the wiring options and points to wiring's help for their
// meaning. The text is kept by hand: names, operands and options must follow kActions in
// device.cpp, the 1 to 300 of --timeout the bounds in RunDevice, and 1 to 250 the range from
// FirstPresetId to LastPresetId. --offset is absent from the setup list because RunDevice refuses
// it there.
std::string_view DeviceHelp() {
  // The literal starts right behind its opening parenthesis, so no blank line comes before Usage.
  // The examples build on one another: the GIF is made 32x16, which is what two 16x16 panels side
  // by side give, preset 3 plays it, and playlist 10 shows preset 3 for 20 s and preset 4 for 5.5
  // s. By the --timeout text an upload of 160 KiB gets 10 + 160 / 16 = 20 s. Exit status 3 covers
  // both a FILE that cannot be read and one that UploadFile answers with NotAPattern.
  return R"(Usage: speckwork-cli device ACTION [OPTION]... HOST [ARGUMENT]...
Talk to a WLED controller over its HTTP interface, so that a sign plays an
animation by itself: store a GIF on it and play it there, set its 2D panels or
LED map from the same wiring options send takes, save presets and playlists,
and read back what the display shows now. HOST is the controller's name or
address, with :PORT when it is not 80 (http:// may go before it; nothing else
is talked to). Every action reads /json/info first and checks what the device
can take; a refusal writes nothing to the device.

Actions:
  info HOST               print the device's name, firmware, LED count, 2D
                          size and free space
  upload HOST FILE        store FILE on the device as /NAME (its last path
                          part, or --as NAME): a GIF (NAME.gif), ledmap.json or
                          presets.json. A GIF larger than the device's 2D
                          display is refused, and so is any file when the
                          device does not say its free space or has too little
  play HOST FILE.gif      play a GIF stored on the device on segment 0 with the
                          firmware's image effect (effect 53); needs firmware
                          16 or later on an ESP32, and a 2D set-up
  setup HOST [WIRING]     write the device's 2D panels (hw.led.matrix in
                          /json/cfg) from the wiring options: each panel's
                          size, first-LED corner, columns and serpentine, and
                          its place; the device takes them when it starts
                          again. With --ledmap the wiring (or --map's file)
                          goes to the device as its ledmap.json instead
  preset HOST N FILE.gif --name NAME
                          save preset N (1 to 250) that plays the GIF stored
                          on the device
  playlist HOST N PRESET:SECONDS... --name NAME
                          save preset N as a playlist of stored presets, each
                          shown for SECONDS (0.1 to 65535, to a tenth)
  presets HOST            list the stored presets: ID, name, and '(playlist)'
                          or the GIF each plays
  look HOST OUTPUT.png    write what the display shows now as a PNG of its
                          size: every LED from the WebSocket live view (/ws)
                          up to 1024 LEDs; above, or when the socket fails,
                          /json/live, which samples every second or fourth LED
                          above 256, each sample filling the LEDs it stands
                          for; standard error says which was read

Options:
      --pin PIN          the device's settings PIN, for upload and setup on a
                         device that has one ('-' reads it from standard input,
                         so no process list shows it); sent in a request's
                         body only, never stored or shown
      --play             upload: play the GIF once stored
      --as NAME          upload: the file's name on the device
      --name NAME        preset, playlist: the preset's name (1 to 32 bytes)
      --ledmap           setup: send the wiring as ledmap.json, not as panels
      --timeout SECONDS  the most one request may take (default 10; 1 to 300;
                         an upload gets a second more for every 16 KiB)
  -h, --help             show this help
      --version          show the version

Wiring (setup): --panel, --first-led, --columns, --serpentine, --panels,
--first-panel, --panel-columns, --panel-serpentine and --map, as send and
wiring take them (speckwork-cli wiring --help). The device's panels take at
most 18 panels and 255 LEDs a side; --ledmap takes any wiring.

Safety: only http:// to HOST; a redirect is reported and never followed; no
cookies are kept and no proxy is used; a connect takes at most 3 s, a request
stops when nothing moves for 5 s, and an answer over 4 MiB is refused. Every
field the device sends back is checked before it is used.

Examples:
  speckwork-cli convert --fit --display 32x16 logo.png logo.gif
  speckwork-cli device upload --play sign.local logo.gif
  speckwork-cli device setup sign.local --panel 16x16 --panels 2x1 --serpentine
  speckwork-cli device preset sign.local 3 logo.gif --name Logo
  speckwork-cli device playlist sign.local 10 3:20 4:5.5 --name Shop
  speckwork-cli device look sign.local now.png

Exit status: 0 success; 2 usage error; 3 FILE could not be read or is no file
the device can use; 4 OUTPUT could not be written; 5 the device could not be
reached, refused, or cannot take what was asked.
)";
}
