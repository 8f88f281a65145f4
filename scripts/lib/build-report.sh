# Shared by the set-up scripts: what a build cost, read from ninja's own log.
#   build_report <build dir> <log lines before the build> <cpu seconds>
# Prints the build's wall time, the summed time of its steps, their count and the five
# longest; nothing when the build ran no step.
build_report() {
  local log="$1/.ninja_log" skip="$2" cpu="$3"
  [ -f "$log" ] || return 0
  tail -n +"$((skip + 1))" "$log" | awk -F'\t' -v cpu="$cpu" '
    /^#/ { next }
    # One step may write several outputs; each is a line with the same command hash.
    !($5 in seen) {
      seen[$5] = 1; steps++; t = $2 - $1; sum += t
      if ($2 > wall) wall = $2
      line[steps] = sprintf("%8.1f s  %s", t / 1000, $4); dur[steps] = t
    }
    END {
      if (!steps) exit
      printf "Build: %d steps, %.0f s wall, %.0f s of steps, %s s CPU (user + system)\n",
             steps, wall / 1000, sum / 1000, cpu
      print "Longest steps:"
      for (k = 0; k < 5 && k < steps; k++) {
        best = 0
        for (i = 1; i <= steps; i++) if (!(i in shown) && (best == 0 || dur[i] > dur[best])) best = i
        shown[best] = 1; print line[best]
      }
    }'
}

# The user + system seconds of the current shell's finished children, into variable $1. `times`
# runs in this shell (a subshell would count only its own children).
children_cpu_seconds() {
  local file
  file=$(mktemp)
  times > "$file"
  printf -v "$1" '%s' "$(awk 'NR == 2 {
    split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%.0f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$file")"
  rm -f "$file"
}
