// Patch memory, the sysex handler and the engine's handling of received messages, and the single
// switch.

#include <gtest/gtest.h>

#include "engineTestUtil.h"
#include "k1lib/params/parameterConverter.h"
#include "k1lib/engine/patchMemory.h"
#include "k1lib/patch/sysex.h"
#include "k1lib/engine/sysexHandler.h"

using namespace k1lib;
using namespace enginetest;

namespace
{
	std::vector<uint8_t> allBlockDump(const std::vector<SinglePreset>& singles, uint8_t channel, StorageLocation loc)
	{
		std::vector<uint8_t> out;
		EXPECT_TRUE(Sysex::writeSingles(out, singles, channel, loc, 0));
		return out;
	}

	std::vector<uint8_t> writeResult(uint8_t channel, uint8_t code)
	{
		return {0xf0, 0x40, channel, code, 0x00, 0x03, 0xf7};
	}

	TEST(PatchMemory, NamesAndBounds)
	{
		QuietLog quiet;
		EngineFixture f;
		EXPECT_EQ(f.engine->getSinglesInMemory(), 768u);
		EXPECT_EQ(Engine::getStorageName(0), "K1 Int");
		EXPECT_EQ(Engine::getStorageName(767), "ROM J1-03");
		EXPECT_EQ(Engine::getStorageName(768), "");
		const std::pair<unsigned, const char*> names[] = {
			{0, "IA-1"}, {31, "ID-8"}, {32, "iA-1"}, {63, "iD-8"}, {64, "EA-1"}, {100, "eA-5"}, {767, "eD-8"}, {768, ""}};
		for (const auto& n : names)
			EXPECT_EQ(Engine::getSingleNumberAsName(n.first), n.second);
		EXPECT_EQ(f.engine->getFactorySingle(100000), SinglePreset());
		EXPECT_FALSE(f.engine->isSingleModified(768));
		EXPECT_FALSE(f.engine->setSingle(768, plainSingle()));
		EXPECT_FALSE(f.engine->setSingle(768u));
		EXPECT_TRUE(f.engine->setSingle(0u)); // already current: nothing happens
		EXPECT_TRUE(f.listener.calls.empty());
	}

	TEST(PatchMemory, SetSinglesBoundsAndReports)
	{
		QuietLog quiet;
		EngineFixture f;
		std::vector<SinglePreset> nine(9, plainSingle());
		EXPECT_FALSE(f.engine->setSingles(760, nine));
		EXPECT_FALSE(f.engine->setSingles(0, {}));
		EXPECT_FALSE(f.engine->setSingles(4000000000u, nine));
		EXPECT_FALSE(f.engine->isSingleModified(760));
		EXPECT_TRUE(f.engine->setSingles(759, nine));
		EXPECT_EQ(f.listener.calls, (std::vector<std::string>{"singles 759 9"}));
		EXPECT_FALSE(f.engine->setSingles(759, nine)); // nothing changes the second time
	}

	TEST(PatchMemory, SetRestoreAndRename)
	{
		QuietLog quiet;
		EngineFixture f;
		const SinglePreset factory = f.engine->getFactorySingle(0);
		EXPECT_FALSE(f.engine->restoreFactorySingle(0));
		EXPECT_TRUE(f.engine->setSingle(0, factory)); // identical: no report
		EXPECT_TRUE(f.listener.calls.empty());

		EXPECT_TRUE(f.engine->setSingle(5, plainSingle()));
		EXPECT_TRUE(f.engine->setSingle(0, plainSingle()));
		EXPECT_EQ(f.listener.calls, (std::vector<std::string>{"single 5", "active 0", "single 0"}));
		EXPECT_TRUE(f.engine->isSingleModified(0));
		f.listener.calls.clear();
		EXPECT_TRUE(f.engine->restoreFactorySingle(0));
		EXPECT_EQ(f.engine->getCurrentSingle(), factory);
		EXPECT_EQ(f.listener.calls, (std::vector<std::string>{"active 0", "single 0"}));

		// renaming to the same visible name still pads it with blanks and reports once
		SinglePreset shortName = factory;
		std::strcpy(shortName.name, "Ahh");
		f.engine->setSingle(0, shortName);
		f.listener.calls.clear();
		f.engine->setCurrentSingleName("Ahh");
		EXPECT_EQ(std::string(f.engine->getCurrentSingle().name), "Ahh       ");
		EXPECT_EQ(f.listener.calls, (std::vector<std::string>{"active 0"}));
		f.engine->setCurrentSingleName("Ahh"); // unchanged now: no report
		EXPECT_EQ(f.listener.calls.size(), 1u);

		// only codes 32..127 are stored; the rest of the text is cut at ten characters
		f.engine->setCurrentSingleName(std::string("A\x01\xe9Z\tb") + "cdefghijk");
		EXPECT_EQ(std::string(f.engine->getCurrentSingle().name), "A  Z bcdef");
		EXPECT_EQ(f.engine->getCurrentSingle().name[10], '\0');
	}

