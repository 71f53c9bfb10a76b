# Markdown shaped like a shelf of project READMEs and changelogs, made up
# from a seed so that every run and every machine gets the same bytes:
#   LC_ALL=C awk -v bytes=20000000 -f bench/markdown_corpus.awk > corpus.md
# It stops at the end of the first document that takes the total to `bytes`.
# The random numbers are our own (Park-Miller), since awks differ in rand();
# every product stays below 2^53, so doubles hold it exactly.

function rnd(n) {
    seed = (seed * 48271) % 2147483647
    return seed % n
}
function pick(list, n) { return list[rnd(n) + 1] }
function chance(percent) { return rnd(100) < percent }

function out(line) {
    print line
    total += length(line) + 1
}

function word() {
    if (chance(1)) return pick(accented, n_accented)
    return pick(words, n_words)
}

function ident() { return pick(words, n_words) (chance(50) ? "_" pick(words, n_words) : "") }

function project_name() { return pick(syllables, n_syllables) pick(syllables, n_syllables) (chance(30) ? "-" pick(words, n_words) : "") }

function url() {
    return "https://example.org/" pick(syllables, n_syllables) "/" project "/" pick(paths, n_paths)
}

# One inline piece: mostly a word, now and then a span the way READMEs use them.
function inline_piece(  r) {
    r = rnd(100)
    if (r < 4) return "*" word() "*"
    if (r < 7) return "**" word() " " word() "**"
    if (r < 11) return "`" ident() "()`"
    if (r < 14) return "[" word() " " word() "](" url() ")"
    if (r < 15) return "`--" pick(words, n_words) "`"
    return word()
}

function sentence(  n, s, i) {
    n = 6 + rnd(14)
    s = inline_piece()
    s = toupper(substr(s, 1, 1)) substr(s, 2)
    for (i = 2; i <= n; i++) s = s (chance(6) ? ", " : " ") inline_piece()
    return s (chance(10) ? "!" : ".")
}

# A paragraph wrapped near 80 columns, as editors leave them.
function paragraph(sentences,  line, s, i, n, w, k) {
    line = ""
    for (i = 0; i < sentences; i++) {
        s = sentence()
        n = split(s, w, " ")
        for (k = 1; k <= n; k++) {
            if (line != "" && length(line) + length(w[k]) >= 80) {
                out(line)
                line = w[k]
            } else {
                line = (line == "" ? w[k] : line " " w[k])
            }
        }
    }
    if (line != "") out(line)
    out("")
}

function item_text(  n, s, i) {
    n = 3 + rnd(10)
    s = inline_piece()
    for (i = 2; i <= n; i++) s = s " " inline_piece()
    return s
}

function bullet_list(  n, i) {
    n = 2 + rnd(6)
    for (i = 0; i < n; i++) {
        out("- " item_text())
        if (chance(15)) {
            out("  - " item_text())
            out("  - " item_text())
        }
    }
    out("")
}

function ordered_list(  n, i) {
    n = 2 + rnd(5)
    for (i = 1; i <= n; i++) out(i ". " item_text())
    out("")
}

function code_block(  lang, n, i, indent) {
    lang = pick(languages, n_languages)
    out("```" lang)
    if (lang == "sh" || lang == "console") {
        n = 1 + rnd(4)
        for (i = 0; i < n; i++) out((lang == "console" ? "$ " : "") pick(commands, n_commands) " " project (chance(50) ? " --" pick(words, n_words) : ""))
    } else {
        n = 3 + rnd(12)
        out("import { " ident() " } from '" project "';")
        indent = ""
        for (i = 0; i < n; i++) {
            if (chance(20)) {
                out(indent "function " ident() "(" ident() ", " ident() ") {")
                indent = indent "  "
            } else if (indent != "" && chance(25)) {
                indent = substr(indent, 3)
                out(indent "}")
            } else {
                out(indent "const " ident() " = " ident() "." ident() "(" rnd(1000) ");  // " word() " " word())
            }
        }
        while (indent != "") {
            indent = substr(indent, 3)
            out(indent "}")
        }
    }
    out("```")
    out("")
}

function options_table(  n, i) {
    out("| Option | Default | Description |")
    out("|--------|---------|-------------|")
    n = 3 + rnd(5)
    for (i = 0; i < n; i++) out("| `" ident() "` | `" rnd(100) "` | " item_text() " |")
    out("")
}

