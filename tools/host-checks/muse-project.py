#!/usr/bin/env python3
"""muse-project.py CHUNK OUT.med [PLUGIN_LABEL]

Writes a MusE 4 project as MusE itself saves one: a synth track of the VST form of Q7r whose saved
state is CHUNK (base64 of Qt's compressed form, with the parameter values and MusE's controllers for
them taken from the chunk), and a MIDI track playing it. Its part starts with a program change to
the first single (MIDI program 0, no bank) and plays eight notes over two bars at 120 beats a
minute; the song ends after four bars.
"""
import base64
import struct
import sys
import zlib
from xml.sax.saxutils import escape

DIVISION = 384  # MusE's ticks a quarter note
PROGRAM_CONTROLLER = 0x40001  # MusE's controller number of the program change
NO_BANK = 0xffff00  # program value with both bank bytes unset


def parameter_values(chunk):
    config_size = struct.unpack_from('<I', chunk, 4)[0]
    at = 8 + config_size
    count = struct.unpack_from('<I', chunk, at)[0]
    return struct.unpack_from('<%df' % count, chunk, at + 4)


def main(chunk_path, out_path, label="Vels' Q7r"):
    chunk = open(chunk_path, 'rb').read()
    values = parameter_values(chunk)
    # QByteArray qCompress: the length, big-endian, then the zlib stream
    data = base64.b64encode(struct.pack('>I', len(chunk)) + zlib.compress(chunk, 9)).decode()
    lines = '\n'.join(data[i:i + 180] for i in range(0, len(data), 180))
    controllers = ''.join(
        '      <controller id="%d" cur="%.6g" color="#00ff00" visible="0">\n        </controller>\n' % (0x9000 + i, v)
        for i, v in enumerate(values))
    params = ''.join('      <param>%.6g</param>\n' % v for v in values)
    notes = ''.join('        <event tick="%d" len="%d" a="%d" b="100" />\n' % (DIVISION + i * DIVISION, DIVISION * 3 // 4, n)
                    for i, n in enumerate([48, 52, 55, 60, 64, 60, 55, 52]))
    bars4 = DIVISION * 16
    med = f'''<?xml version="1.0"?>
<muse version="3.3">
  <song>
    <info></info>
    <showinfo>0</showinfo>
    <cpos>0</cpos>
    <rpos>{bars4}</rpos>
    <lpos>0</lpos>
    <master>1</master>
    <loop>0</loop>
    <punchin>0</punchin>
    <punchout>0</punchout>
    <record>0</record>
    <solo>0</solo>
    <recmode>0</recmode>
    <cycle>0</cycle>
    <click>0</click>
    <quantize>0</quantize>
    <len>{bars4}</len>
    <follow>1</follow>
    <sampleRate>48000</sampleRate>
    <AudioOutput>
      <name>Out 1</name>
      <record>0</record>
      <mute>0</mute>
      <solo>0</solo>
      <off>0</off>
      <channels>2</channels>
      <locked>0</locked>
      <prefader>0</prefader>
      <sendMetronome>1</sendMetronome>
      <automation>0</automation>
      <gain>1</gain>
      <controller id="0" cur="1" color="#ff0000" visible="0">
        </controller>
      <controller id="1" cur="0" color="#ffff00" visible="0">
        </controller>
      <controller id="2" cur="0" color="#0000ff" visible="0">
        </controller>
      </AudioOutput>
    <SynthI>
      <name>Q7r-1</name>
      <record>0</record>
      <mute>0</mute>
      <solo>0</solo>
      <off>0</off>
      <channels>2</channels>
      <locked>0</locked>
      <prefader>0</prefader>
      <sendMetronome>0</sendMetronome>
      <automation>0</automation>
      <gain>1</gain>
      <controller id="0" cur="1" color="#ff0000" visible="0">
        </controller>
      <controller id="1" cur="0" color="#ffff00" visible="0">
        </controller>
      <controller id="2" cur="0" color="#0000ff" visible="0">
        </controller>
{controllers}      <synthType>VST (synths)</synthType>
      <class>Q7r</class>
      <label>{escape(label)}</label>
      <port>0</port>
      <guiVisible>0</guiVisible>
      <nativeGuiVisible>0</nativeGuiVisible>
      <customData>
{lines}</customData>
{params}      </SynthI>
    <miditrack>
      <name>Track 1</name>
      <record>0</record>
      <mute>0</mute>
      <solo>0</solo>
      <off>0</off>
      <channels>0</channels>
      <locked>0</locked>
      <device>0</device>
      <channel>0</channel>
      <transposition>0</transposition>
      <velocity>0</velocity>
      <delay>0</delay>
      <len>100</len>
      <compression>100</compression>
      <automation>1</automation>
      <clef>0</clef>
      <part>
        <name>Track 1</name>
        <poslen tick="0" len="{DIVISION * 12}" />
        <selected>0</selected>
        <color>0</color>
        <event tick="0" type="1" a="{PROGRAM_CONTROLLER}" b="{NO_BANK}" />
{notes}        </part>
      </miditrack>
    <Route channel="0">
      <source name="Out 1"/>
      <dest type="1" name="system:playback_1"/>
      </Route>
    <Route channel="1">
      <source name="Out 1"/>
      <dest type="1" name="system:playback_2"/>
      </Route>
    <Route>
      <source track="1"/>
      <dest track="0"/>
      </Route>
    <Route>
      <source mport="0"/>
      <dest track="2"/>
      </Route>
    <tempolist fix="500000">
      <tempo at="21474837">
        <tick>0</tick>
        <val>500000</val>
        </tempo>
      </tempolist>
    <siglist>
      <sig at="21474836">
        <tick>0</tick>
        <nom>4</nom>
        <denom>4</denom>
        </sig>
      </siglist>
    </song>
  </muse>
'''
    open(out_path, 'w').write(med)


if __name__ == '__main__':
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__.strip())
    main(*sys.argv[1:])