	TEST(PatchMemory, SearchFindsNamesInOrderUpToTheLimit)
	{
		QuietLog quiet;
		EngineFixture f;
		SinglePreset s = plainSingle();
		std::strcpy(s.name, "My STRINGs");
		for (unsigned p : {700u, 3u, 400u, 401u})
			f.engine->setSingle(p, s);
		std::vector<unsigned> found{99};
		EXPECT_TRUE(f.engine->searchSingles(found, "my string", 3));
		EXPECT_EQ(found, (std::vector<unsigned>{3, 400, 401}));
		EXPECT_TRUE(f.engine->searchSingles(found, "", 5));
		EXPECT_EQ(found, (std::vector<unsigned>{0, 1, 2, 3, 4}));
		EXPECT_FALSE(f.engine->searchSingles(found, "no such name at all", 5));
		EXPECT_TRUE(found.empty());
	}

	TEST(EngineSysex, DumpsAreStoredAndConfirmed)
	{
		QuietLog quiet;
		EngineFixture f;
		// one single to internal 5 on channel 3
		std::vector<uint8_t> one;
		Sysex::writeSingle(one, plainSingle(), 3, StorageLocation::InternalUpper, 5);
		f.send(sysex(one));
		EXPECT_EQ(f.engine->getFactorySingle(5) == plainSingle(), false);
		SinglePreset stored;
		ASSERT_TRUE(f.engine->getSingle(stored, 5));
		std::vector<uint8_t> back;
		Sysex::writeSingle(back, stored, 3, StorageLocation::InternalUpper, 5);
		EXPECT_EQ(back, one);
		EXPECT_EQ(f.listener.sent, (std::vector<std::vector<uint8_t>>{writeResult(3, 0x40)}));
		EXPECT_EQ(f.listener.calls, (std::vector<std::string>{"single 5"}));

		// the same dump again: still confirmed, no report
		f.listener.calls.clear();
		f.listener.sent.clear();
		f.send(sysex(one));
		EXPECT_EQ(f.listener.sent.size(), 1u);
		EXPECT_TRUE(f.listener.calls.empty());

		// a card all-block dump of the second half lands at 96..127, with 32 replies
		f.listener.sent.clear();
		std::vector<SinglePreset> block(32);
		for (unsigned i = 0; i < 32; ++i)
		{
			block[i] = plainSingle();
			block[i].sources[0].coarse = static_cast<int32_t>(40 + i);
		}
		f.send(sysex(allBlockDump(block, 0, StorageLocation::ExternalLower)));
		EXPECT_EQ(f.listener.sent, std::vector<std::vector<uint8_t>>(32, writeResult(0, 0x40)));
		for (unsigned i = 0; i < 32; ++i)
		{
			SinglePreset s;
			f.engine->getSingle(s, 96 + i);
			EXPECT_EQ(s.sources[0].coarse, static_cast<int32_t>(40 + i));
		}

		// a first record with a bad checksum stores nothing and sends nothing
		f.listener.sent.clear();
		std::vector<uint8_t> bad = one;
		bad[8 + 87] ^= 0x01;
		f.send(sysex(bad));
		EXPECT_TRUE(f.listener.sent.empty());
	}

