// Push-back overflow queues: last-in-first-out byte stores of fixed memory
// that spill their newer half to a temporary file when they fill.
#pragma once

#include <cstdint>

struct ConversionState;

constexpr int kQueueSlots = 75;
constexpr int16_t kMaxLiveQueues = 74;
constexpr int kSpillNameSize = 66;
constexpr int16_t kSpillNameTries = 100;

struct PushbackQueue {
    uint8_t* data;  // follows the record in the same allocation; size + 16 bytes
    int16_t top;    // index of the newest byte; 0 means empty, index 0 is never used
    int16_t spilled_blocks;
    int16_t half_size;
    int16_t capacity;  // 2 * half_size; holds at most capacity - 1 bytes
    char spill_name[kSpillNameSize];
};

struct QueueTable {
    PushbackQueue* slots[kQueueSlots] = {};
    int16_t queue_count = 0;
};

// The table every conversion of the loaded library shares.
QueueTable& library_queue_table();

int16_t create_queue(ConversionState& s, int16_t size);  // identifier, or -1
// A spill that fails records kWriteFailed and drops c; the bytes already held stay.
void queue_push(ConversionState& s, int16_t c, int16_t queue);
// 0..255, or -1 when empty. A read-back that fails records kReadError and
// discards the spilled blocks; the bytes still in memory come out as before.
int16_t queue_pop(ConversionState& s, int16_t queue);
void free_queue(ConversionState& s, int16_t queue);

// Writes into name (kSpillNameSize bytes) the directory of source_path, "QZ",
// the clock's minute, second and (hundredths + try) mod 100, and ".TMP", for
// the first try from first_try on whose name no file has. Returns that try;
// kSpillNameTries when every try found a file (name is then the directory
// and "QZ" alone); -1, with name empty, when the directory leaves no room.
int16_t make_spill_name(const char* source_path, char* name, int16_t first_try = 0);
