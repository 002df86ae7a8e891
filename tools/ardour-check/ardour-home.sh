# Sourced by the Ardour checks, with $plugin and $work set: copies the plug-in into WORKDIR/vst, the
# only folder where Ardour looks (LXVST_PATH), gives Ardour a home of its own in WORKDIR/home, makes
# $plugin and $work absolute and moves to WORKDIR.
mkdir -p "$work/vst" "$work/home"
work=$(cd "$work" && pwd)
plugin=$(cd "$(dirname "$plugin")" && pwd)/$(basename "$plugin")
if [ "${form:-vst}" = lv2 ]; then
  # the LV2 form: the bundle in WORKDIR/lv2, the only bundle folder besides the system's
  rm -rf "$work/lv2" && mkdir -p "$work/lv2" && cp -r "$plugin" "$work/lv2/Q7r.lv2"
  export LV2_PATH="$work/lv2:/usr/lib/lv2"
else
  cp "$plugin" "$work/vst/Q7r.so"
  # Ardour ignores a scan cache file that is not strictly newer (in whole seconds) than the plug-in
  touch -d "@$(($(date +%s) - 2))" "$work/vst/Q7r.so"
fi
export HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_CONFIG_HOME="$work/home/.config"
export LXVST_PATH="$work/vst"
unset VST_PATH || true
cd "$work"
