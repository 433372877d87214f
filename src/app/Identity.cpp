#include "app/Identity.h"

TApplicationInfo SpeckworkInfo() {
  TApplicationInfo info;
  info.Name = "Speckwork";
  info.Version = SPECKWORK_VERSION;
  info.DesktopFileName = SpeckworkAppId;
  // The system's sans serif at 11 pixels; the captions and menus are partly
  // Japanese, so fonts that carry kana and kanji follow.
  info.FontFamilies = {"Sans Serif", "DejaVu Sans", "IPAPGothic", "IPAGothic"};
  info.FontPixelSize = 11;
  return info;
}
