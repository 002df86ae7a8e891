#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "singlePreset.h"

namespace k1lib
{
	namespace Sysex
	{
		struct SysexResult
		{
			struct ParameterChange
			{
				uint8_t parameter = 0; // instrument parameter number (cursor)
				uint8_t source = 0; // 0..3
				uint8_t value = 0; // raw stored value
			};

			std::vector<SinglePreset> singles;
			std::vector<uint32_t> singlePositions; // memory position of each single, from its own dump's header
			std::vector<MultiPreset> multis;
			std::vector<uint32_t> singleRequests;
			std::vector<uint32_t> multiRequests;
			uint32_t firstSingle = 0;
			std::vector<ParameterChange> parameterChanges;
			uint8_t channel = 0;
			bool machineIdRequest = false;

			// A result whose lists were reserved up front (see reserveFixed) never grows them:
			// whatever does not fit is dropped and counted, so decoding allocates nothing.
			bool fixedCapacity = false;
			unsigned dropped = 0;

			void reserveFixed(size_t singles, size_t multis, size_t requests, size_t changes);
			// Empties the lists, keeping their storage.
			void clear();
		};

		constexpr uint8_t AnyChannel = 255;

		// Write results (function bytes).
		constexpr uint8_t WriteComplete = 0x40;
		constexpr uint8_t WriteError = 0x41;
		constexpr uint8_t WriteRefused = 0x42;

		constexpr unsigned SingleRecordSize = 88;
		constexpr unsigned MultiRecordSize = 76;

		// --- records ---
		uint8_t getChecksum(const uint8_t* data, unsigned length);
		bool readName(char* dst, const uint8_t* src, unsigned length);
		void writeName(uint8_t* dst, const char* name, unsigned length);
		bool readSingle(SinglePreset& single, const uint8_t* record);
		bool writeSingle(uint8_t* record, const SinglePreset& single);
		bool readMulti(MultiPreset& multi, const uint8_t* record);

		// --- messages ---
		bool readSysex(SysexResult& result, const uint8_t* message, unsigned length, uint8_t channel);
		bool readBuffer(SysexResult& result, const std::vector<uint8_t>& buffer, uint8_t channel);
		bool readBuffer(SysexResult& result, const uint8_t* buffer, size_t size, uint8_t channel);

		unsigned writeHeader(std::vector<uint8_t>& out, uint8_t channel, uint8_t function);
		bool writeSingles(std::vector<uint8_t>& out, const std::vector<SinglePreset>& singles, uint8_t channel, StorageLocation location,
			uint8_t singleNumber);
		bool writeSingles(std::vector<uint8_t>& out, const SinglePreset* singles, size_t count, uint8_t channel, StorageLocation location,
			uint8_t singleNumber);
		bool writeSingle(
			std::vector<uint8_t>& out, const SinglePreset& single, uint8_t channel, StorageLocation location, uint8_t singleNumber);
		void writeParameterChange(std::vector<uint8_t>& out, uint8_t channel, const SysexResult::ParameterChange& change);
		void writeWriteResult(std::vector<uint8_t>& out, uint8_t channel, uint8_t result);
		void writeMachineIdResponse(std::vector<uint8_t>& out, uint8_t channel);
		bool writeMachineIdRequest(std::vector<uint8_t>& out, uint8_t channel);
		bool writeAllSinglesRequest(std::vector<uint8_t>& out, uint8_t channel, StorageLocation location);
		bool writeOneSingleRequest(std::vector<uint8_t>& out, uint8_t channel, StorageLocation location, uint8_t singleNumber);
		bool verifySingleNumberAgainstStorageLocation(StorageLocation location, uint8_t singleNumber);

		// --- files ---
		// Larger files are refused by the readers: no dump collection comes near this size.
		constexpr size_t MaxFileSize = 64u * 1024u * 1024u;

		bool readFile(std::vector<uint8_t>& out, const std::string& path);
		bool readFile(SysexResult& result, const std::string& path, uint8_t channel);
		bool convertPhmPreset(
			std::vector<uint8_t>& out, uint8_t channel, uint8_t singleNumber, const std::string& name, const uint8_t* data, unsigned size);
	}
}
