/*
 * Describes a text widget for dumps by its quoted text.
 */
#include "engine/ui/label.h"

#include "engine/ui/sprite.h"

namespace mt {

std::string TextWidget::DumpInfo() const { return "text=" + QuoteForDump(text); }

}  // namespace mt
