// lv2ttl BUNDLE_DIR [--no-ui]: writes the LV2 bundle's description (manifest.ttl and Q7r.ttl) from
// the parameter catalogue, so that the ports always match what the plug-in reads. --no-ui leaves
// the panel out (builds without the panel toolkit).

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "k1lib/params/parameter.h"
#include "lv2/lv2Ports.h"

namespace
{
	using namespace k1lib;

	// Shared by manifest.ttl and Q7r.ttl, so both files can use the same prefixes.
	const char* const g_prefixes = "@prefix atom:  <http://lv2plug.in/ns/ext/atom#> .\n"
								   "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
								   "@prefix doap:  <http://usefulinc.com/ns/doap#> .\n"
								   "@prefix foaf:  <http://xmlns.com/foaf/0.1/> .\n"
								   "@prefix log:   <http://lv2plug.in/ns/ext/log#> .\n"
								   "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
								   "@prefix midi:  <http://lv2plug.in/ns/ext/midi#> .\n"
								   "@prefix opts:  <http://lv2plug.in/ns/ext/options#> .\n"
								   "@prefix param: <http://lv2plug.in/ns/ext/parameters#> .\n"
								   "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
								   "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
								   "@prefix rsz:   <http://lv2plug.in/ns/ext/resize-port#> .\n"
								   "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
								   "@prefix ui:    <http://lv2plug.in/ns/extensions/ui#> .\n"
								   "@prefix urid:  <http://lv2plug.in/ns/ext/urid#> .\n"
								   "\n";

	// A Turtle string literal: quotes and backslashes get a backslash, so a"b becomes "a\"b".
	std::string quoted(const std::string& text)
	{
		std::string out = "\"";
		for (char c : text)
		{
			if (c == '"' || c == '\\')
				out += '\\';
			out += c;
		}
		return out + "\"";
	}

	// The port symbol: the catalogue's enumerator without its prefix ("SourceS1Mute").
	std::string symbol(EParam p)
	{
		// Strips the 6-character "Param_" prefix; an enumerator without it is used whole.
		const std::string& e = CParam::getEnumString(p);
		return e.compare(0, 6, "Param_") == 0 ? e.substr(6) : e;
	}

	// Nine significant digits are enough for a float's value to survive the round trip. Whole
	// numbers get ".0" so Turtle reads them as decimals: 1 becomes "1.0", while 0.5 and "1e+10"
	// stay as they are.
	std::string number(float v)
	{
		std::ostringstream s;
		s.precision(9);
		s << v;
		const std::string text = s.str();
		return text.find_first_of(".e") == std::string::npos ? text + ".0" : text;
	}

	// Whole-number parameters whose values have names (poly modes, LFO shapes) list them.
	bool namedValues(EParam p)
	{
		// Only Int parameters with m_range of at most 8 qualify.
		const CParam& param = g_params[p];
		if (param.m_type != Int || param.m_range > 8)
			return false;
		// If any value formats as its own digits, the values are plain numbers and no names are
		// listed.
		for (int v = static_cast<int>(param.m_min); v <= static_cast<int>(param.m_max); ++v)
			if (CParam::formatValue(p, static_cast<float>(v)) == std::to_string(v))
				return false;
		return true;
	}

	void writeParameterPort(std::ostream& out, EParam p)
	{
		const CParam& param = g_params[p];
		// Each port starts with " , [", continuing the lv2:port list opened in pluginTtl, so this
		// must run after the fixed ports.
		out << " , [\n"
			<< "    a lv2:InputPort , lv2:ControlPort ;\n"
			<< "    lv2:index " << q7lv2::parameterPort(p) << " ;\n"
			<< "    lv2:symbol \"" << symbol(p) << "\" ;\n"
			<< "    lv2:name " << quoted(param.m_longName) << " ;\n"
			<< "    lv2:default " << number(param.m_default) << " ;\n"
			<< "    lv2:minimum " << number(param.m_min) << " ;\n"
			<< "    lv2:maximum " << number(param.m_max);
		if (param.m_type == Bool)
			out << " ;\n    lv2:portProperty lv2:toggled";
		else if (param.isInteger())
			out << " ;\n    lv2:portProperty lv2:integer";
		// The enumeration joins the portProperty list written just above. One scale point is
		// written per whole value from minimum to maximum, labelled with the catalogue's text.
		if (namedValues(p))
		{
			out << " , lv2:enumeration";
			for (int v = static_cast<int>(param.m_min); v <= static_cast<int>(param.m_max); ++v)
				out << " ;\n    lv2:scalePoint [ rdfs:label " << quoted(CParam::formatValue(p, static_cast<float>(v))) << " ; rdf:value "
					<< number(static_cast<float>(v)) << " ]";
		}
		out << "\n  ]";
	}

