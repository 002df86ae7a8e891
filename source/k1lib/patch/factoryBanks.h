#pragma once

// The twelve factory banks in memory order: the name of each bank's dump among the build's
// resources (k1data::getFactoryBank) and the storage name a user sees. resources/CMakeLists.txt
// reads the names from this table, one bank a line.
namespace k1lib
{
	struct FactoryBank
	{
		const char* id;
		const char* storageName;
	};

	constexpr FactoryBank g_factoryBanks[] = {
		{"K1INT", "K1 Int"},
		{"A101", "ROM A1-01"},
		{"A102", "ROM A1-02"},
		{"A103", "ROM A1-03"},
		{"A104", "ROM A1-04"},
		{"A105", "ROM A1-05"},
		{"A200", "ROM A2-00"},
		{"E101", "ROM E1-01"},
		{"E102", "ROM E1-02"},
		{"J101", "ROM J1-01"},
		{"J102", "ROM J1-02"},
		{"J103", "ROM J1-03"},
	};

	constexpr unsigned FactoryBankCount = sizeof(g_factoryBanks) / sizeof(g_factoryBanks[0]);
}
