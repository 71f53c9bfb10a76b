#!/usr/bin/env python3
"""Writes the example intermediate files of this directory.

Run it from anywhere; it rewrites the .int files next to it. The files are
committed, so this is only needed after changing one of them here.

A token is ESC GS, three name bytes, parameters each ended by US, and RS.
Tokens are written here by their decimal code; name() turns a code back
into its three bytes (bits 0-4: first letter - 64, bits 5-9: second letter
- 64, bits 10-15: index of the third byte in " A..Z0..9").
"""
import os

ESC, GS, US, RS = b"\x1b", b"\x1d", b"\x1f", b"\x1e"
THIRD = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"

DOCUMENT = 4388      # leading document token
MARGINS = 13938      # ignored, ignored, left column, right column
PITCH = 17010        # ignored, selector, size
TABS_LONG = 2702     # 32 bitmap bytes in hex
HARD_END = 12744     # hard line end (a return)
SOFT_END = 12755     # soft line end (the line wraps there)
TAB = 18625          # tab; first parameter 10 pads with spaces instead
INDENT = 13971       # indent from the first to the second column
UNDERLINE, UNDERLINE_END = 12962, 12965              # attribute 1
DOUBLE_UNDERLINE, DOUBLE_UNDERLINE_END = 21634, 21637  # attribute 2
BOLD, BOLD_END = 20546, 20549                        # attribute 18
RUNNING_TEXT_1, RUNNING_TEXT_2, RUNNING_TEXT_END = 28872, 29896, 24776
PAGE_BREAK = 16851
CHAR_CODES = 19573   # hex character codes; 128-255 through the filter's map
SILENT = 4296        # one of the codes the filter always drops quietly


def name(code):
    return bytes([64 + (code & 31), 64 + ((code >> 5) & 31)]) + THIRD[code >> 10].encode()


def tok(code, *params):
    body = b"".join(str(p).encode() + US for p in params)
    return ESC + GS + name(code) + body + RS


def named(letters, *params):
    """A token by its letters, for codes the filter has no row for."""
    body = b"".join(str(p).encode() + US for p in params)
    return ESC + GS + letters.encode() + body + RS


def tab_bitmap(positions, size=32):
    """Bitmap bytes in hex: bit 0x80 of byte k is position 8k."""
    bits = [0] * size
    for p in positions:
        bits[p // 8] |= 0x80 >> (p % 8)
    return ["%02X" % b for b in bits]


def text(s):
    return s.encode("ascii")


def hard():
    return tok(HARD_END)


def letter():
    # Left margin at column 10, right at 69: a format line 60 wide. Tab
    # stops at bit positions 25, 40 and 55 show in the format line at
    # 15, 30 and 45 (position minus the left margin).
    out = tok(DOCUMENT, 1) + tok(MARGINS, 0, 0, 10, 69) + tok(PITCH, 0, 1)
    out += tok(TABS_LONG, *tab_bitmap([25, 40, 55]))
    out += text("14 March 1987") + hard() + hard()
    out += text("Dear Ms Abbott,") + hard() + hard()
    out += text("Thank you for your letter of the 2nd. Here are the") + tok(SOFT_END)
    out += text("figures you asked for:") + hard() + hard()
    for row in (("Item", "Count", "Price"), ("Paper", "12", "4.80"), ("Ribbons", "3", "9.00")):
        out += b"".join(tok(TAB, 0) + text(cell) for cell in row) + hard()
    out += hard()
    out += text("Delivery is ") + tok(UNDERLINE) + text("free") + tok(UNDERLINE_END)
    out += text(" on orders over 10.00, and ") + tok(BOLD) + text("all prices") + tok(BOLD_END)
    out += text(" include tax. The ") + tok(DOUBLE_UNDERLINE) + text("total")
    out += tok(DOUBLE_UNDERLINE_END) + text(" is due in 30 days.") + hard() + hard()
    out += tok(INDENT, 10, 15) + text("The office is closed on Fridays.") + hard() + hard()
    out += text("Yours sincerely,") + hard() + hard() + hard() + text("J. Fenwick") + hard()
    return out


def header_footer():
    # Running text 1 and 2 are collected apart from the body and stored as
    # records of their own; the body goes on around them.
    out = tok(RUNNING_TEXT_1) + text("Fenwick & Co - quarterly report") + tok(RUNNING_TEXT_END)
    out += tok(RUNNING_TEXT_2) + text("Confidential") + tok(RUNNING_TEXT_END)
    out += text("The first page of the body.") + hard()
    out += tok(PAGE_BREAK)
    out += text("The second page, after the page break.") + hard()
    return out


def accents():
    # Character codes 128-255 are those of code page 437; the filter maps
    # them to the target's own codes (0x82 e-acute becomes 0xAE, 0xC4 a
    # box-drawing line becomes "-"). Codes below 32 are dropped.
    out = text("Caf") + tok(CHAR_CODES, "82") + text(", gar") + tok(CHAR_CODES, "87")
    out += text("on, Gr") + tok(CHAR_CODES, "81") + text("n, Ma") + tok(CHAR_CODES, "A4")
    out += text("ana.") + hard()
    out += text("Several in one token: ") + tok(CHAR_CODES, "41", "0D", "81", "C4") + hard()
    return out


def unlisted():
    # FNT has no row in the filter's token table: dropped quietly by
    # default, listed with --exceptions, marked <FNT> with
    # --inline-exceptions. The silent token leaves no trace in any form.
    out = text("Before the token, ") + named("FNT", 12, 3) + text("after it.") + hard()
    out += text("A silent token: ") + tok(SILENT, 1) + text("gone.") + hard()
    return out


def stray_bytes():
    # Line ends reach the document only as tokens: the CR LF here are
    # dropped and the conversion ends with the warning 12.
    return text("One line\r\nand the next.") + hard()


EXAMPLES = {
    "letter.int": letter,
    "header-footer.int": header_footer,
    "accents.int": accents,
    "unlisted-token.int": unlisted,
    "stray-bytes.int": stray_bytes,
}

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for file_name, build in EXAMPLES.items():
        with open(os.path.join(here, file_name), "wb") as f:
            f.write(build())
