// The K1 system-exclusive messages: decoder, buffer splitter and builders.
#include "sysex.h"

#include "k1lib/log/logging.h"

namespace k1lib
{
	namespace Sysex
	{
		namespace
		{
			constexpr uint8_t SysexStart = 0xf0;
			constexpr uint8_t SysexEnd = 0xf7;
			constexpr uint8_t Manufacturer = 0x40;
			constexpr uint8_t SynthGroup = 0x00;
			constexpr uint8_t MachineId = 0x03;

			// Appends to a list of the result; a result of fixed capacity drops what does not fit.
			template <typename T> bool append(SysexResult& result, std::vector<T>& list, const T& value)
			{
				// Only a fixed-capacity result is bounded; otherwise push_back grows the list as
				// usual. The bound is the vector's capacity, which reserve may set above the count
				// asked for.
				if (result.fixedCapacity && list.size() == list.capacity())
				{
					++result.dropped;
					return false;
				}
				list.push_back(value);
				return true;
			}

			enum Function : uint8_t
			{
				OneBlockRequest = 0x00,
				AllBlockRequest = 0x01,
				ParameterChangeFunc = 0x10,
				OneBlockDump = 0x20,
				AllBlockDump = 0x21,
				MachineIdRequestFunc = 0x60,
				MachineIdReply = 0x61
			};

			// Frame positions.
			constexpr unsigned PosChannel = 2;
			constexpr unsigned PosFunction = 3;
			constexpr unsigned PosGroup = 4;
			constexpr unsigned PosMachine = 5;
			constexpr unsigned PosSub1 = 6;
			constexpr unsigned PosSub2 = 7;
			constexpr unsigned PosRecords = 8;

			constexpr uint8_t BlockSinglesLow = 0x00;
			constexpr uint8_t BlockSinglesHigh = 0x20;
			constexpr uint8_t BlockMultis = 0x40;

			// The fewest bytes a message of this function occupies, F0 and F7 included. Other
			// functions are refused before any byte after the frame is read.
			unsigned minimumLength(uint8_t function)
			{
				// A parameter change needs the 6-byte header, three data bytes and F7, 10 in all.
				// The request and the dumps need the header, two sub-commands and F7, 9 in all.
				// Returning 0 lets every other function pass the length check and reach the
				// function checks below.
				switch (function)
				{
				case ParameterChangeFunc: return 10;
				case OneBlockRequest: return 9;
				case OneBlockDump:
				case AllBlockDump: return 9;
				default: return 0;
				}
			}

			uint8_t sub1Of(StorageLocation location)
			{
				// Location values 2 and 3 give sub-command 1 = 1; values 0 and 1 give 0.
				return static_cast<uint8_t>(location) > 1 ? 1 : 0;
			}
			uint8_t sub2Of(StorageLocation location)
			{
				// Odd location values select 20h and even ones 00h, so location 3 gives sub1 1 and
				// sub2 20h.
				return (static_cast<uint8_t>(location) & 1) ? BlockSinglesHigh : BlockSinglesLow;
			}

			bool checkChannel(uint8_t channel)
			{
				if (channel > 15)
				{
					K1_WARN("Channel number needs to be within range 0-15");
					return false;
				}
				return true;
			}
		}

