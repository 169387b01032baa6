# The README's goals for the benchmarks, one verdict line each: the figures of
# this run (both targets where the goal is of both), the goal, and "met" or
# "not met". Reads the lines the benchmarks printed (scripts/bench.sh).
function field(name,    i, kv) {
  for (i = 1; i <= NF; ++i) {
    split($i, kv, "=")
    if (kv[1] == name) return substr($i, length(name) + 2)
  }
  return ""
}
function has(key) { return key in figure }
# One line: what the goal is about, its figures, the bound and whether every
# figure keeps to it (none missing).
function verdict(what, bound, keys, names, unit,    n, k, label, i, text, ok, v) {
  n = split(keys, k, " ")
  split(names, label, " ")
  ok = n > 0
  text = ""
  for (i = 1; i <= n; ++i) {
    if (has(k[i])) {
      # The figure as printed is the one held to the goal.
      v = sprintf(format[k[i]], figure[k[i]])
      if (v + 0 > bound + 0) ok = 0
      text = text (text == "" ? "" : ", ") label[i] " " v unit
    } else {
      ok = 0
      text = text (text == "" ? "" : ", ") label[i] " no figure"
    }
  }
  printf "goal %s: %s (at most %s%s): %s\n", what, text, bound, unit, ok ? "met" : "not met"
}
function keep(key, value, form) {
  figure[key] = value + 0
  format[key] = form
}
$1 == "export" {
  t = field("target")
  n = field("N")
  kept = field("kept")
  c = t "/" n (kept == "" ? "" : "/" kept)
  ms[c] = field("ms") + 0
  floor[c] = field("floor_ms") + 0
  lines[c] = field("lines") + 0
  if (field("list_kb") + 0 > 0) memory[c] = field("beyond_kb") / field("list_kb")
}
$1 == "check" {
  t = field("target")
  if (field("file") == "valid") keep("check/" t, field("ratio"), "%.2f")
  above = (field("peak_kb") - field("start_kb")) / 1024
  if (!(("checkmem/" t) in figure) || above + 0 > figure["checkmem/" t]) keep("checkmem/" t, above, "%.1f")
}
$1 == "runner" {
  t = field("target")
  v = field("per_command_ms") + 0
  if (!(("runner/" t) in figure) || v > figure["runner/" t]) keep("runner/" t, v, "%.2f")
  # The session to a file and the one three times as long.
  if (field("out") == "file") {
    n = field("commands") + 0
    if (!(t in fewest) || n < fewest[t]) { fewest[t] = n; fewestPer[t] = v }
    if (!(t in most) || n > most[t]) { most[t] = n; mostPer[t] = v }
  }
}
$1 == "binding" && $3 == "ratio" { keep("binding/" substr($2, 8), $4, "%.2f") }
$1 == "instructions" && field("ratio") != "" { keep("instructions", field("ratio"), "%.3f") }
END {
  split("native win32", targets, " ")
  for (i = 1; i <= 2; ++i) {
    t = targets[i]
    big = t "/30000"
    small = t "/1000"
    scanned = t "/300000/30000"
    if (floor[big] > 0) keep("export/" t, ms[big] / floor[big], "%.2f")
    if (ms[small] > 0 && lines[small] > 0 && lines[big] > 0)
      keep("perline/" t, (ms[big] / lines[big]) / (ms[small] / lines[small]), "%.2f")
    if (ms[big] > 0 && (scanned in ms)) keep("perscanned/" t, (ms[scanned] / 300000) / (ms[big] / 30000), "%.2f")
    if ((big in memory) && (scanned in memory))
      keep("memory/" t, memory[big] > memory[scanned] ? memory[big] : memory[scanned], "%.2f")
    if ((t in most) && most[t] > fewest[t] && fewestPer[t] > 0) keep("runnerflat/" t, mostPer[t] / fewestPer[t], "%.2f")
  }
  if ("native" in most) keep("runnerfast", mostPer["native"] > fewestPer["native"] ? mostPer["native"] : fewestPer["native"], "%.2f")
  verdict("export/floor, 30,000 documents", 1.3, "export/native export/win32", "native win32", "")
  verdict("export/floor in instructions, 10,000 documents", 1.15, "instructions", "native", "")
  verdict("time per line, 30,000 against 1,000 documents", 1.2, "perline/native perline/win32", "native win32", "")
  verdict("time per scanned document, 300,000 (30,000 kept) against 30,000", 1.3,
          "perscanned/native perscanned/win32", "native win32", "")
  verdict("beyond_kb/list_kb at 30,000, also with 300,000 scanned", 2, "memory/native memory/win32", "native win32", "")
  verdict("checker/floor, 1 GiB of valid lines, table mode", 3, "check/native check/win32", "native win32", "")
  verdict("checker's peak_kb above start_kb, largest of the three files", 32, "checkmem/native checkmem/win32",
          "native win32", " MB")
  verdict("runner, ms a command, slowest output", 10, "runner/native runner/win32", "native win32", " ms")
  verdict("runner, ms a command of a session 3 times as long against the first, to a file", 1.1,
          "runnerflat/native runnerflat/win32", "native win32", "")
  verdict("runner natively, ms a command to a file, either session", 0.5, "runnerfast", "native", " ms")
  verdict("binding ratio", 1.2, "binding/native binding/win32", "native win32", "")
}