	TEST(EngineSysex, RequestsAndMachineId)
	{
		QuietLog quiet;
		EngineFixture f;
		struct Case
		{
			std::vector<uint8_t> request;
			std::vector<uint8_t> expectStart;
			size_t length;
		};
		const Case cases[] = {
			{{0xf0, 0x40, 0x02, 0x00, 0x00, 0x03, 0x00, 40, 0xf7}, {0xf0, 0x40, 0x02, 0x20, 0x00, 0x03, 0x00, 40}, 97}, // internal 40
			{{0xf0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x01, 5, 0xf7}, {0xf0, 0x40, 0x00, 0x20, 0x00, 0x03, 0x01, 5},
				97}, // card 5 = position 69
			{{0xf0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x7f, 5, 0xf7}, writeResult(0, 0x42), 7}, // beyond the memory
			{{0xf0, 0x40, 0x00, 0x00, 0x00, 0x03, 0x00, 70, 0xf7}, writeResult(0, 0x42), 7}, // a multi
			{{0xf0, 0x40, 0x07, 0x60, 0xf7}, {0xf0, 0x40, 0x07, 0x61, 0x00, 0x03, 0xf7}, 7}, // machine id
		};
		for (const Case& c : cases)
		{
			f.listener.sent.clear();
			f.send(sysex(c.request));
			ASSERT_EQ(f.listener.sent.size(), 1u);
			const auto& reply = f.listener.sent[0];
			ASSERT_EQ(reply.size(), c.length);
			EXPECT_TRUE(std::equal(c.expectStart.begin(), c.expectStart.end(), reply.begin()));
		}
		// the dump of position 40 carries that single
		f.listener.sent.clear();
		f.send(sysex(cases[0].request));
		std::vector<uint8_t> expected;
		Sysex::writeSingle(expected, f.engine->getFactorySingle(40), 2, StorageLocation::InternalLower, 40);
		EXPECT_EQ(f.listener.sent[0], expected);

		// a multi dump gets 32 refusals
		f.listener.sent.clear();
		std::vector<uint8_t> multiDump{0xf0, 0x40, 0x00, 0x21, 0x00, 0x03, 0x00, 0x40};
		std::vector<uint8_t> record(76, 0);
		record[75] = Sysex::getChecksum(record.data(), 75);
		for (int i = 0; i < 32; ++i)
			multiDump.insert(multiDump.end(), record.begin(), record.end());
		multiDump.push_back(0xf7);
		f.send(sysex(multiDump));
		EXPECT_EQ(f.listener.sent, std::vector<std::vector<uint8_t>>(32, writeResult(0, 0x42)));
	}

	TEST(EngineSysex, ParameterChangesAndSourceSwap)
	{
		QuietLog quiet;
		EngineFixture f;
		SinglePreset s = plainSingle();
		s.sources[0].wave = 10;
		s.sources[1].wave = 20;
		f.engine->setSingle(0, s);
		f.listener.calls.clear();

		// wave of S3 to 200
		f.send(sysex({0xf0, 0x40, 0x00, 0x10, 0x00, 0x03, 0x23, 0x05, 0x48, 0xf7}));
		EXPECT_EQ(f.engine->getCurrentSingle().sources[2].wave, 200);
		EXPECT_EQ(f.listener.calls, (std::vector<std::string>{"active 0", "single 0"}));
		EXPECT_TRUE(f.listener.sent.empty());

		// find the cursor of the S1/S2 amplitude modulation through the converter
		uint8_t source = 0;
		const ParameterCursor cursor = ParameterConverter::toCursor(source, Param_AmpModS1S2);
		ASSERT_NE(cursor, 0);
		auto ampMod = [&](uint8_t value) {
			return sysex({0xf0, 0x40, 0x00, 0x10, 0x00, 0x03, cursor, static_cast<uint8_t>(source << 1), value, 0xf7});
		};

		f.listener.calls.clear();
		f.send(ampMod(2)); // to "S1>S2": the sources swap
		EXPECT_EQ(f.engine->getCurrentSingle().ampModS1S2, 2);
		EXPECT_EQ(f.engine->getCurrentSingle().sources[0].wave, 20);
		EXPECT_EQ(f.engine->getCurrentSingle().sources[1].wave, 10);
		EXPECT_EQ(f.listener.calls.back(), "single 0");

		f.send(ampMod(1)); // from 2 to 1: swap back
		EXPECT_EQ(f.engine->getCurrentSingle().sources[0].wave, 10);
		f.listener.calls.clear();
		f.send(ampMod(0)); // from 1 to 0: no swap
		EXPECT_EQ(f.engine->getCurrentSingle().sources[0].wave, 10);
		EXPECT_EQ(f.listener.calls, (std::vector<std::string>{"active 0", "single 0"}));
	}

