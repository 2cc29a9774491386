/*
 * Button keeps four maps from state bits to title, title colour, image and background image.
 * lookup resolves a state in this order: the exact entry, then the selected entry when both the
 * selected and highlighted bits are set, then the normal entry. Each setter stores its value;
 * refresh then copies the resolved title, colour and image into the child label and image view and
 * lays them out inside the inset bounds. The same file pairs buttons that show nothing with the
 * labels beneath them. labelsUnder searches earlier siblings for such labels, and catcherOver
 * searches the later siblings of a label and of its two nearest ancestors.
 */
#include "ui/Button.h"

#include <algorithm>

namespace ui {

Button::Button(Rect frame, ButtonType type) : Control(frame), type_(type) {
  imageView_ = std::make_shared<ImageView>(Rect{});
  titleLabel_ = std::make_shared<Label>(Rect{});
  titleLabel_->setTextAlignment(TextAlignment::Center);
  // Custom buttons start with a white 17-point title; every other type starts with a 15-point
  // title in rgb(0, 0.48, 1).
  titleLabel_->setFont(Font::system(type == ButtonType::Custom ? 17 : 15));
  titleLabel_->setTextColor(type == ButtonType::Custom ? Color::white() : Color::rgb(0, 0.48, 1));
  addSubview(imageView_);
  addSubview(titleLabel_);
  layoutSubviews();
}

std::shared_ptr<Button> Button::buttonWithType(ButtonType type, Rect frame) {
  return std::make_shared<Button>(frame, type);
}

// Example: for the state selected|highlighted, with only normal and selected set, this returns the
// selected entry. The returned pointer points into the map, so it is valid only until that map
// changes.
template <class T>
const T* Button::lookup(const std::map<unsigned, T>& values, unsigned state) {
  if (auto it = values.find(state); it != values.end()) return &it->second;
  if ((state & kControlStateSelected) && (state & kControlStateHighlighted)) {
    if (auto it = values.find(kControlStateSelected); it != values.end()) return &it->second;
  }
  if (auto it = values.find(kControlStateNormal); it != values.end()) return &it->second;
  return nullptr;
}

void Button::setTitle(std::string title, unsigned state) {
  titles_[state] = std::move(title);
  refresh();
  notify(ViewProperty::Title);
}

// Unlike currentTitle, this returns the state's own entry with no fallback.
std::optional<std::string> Button::title(unsigned state) const {
  if (auto it = titles_.find(state); it != titles_.end()) return it->second;
  return std::nullopt;
}

std::string Button::currentTitle() const {
  const auto* t = lookup(titles_, state());
  return t ? *t : std::string();
}

void Button::setTitleColor(Color color, unsigned state) {
  titleColors_[state] = std::move(color);
  refresh();
  notify(ViewProperty::Title);
}

Color Button::currentTitleColor() const {
  const auto* c = lookup(titleColors_, state());
  if (c) return *c;
  return type_ == ButtonType::Custom ? Color::white() : Color::rgb(0, 0.48, 1);
}

void Button::setImage(std::shared_ptr<Image> image, unsigned state) {
  images_[state] = std::move(image);
  refresh();
  notify(ViewProperty::Image);
}

std::shared_ptr<Image> Button::image(unsigned state) const {
  if (auto it = images_.find(state); it != images_.end()) return it->second;
  return nullptr;
}

std::shared_ptr<Image> Button::currentImage() const {
  const auto* i = lookup(images_, state());
  return i ? *i : nullptr;
}

void Button::setBackgroundImage(std::shared_ptr<Image> image, unsigned state) {
  backgroundImages_[state] = std::move(image);
  // There is no refresh here, because neither child view shows the background image.
  notify(ViewProperty::Image);
}

std::shared_ptr<Image> Button::backgroundImage(unsigned state) const {
  if (auto it = backgroundImages_.find(state); it != backgroundImages_.end()) return it->second;
  return nullptr;
}

std::shared_ptr<Image> Button::currentBackgroundImage() const {
  const auto* i = lookup(backgroundImages_, state());
  return i ? *i : nullptr;
}

void Button::setContentHorizontalAlignment(TextAlignment alignment) {
  contentAlignment_ = alignment;
  titleLabel_->setTextAlignment(alignment);
  layoutSubviews();
}

void Button::setContentEdgeInsets(EdgeInsets insets) {
  contentInsets_ = insets;
  layoutSubviews();
}

void Button::stateDidChange() { refresh(); }

void Button::refresh() {
  titleLabel_->setText(currentTitle());
  titleLabel_->setTextColor(currentTitleColor());
  imageView_->setImage(currentImage());
  layoutSubviews();
}

void Button::layoutSubviews() {
  // Returns early while the child views do not exist yet.
  if (!titleLabel_ || !imageView_) return;
  const Rect content = bounds().inset(contentInsets_);
  const auto img = imageView_->image();
  if (img) {
    const Size s = img->size();
    const bool hasTitle = !titleLabel_->text().empty();
    double x = content.midX() - s.width / 2;
    // The image is centred by default. It sits at the left edge when there is a title or the
    // alignment is left, and at the right edge for right alignment without a title. Example:
    // content 100 wide, image 20 wide, no title, centred: x = 50 - 10 = 40, and the label gets
    // max(0, 100 - 40 - 20) = 40. With a title, x = 0 and the label spans 20 to 100.
    if (hasTitle || contentAlignment_ == TextAlignment::Left) x = content.minX();
    if (!hasTitle && contentAlignment_ == TextAlignment::Right) x = content.maxX() - s.width;
    imageView_->setFrame({x, content.midY() - s.height / 2, s.width, s.height});
    titleLabel_->setFrame(
        {x + s.width, content.minY(), std::max(0.0, content.maxX() - x - s.width), content.height()});
  } else {
    // Without an image, the image view shrinks to a zero-sized rectangle at the centre and the
    // title fills the content.
    imageView_->setFrame({content.midX(), content.midY(), 0, 0});
    titleLabel_->setFrame(content);
  }
}

namespace {

bool showsNothing(const Button& b) {
  return b.currentTitle().empty() && !b.currentImage() && !b.currentBackgroundImage();
}

// The labels with text inside `v`'s subtree (the view itself included) whose middles lie inside `area`
// (in `space`'s coordinates).
void collectLabels(View& v, const View& space, Rect area, std::vector<Label*>& out) {
  // Hidden subtrees are skipped. A label ends the descent, and so does a control.
  if (!v.isVisibleSelf()) return;
  if (auto* label = dynamic_cast<Label*>(&v)) {
    if (!label->text().empty() && area.contains(label->convertRectToView(label->bounds(), &space).center()))
      out.push_back(label);
    return;
  }
  if (dynamic_cast<Control*>(&v)) return;  // a control's texts are its own
  for (const auto& child : v.subviews()) collectLabels(*child, space, area, out);
}

}  // namespace

std::vector<Label*> Button::labelsUnder() const {
  std::vector<Label*> out;
  const View* parent = superview();
  // Only a button that shows nothing, and has a superview, collects labels. Its frame and the
  // labels' centres are compared in the superview's coordinates.
  if (!parent || !showsNothing(*this)) return out;
  const Rect area = frame();
  for (const auto& sibling : parent->subviews()) {
    // The search stops at the button itself, so only earlier siblings (those drawn beneath it)
    // count.
    if (sibling.get() == this) break;
    collectLabels(*sibling, *parent, area, out);
  }
  return out;
}

Button* Button::catcherOver(const Label& label) {
  if (label.text().empty()) return nullptr;
  // The catcher is a later sibling of the label or of one of the label's two nearest ancestors.
  const View* inner = &label;
  for (int depth = 0; depth < 3 && inner->superview(); ++depth, inner = inner->superview()) {
    const View* parent = inner->superview();
    bool after = false;
    for (const auto& sibling : parent->subviews()) {
      if (sibling.get() == inner) {
        after = true;
        continue;
      }
      auto* button = dynamic_cast<Button*>(sibling.get());
      // `after` becomes true once `inner` is found, so only siblings that follow it count.
      // Visibility is not checked, and the first match wins.
      if (!after || !button || !showsNothing(*button)) continue;
      if (button->frame().contains(label.convertRectToView(label.bounds(), parent).center())) return button;
    }
  }
  return nullptr;
}

std::string Button::describeSelf() const {
  std::string s = Control::describeSelf();
  const std::string t = currentTitle();
  // The current title is appended in quotes, followed by the names of any current image and
  // background image.
  if (!t.empty()) s += " \"" + t + "\"";
  if (auto i = currentImage()) s += " image=" + i->name();
  if (auto b = currentBackgroundImage()) s += " background=" + b->name();
  return s;
}

}  // namespace ui
