#pragma once
// Text widgets. Two separate kinds that share their basics: Label (the toolkit's text label) and
// UiText (the engine's own UI text); the app tells them apart, so neither derives from the other.
// Text is drawn centred vertically in the widget's rectangle, aligned horizontally, and shrunk to
// fit the width when it would overflow. Lines break at '\n' only.
#include <string>

#include "engine/ui/widget.h"

namespace mt {

enum class TextAlignment { Left, Center, Right };

class TextWidget : public Widget {
 public:
  TextWidget() { SetDimensions(300, 60); }
  std::string text;
  int fontSize = 32;  // pixels of the canvas per em
  bool bold = false;
  TextAlignment alignment = TextAlignment::Center;
  // A thin outline round the letters, so they stay readable on any background; none while its
  // alpha is 0.
  Color outlineColor = Color::Clear();

  std::string DumpInfo() const override;
  void SetText(const std::string& t) { text = t; }
};

class Label : public TextWidget {
 public:
  const char* ClassName() const override { return "Label"; }
};

class UiText : public TextWidget {
 public:
  const char* ClassName() const override { return "UiText"; }
};

}  // namespace mt
