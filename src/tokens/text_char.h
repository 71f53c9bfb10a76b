// The rule every character of text follows, whether it came as a printable
// byte of the input or from a token's handler.
#pragma once

#include <cstdint>

#include "state/conversion_state.h"
#include "wangpc/emit.h"

// Before a text character: the first one that reaches the body is preceded by
// a format line.
void apply_text_start_rule(ConversionState& s);

// One character of text: the text-start rule, the character into the current
// stream, and one column further.
void put_text_char(ConversionState& s, uint16_t c);

// A run of printable characters that put_text_char would take one by one with
// nothing but a store and a count each: text_run_room says how many, 0 when
// the next one needs put_text_char; put_text_run takes up to that many.
// Once text has started in the body, the text-start rule changes nothing.
inline int16_t text_run_room(const ConversionState& s) {
    return s.text.started && !s.bytes_alone ? plain_text_room(s) : 0;
}

inline void put_text_run(ConversionState& s, const uint8_t* bytes, int16_t n) {
    emit_plain_text(s, bytes, n);
    s.text.column = static_cast<int16_t>(s.text.column + n);  // wraps as n steps of one would
}

// put_text_run for n bytes already copied to plain_text_slot(s).
inline void put_text_run_in_place(ConversionState& s, int16_t n) {
    emit_plain_text_in_place(s, n);
    s.text.column = static_cast<int16_t>(s.text.column + n);
}

// text_run_room(s) kept at hand while a stretch loop goes on: worked out when
// first needed, lessened by what each run takes (which changes nothing else
// it depends on), and forgotten whenever anything else may have changed the
// writer.
struct TextRoom {
    int32_t bytes = -1;  // not known
};

inline int32_t known_text_room(const ConversionState& s, TextRoom& room) {
    if (room.bytes < 0) room.bytes = text_run_room(s);
    return room.bytes;
}

// put_text_char of a printable byte when, text having started, it would
// only store the byte and count it: see body_char_fits. False, with nothing
// done, otherwise.
inline bool put_body_text_char(ConversionState& s, uint8_t c) {
    if (!s.text.started || s.bytes_alone || !body_char_fits(s)) return false;
    emit_body_char(s, c);
    s.text.column = static_cast<int16_t>(s.text.column + 1);
    return true;
}

// emit_char as a run of one when the text room says a store and a count is
// all it would do. Not for 0x00, which emit_char never stores, nor for codes
// above 0xFF, whose last_emitted_char keeps all 16 bits. When it says no, the
// caller goes the whole way, after which the room is no longer known.
inline bool emit_as_run(ConversionState& s, uint16_t c, TextRoom& room) {
    if (c == 0 || c > 0xFF || known_text_room(s, room) <= 0) {
        room.bytes = -1;
        return false;
    }
    auto byte = static_cast<uint8_t>(c);
    emit_plain_text(s, &byte, 1);
    --room.bytes;
    return true;
}

// A character a token's handler emits, without the text-start rule.
inline void emit_token_char(ConversionState& s, uint16_t c, TextRoom& room) {
    if (!emit_as_run(s, c, room)) emit_char(s, c);
}
inline void emit_token_char(ConversionState& s, uint16_t c) {
    TextRoom room;
    emit_token_char(s, c, room);
}

// A token's own character (its row's): the text-start rule and the character,
// without moving the column.
void put_token_char_in_full(ConversionState& s, uint16_t c);
inline void put_token_char(ConversionState& s, uint16_t c, TextRoom& room) {
    if (!emit_as_run(s, c, room)) put_token_char_in_full(s, c);
}
inline void put_token_char(ConversionState& s, uint16_t c) {
    TextRoom room;
    put_token_char(s, c, room);
}
