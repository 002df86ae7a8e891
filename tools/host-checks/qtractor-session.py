#!/usr/bin/env python3
"""qtractor-session.py CHUNK BUNDLE.lv2 SONG.mid SECONDS OUT.qtr [STATE_DIR]

Writes a Qtractor 0.9 session as Qtractor itself saves one: a MIDI track whose clip is SONG.mid (its
second track, SECONDS long) and whose one plug-in is the LV2 form of Q7r (urn:q7r:instrument) with
the saved state CHUNK. Qtractor keeps an LV2 state as lilv's Turtle text, compressed the Qt way and
in base64: the plug-in's value of every parameter port and its state property, the chunk. The port
values are the chunk's parameter values in the ports' own units, read from the bundle's description
(BUNDLE.lv2/Q7r.ttl), as the plug-in reports them; Qtractor's own list of them (<params>) says the
same. The session's sample rate is 48 kHz. With STATE_DIR the same state is also written as lilv saves
one, STATE_DIR/state.ttl, for lv2host --state-in.
"""
import base64
import os
import re
import struct
import sys
import zlib
from xml.sax.saxutils import escape

RATE = 48000
FIRST_PARAMETER_PORT = 4  # MIDI in, MIDI out, audio left and right come first
STATE_KEY = 'urn:q7r:instrument#bank'


def parameter_values(chunk):
    config_size = struct.unpack_from('<I', chunk, 4)[0]
    at = 8 + config_size
    count = struct.unpack_from('<I', chunk, at)[0]
    return struct.unpack_from('<%df' % count, chunk, at + 4)


def control_ports(ttl):
    """{index: (symbol, name, minimum, maximum, integer)} of the control input ports."""
    ports = {}
    for block in re.split(r'\]\s*,\s*\[', ttl):
        if 'lv2:ControlPort' not in block or 'lv2:InputPort' not in block:
            continue

        def field(name, pattern=r'(-?[0-9.eE+-]+)'):
            m = re.search(name + r'\s+' + pattern, block)
            return m.group(1) if m else None

        ports[int(field('lv2:index'))] = (field('lv2:symbol', r'"([^"]*)"'), field('lv2:name', r'"([^"]*)"'),
                                          float(field('lv2:minimum')), float(field('lv2:maximum')),
                                          'lv2:integer' in block)
    return ports


def port_value(normalised, minimum, maximum, integer):
    plain = normalised * (maximum - minimum) + minimum
    return float(round(plain)) if integer else plain


def turtle_number(v):
    text = repr(float(v))
    return text if ('.' in text or 'e' in text) else text + '.0'


