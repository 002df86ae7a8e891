# Sourced by the Ardour checks, with $plugin and $work set: copies the plug-in into WORKDIR/vst, the
# only folder where Ardour looks (LXVST_PATH), gives Ardour a home of its own in WORKDIR/home, makes
# $plugin and $work absolute and moves to WORKDIR.
mkdir -p "$work/vst" "$work/home"
work=$(cd "$work" && pwd)
plugin=$(cd "$(dirname "$plugin")" && pwd)/$(basename "$plugin")
cp "$plugin" "$work/vst/Q7r.so"
# Ardour ignores a scan cache file that is not strictly newer (in whole seconds) than the plug-in
touch -d "@$(($(date +%s) - 2))" "$work/vst/Q7r.so"
export HOME="$work/home" XDG_CACHE_HOME="$work/home/.cache" XDG_CONFIG_HOME="$work/home/.config"
export LXVST_PATH="$work/vst"
unset VST_PATH || true
cd "$work"
