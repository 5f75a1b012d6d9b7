# Sourced by test.sh: `stage NAME` ends the stage before it and starts NAME (`stage ""`
# only ends one); print_stage_times prints each stage's wall time and the processor time
# of the commands it ran, children of children included.
_stage_name="" _stage_start=0 _stage_cpu=0 _stage_lines=() _cpu_now=0
_stage_times_file=$(mktemp)

# Sets _cpu_now to the processor time (user + system), in tenths of a second, of every
# finished child of this shell. `times` must run in this shell itself, never in a
# command substitution's subshell, so it writes to a file.
_read_cpu() {
  times >"$_stage_times_file"
  _cpu_now=$(awk 'NR == 2 { split($1, u, "m"); split($2, s, "m"); printf "%.0f", (u[1] * 60 + u[2] + s[1] * 60 + s[2]) * 10 }' \
    "$_stage_times_file")
}

# NAME, wall seconds, processor tenths: one line of the table.
_stage_line() {
  printf '%-34s %6d s %8d.%d CPU-s %5d.%d CPU-min\n' "$1" "$2" $(($3 / 10)) $(($3 % 10)) $(($3 / 600)) $(($3 % 600 / 60))
}

stage() {
  local now=$SECONDS
  _read_cpu
  if [ -n "$_stage_name" ]; then
    _stage_lines+=("$(_stage_line "$_stage_name" $((now - _stage_start)) $((_cpu_now - _stage_cpu)))")
  fi
  _stage_name=$1 _stage_start=$now _stage_cpu=$_cpu_now
}

print_stage_times() {
  stage ""
  echo "== time of each stage (wall, processor)"
  printf '%s\n' "${_stage_lines[@]}"
  _stage_line "total" "$SECONDS" "$_cpu_now"
  rm -f "$_stage_times_file"
}
