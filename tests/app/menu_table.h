// The main window's menu bar as it always was, the Frame menu after the four,
// live output, the windows that make frames of pictures and the display size last: each menu
// and item with its object name, its caption and its keys. The window tests that
// check captions and keys read them from here.
#pragma once

#include <vector>

#include "app/Unit1.h"

struct MenuItemRow {
  TMenuItem* TSpeckwork::*Item;
  const char* Name;
  const char* Caption;            // "-" for a separator
  std::vector<const char*> Keys;  // portable text; the first is the one the menu shows
};

struct MenuRow {
  TMenuItem* TSpeckwork::*Menu;
  const char* Name;
  const char* Caption;
  std::vector<MenuItemRow> Items;
};

// Captions carry no mnemonic; only open, the colour saves and the Frame menu's
// items have keys.
inline const std::vector<MenuRow>& WindowMenus() {
  using W = TSpeckwork;
  static const std::vector<MenuRow> menus = {
      {&W::File1,
       "File1",
       "File",
       {{&W::open1, "open1", "open（読込）", {"Ctrl+O"}},
        {&W::N7, "N7", "-", {}},
        {&W::save1, "save1", "save（上書き）", {"Ctrl+S"}},
        {&W::save2, "save2", "save（別名で保存）", {"Ctrl+Shift+S"}},
        {&W::N8, "N8", "-", {}},
        {&W::save3, "save3", "モノクロsave（上書き）", {}},
        {&W::save4, "save4", "モノクロsave（別名で保存）", {}},
        {&W::N1, "N1", "-", {}},
        {&W::Exit2, "Exit2", "Exit（終了）", {}}}},
      {&W::Clear1,
       "Clear1",
       "Clear",
       {{&W::N2, "N2", "全消去", {}}, {&W::N3, "N3", "消去の取消", {}}}},
      // The trailing blank belongs to the caption.
      {&W::DotCheck1,
       "DotCheck1",
       "DotCheck",
       {{&W::buturishoku1, "buturishoku1", "物理色ドット数 ", {}},
        {&W::N4, "N4", "視覚色ドット数", {}}}},
      {&W::DotType1, "DotType1", "DotType", {{&W::N5, "N5", "■", {}}, {&W::N6, "N6", "●", {}}}},
      {&W::Frame1,
       "Frame1",
       "Frame",
       {{&W::frames1, "frames1", "frames（フレーム一覧）", {"Ctrl+T"}},
        {&W::N9, "N9", "-", {}},
        {&W::addframe1, "addframe1", "add（フレーム追加）", {"Alt+N"}},
        {&W::duplicateframe1, "duplicateframe1", "duplicate（フレーム複製）", {"Alt+D"}},
        {&W::deleteframe1, "deleteframe1", "delete（フレーム削除）", {"Alt+Del"}},
        {&W::N10, "N10", "-", {}},
        {&W::previousframe1, "previousframe1", "previous（前のフレーム）", {",", "PgUp"}},
        {&W::nextframe1, "nextframe1", "next（次のフレーム）", {".", "PgDown"}},
        {&W::N11, "N11", "-", {}},
        {&W::play1, "play1", "play（再生／停止）", {"Return", "Enter"}},
        {&W::onionskin1, "onionskin1", "onion skin（前のフレームを薄く表示）", {"F3"}},
        {&W::N12, "N12", "-", {}},
        {&W::undo1, "undo1", "undo（元に戻す）", {"Ctrl+Z"}},
        {&W::redo1, "redo1", "redo（やり直し）", {"Ctrl+Shift+Z", "Ctrl+Y"}},
        {&W::N13, "N13", "-", {}},
        {&W::openanimation1, "openanimation1", "animation open（GIF読込）", {"Ctrl+Alt+O"}},
        {&W::saveanimation1, "saveanimation1", "animation save（GIF上書き）", {"Ctrl+Alt+S"}},
        {&W::saveanimation2,
         "saveanimation2",
         "animation save（GIF別名で保存）",
         {"Ctrl+Alt+Shift+S"}},
        {&W::N14, "N14", "-", {}},
        {&W::liveoutput1, "liveoutput1", "live output（ライブ出力）", {}},
        {&W::N15, "N15", "-", {}},
        {&W::imageimport1, "imageimport1", "image import（画像読込）", {}},
        {&W::text1, "text1", "text（文字）", {}},
        {&W::N16, "N16", "-", {}},
        {&W::displaysize1, "displaysize1", "display size（表示サイズ）", {}}}},
  };
  return menus;
}