	std::string pluginTtl()
	{
		std::ostringstream out;
		// The fixed MIDI and audio ports come first, then one control port per catalogue entry.
		// Port indices come from lv2Ports.h, the same numbering the plug-in uses.
		out << g_prefixes << "<" << q7lv2::PluginUri << ">\n"
			<< "  a lv2:Plugin , lv2:InstrumentPlugin ;\n"
			<< "  doap:name \"Vels' Q7r\" ;\n"
			<< "  doap:license <http://usefulinc.com/doap/licenses/gpl> ;\n"
			<< "  doap:maintainer [ foaf:name \"Vels Tamborg\" ] ;\n"
			<< "  lv2:minorVersion 1 ;\n"
			<< "  lv2:microVersion 11 ;\n"
			<< "  lv2:requiredFeature urid:map ;\n"
			<< "  lv2:optionalFeature lv2:hardRTCapable , opts:options , bufsz:boundedBlockLength , log:log ;\n"
			<< "  lv2:extensionData state:interface , opts:interface ;\n"
			<< "  opts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength , param:sampleRate ;\n"
			<< "  lv2:port [\n"
			<< "    a lv2:InputPort , atom:AtomPort ;\n"
			<< "    atom:bufferType atom:Sequence ;\n"
			<< "    atom:supports midi:MidiEvent ;\n"
			<< "    lv2:designation lv2:control ;\n"
			<< "    lv2:index " << q7lv2::Port_MidiIn << " ;\n"
			<< "    lv2:symbol \"midi_in\" ;\n"
			<< "    lv2:name \"MIDI In\"\n"
			<< "  ] , [\n"
			<< "    a lv2:OutputPort , atom:AtomPort ;\n"
			<< "    atom:bufferType atom:Sequence ;\n"
			<< "    atom:supports midi:MidiEvent ;\n"
			<< "    rsz:minimumSize " << q7lv2::MidiOutMinimumSize << " ;\n"
			<< "    lv2:index " << q7lv2::Port_MidiOut << " ;\n"
			<< "    lv2:symbol \"midi_out\" ;\n"
			<< "    lv2:name \"MIDI Out\"\n"
			<< "  ] , [\n"
			<< "    a lv2:OutputPort , lv2:AudioPort ;\n"
			<< "    lv2:index " << q7lv2::Port_AudioLeft << " ;\n"
			<< "    lv2:symbol \"out_left\" ;\n"
			<< "    lv2:name \"Left\"\n"
			<< "  ] , [\n"
			<< "    a lv2:OutputPort , lv2:AudioPort ;\n"
			<< "    lv2:index " << q7lv2::Port_AudioRight << " ;\n"
			<< "    lv2:symbol \"out_right\" ;\n"
			<< "    lv2:name \"Right\"\n"
			<< "  ]";
		// Parameters are written in catalogue order, from 0 to g_paramCount - 1.
		for (unsigned i = 0; i < g_paramCount; ++i)
			writeParameterPort(out, static_cast<EParam>(i));
		// The final " ." ends the plug-in's statement after the last port.
		out << " .\n";
		return out.str();
	}

	std::string manifestTtl(bool withUi)
	{
		std::ostringstream out;
		// With the panel, the plug-in's statement ends in ";" and continues with ui:ui; without
		// it, "." ends it here.
		out << g_prefixes << "<" << q7lv2::PluginUri << ">\n"
			<< "  a lv2:Plugin , lv2:InstrumentPlugin ;\n"
			<< "  lv2:binary <" << q7lv2::BinaryName << "> ;\n"
			<< "  rdfs:seeAlso <Q7r.ttl>" << (withUi ? " ;\n" : " .\n");
		if (withUi)
			out << "  ui:ui <" << q7lv2::UiUri << "> .\n"
				<< "\n"
				<< "# The front panel: it needs the instance itself, so hosts without instance access\n"
				<< "# show their own controls for the parameter ports instead.\n"
				<< "<" << q7lv2::UiUri << ">\n"
				<< "  a ui:X11UI ;\n"
				<< "  ui:binary <" << q7lv2::BinaryName << "> ;\n"
				<< "  lv2:requiredFeature ui:parent , ui:idleInterface , <http://lv2plug.in/ns/ext/instance-access> ;\n"
				<< "  lv2:optionalFeature ui:resize ;\n"
				<< "  lv2:extensionData ui:idleInterface .\n";
		return out.str();
	}

	bool writeFile(const std::string& path, const std::string& text)
	{
		// trunc replaces any earlier file.
		std::ofstream f(path, std::ios::binary | std::ios::trunc);
		f << text;
		// Closing flushes the stream, so checking the stream after close also catches write errors
		// from that flush.
		f.close();
		if (!f)
		{
			std::fprintf(stderr, "lv2ttl: cannot write %s\n", path.c_str());
			return false;
		}
		return true;
	}
}

int main(int argc, char** argv)
{
	// Accepts exactly the directory, or the directory followed by --no-ui; anything else prints
	// the usage and returns 1.
	if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--no-ui") != 0))
	{
		std::fprintf(stderr, "usage: lv2ttl BUNDLE_DIR [--no-ui]\n");
		return 1;
	}
	const std::string dir = argv[1];
	const bool withUi = argc == 2;
	// The && stops after a failed manifest.ttl, so Q7r.ttl is then not written; either failure
	// returns 1.
	return writeFile(dir + "/manifest.ttl", manifestTtl(withUi)) && writeFile(dir + "/Q7r.ttl", pluginTtl()) ? 0 : 1;
}