		// Appends to result without clearing it. Returns true when the message was accepted, even
		// if a fixed-capacity list dropped its entry. A channel argument above 15, such as
		// AnyChannel, accepts messages on any channel.
		bool readSysex(SysexResult& result, const uint8_t* message, unsigned length, uint8_t channel)
		{
			// Each byte of the frame is checked when it is present, so a cut message is reported by
			// the first check its bytes fail; nothing is read past the end.
			if (length < 1 || message[0] != SysexStart)
			{
				K1_LOG("Not a sysex message");
				return false;
			}
			if (length > 1 && message[1] != Manufacturer)
			{
				K1_LOG("Sysex from wrong manufacturer");
				return false;
			}
			if (length > PosChannel)
			{
				const uint8_t msgChannel = message[PosChannel];
				if (msgChannel > 15)
				{
					K1_WARN("Invalid channel number " << static_cast<int>(msgChannel) << ", expected 0-15");
					return false;
				}
				if (channel <= 15 && channel != msgChannel)
				{
					K1_LOG("Skipping read, expected channel " << static_cast<int>(channel) << " but sysex has "
															  << static_cast<int>(msgChannel));
					return false;
				}
			}
			if (length <= PosFunction)
			{
				K1_WARN("Sysex message too short, got " << length << " bytes");
				return false;
			}

			// Set only once the frame has passed its checks, so a refused message leaves the
			// previous channel in place.
			result.channel = message[PosChannel];

			const uint8_t function = message[PosFunction];
			// Tested before the group and machine bytes, because the machine ID request is the
			// five-byte frame F0 40 ch 60 F7.
			if (function == MachineIdRequestFunc)
			{
				result.machineIdRequest = true;
				return true;
			}

			if (length > PosGroup && message[PosGroup] != SynthGroup)
			{
				K1_LOG("Expected group to be 0x00 (Synthesizer group) but got " << static_cast<int>(message[PosGroup]));
				return false;
			}
			if (length > PosMachine && message[PosMachine] != MachineId)
			{
				K1_LOG("Expected machine ID to be 0x03 but got " << static_cast<int>(message[PosMachine]));
				return false;
			}
			// a message shorter than its function needs is ignored
			if (length < minimumLength(function))
			{
				K1_WARN("Sysex message too short for function " << static_cast<int>(function) << ", got " << length << " bytes");
				return false;
			}

			if (function == ParameterChangeFunc)
			{
				SysexResult::ParameterChange change;
				change.parameter = message[6];
				// Byte 7 holds the source in bits 1-2 and the value's top bit in bit 0. Bytes 05h
				// and 12h give source 2 and value 92h (146).
				change.source = static_cast<uint8_t>((message[7] >> 1) & 0x03);
				change.value = static_cast<uint8_t>(((message[7] & 0x01) << 7) | (message[8] & 0x7f));
				append(result, result.parameterChanges, change);
				return true;
			}

			if (function == OneBlockRequest)
			{
				const uint8_t sub1 = message[PosSub1];
				const uint8_t sub2 = message[PosSub2];
				// A sub2 below 64 is taken as a single number: sub1 1 with sub2 10 gives 74.
				// Otherwise the entry is a multi at sub1 * 32 + sub2, so sub1 0 with sub2 70 gives
				// 70.
				if (sub2 < 64)
					append(result, result.singleRequests, sub1 * 64u + sub2);
				else
					append(result, result.multiRequests, sub1 * 32u + sub2);
				return true;
			}

			if (function != OneBlockDump && function != AllBlockDump)
			{
				K1_WARN("Invalid function, expected all block data dump (21h) or single block data dump (20h) but got "
					<< static_cast<int>(function));
				return false;
			}

			const uint8_t sub1 = message[PosSub1];
			const uint8_t sub2 = message[PosSub2];
			if (sub1 > 1)
			{
				K1_WARN("Expected subcommand 1 to be 0=intern or 1=extern but got " << static_cast<int>(sub1));
				return false;
			}

			bool multis = false;
			// For a one-block dump, sub2 is the single number and is not range-checked. For an
			// all-block dump, it selects a block of singles or the multis.
			if (function == AllBlockDump)
			{
				if (sub2 == BlockMultis)
					multis = true;
				else if (sub2 != BlockSinglesLow && sub2 != BlockSinglesHigh)
				{
					K1_WARN("Invalid subcommand 2, needs to be 00h, 20h or 40h but got " << static_cast<int>(sub2));
					return false;
				}
			}

			// Extern singles at 20h give 1 * 64 + 32 = 96.
			result.firstSingle = sub1 * 64u + sub2;

			const unsigned size = multis ? MultiRecordSize : SingleRecordSize;
			uint32_t position = sub1 * 64u + sub2;
			// Reads every whole record from offset 8 to the end. A 97-byte one-single dump holds
			// one record (8 + 88 = 96 <= 97), and trailing bytes too few for a record are ignored.
			// A record that fails to read returns false, but records already appended stay in
			// result.
			for (unsigned offset = PosRecords; offset + size <= length; offset += size)
			{
				if (multis)
				{
					MultiPreset multi;
					if (!readMulti(multi, message + offset))
						return false;
					append(result, result.multis, multi);
				}
				else
				{
					SinglePreset single;
					if (!readSingle(single, message + offset))
						return false;
					// A position is recorded only for a kept single, so singlePositions stays
					// index-aligned with singles. position advances for every record, so a dropped
					// one does not shift the positions of later ones.
					if (append(result, result.singles, single))
						result.singlePositions.push_back(position);
					++position;
				}
			}
			return true;
		}