	// What a received event changed is reported once, when the event is done: a dump of many
	// singles is one report, however many singles it holds.
	TEST(EngineSysex, EachReceivedEventReportsOnce)
	{
		QuietLog quiet;
		std::vector<SinglePreset> block(32, plainSingle());
		for (unsigned i = 0; i < 32; ++i)
			block[i].sources[0].coarse = static_cast<int32_t>(40 + i);
		SinglePreset swapped = plainSingle();
		swapped.sources[0].wave = 10;
		std::vector<uint8_t> bothSwaps;
		for (const EParam p : {Param_AmpModS1S2, Param_AmpModS3S4})
		{
			uint8_t source = 0;
			const ParameterCursor cursor = ParameterConverter::toCursor(source, p);
			ASSERT_NE(cursor, 0);
			const std::vector<uint8_t> change{0xf0, 0x40, 0x00, 0x10, 0x00, 0x03, cursor, static_cast<uint8_t>(source << 1), 2, 0xf7};
			bothSwaps.insert(bothSwaps.end(), change.begin(), change.end());
		}
		std::vector<uint8_t> twoPlaces, second;
		Sysex::writeSingle(twoPlaces, block[0], 0, StorageLocation::InternalUpper, 3);
		Sysex::writeSingle(second, block[1], 0, StorageLocation::InternalLower, 40);
		twoPlaces.insert(twoPlaces.end(), second.begin(), second.end());

		struct Case
		{
			const char* what;
			std::vector<uint8_t> event;
			std::vector<std::string> calls;
			size_t replies;
		};
		const Case cases[] = {
			{"all-block dump with the current single", allBlockDump(block, 0, StorageLocation::InternalUpper), {"active 0", "singles 0 32"},
				32},
			{"all-block dump to the card", allBlockDump(block, 0, StorageLocation::ExternalLower), {"singles 96 32"}, 32},
			{"two dumps in one event", twoPlaces, {"singles 3 38"}, 2},
			{"both amplitude modulations to S>S", bothSwaps, {"active 0", "single 0"}, 0},
		};
		for (const Case& c : cases)
		{
			EngineFixture f;
			f.engine->setSingle(0, swapped);
			f.listener.calls.clear();
			f.send(sysex(c.event));
			EXPECT_EQ(f.listener.calls, c.calls) << c.what;
			EXPECT_EQ(f.listener.sent.size(), c.replies) << c.what;
		}
	}

	// A received amplitude-modulation change whose swap moves nothing (the two sources are alike)
	// still reaches the parameters: otherwise the host would show the old value, and a saved state
	// would bring it back over the edit.
	TEST(EngineSysex, AnAmplitudeModulationEditBetweenAlikeSourcesReachesTheParameters)
	{
		QuietLog quiet;
		EngineFixture f;
		f.play(plainSingle()); // S3 and S4 alike
		f.listener.calls.clear();
		uint8_t source = 0;
		const ParameterCursor cursor = ParameterConverter::toCursor(source, Param_AmpModS3S4);
		ASSERT_NE(cursor, 0);
		f.send(sysex({0xf0, 0x40, 0x00, 0x10, 0x00, 0x03, cursor, static_cast<uint8_t>(source << 1), 2, 0xf7}));

		EXPECT_EQ(f.engine->getCurrentSingle().ampModS3S4, 2);
		const CParam& param = g_params[Param_AmpModS3S4];
		EXPECT_EQ(f.engine->getVSTParam(Param_AmpModS3S4), (2.0f - param.m_min) / param.m_range);
		EXPECT_EQ(f.listener.calls, (std::vector<std::string>{"active 0", "single 0"}));
	}

	// The protocol needs no engine: it decodes, builds replies from the memory it is shown and
	// edits the single it is handed, and changes nothing else.
	TEST(SysexHandler, DecodesAndAnswersWithoutAnEngine)
	{
		QuietLog quiet;
		PatchMemory memory;
		SysexHandler handler;
		Synth::Config config;

		// a dump to internal 5, a request for it, a parameter change (S3 wave to 200) and the
		// machine-ID request, all in one event on channel 2
		std::vector<uint8_t> event;
		Sysex::writeSingle(event, plainSingle(), 2, StorageLocation::InternalUpper, 5);
		const std::vector<uint8_t> rest{0xf0, 0x40, 0x02, 0x00, 0x00, 0x03, 0x00, 5, 0xf7, 0xf0, 0x40, 0x02, 0x10, 0x00, 0x03, 0x23, 0x05,
			0x48, 0xf7, 0xf0, 0x40, 0x02, 0x60, 0xf7};
		event.insert(event.end(), rest.begin(), rest.end());

		const Sysex::SysexResult& message = handler.decode(event.data(), event.size(), config);
		ASSERT_EQ(message.singles.size(), 1u);
		EXPECT_EQ(message.singlePositions[0], 5u);
		EXPECT_EQ(message.singles[0], plainSingle());
		EXPECT_FALSE(memory.isSingleModified(5)) << "decoding stores nothing";
		ASSERT_EQ(handler.replyCount(), 3u);

		// the replies read the memory as it is when they are built: after the store here
		ASSERT_EQ(memory.store(5, message.singles[0]), PatchMemory::Store::Stored);
		std::vector<uint8_t> dump;
		Sysex::writeSingle(dump, plainSingle(), 2, StorageLocation::InternalUpper, 5);
		const std::vector<std::vector<uint8_t>> expected{writeResult(2, 0x40), dump, {0xf0, 0x40, 0x02, 0x61, 0x00, 0x03, 0xf7}};
		for (size_t i = 0; i < expected.size(); ++i)
		{
			const SMidiEvent& reply = handler.reply(i, memory);
			EXPECT_EQ(reply.sysex, expected[i]) << i;
			EXPECT_EQ(reply.status, 0);
			EXPECT_EQ(reply.offset, 0);
		}

		// the parameter change edits the single it is handed
		SinglePreset single = memory.getCurrentSingle();
		const SinglePreset before = single;
		const SysexHandler::Edit edit = handler.applyParameterChanges(single);
		EXPECT_TRUE(edit.applied);
		EXPECT_FALSE(edit.swap12 || edit.swap34);
		EXPECT_EQ(single.sources[2].wave, 200);
		EXPECT_EQ(memory.getCurrentSingle(), before);

		// another receive channel: the event means nothing
		config.omni = 0;
		config.midiChannel = 9;
		EXPECT_TRUE(handler.decode(event.data(), event.size(), config).singles.empty());
		EXPECT_EQ(handler.replyCount(), 0u);
		EXPECT_FALSE(handler.applyParameterChanges(single).applied);
	}

