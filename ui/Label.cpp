/*
 * Implements the setters of Label and ImageView: each stores the value and calls notify with the
 * ViewProperty that changed, and most return early on an unchanged value so nothing is notified.
 * Both constructors turn user interaction off. ImageView shows its highlighted image only while
 * highlighted and when one is set. describeSelf appends the label's text, or the name of the image
 * on show, to View's description.
 */
#include "ui/Label.h"

#include "ui/ImageView.h"

namespace ui {

Label::Label(Rect frame, std::string text) : View(frame), StyledText(std::move(text)) {
  setUserInteractionEnabled(false);
}

void Label::setNumberOfLines(int lines) {
  // A negative count is clamped to 0, which the header reads as "as many lines as needed"; e.g. -3
  // stores 0.
  if (lines < 0) lines = 0;
  if (lines == numberOfLines_) return;
  numberOfLines_ = lines;
  notify(ViewProperty::NumberOfLines);
}

void Label::setLineBreakMode(LineBreakMode mode) {
  if (mode == lineBreakMode_) return;
  lineBreakMode_ = mode;
  notify(ViewProperty::NumberOfLines);
}

void Label::setShadow(Color color, Size offset) {
  shadowColor_ = std::move(color);
  shadowOffset_ = offset;
  notify(ViewProperty::Shadow);
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts) {
  if (adjusts == adjustsFontSize_) return;
  adjustsFontSize_ = adjusts;
  notify(ViewProperty::Font);
}

std::string Label::describeSelf() const { return View::describeSelf() + " \"" + text() + "\""; }

// ---- ImageView ----

ImageView::ImageView(Rect frame) : View(frame) { setUserInteractionEnabled(false); }

ImageView::ImageView(std::shared_ptr<Image> image)
    : View(Rect({0, 0}, image ? image->size() : Size{})), image_(std::move(image)) {
  setUserInteractionEnabled(false);
}

void ImageView::setImage(std::shared_ptr<Image> image) {
  if (image == image_) return;
  image_ = std::move(image);
  notify(ViewProperty::Image);
}

void ImageView::setHighlightedImage(std::shared_ptr<Image> image) {
  if (image == highlightedImage_) return;
  highlightedImage_ = std::move(image);
  notify(ViewProperty::Image);
}

void ImageView::setHighlighted(bool highlighted) {
  if (highlighted == highlighted_) return;
  highlighted_ = highlighted;
  notify(ViewProperty::Image);
}

const std::shared_ptr<Image>& ImageView::currentImage() const {
  // With no highlighted image set this falls back to image_, so highlighting never blanks the
  // view.
  return highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
}

void ImageView::setContentMode(ContentMode mode) {
  if (mode == contentMode_) return;
  contentMode_ = mode;
  notify(ViewProperty::Image);
}

std::string ImageView::describeSelf() const {
  const auto& img = currentImage();
  return View::describeSelf() + (img ? " image=" + img->name() : std::string());
}

}  // namespace ui
