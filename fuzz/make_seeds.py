#!/usr/bin/env python3
"""Writes the fuzzer's seed corpus and dictionary.

Each seed is two control bytes (see fuzz_conversion.cpp) followed by an
intermediate file; together they reach every token handler, both report forms,
cancels, stray bytes, the page limits and each kind of platform fault. The shipped examples are added as
they are, with and without "/PE". Run from anywhere; it rewrites fuzz/corpus/
and fuzz/conversion.dict.
"""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
ESC, GS, US, RS = b"\x1b", b"\x1d", b"\x1f", b"\x1e"

NONE, LIST, INLINE, LIST_EXISTING = 0, 1, 2, 3


def cancel(point):
    """Control bits that cancel at report index round(point * 50 / 31)."""
    return 0x80 | (point << 2)


def fault(kind, k):
    """The second control byte: the k-th call of that kind fails."""
    return {"alloc": 0, "read": 1, "write": 2, "write_nothing": 3}[kind] << 6 | k


def tok(name, *params, end=True):
    t = ESC + GS + name.encode("latin-1")
    for p in params:
        t += str(p).encode("latin-1") + US
    return t + (RS if end else b"")


def hexes(values):
    return [format(v, "X") for v in values]


TABLE = ["SNL", "HNL", "CTX", "ECT", "TAB", "STM", "DTB", "BUL", "EUL", "BDU", "EDU",
         "SPS", "EPS", "SBS", "EBS", "BBT", "EBT", "RSP", "RSM", "NTB", "STB", "SNP",
         "HNP", "HEX", "HF1", "HF2", "HFX", "AFR", "EAT", "CDS", "BCM", "HCB", "SCB",
         "ECG", "ELP", "ETM", "ETP", "HSP", "NBR", "OLM", "PHS", "PPN", "SFL", "HHC",
         "HHL", "SHC", "SHL", "SPO", "STP", "UCS"]
SILENT = ["DCA", "PIC", "HFD", "DID", "EOD", "SOD", "MSD", "MWD", "DIF", "QAH", "OFH",
          "RFH", "MMH", "WPH", "VWH", "WPI", "SSI", "VWI", "RUL", "BTO", "EOP", "TWP",
          "FOR", "MAS", "MCS", "IPS", "RFT", "IDV", "PDV", "IWV", "PWV", "MMW", "XYW",
          "WS4", "WP5", "WS5"]

words = b"The quick brown fox jumps over the lazy dog. "
layout = (tok("RSM", 0, 0, 10, 69) + tok("RSP", 0, 4, 12)
          + tok("NTB", *hexes([0x81, 0x40, 0x20] + [0] * 29))
          + tok("TBT", 2, "FF", "FF")
          + tok("STB", *hexes([1] * 20 + [0x11] * 20)))