	TEST(EngineSysex, EditsAreEchoedAsParameterChanges)
	{
		QuietLog quiet;
		EngineFixture f;
		const CParam& wave = g_params[Param_SourceS3Wave];
		std::vector<uint8_t> message;
		const SinglePreset& current = f.engine->getCurrentSingle();
		EXPECT_TRUE(SysexHandler::parameterChangeMessage(message, current, Param_SourceS3Wave, (200.0f - wave.m_min) / wave.m_range));
		EXPECT_EQ(message, (std::vector<uint8_t>{0xf0, 0x40, 0x00, 0x10, 0x00, 0x03, 0x23, 0x05, 0x48, 0xf7}));
		for (EParam p : {Param_SourceS1Mute, Param_SourceMix12, Param_AmpModS1S2})
			EXPECT_FALSE(SysexHandler::parameterChangeMessage(message, current, p, 1.0f)) << p;
		EXPECT_TRUE(f.listener.sent.empty()) << "making the message sends nothing";
	}

	TEST(Engine, SwapSourcesAndSingleSwitch)
	{
		QuietLog quiet;
		EngineFixture f;
		EXPECT_FALSE(f.engine->swapSources(1, 1));
		EXPECT_FALSE(f.engine->swapSources(0, 4));
		const SinglePreset before = f.engine->getCurrentSingle();
		EXPECT_TRUE(f.engine->swapSources(0, 3));
		EXPECT_EQ(f.engine->getCurrentSingle().sources[0], before.sources[3]);
		EXPECT_EQ(f.engine->getCurrentSingle().sourceMute[0], before.sourceMute[0]);

		f.send(midi(0x90, 60, 100));
		f.listener.calls.clear();
		EXPECT_TRUE(f.engine->setSingle(3u));
		EXPECT_EQ(f.engine->getVoiceCount(), 0u);
		EXPECT_EQ(f.synth().getPitchBendRange(), f.engine->getCurrentSingle().pitchBendDepth);
		EXPECT_EQ(f.listener.calls, (std::vector<std::string>{"program 3"}));
	}

	TEST(Engine, SmoothedParametersReachTheCurrentSingle)
	{
		QuietLog quiet;
		EngineFixture f;
		f.render(6000);
		const CParam& coarse = g_params[Param_SourceS1Coarse];
		f.synth().getParameterManager().setVSTParam(Param_SourceS1Coarse, (100.0f - coarse.m_min) / coarse.m_range);
		f.render(5000);
		EXPECT_EQ(f.engine->getCurrentSingle().sources[0].coarse, 100);

		// the source mix: -1 gives S1 full and S2 silent
		const CParam& mix = g_params[Param_SourceMix12];
		f.synth().getParameterManager().setVSTParam(Param_SourceMix12, (-1.0f - mix.m_min) / mix.m_range);
		f.render(5000);
		EXPECT_EQ(f.synth().getSourceMixGain(0), 1.0f);
		EXPECT_EQ(f.synth().getSourceMixGain(1), 0.0f);
	}
}
