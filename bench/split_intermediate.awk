# An intermediate stream of about `bytes` bytes for bench/split_intermediate.sh:
# running texts and a layout first, then paragraphs of prose in lines of
# about 70 columns with soft line ends, a hard one at each paragraph's end,
# an underlined or bold word now and then, a tab to a column at some
# paragraphs' start, a page break every few dozen paragraphs and a change of
# margins every few hundred. Its own seeded generator: the same bytes on
# every machine.
#   LC_ALL=C awk -v bytes=20000000 -f split_intermediate.awk > report.int
function tok(name, params) {
  return "\033\035" name params "\036"
}
function rand_int(n) {
  seed = (seed * 16807) % 2147483647
  return int(seed / 65536) % n
}
BEGIN {
  seed = 26
  n = split("the of a report quarter sales were higher than in any earlier period and " \
            "our teams in every region met their targets while costs stayed within plan " \
            "we expect the coming months to bring new customers", words, " ")
  margins[0] = "0\0370\03710\03769\037"
  margins[1] = "0\0370\0375\03784\037"
  margins[2] = "0\0370\0371\037100\037"
  out = tok("HF1", "") "Quarterly report" tok("HFX", "") tok("HF2", "") "Confidential" \
        tok("HFX", "") tok("RSM", margins[0]) tok("RSP", "0\0373\037") tok("NTB", "0\03781\037")
  printf "%s", out
  size = length(out)
  paragraph = 0
  while (size < bytes) {
    p = ""
    if (paragraph % 5 == 0) p = tok("AFR", "10\0370\03720\037")
    lines = 2 + rand_int(6)
    for (l = 0; l < lines; l++) {
      line = ""
      while (length(line) < 64) {
        w = words[1 + rand_int(n)]
        r = rand_int(40)
        if (r == 0) w = tok("BUL", "") w tok("EUL", "")
        else if (r == 1) w = tok("BBT", "") w tok("EBT", "")
        line = line (line == "" ? "" : " ") w
      }
      p = p line (l + 1 < lines ? tok("SNL", "") : tok("HNL", ""))
    }
    paragraph++
    if (paragraph % 37 == 0) p = p tok("SNP", "")
    if (paragraph % 401 == 0) p = p tok("RSM", margins[paragraph % 3])
    printf "%s", p
    size += length(p)
  }
}
