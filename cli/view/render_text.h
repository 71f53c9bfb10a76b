// A laid-out document as UTF-8 text: plain, or Markdown with the attributes
// as emphasis and the running texts as front matter.
#pragma once

#include <string>

#include "view/document_layout.h"

namespace qlxconv {

// Lines as the view wraps them, each sheet between its header and footer,
// a form feed between sheets.
std::string render_text(const PageLayout& layout);

// Paragraphs joined again, underline as *emphasis*, bold as **strong**, a
// page break as <!-- pagebreak -->, header and footer as front matter.
std::string render_markdown(const PageLayout& layout);

}  // namespace qlxconv