SEEDS = {
    "text": (NONE, b"Hello, world."),
    "empty": (NONE, b""),
    "leading_token": (NONE, tok("DID", 7, 1) + b"After the leading token."),
    "line_ends": (NONE, b"one" + tok("SNL") + b"two " + tok("SNL") + b"three" + tok("HNL")
                  + b"hy" + tok("HHL") + b"phen" + tok("SHL") + b"end"),
    "attributes": (NONE, tok("BUL") + b"under" + tok("EUL") + tok("BDU") + tok("BUL") + b"both"
                   + tok("EDU") + tok("SPS") + b"sup" + tok("EPS") + tok("SBS") + b"sub"
                   + tok("EBS") + tok("BBT") + b"bold" + tok("EBT") + b"plain"),
    "layout": (NONE, layout + b"Text under the new format line." + tok("RSM", 0, 0, 200, 1)
               + tok("RSP", 0, 9) + b"narrow"),
    "tabs_indents": (NONE, b"a" + tok("AFR", 10, 0, 20) + b"b" + tok("AFR", 5) + b"c"
                     + tok("STM", 5, 10) + b"indented" + tok("SNL") + b"next"),
    "char_codes": (NONE, tok("UCS", "41", "0D", "81", "C4", "1FF") + b"!" + tok("UCS")),
    "placeholders": (NONE, b"page " + tok("PPN") + b" of " + tok("HEX") + tok("HSP")
                     + tok("NBR") + tok("PHS") + tok("HHC") + tok("CTX") + tok("TAB")
                     + tok("DTB") + tok("HCB") + tok("SCB") + tok("ECG") + b"."),
    "page_breaks": (NONE, b"first" + tok("SNP") + b"second" + tok("HNP") + tok("HNP")
                    + b"third" + tok("ELP") + b"fourth" + tok("ETP") + b"fifth"),
    "running_texts": (NONE, tok("HF2") + b"Footer" + tok("HFX") + b"Body" + tok("HF1")
                      + b"Header" + tok("HNL") + tok("HFX") + tok("HF1") + b"again"
                      + tok("HFX") + b"more body"),
    "running_text_open": (NONE, b"body" + tok("HF1") + b"header never ended"),
    "unlisted_file": (LIST, b"a" + tok("ZZZ", 1, 2) + b"b" + tok("QQ9", tok("ABC", 3)) + b"c"
                      + tok("DCA", 5) + tok("DIF", tok("SNL")) + b"tail" + RS),
    "unlisted_existing": (LIST_EXISTING, b"x" + tok("ZZZ") + tok("zz!") + b"y"),
    "unlisted_inline": (INLINE, b"a" + tok("ZZZ", 1) + b"b" + tok("TBT", 1) + b"c"),
    # Letters the record layout reserves once broke the document in an inline mark.
    "inline_reserved_letters": (INLINE, b"a" + ESC + GS + b"\x1fZZ" + RS + b"b" + ESC + GS
                                + b"Z\x86Z" + RS + b"c" + ESC + GS + b"ZZ\x00" + RS),
    "stray_bytes": (NONE, b"cr\r\nlf\ttab" + ESC + b"Xnot a token" + b"\x80\xfe" + b"end"),
    "byte_255": (NONE, b"before" + b"\xff" + b"after"),
    # A chain's link needs no ESC of its own: US GS NTB is read as a tab-stop
    # token, a byte 255 among its parameters no end of the document.
    "chain_link_without_esc": (NONE, b"a b" + tok("HNL") + tok("STB", *([0] * 20 + [11] * 20))
                               + US + GS + b"NTB81" + US + b"4\xff0" + US + RS + b"c d"
                               + tok("HNL") + b"e"),
    # A silent token ends at its first RS, an ESC among its parameters or not.
    "silent_with_esc": (NONE, b"a" + ESC + GS + b"DCA1" + ESC + RS + b"b c" + tok("HNL")
                        + b"d\xffe" + RS),
    # Bytes a piece would read as the leading document token, GS or not.
    "leading_token_later": (NONE, b"a" + tok("HNL") + ESC + b"xDID" + RS + b"b" + tok("HNL")
                            + tok("DID", 1) + b"c"),
    # Bytes after a cut point that a chain repeated before them would take
    # for its link.
    "chain_look_ahead": (NONE, tok("NTB", 81) + b"a" + tok("HNL") + b"b c" + GS + b"NTB1" + RS
                         + b"d" + tok("HNL") + tok("NTB", 40) + b"e"),
    # Where the filter stops: a 255 among a token's name bytes is no end; a
    # name holding ESC GS, and a margins token holding them, end at their
    # first RS, so the 255 after it is the end.
    "byte_255_among_a_name": (NONE, b"a" + ESC + GS + RS + b"T\xff" + RS + b"T"),
    "name_holding_esc_gs": (NONE, b"Hi" + ESC + GS + b"A" + ESC + GS + b"B" + RS
                            + b"\xfflost text" + RS + b"more"),
    "margins_holding_esc_gs": (NONE, b"Hi" + ESC + GS + b"RSM" + ESC + GS + RS + b"\xfflost" + RS
                               + b"more"),
    "truncated_token": (NONE, b"text" + tok("AFR", 10, 0, end=False) + b"12"),
    "esc_at_end": (NONE, b"text" + ESC),
    "full_page": (NONE, words * 80),
    "page_index_full": (NONE, (b"x" + tok("SNP")) * 125),
    # Long enough that runs of text are taken as stretches between progress
    # reports; a soft line end looks at the last character of each run.
    "long_runs": (NONE, b"".join(words[i % 7:] * 3 + (b" " if i % 2 else b"") + tok("SNL")
                                 + tok("BUL") + words + tok("EUL") for i in range(40))),
    # The page index fills inside a token: at the row character of a line end
    # whose long body (with a nested token) is still read, and at the first
    # space of a tab whose other spaces would fill more pages.
    "page_index_full_in_token": (NONE, (b"x" + tok("SNP")) * 122 + ESC + GS + b"HNL"
                                 + words * 8 + tok("BUL") + words * 8 + RS + b"after"),
    "page_index_full_in_tab": (NONE, (b"x" + tok("SNP")) * 122 + tok("AFR", 10, 0, 30000)
                               + b"after"),
    # Tokens the stretch loop takes whole, between short runs of text, and
    # forms beside them that it must leave to the general path: tab
    # parameters of one digit, two or none, a parameter where none belongs,
    # a nested token, a name that only shares a row's code; some inside a
    # running text. Long enough for stretches to form.
    "simple_tokens": (NONE, b"".join(
        words[i % 11:i % 11 + i % 9]
        + [tok("HNL"), tok("BUL"), tok("EUL"), tok("SNL"), tok("AFR", 0), tok("BBT"),
           tok("EBT"), tok("HHL"), tok("NBR"), tok("CTX"), ESC + GS + b"AFR" + US + RS,
           ESC + GS + b"AFR" + RS, tok("AFR", 12), tok("AFR", 10, 0, 30), tok("HNL", 5),
           ESC + GS + b"BUL" + tok("EUL") + RS, ESC + GS + b"hNL" + RS, tok("HF1"),
           tok("HFX")][(i * 7) % 19]
        for i in range(1500))),
    "cancel_start": (cancel(0), words * 4),
    "cancel_middle": (cancel(15) | LIST, (words + tok("ZZZ")) * 20),
    "cancel_end": (cancel(31), words * 4),
    "cancel_after_warning": (cancel(10), b"\r" + words * 4),
    "alloc_fails": (LIST_EXISTING, layout + words * 4, fault("alloc", 5)),
    "alloc_falls_back": (NONE, words * 4, fault("alloc", 1)),
    "first_read_fails": (NONE, words * 4, fault("read", 1)),
    "later_read_fails": (LIST, (words + tok("ZZZ")) * 200, fault("read", 2)),
    "header_write_fails": (NONE, words * 4, fault("write", 2)),
    "block_write_fails": (NONE, words * 80, fault("write", 5)),
    "list_write_fails": (LIST, b"a" + tok("ZZZ") + b"b", fault("write", 5)),
    "list_write_nothing": (LIST_EXISTING, b"a" + tok("ZZZ") + b"b", fault("write_nothing", 4)),
    "table_write_nothing": (NONE, words, fault("write_nothing", 5)),
    "fault_and_cancel": (cancel(20), words * 80, fault("write_nothing", 6)),
}


