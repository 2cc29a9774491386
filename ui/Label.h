#pragma once
// ui::Label: a text. Labels let touches through to what is behind them (user interaction is off).

#include "ui/Control.h"
#include "ui/Font.h"
#include "ui/StyledText.h"

namespace ui {

class Label : public View, public StyledText {
 public:
  explicit Label(Rect frame = {}, std::string text = "");
  std::string className() const override { return "Label"; }

  int numberOfLines() const { return numberOfLines_; }  // 0 = as many as needed
  void setNumberOfLines(int lines);
  LineBreakMode lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(LineBreakMode mode);
  const Color& shadowColor() const { return shadowColor_; }
  Size shadowOffset() const { return shadowOffset_; }
  void setShadow(Color color, Size offset);
  bool adjustsFontSizeToFitWidth() const { return adjustsFontSize_; }
  void setAdjustsFontSizeToFitWidth(bool adjusts);

  std::string describeSelf() const override;

 protected:
  void notifyProperty(ViewProperty property) override { notify(property); }

 private:
  int numberOfLines_ = 1;
  LineBreakMode lineBreakMode_ = LineBreakMode::TruncateTail;
  Color shadowColor_;
  Size shadowOffset_{0, -1};
  bool adjustsFontSize_ = false;
};

}  // namespace ui