		// Both request lists get requestCount. fixedCapacity stays set afterwards, including
		// across clear.
		void SysexResult::reserveFixed(size_t singleCount, size_t multiCount, size_t requestCount, size_t changeCount)
		{
			singles.reserve(singleCount);
			singlePositions.reserve(singleCount);
			multis.reserve(multiCount);
			singleRequests.reserve(requestCount);
			multiRequests.reserve(requestCount);
			parameterChanges.reserve(changeCount);
			fixedCapacity = true;
		}

		// fixedCapacity and the reserved storage are kept, so a fixed result can be reused without
		// allocating.
		void SysexResult::clear()
		{
			singles.clear();
			singlePositions.clear();
			multis.clear();
			singleRequests.clear();
			multiRequests.clear();
			parameterChanges.clear();
			firstSingle = 0;
			channel = 0;
			machineIdRequest = false;
			dropped = 0;
		}

		bool readBuffer(SysexResult& result, const std::vector<uint8_t>& buffer, uint8_t channel)
		{
			return readBuffer(result, buffer.data(), buffer.size(), channel);
		}

		// Hands each F0...F7 span to readSysex with both end bytes included, and skips any bytes
		// outside such spans. A refused message does not stop the scan, and the call returns true
		// if any message was accepted. For 00 F0 40 00 60 F7, the span starts at index 1 and is 5
		// bytes long.
		bool readBuffer(SysexResult& result, const uint8_t* buffer, size_t size, uint8_t channel)
		{
			bool any = false;
			size_t i = 0;
			while (i < size)
			{
				if (buffer[i] != SysexStart)
				{
					++i;
					continue;
				}
				size_t end = i + 1;
				while (end < size && buffer[end] != SysexEnd)
					++end;
				// no F7 after this F0 means none after any later F0 either: the rest holds no message
				if (end >= size)
					break;
				const size_t length = end - i + 1;
				if (readSysex(result, buffer + i, static_cast<unsigned>(length), channel))
					any = true;
				// Scanning resumes after the F7, so an F0 inside a span is treated as part of that
				// message.
				i = end + 1;
			}
			return any;
		}

		// Grows out only when it is below 6 bytes and never shrinks it, so callers size the vector
		// first. The channel is masked to 7 bits but not range-checked here.
		unsigned writeHeader(std::vector<uint8_t>& out, uint8_t channel, uint8_t function)
		{
			if (out.size() < 6)
				out.resize(6);
			out[0] = SysexStart;
			out[1] = Manufacturer;
			out[2] = static_cast<uint8_t>(channel & 0x7f);
			out[3] = function;
			out[4] = SynthGroup;
			out[5] = MachineId;
			return 6;
		}

		// A location with bit 0 set must go with numbers 32-63, and one with bit 0 clear with
		// numbers 0-31. Location 1 with single 40 passes; location 0 with single 40 fails.
		bool verifySingleNumberAgainstStorageLocation(StorageLocation location, uint8_t singleNumber)
		{
			const bool lowerHalf = static_cast<uint8_t>(location) & 1;
			if (singleNumber >= 32)
			{
				if (lowerHalf)
					return true;
				K1_WARN("If single number is >= 32, storage location needs to be i or e");
				return false;
			}
			if (!lowerHalf)
				return true;
			K1_WARN("If single number is < 32, storage location needs to be I or E");
			return false;
		}

		bool writeSingles(std::vector<uint8_t>& out, const std::vector<SinglePreset>& singles, uint8_t channel, StorageLocation location,
			uint8_t singleNumber)
		{
			return writeSingles(out, singles.data(), singles.size(), channel, location, singleNumber);
		}

