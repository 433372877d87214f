// The look of the window's controls: the desktop's own style, with the panels of
// the edit boxes drawn once per size and state and then copied. The coordinate
// boxes get new text every few mouse moves, and stroking the style's rounded,
// anti-aliased frame each time costs several times more than the text itself.
#pragma once

#include <QPixmap>
#include <QProxyStyle>
#include <QRect>
#include <vector>

class TWindowStyle : public QProxyStyle {
 public:
  TWindowStyle();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

 private:
  // Everything the style's drawing of a panel depends on.
  struct TPanelKey {
    QSize Size;
    int State = 0;
    qint64 Colors = 0;  // the palette's cache key
    int LineWidth = 0;
    int MidLineWidth = 0;
    int Features = 0;
    int Direction = 0;
    qreal Ratio = 1;
    bool operator==(const TPanelKey&) const = default;
  };
  struct TPanel {
    TPanelKey Key;
    QPixmap Pixels;
  };
  // A window has a handful of edit-box sizes and states; the list starts over
  // when it would grow past a few dozen.
  mutable std::vector<TPanel> panels_;
};
