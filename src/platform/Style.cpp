#include "platform/Style.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QPainter>
#include <QStyleOption>
#include <algorithm>

namespace {

// The states that change how an edit box's panel is drawn.
constexpr QStyle::State PanelStates = QStyle::State_Enabled | QStyle::State_HasFocus |
                                      QStyle::State_MouseOver | QStyle::State_ReadOnly |
                                      QStyle::State_Sunken | QStyle::State_Raised;

constexpr std::size_t MostPanels = 32;

// An edit box inside a combo box or spin box has its panel drawn by that control,
// and the style draws nothing for it here: such boxes are passed straight through.
bool PartOfAnotherControl(const QWidget* widget) {
  if (widget == nullptr) return false;
  const QWidget* parent = widget->parentWidget();
  return qobject_cast<const QComboBox*>(parent) != nullptr ||
         qobject_cast<const QAbstractSpinBox*>(parent) != nullptr;
}

}  // namespace

TWindowStyle::TWindowStyle() = default;

void TWindowStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
  if (element != PE_PanelLineEdit || option == nullptr || option->rect.isEmpty() ||
      painter->device() == nullptr || PartOfAnotherControl(widget)) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
  TPanelKey key;
  key.Size = option->rect.size();
  key.State = static_cast<int>(option->state & PanelStates);
  key.Colors = option->palette.cacheKey();
  key.LineWidth = frame ? frame->lineWidth : 0;
  key.MidLineWidth = frame ? frame->midLineWidth : 0;
  key.Features = frame ? static_cast<int>(frame->features) : 0;
  key.Direction = static_cast<int>(option->direction);
  key.Ratio = painter->device()->devicePixelRatio();

  auto found = std::find_if(panels_.begin(), panels_.end(),
                            [&key](const TPanel& panel) { return panel.Key == key; });
  if (found == panels_.end()) {
    QPixmap pixels(key.Size * key.Ratio);
    pixels.setDevicePixelRatio(key.Ratio);
    pixels.fill(Qt::transparent);
    QPainter onPanel(&pixels);
    auto drawAtOrigin = [&](auto atOrigin) {
      atOrigin.rect.moveTopLeft(QPoint(0, 0));
      QProxyStyle::drawPrimitive(element, &atOrigin, &onPanel, widget);
    };
    if (frame) {
      drawAtOrigin(QStyleOptionFrame(*frame));
    } else {
      drawAtOrigin(QStyleOption(*option));
    }
    onPanel.end();
    if (panels_.size() >= MostPanels) panels_.clear();
    panels_.push_back(TPanel{key, pixels});
    found = panels_.end() - 1;
  }
  painter->drawPixmap(option->rect.topLeft(), found->Pixels);
}
