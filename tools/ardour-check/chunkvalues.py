# chunkvalues.py SESSION.ardour PARAMS.log
# Compares the parameter values in Q7r's chunk, as Ardour saved it in a session file, with the values
# that ardour-check.lua's params mode expects ("middle INDEX VALUE TOLERANCE" lines).
import base64, re, struct, sys
session, log = sys.argv[1:3]
chunk = base64.b64decode(re.search(r'<chunk program="[0-9]*">([^<]*)', open(session).read()).group(1))
config_size = struct.unpack_from('<I', chunk, 4)[0]
at = 8 + config_size
count = struct.unpack_from('<I', chunk, at)[0]
values = struct.unpack_from('<%df' % count, chunk, at + 4)
missed = 0
expected = [l.split()[1:] for l in open(log) if l.startswith('middle ')]
for index, value, tolerance in expected:
    got = values[int(index)]
    if abs(got - float(value)) > float(tolerance) + 1e-6:
        print('param %s: Ardour set the middle of its range, the plug-in holds %g, not %s' % (index, got, value))
        missed += 1
print('the plug-in holds the middle of Ardour\'s range for %d of %d parameters' % (len(expected) - missed, len(expected)))
sys.exit(1 if missed or len(expected) != count else 0)
