// PLACEHOLDER: replaced by the document writer.
#include "wangpc/document.h"
#include "state/conversion_state.h"
int16_t start_document(ConversionState&) { return 0; }
void release_writer_buffers(ConversionState&) {}