function readme(  sections, i) {
    out("# " project)
    out("")
    if (chance(60)) {
        out("[![build](https://example.org/badge/" project ".svg)](" url() ") [![version](https://example.org/v/" project ".svg)](" url() ")")
        out("")
    }
    paragraph(2 + rnd(4))
    out("## Installation")
    out("")
    code_block()
    sections = 3 + rnd(6)
    for (i = 0; i < sections; i++) {
        out("## " pick(headings, n_headings))
        out("")
        paragraph(1 + rnd(5))
        if (chance(50)) bullet_list()
        if (chance(40)) code_block()
        if (chance(15)) ordered_list()
        if (chance(10)) {
            out("> **Note**")
            out("> " sentence())
            out("")
        }
        if (chance(8)) options_table()
        if (chance(30)) {
            out("### " pick(headings, n_headings))
            out("")
            paragraph(1 + rnd(3))
        }
    }
    out("## License")
    out("")
    out(pick(licences, n_licences) " (c) " (2010 + rnd(17)) " " pick(syllables, n_syllables) " " pick(syllables, n_syllables) ". See [LICENSE](LICENSE).")
    out("")
    if (chance(20)) {
        out("---")
        out("")
    }
}

function changelog(  releases, major, minor, patch, i, j, k, n) {
    out("# Changelog")
    out("")
    out("All notable changes to this project are written down in this file. The format")
    out("follows [a changelog convention](" url() "), and versions are [semantic](" url() ").")
    out("")
    releases = 5 + rnd(40)
    major = 1 + rnd(4); minor = rnd(12); patch = rnd(6)
    for (i = 0; i < releases; i++) {
        out("## [" major "." minor "." patch "] - " (2026 - int(i / 8)) "-" sprintf("%02d", 1 + rnd(12)) "-" sprintf("%02d", 1 + rnd(28)))
        out("")
        for (j = 0; j < 3; j++) {
            if (!chance(60)) continue
            out("### " kinds[j + 1])
            out("")
            n = 1 + rnd(7)
            for (k = 0; k < n; k++) out("- " item_text() " ([#" (1 + rnd(4000)) "](" url() "))")
            out("")
        }
        if (chance(10)) code_block()
        if (patch > 0) patch--
        else if (minor > 0) { minor--; patch = rnd(6) }
        else { major--; minor = 11; patch = rnd(6) }
        if (major < 0) break
    }
}

BEGIN {
    if (bytes == "") bytes = 20000000
    seed = 20261231
    n_words = split("the a of to and in for is on with that by this from it as be are at an or " \
        "not can will when you your use uses used using value values file files option options " \
        "config configuration default server client request response error errors type types " \
        "data cache build test tests module package version release support supports run runs " \
        "command line lines path paths input output stream buffer parser render renders plugin " \
        "plugins api key keys token tokens user users list map string number object array async " \
        "callback event events handler handlers query queries schema field fields index table " \
        "memory thread threads process timeout retry log logs debug warning install update " \
        "remove add adds fix fixes change changes new old first last every each all any some " \
        "more less fast faster small large simple now also only still just instead before after " \
        "without within through over under between again since until while where which what",
        words, " ")
    n_accented = split("café naïve résumé Zoë façade coöperate Ångström déjà", accented, " ")
    n_syllables = split("ka lo mi ze ru ta ne vo si pa fu de gi ho ju ly ba cor ven tral lux " \
        "mon sal pix dor fen", syllables, " ")
    n_paths = split("issues pulls wiki docs blob/main/README.md releases actions discussions",
        paths, " ")
    n_headings = split("Usage|Features|Configuration|Getting started|API|Examples|Options|" \
        "Building from source|Testing|Contributing|Roadmap|FAQ|Troubleshooting|Performance|" \
        "Security|Acknowledgements|Motivation|Design|Limitations|Related projects", headings, "|")
    n_languages = split("sh js console python go rust json yaml", languages, " ")
    n_commands = split("npm install|pip install|cargo add|go get|brew install|make|docker run",
        commands, "|")
    n_licences = split("MIT|Apache-2.0|BSD-3-Clause|ISC|MPL-2.0", licences, "|")
    split("Added Changed Fixed", kinds, " ")

    total = 0
    while (total < bytes) {
        project = project_name()
        if (chance(55)) readme()
        else changelog()
    }
}
