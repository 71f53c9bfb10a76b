#include "input/queue.h"

#include <cstring>

#include "input/file_access.h"
#include "platform/platform.h"
#include "state/conversion_state.h"
#include "state/status.h"

namespace {

constexpr int16_t kQueueSizeStep = 128;  // a short heap lowers the size by this much
// Each queue asks the heap for its size plus 100 bytes: the record, the data
// area and a few bytes behind it that are never used.
constexpr size_t kQueueOverhead = 100;
static_assert(sizeof(PushbackQueue) < kQueueOverhead);

// The longest tail after the directory: "QZ", three two-digit numbers, ".TMP"
// and the terminator. A directory longer than this leaves no room.
constexpr char kSpillPrefix[] = "QZ";
constexpr char kSpillSuffix[] = ".TMP";
constexpr int kSpillTailMax = 2 + 6 + 4 + 1;
constexpr int kMaxSpillDirectory = kSpillNameSize - kSpillTailMax;

QueueTable& table(ConversionState& s) {
    return s.queue_table != nullptr ? *s.queue_table : library_queue_table();
}

PushbackQueue* find(ConversionState& s, int16_t queue) {
    if (queue < 0 || queue >= kQueueSlots) return nullptr;
    return table(s).slots[queue];
}

int16_t first_free_slot(const QueueTable& t) {
    for (int16_t i = 0; i < t.queue_count; ++i)
        if (t.slots[i] == nullptr) return i;
    return t.queue_count;
}

// ---- spill names ----

bool is_separator(char c) {
    return c == '\\' || c == ':' || c == '/';
}

// Length of source_path up to and including its last separator.
int directory_length(const char* source_path) {
    int len = static_cast<int>(std::strlen(source_path));
    while (len > 0 && !is_separator(source_path[len - 1])) --len;
    return len;
}

char* append_number(char* p, int value) {
    if (value >= 10) p = append_number(p, value / 10);
    *p = static_cast<char>('0' + value % 10);
    return p + 1;
}

// Two digits at most, whatever the clock says, so the name's length is bounded.
int clock_field(int value, int range) {
    return (value % range + range) % range;
}

// Minute, second and hundredths come from the clock; the try moves the
// hundredths on so that names taken in the same hundredth still differ.
void append_time_part(char* name, int prefix_length, int16_t attempt) {
    LocalTime t = clock_now();
    char* p = name + prefix_length;
    p = append_number(p, clock_field(t.minute, 60));
    p = append_number(p, clock_field(t.second, 60));
    p = append_number(p, clock_field(t.hundredths + attempt, 100));
    std::memcpy(p, kSpillSuffix, sizeof kSpillSuffix);
}

// ---- spill files ----

// Spill names can be guessed, so a new file is only ever created where no
// file or link stands; a name taken after its look-up moves on to the next try.
int create_spill_file(ConversionState& s, PushbackQueue& q) {
    int16_t attempt = 0;
    while (attempt <= kSpillNameTries) {
        attempt = make_spill_name(s.options.intermediate_path, q.spill_name, attempt);
        if (attempt < 0) return -1;
        int fd = file_open(q.spill_name, OpenMode::kCreateExclusive, Share::kExclusive);
        if (fd >= 0) return fd;
        ++attempt;
    }
    return -1;
}

// A spill file that has gone missing since its last block is a failure, not a
// file to create again: its blocks are lost, and a new file could be a link.
int reopen_spill_file(const PushbackQueue& q) {
    return file_open(q.spill_name, OpenMode::kReadWrite, Share::kExclusive);
}

bool write_block(int fd, const PushbackQueue& q) {
    int64_t offset = static_cast<int64_t>(q.spilled_blocks) * q.half_size;
    if (file_seek(fd, offset, Whence::kStart) != offset) return false;
    return file_write(fd, q.data + q.half_size, static_cast<size_t>(q.half_size)) ==
           WriteResult::kWritten;
}

// Moves indexes half_size .. capacity - 1 out to the file as the next block.
bool spill_upper_half(ConversionState& s, PushbackQueue& q) {
    bool fresh = q.spilled_blocks == 0;
    int fd = fresh ? create_spill_file(s, q) : reopen_spill_file(q);
    if (fd < 0) return false;
    bool written = write_block(fd, q);
    file_close(fd);
    if (!written && fresh) file_delete(q.spill_name);
    if (!written) return false;
    q.spilled_blocks = static_cast<int16_t>(q.spilled_blocks + 1);
    q.top = q.half_size;
    return true;
}

bool read_block(int fd, PushbackQueue& q) {
    int64_t offset = static_cast<int64_t>(q.spilled_blocks) * q.half_size;
    if (file_seek(fd, offset, Whence::kStart) != offset) return false;
    size_t want = static_cast<size_t>(q.half_size);
    return file_read(fd, q.data + q.half_size, want) == static_cast<int64_t>(want);
}

// Brings the newest block back into the upper half.
bool read_back(PushbackQueue& q) {
    q.spilled_blocks = static_cast<int16_t>(q.spilled_blocks - 1);
    int fd = reopen_spill_file(q);
    if (fd < 0) return false;
    bool got = read_block(fd, q);
    file_close(fd);
    if (!got) return false;
    q.top = static_cast<int16_t>(q.capacity - 1);
    if (q.spilled_blocks == 0) file_delete(q.spill_name);
    return true;
}

}  // namespace