		bool writeSingles(std::vector<uint8_t>& out, const SinglePreset* singles, size_t count, uint8_t channel, StorageLocation location,
			uint8_t singleNumber)
		{
			// Only 1 single (one-block dump) or 32 singles (all-block dump) are written, giving 97
			// or 9 + 32 * 88 = 2825 bytes.
			if (count > 32)
			{
				K1_WARN("Too many singles for one command");
				return false;
			}
			if (count != 1 && count != 32)
			{
				K1_WARN("Either decide to store 32 presets or 1 preset");
				return false;
			}

			out.resize(9 + SingleRecordSize * count);
			// The header is written before the single number is checked, so on a false return out
			// may already be resized and hold the header.
			unsigned pos = writeHeader(out, channel, count == 1 ? OneBlockDump : AllBlockDump);

			if (count == 1)
			{
				if (singleNumber > 63)
				{
					K1_WARN("Preset number needs to be within range 0-63");
					return false;
				}
				if (!verifySingleNumberAgainstStorageLocation(location, singleNumber))
					return false;
				out[pos++] = sub1Of(location);
				out[pos++] = singleNumber;
			}
			else
			{
				// For 32 singles, sub2 names the half from the location instead of a single
				// number.
				out[pos++] = sub1Of(location);
				out[pos++] = sub2Of(location);
			}

			for (size_t i = 0; i < count; ++i)
			{
				writeSingle(out.data() + pos, singles[i]);
				pos += SingleRecordSize;
			}
			out[pos] = SysexEnd;
			return true;
		}

		bool writeSingle(
			std::vector<uint8_t>& out, const SinglePreset& single, uint8_t channel, StorageLocation location, uint8_t singleNumber)
		{
			return writeSingles(out, &single, 1, channel, location, singleNumber);
		}

		void writeParameterChange(std::vector<uint8_t>& out, uint8_t channel, const SysexResult::ParameterChange& change)
		{
			out.resize(10);
			const unsigned pos = writeHeader(out, channel, ParameterChangeFunc);
			out[pos] = static_cast<uint8_t>(change.parameter & 0x7f);
			// This is the inverse of the decoding in readSysex: source 2 with value 146 gives
			// bytes 05h and 12h. The source is cut to 2 bits.
			out[pos + 1] = static_cast<uint8_t>(((change.source << 1) & 0x07) | (change.value >> 7));
			out[pos + 2] = static_cast<uint8_t>(change.value & 0x7f);
			out[pos + 3] = SysexEnd;
		}

		void writeWriteResult(std::vector<uint8_t>& out, uint8_t channel, uint8_t result)
		{
			// The result code takes the place of the function byte, giving a 7-byte message of
			// header and F7.
			out.resize(7);
			writeHeader(out, channel, result);
			out[6] = SysexEnd;
		}

		void writeMachineIdResponse(std::vector<uint8_t>& out, uint8_t channel)
		{
			out.resize(7);
			writeHeader(out, channel, MachineIdReply);
			out[6] = SysexEnd;
		}

		bool writeMachineIdRequest(std::vector<uint8_t>& out, uint8_t channel)
		{
			if (!checkChannel(channel))
				return false;
			// No group or machine bytes follow the function, unlike the other builders.
			out = {SysexStart, Manufacturer, channel, MachineIdRequestFunc, SysexEnd};
			return true;
		}

		bool writeAllSinglesRequest(std::vector<uint8_t>& out, uint8_t channel, StorageLocation location)
		{
			if (!checkChannel(channel))
				return false;
			out.resize(9);
			const unsigned pos = writeHeader(out, channel, AllBlockRequest);
			// Requests a whole half of the singles, with sub2 taken from the location as in an
			// all-block dump.
			out[pos] = sub1Of(location);
			out[pos + 1] = sub2Of(location);
			out[pos + 2] = SysexEnd;
			return true;
		}

		bool writeOneSingleRequest(std::vector<uint8_t>& out, uint8_t channel, StorageLocation location, uint8_t singleNumber)
		{
			if (!checkChannel(channel))
				return false;
			if (singleNumber > 63)
			{
				K1_WARN("Single number needs to be within range 0-63");
				return false;
			}
			if (!verifySingleNumberAgainstStorageLocation(location, singleNumber))
				return false;
			out.resize(9);
			const unsigned pos = writeHeader(out, channel, OneBlockRequest);
			out[pos] = sub1Of(location);
			out[pos + 1] = singleNumber;
			out[pos + 2] = SysexEnd;
			return true;
		}
	}
}
