// The start of a document: the writer's buffers and the 1024-byte header
// area with the placeholder page index and block map.
#pragma once

#include <cstdint>

#include "wangpc/file_format.h"

struct ConversionState;

// Allocates the writer's buffers and writes the 1024-byte header area. kOk,
// or a failure that stops the conversion at once: kOutOfMemory, kWriteFailed,
// or kWroteNothing when a placeholder write wrote nothing.
[[nodiscard]] int16_t start_document(ConversionState& s);
// Releases every writer buffer (those allocated so far); safe to call twice.
void release_writer_buffers(ConversionState& s);