QueueTable& library_queue_table() {
    static QueueTable t;
    return t;
}

// A size below 2 would give a data area with no upper half to spill.
int16_t create_queue(ConversionState& s, int16_t size) {
    QueueTable& t = table(s);
    if (t.queue_count >= kMaxLiveQueues || size < 2) return -1;
    int16_t n = size;
    void* block = nullptr;
    while (n >= 2) {
        block = heap_alloc(static_cast<size_t>(n) + kQueueOverhead);
        if (block != nullptr) break;
        n = static_cast<int16_t>(n - kQueueSizeStep);
    }
    if (block == nullptr) return -1;

    int16_t slot = first_free_slot(t);
    t.queue_count = static_cast<int16_t>(t.queue_count + 1);
    auto* q = static_cast<PushbackQueue*>(block);
    t.slots[slot] = q;
    q->data = reinterpret_cast<uint8_t*>(q + 1);
    q->top = 0;
    q->spilled_blocks = 0;
    q->half_size = static_cast<int16_t>(n / 2);
    q->capacity = static_cast<int16_t>(2 * q->half_size);
    q->spill_name[0] = '\0';
    return slot;
}

void queue_push(ConversionState& s, int16_t c, int16_t queue) {
    PushbackQueue* q = find(s, queue);
    if (q == nullptr) return;
    q->top = static_cast<int16_t>(q->top + 1);
    if (q->top >= q->capacity && !spill_upper_half(s, *q)) {
        q->top = static_cast<int16_t>(q->top - 1);
        record_status(s, kWriteFailed, Grade::kWindDown);
        return;
    }
    q->data[q->top] = static_cast<uint8_t>(c);
}

int16_t queue_pop(ConversionState& s, int16_t queue) {
    PushbackQueue* q = find(s, queue);
    if (q == nullptr || q->top <= 0) return -1;
    int16_t c = q->data[q->top];
    int16_t old_top = q->top;
    q->top = static_cast<int16_t>(q->top - 1);
    if (old_top <= q->half_size && q->spilled_blocks > 0 && !read_back(*q)) {
        // The blocks cannot be trusted any more; what is in memory still is.
        record_status(s, kReadError, Grade::kWindDown);
        q->spilled_blocks = 0;
        file_delete(q->spill_name);
    }
    return c;
}

void free_queue(ConversionState& s, int16_t queue) {
    QueueTable& t = table(s);
    PushbackQueue* q = find(s, queue);
    if (q == nullptr || t.queue_count <= 0) return;
    if (q->spilled_blocks > 0) file_delete(q->spill_name);
    heap_free(q);
    t.slots[queue] = nullptr;
    t.queue_count = static_cast<int16_t>(t.queue_count - 1);
}

int16_t make_spill_name(const char* source_path, char* name, int16_t first_try) {
    int prefix_length = directory_length(source_path);
    if (prefix_length > kMaxSpillDirectory) {
        name[0] = '\0';
        return -1;
    }
    std::memcpy(name, source_path, static_cast<size_t>(prefix_length));
    std::memcpy(name + prefix_length, kSpillPrefix, sizeof kSpillPrefix);
    prefix_length += 2;
    for (int16_t attempt = first_try < 0 ? 0 : first_try; attempt < kSpillNameTries; ++attempt) {
        append_time_part(name, prefix_length, attempt);
        if (file_exists(name) != 0) return attempt;
    }
    name[prefix_length] = '\0';
    return kSpillNameTries;
}
