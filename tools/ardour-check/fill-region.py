# fill-region.py SESSIONDIR NAME FILE.mid
# Lua cannot import a MIDI file headless: this fills the bounced (empty) MIDI source of the session's
# "demo" region with FILE.mid and gives the session its range (the region's length).
import sys, re, shutil, os
d, name, mid = sys.argv[1:4]
path = os.path.join(d, name + '.ardour'); x = open(path).read()
src = re.search(r'<Source name="([^"]+\.mid)"[^>]*type="midi"', x).group(1)
shutil.copyfile(mid, os.path.join(d, 'interchange', name, 'midifiles', src))
x = re.sub(r'(<Source name="%s"[^>]*flags=")([^"]*)"' % re.escape(src),
           lambda m: m.group(1) + ','.join(f for f in m.group(2).split(',') if f != 'Empty') + '"', x)
length = re.search(r'<Region name="demo"[^>]*length="a(\d+)@a0"', x).group(1)
x = x.replace('<Locations/>', '<Locations>\n    <Location id="90001" name="session" start="a0" end="a%s" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/>\n  </Locations>' % length)
open(path, 'w').write(x)
print('source %s filled, session range a0 - a%s' % (src, length))
