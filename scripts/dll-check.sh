# Sourced: missing_dlls PROGRAM.exe prints, one a line, each DLL the program
# imports that is neither beside it nor in the wine prefix's system folder
# (nor one wine builds in). Under wine a program whose DLL is missing prints
# nothing and exits with 53; this names the DLL. Needs WINEPREFIX
# (wine-env.sh) and the mingw-w64 objdump.
missing_dlls() {
  local program="$1" dir dll system
  dir="$(dirname "$program")"
  system="$WINEPREFIX/drive_c/windows/system32"
  command -v i686-w64-mingw32-objdump >/dev/null || return 0
  i686-w64-mingw32-objdump -p "$program" 2>/dev/null | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r' |
    while IFS= read -r dll; do
      # api-ms-win-* names are resolved by the loader itself.
      case "${dll,,}" in api-ms-win-*|ext-ms-*) continue ;; esac
      [ -n "$(find "$dir" "$system" -maxdepth 1 -iname "$dll" -print -quit 2>/dev/null)" ] || echo "$dll"
    done
}
