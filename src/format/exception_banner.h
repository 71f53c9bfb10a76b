// The opening of an exception list's section: the title and the label before
// the document's path. Both go out with their terminating zero byte, which
// is part of the file's layout.
#pragma once

inline constexpr char kBannerTitle[] = "QUILLERSTRAND Exception List ";
inline constexpr char kBannerFileLabel[] = "For file ==> ";
static_assert(sizeof(kBannerTitle) == 30 && sizeof(kBannerFileLabel) == 14);
// Ends the title line, the file line and the blank line after it.
inline constexpr char kBannerLineEnd[] = "\r\n";
