// A laid-out document as one self-contained HTML file: inline CSS, no script,
// nothing fetched, so it opens the same anywhere and can be kept as it is.
#pragma once

#include <string>

#include "view/document_layout.h"

namespace qlxconv {

struct HtmlOptions {
    std::string title;
    bool sheets = true;  // each page a sheet of paper with its header and footer
    bool rulers = true;  // each format line drawn as a ruler
    // Lines joined into paragraphs (<p>, <br> at a return) instead of laid
    // out in columns: for tools that read the HTML as text, not as a picture.
    bool paragraphs = false;
};

std::string render_html(const PageLayout& layout, const HtmlOptions& options);

}  // namespace qlxconv