def main(chunk_path, bundle, song, seconds, out_path, state_dir=None):
    chunk = open(chunk_path, 'rb').read()
    ports = control_ports(open(os.path.join(bundle, 'Q7r.ttl')).read())
    values = parameter_values(chunk)
    plain = {}
    for p, v in enumerate(values):
        index = FIRST_PARAMETER_PORT + p
        if index in ports:
            symbol, name, lo, hi, integer = ports[index]
            plain[index] = port_value(v, lo, hi, integer)

    entries = sorted((ports[i][0], plain[i]) for i in plain)
    data = base64.b64encode(chunk).decode()
    lines = '\n'.join(data[i:i + 76] for i in range(0, len(data), 76))
    body = '\n\ta pset:Preset ;\n\tlv2:appliesTo <urn:q7r:instrument> ;\n\tlv2:port ' + \
        ' , '.join('[\n\t\tlv2:symbol "%s" ;\n\t\tpset:value %s\n\t]' % (s, turtle_number(v)) for s, v in entries) + \
        ' ;\n\tstate:state [\n\t\t<%s> """%s"""^^xsd:base64Binary\n\t] .\n\n' % (STATE_KEY, lines)
    turtle = '<urn:qtractor:state>' + body
    if state_dir:
        os.makedirs(state_dir, exist_ok=True)
        prefixes = ''.join('@prefix %s: <%s> .\n' % p for p in [
            ('lv2', 'http://lv2plug.in/ns/lv2core#'), ('pset', 'http://lv2plug.in/ns/ext/presets#'),
            ('state', 'http://lv2plug.in/ns/ext/state#'), ('xsd', 'http://www.w3.org/2001/XMLSchema#')])
        open(os.path.join(state_dir, 'state.ttl'), 'w').write(prefixes + '\n<>' + body)
    raw = turtle.encode()
    packed = base64.b64encode(struct.pack('>I', len(raw)) + zlib.compress(raw, 9)).decode()
    config = '\n'.join('       ' + packed[i:i + 72] for i in range(0, len(packed), 72))
    params = ''.join('      <param name="%s" index="%d">%s</param>\n' % (escape(ports[i][1], {'"': '&quot;'}), i, '%g' % plain[i])
                     for i in sorted(plain))
    length = int(float(seconds) * RATE)
    name = os.path.splitext(os.path.basename(out_path))[0]
    directory = os.path.dirname(os.path.abspath(out_path))
    song_name = os.path.basename(song)

    qtr = f'''<!DOCTYPE qtractorSession>
<session name="{escape(name)}" version="Qtractor 0.9.31">
 <properties>
  <directory>{escape(directory)}</directory>
  <description>Q7r host check</description>
  <sample-rate>{RATE}</sample-rate>
  <tempo>120</tempo>
  <ticks-per-beat>960</ticks-per-beat>
  <beats-per-bar>4</beats-per-bar>
  <beat-divisor>2</beat-divisor>
 </properties>
 <state>
  <loop-start>0</loop-start>
  <loop-end>0</loop-end>
  <punch-in>0</punch-in>
  <punch-out>0</punch-out>
 </state>
 <files>
  <audio-list/>
  <midi-list>
   <file name="{escape(song_name)}">{escape(song_name)}</file>
  </midi-list>
 </files>
 <devices>
  <audio-engine>
   <audio-control>
    <transport-mode>duplex</transport-mode>
    <timebase>1</timebase>
   </audio-control>
   <audio-bus name="Master" mode="duplex">
    <monitor>0</monitor>
    <channels>2</channels>
    <auto-connect>1</auto-connect>
    <input-gain>1</input-gain>
    <input-panning>0</input-panning>
    <input-controllers/>
    <input-plugins/>
    <input-connects/>
    <output-gain>1</output-gain>
    <output-panning>0</output-panning>
    <output-controllers/>
    <output-plugins/>
    <output-connects>
     <connect index="0">
      <client>system</client>
      <port>playback_1</port>
     </connect>
     <connect index="1">
      <client>system</client>
      <port>playback_2</port>
     </connect>
    </output-connects>
   </audio-bus>
  </audio-engine>
  <midi-engine>
   <midi-control>
    <mmc-mode>duplex</mmc-mode>
    <mmc-device>127</mmc-device>
    <spp-mode>duplex</spp-mode>
    <clock-mode>none</clock-mode>
   </midi-control>
   <midi-bus name="Master" mode="duplex">
    <monitor>0</monitor>
    <input-gain>1</input-gain>
    <input-panning>0</input-panning>
    <input-controllers/>
    <input-plugins>
     <audio-output-bus>0</audio-output-bus>
     <audio-output-auto-connect>1</audio-output-auto-connect>
    </input-plugins>
    <input-connects/>
    <output-gain>1</output-gain>
    <output-panning>0</output-panning>
    <output-controllers/>
    <output-plugins>
     <bank>0</bank>
     <program>0</program>
     <audio-output-bus>0</audio-output-bus>
     <audio-output-auto-connect>1</audio-output-auto-connect>
    </output-plugins>
    <output-connects/>
   </midi-bus>
  </midi-engine>
 </devices>
 <tracks>
  <view>
   <pixels-per-beat>32</pixels-per-beat>
   <horizontal-zoom>100</horizontal-zoom>
   <vertical-zoom>100</vertical-zoom>
   <snap-per-beat>4</snap-per-beat>
   <edit-head>0</edit-head>
   <edit-tail>0</edit-tail>
  </view>
  <track name="Q7r" type="midi">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
    <midi-omni>0</midi-omni>
    <midi-channel>0</midi-channel>
    <midi-bank-sel-method>0</midi-bank-sel-method>
    <midi-program>0</midi-program>
    <midi-drums>0</midi-drums>
   </properties>
   <state>
    <mute>0</mute>
    <solo>0</solo>
    <record>0</record>
    <monitor>0</monitor>
    <gain>1</gain>
    <panning>0</panning>
   </state>
   <view>
    <height>96</height>
    <background-color>#99ffff</background-color>
    <foreground-color>#4c7f7f</foreground-color>
   </view>
   <controllers/>
   <clips>
    <clip name="Q7r">
     <properties>
      <name>Q7r</name>
      <start>0</start>
      <offset>0</offset>
      <length>{length}</length>
      <gain>1</gain>
      <panning>0</panning>
      <fade-in type="InQuad">0</fade-in>
      <fade-out type="OutQuad">0</fade-out>
     </properties>
     <midi-clip>
      <filename>{escape(song_name)}</filename>
      <track-channel>1</track-channel>
      <revision>0</revision>
      <editor-pos>0,0</editor-pos>
     </midi-clip>
    </clip>
   </clips>
   <plugins>
    <plugin type="LV2">
     <filename>urn:q7r:instrument</filename>
     <index>0</index>
     <label>Vels'_Q7r</label>
     <preset></preset>
     <direct-access-param>-1</direct-access-param>
     <activated>1</activated>
     <configs>
      <config type="urn:qtractor:state#type" key="urn:qtractor:state#key">
{config}</config>
     </configs>
     <params>
{params}     </params>
     <controllers/>
     <editor-pos>287,199</editor-pos>
     <form-pos>0,0</form-pos>
    </plugin>
    <audio-output-bus>0</audio-output-bus>
    <audio-output-auto-connect>1</audio-output-auto-connect>
   </plugins>
  </track>
 </tracks>
</session>
'''
    open(out_path, 'w').write(qtr)


if __name__ == '__main__':
    if len(sys.argv) not in (6, 7):
        sys.exit(__doc__.strip())
    main(*sys.argv[1:])
