#!/usr/bin/env bash
# Installs the plug-in where Linux hosts look for VST 2.4 plug-ins: the first directory of
# LXVST_PATH if it is set (Ardour's variable), else the first of VST_PATH (Carla's), else ~/.vst.
# An LV2 bundle (a folder, Q7r.lv2) goes where hosts look for LV2 plug-ins: the first directory of
# LV2_PATH if it is set, else ~/.lv2. Without an argument both forms of the build are installed
# (the LV2 one where it was built). The standalone program q7r, built beside
# the plug-in, goes to $XDG_BIN_HOME or ~/.local/bin. Prints where they went.
#
# Usage: install-plugin.sh [PLUGIN.so | BUNDLE.lv2]   (default: build/Q7r.so and build/Q7r.lv2, or
#                                                       the same in $BUILD_DIR)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
plugin=${1:-${BUILD_DIR:-$top/build}/Q7r.so}

if [ ! -e "$plugin" ]; then
  echo "install-plugin: $plugin is missing; build the plug-in first" >&2
  exit 1
fi

# The first non-empty entry of a colon-separated list, with a leading ~ expanded.
first_entry() {
  local entry parts=()
  IFS=: read -r -a parts <<<"$1"
  for entry in "${parts[@]}"; do
    if [ -n "$entry" ]; then
      case "$entry" in
        "~") entry=$HOME ;;
        "~/"*) entry=$HOME/${entry#"~/"} ;;
      esac
      printf '%s\n' "$entry"
      return 0
    fi
  done
  return 1
}

# The bundle is copied beside its place under a temporary name and moved into place, replacing
# an older one, so that a host never reads half a bundle.
install_lv2() {
  local bundle=$1 dest="" tmp
  if [ ! -f "$bundle/manifest.ttl" ] || [ ! -f "$bundle/Q7r.so" ]; then
    echo "install-plugin: $bundle is not a complete LV2 bundle (manifest.ttl, Q7r.so); build it first" >&2
    return 1
  fi
  if [ -n "${LV2_PATH:-}" ]; then
    dest=$(first_entry "$LV2_PATH") || dest=""
  fi
  [ -n "$dest" ] || dest="$HOME/.lv2"
  mkdir -p "$dest"
  tmp="$dest/.Q7r.lv2.$$"
  rm -rf "$tmp"
  cp -R "$bundle" "$tmp"
  rm -rf "$dest/Q7r.lv2"
  mv -f "$tmp" "$dest/Q7r.lv2"
  echo "install-plugin: installed $bundle to $dest/Q7r.lv2"
}

if [ -d "$plugin" ]; then
  install_lv2 "$plugin"
  exit 0
fi

dest=""
if [ -n "${LXVST_PATH:-}" ]; then
  dest=$(first_entry "$LXVST_PATH") || dest=""
fi
if [ -z "$dest" ] && [ -n "${VST_PATH:-}" ]; then
  dest=$(first_entry "$VST_PATH") || dest=""
fi
if [ -z "$dest" ]; then
  dest="$HOME/.vst"
fi

mkdir -p "$dest"
# Copy under a temporary name and move into place, so a host scanning the directory never sees
# a half-written file.
tmp="$dest/.Q7r.so.$$"
cp -f "$plugin" "$tmp"
mv -f "$tmp" "$dest/Q7r.so"
# The 32-bit build finds its own libresample next to itself ($ORIGIN); it travels with it.
# Scanners look only at names ending in .so, so the library is not taken for a plug-in.
companion="$(dirname "$plugin")/libresample.so.1"
if [ -e "$companion" ] && readelf -d "$plugin" 2>/dev/null | grep -q 'ORIGIN'; then
  cp -f "$companion" "$dest/.libresample.so.1.$$"
  mv -f "$dest/.libresample.so.1.$$" "$dest/libresample.so.1"
  echo "install-plugin: installed $companion next to it"
fi
echo "install-plugin: installed $plugin to $dest/Q7r.so"
# Without an argument the LV2 form of the same build goes too, when it was built.
if [ $# -eq 0 ] && [ -d "$(dirname "$plugin")/Q7r.lv2" ]; then
  install_lv2 "$(dirname "$plugin")/Q7r.lv2"
fi

# The standalone JACK program, where the build has it: to $XDG_BIN_HOME or ~/.local/bin (the folder
# desktop sessions put on a user's PATH), with a menu entry in ~/.local/share/applications.
program="$(dirname "$plugin")/q7r"
if [ -x "$program" ]; then
  bin=${XDG_BIN_HOME:-$HOME/.local/bin}
  mkdir -p "$bin"
  cp -f "$program" "$bin/.q7r.$$"
  mv -f "$bin/.q7r.$$" "$bin/q7r"
  echo "install-plugin: installed $program to $bin/q7r"
  case ":$PATH:" in
    *":$bin:"*) ;;
    *) echo "install-plugin: $bin is not on your PATH; run it as $bin/q7r or add the folder to PATH" ;;
  esac
  applications=${XDG_DATA_HOME:-$HOME/.local/share}/applications
  mkdir -p "$applications"
  cat >"$applications/.q7r.desktop.$$" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Q7r
GenericName=Synthesizer
Comment=Multi-source digital synthesizer on JACK
Exec="$bin/q7r"
Terminal=false
Categories=AudioVideo;Audio;Midi;
DESKTOP
  mv -f "$applications/.q7r.desktop.$$" "$applications/q7r.desktop"
fi
