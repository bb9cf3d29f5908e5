/*
 * No engineering-tool texts: the empty span adds nothing to forEachUiText.
 */
#include "ui_text.h"

namespace demo {

std::span<const UiText> toolsTexts()
{
    return {};
}

} // namespace demo
