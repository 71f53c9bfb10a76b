// Document bytes back to the characters they stand for, for everything that
// shows a document's text to a person.
#pragma once

#include <cstdint>
#include <string>

namespace qlxconv {

// Appends the UTF-8 form of a document text byte to out: printable ASCII as
// itself, a high byte as the code page 437 character the filter's character
// map sends there. False, with out unchanged, for a byte that stands for no
// one character (a stand-in several codes share, a control byte).
bool append_document_char(uint8_t byte, std::string& out);

}  // namespace qlxconv
