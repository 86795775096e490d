# Shared by the benches that run each architecture's SQLite build beside its
# objdump (create_archs.sh, reopen_archs.sh, memory_archs.sh); sourced, not run.

# The SQLite builds present here, as name=path; SH-4 too unless "no-sh".
arch_files() {
  local f list=(thumb=/work/oracle/sqlite-thumb/abs/sqlite-thumb.elf aarch64=/work/oracle/sqlite-a64/abs/sqlite-a64.elf
    x86_64=/work/oracle/elf/sqlite-x86_64.elf)
  [ "${1:-}" = no-sh ] || list+=(sh4=/work/oracle/sh4/sqlite-sh4.elf)
  for f in "${list[@]}"; do
    [ -f "${f#*=}" ] && echo "$f"
  done
  return 0
}

# The objdump that reads the file's machine.
objdump_for() {
  case $(readelf -h "$1" | sed -n 's/ *Machine: *//p') in
    *AArch64*) command -v aarch64-linux-gnu-objdump || echo objdump ;;
    *SuperH* | *Renesas\ SH*) command -v sh4-linux-gnu-objdump || echo objdump ;;
    *) echo objdump ;;
  esac
}