# Inputs a fuzzer found, kept as they were found.
FOUND = {"escape_without_gs_in_stretch", "page_limit_in_a_stretch"}


def write_corpus():
    corpus = HERE / "corpus"
    corpus.mkdir(exist_ok=True)
    for old in corpus.iterdir():
        if old.name not in FOUND:
            old.unlink()
    for name, (control, body, *faults) in SEEDS.items():
        (corpus / name).write_bytes(bytes([control, faults[0] if faults else 0]) + body)
    examples = HERE.parent / "examples"
    for example in sorted(examples.glob("*.int")):
        body = example.read_bytes()
        (corpus / ("example_" + example.stem)).write_bytes(bytes([NONE, 0]) + body)
        (corpus / ("example_" + example.stem + "_pe")).write_bytes(bytes([LIST, 0]) + body)


def write_dictionary():
    def esc(b):
        return "".join(chr(c) if 0x20 <= c < 0x7F and c not in b'"\\' else "\\x%02X" % c
                       for c in b)

    lines = ["# Token starts, ends and names of the intermediate file.",
             'token_start="%s"' % esc(ESC + GS), 'us="%s"' % esc(US), 'rs="%s"' % esc(RS),
             'empty_param="%s"' % esc(US + RS), 'end_of_input="\\xFF"']
    for name in TABLE:
        lines.append('%s="%s"' % (name, esc(ESC + GS + name.encode())))
    for name in SILENT:
        lines.append('silent_%s="%s"' % (name, esc(ESC + GS + name.encode())))
    lines.append('chain_TBT="%s"' % esc(ESC + GS + b"TBT"))
    lines.append('tab_form="10%s"' % esc(US))
    (HERE / "conversion.dict").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    write_corpus()
    write_dictionary()
