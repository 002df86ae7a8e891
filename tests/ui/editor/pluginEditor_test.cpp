// The editor as a host sees it through the plug-in's binary interface: announced, sized before
// it opens, opened (offscreen: no parent window), keys, and the window rectangle kept across
// closing and reopening and saved in the bank chunk.

#include <gtest/gtest.h>

#include "base/littleEndian.h"
#include "plugin/vstHarness.h"

using namespace vsttest;

namespace
{
	constexpr size_t CustomSizeOffset = 492;
	constexpr size_t CustomOffset = 496;

	void writeU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
	{
		for (int i = 0; i < 4; ++i)
			b[at + i] = uint8_t(v >> (8 * i));
	}

	// The editor record of a bank chunk: version, left, top, right, bottom.
	std::vector<uint32_t> editorRecord(const std::vector<uint8_t>& chunk)
	{
		if (chunk.size() < CustomOffset + 20 || base::readLE32(chunk.data() + CustomSizeOffset) != 20)
			return {};
		std::vector<uint32_t> r;
		for (size_t i = 0; i < 5; ++i)
			r.push_back(base::readLE32(chunk.data() + CustomOffset + 4 * i));
		return r;
	}

	struct Editor : ::testing::Test
	{
		Instance p;

		std::vector<int> rect()
		{
			ERect* r = nullptr;
			if (p.call(effEditGetRect, 0, 0, &r) != 1 || !r)
				return {};
			return {r->left, r->top, r->right, r->bottom};
		}
		// A bank chunk that asks for an editor of w x h.
		void requestSize(uint32_t w, uint32_t h)
		{
			std::vector<uint8_t> c = p.chunk(false);
			ASSERT_EQ(editorRecord(c).size(), 5u);
			writeU32(c, CustomOffset + 12, w);
			writeU32(c, CustomOffset + 16, h);
			ASSERT_EQ(p.setChunk(c, false), intptr_t(c.size()));
		}
	};
}

TEST_F(Editor, AnnouncedSizedOpenedAndClosed)
{
	ASSERT_TRUE(p);
	p.start();
	EXPECT_TRUE(p.effect()->flags & effFlagsHasEditor);
	EXPECT_EQ(rect(), (std::vector<int>{0, 0, 1024, 576}));
	EXPECT_EQ(editorRecord(p.chunk(false)), (std::vector<uint32_t>{1, 0, 0, 1024, 576}));

	EXPECT_EQ(p.call(effEditOpen), 1);
	p.call(effEditIdle);
	EXPECT_EQ(rect(), (std::vector<int>{0, 0, 1024, 576}));
	// Keys the panel uses: "2" shows source 2's page; again it changes nothing and goes on.
	EXPECT_EQ(p.call(effEditKeyDown, '2', 0, nullptr, 0.0f), 1);
	EXPECT_EQ(p.call(effEditKeyDown, '2', 0, nullptr, 0.0f), 0);
	EXPECT_EQ(p.call(effEditKeyDown, 'x', 0, nullptr, 0.0f), 0);
	p.call(effEditClose);
	EXPECT_EQ(p.call(effEditKeyDown, '1', 0, nullptr, 0.0f), 0) << "closed: no panel takes keys";
}

TEST_F(Editor, RectangleKeptAcrossReopeningAndSavedInTheChunk)
{
	ASSERT_TRUE(p);
	p.start();
	requestSize(1280, 720);
	EXPECT_EQ(rect(), (std::vector<int>{0, 0, 1280, 720})) << "the loaded size, before opening";
	ASSERT_EQ(p.call(effEditOpen), 1);
	EXPECT_EQ(rect(), (std::vector<int>{0, 0, 1280, 720}));
	p.call(effEditClose);
	EXPECT_EQ(editorRecord(p.chunk(false)), (std::vector<uint32_t>{1, 0, 0, 1280, 720}));

	// Too large a request is bounded when the editor opens, and that size is what is kept.
	requestSize(3000, 2000);
	ASSERT_EQ(p.call(effEditOpen), 1);
	EXPECT_EQ(rect(), (std::vector<int>{0, 0, 2560, 1440}));
	EXPECT_EQ(editorRecord(p.chunk(false)), (std::vector<uint32_t>{1, 0, 0, 2560, 1440})) << "saved while open";
	p.call(effEditClose);
	ASSERT_EQ(p.call(effEditOpen), 1);
	EXPECT_EQ(rect(), (std::vector<int>{0, 0, 2560, 1440})) << "reopened at the kept size";
	p.call(effEditClose);

	// A record of another size is ignored: the kept size stays.
	std::vector<uint8_t> c = p.chunk(false);
	c.erase(c.begin() + CustomOffset + 16, c.begin() + CustomOffset + 20);
	writeU32(c, CustomSizeOffset, 16);
	ASSERT_EQ(p.setChunk(c, false), intptr_t(c.size()));
	EXPECT_EQ(rect(), (std::vector<int>{0, 0, 2560, 1440}));
}
