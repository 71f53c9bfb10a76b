#!/usr/bin/env python3
"""Writes the seed corpus and dictionary of fuzz_pandoc_reader.

Each seed is what `pandoc -t json` writes for a small document that reaches
a group of elements: inline styles, lists, tables with spans, notes, raw
markup, metadata. Needs pandoc; run from anywhere; it rewrites
fuzz/corpus_pandoc/ and fuzz/pandoc.dict.
"""
import pathlib
import subprocess

HERE = pathlib.Path(__file__).resolve().parent

SOURCES = {
    "inlines": ("markdown", "*e* **s** `c` ~~x~~ H~2~O x^2^ [sc]{.smallcaps} \"q\" 'r' $m$ "
                "[@c] [l](http://x \"t\") <http://a> ![alt](i.png) [span]{.k}\\\nhard\nsoft\n"),
    "blocks": ("markdown", "# H1\n\n## H2 *e*\n\n> q\n>\n> > qq\n\n```c\nint x;\n\tt\n```\n\n"
               "---\n\n| line\n| block\n\n::: d\ndiv\n:::\n\n<!-- pagebreak -->\n\n"
               "```{=latex}\n\\newpage\n```\n"),
    "lists": ("markdown", "- a\n- b\n\n  para\n\n  - n\n\n3. c\n4. d\n\n(iv) r\n(v) s\n\n"
              "A) x\nB) y\n\nTerm\n: def\n\n  more\n\nT2\n: d2\n"),
    "notes": ("markdown", "a[^1] b[^2]\n\n[^1]: one\n\n    two\n\n[^2]: n ^[inner]\n"),
    "pipe_table": ("markdown", "| A | B |\n|---|--:|\n| 1 | 22 |\n\n: cap\n"),
    "span_table": ("html", "<table><caption>c</caption><thead><tr><th colspan=2>a</th>"
                   "<th rowspan=2>b</th></tr></thead><tbody><tr><td>c</td><td>d</td></tr>"
                   "<tr><td>e</td><td>f</td><td>g</td></tr></tbody><tfoot><tr><td>z</td></tr>"
                   "</tfoot></table>"),
    "meta": ("markdown", "---\ntitle: T *x*\nauthor: [A, B]\ndate: 2026\nheader: H\n"
             "footer: |\n  F1\n  F2\nflag: true\nmap: {k: v}\n---\n\nbody\n"),
    "html_raw": ("html", "<p>a<br>b <u>u</u> <sup>1</sup> <code>c</code></p><hr>"
                 "<pre>x\ny</pre><object>o</object>"),
    "latex": ("latex", "\\section{S}\n\\emph{e} \\textbf{b} \\foo{x}\n\n\\begin{itemize}"
              "\\item i\\end{itemize}\n\\footnote{n}\n"),
}


def main():
    corpus = HERE / "corpus_pandoc"
    corpus.mkdir(exist_ok=True)
    for old in corpus.iterdir():
        old.unlink()
    # Elements the seeds do not reach, named so that the fuzzer can put them in.
    tags = {"Underline", "Figure", "RawInline", "Table", "TwoParens", "LowerAlpha", "UpperAlpha",
            "UpperRoman", "Null", "ColWidth", "AlignLeft", "AlignCenter", "DisplayMath",
            "MetaString", "Superscript", "DefaultStyle", "DefaultDelim"}
    for name, (fmt, text) in SOURCES.items():
        json = subprocess.run(["pandoc", "-f", fmt, "-t", "json"], input=text.encode(),
                              capture_output=True, check=True).stdout
        (corpus / name).write_bytes(json)
        tags.update(part.split(b'"')[0].decode() for part in json.split(b'"t":"')[1:])
    lines = ["# Element tags and the shapes around them in pandoc's JSON document."]
    lines += ['version="\\"pandoc-api-version\\":[1,22,2,1]"', 'meta="\\"meta\\":{}"',
              'blocks="\\"blocks\\":["', 'attr="[\\"\\",[],[]]"']
    lines += [f't_{t}="{{\\"t\\":\\"{t}\\",\\"c\\":"' for t in sorted(tags)]
    (HERE / "pandoc.dict").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
