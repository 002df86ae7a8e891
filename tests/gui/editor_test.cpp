// The editor base: registration with the effect, the size negotiation with the host, edit
// gestures, knob mode, the host's keys and the guard against recursive idle calls.

#include <gtest/gtest.h>

#include <cstring>

#include "toolkit/vstbridge/linuxaeffguieditor.h"
#include "helpers.h"
#include "vst/audioeffectx.h"

using namespace guitest;

namespace
{
	// This is the host's side of the conversation: its answer to the "sizeWindow" canDo query, its
	// answer to a resize request, and a log of opcode, index and value for each resize and edit
	// call.
	struct Host
	{
		intptr_t canDoSizeWindow = 1;
		intptr_t sizeWindowAnswer = 1;
		std::vector<std::vector<intptr_t>> calls;
	};
	// The callback is a plain function with no user pointer, so the fixture publishes its host
	// here.
	Host* g_host = nullptr;

	intptr_t hostCallback(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float)
	{
		// Calls made while no test fixture is active are answered with 0.
		if (!g_host)
			return 0;
		if (opcode == audioMasterCanDo)
			return ptr && strcmp(static_cast<const char*>(ptr), "sizeWindow") == 0 ? g_host->canDoSizeWindow : 0;
		if (opcode == audioMasterSizeWindow || opcode == audioMasterBeginEdit || opcode == audioMasterEndEdit)
		{
			g_host->calls.push_back({opcode, index, value});
			return opcode == audioMasterSizeWindow ? g_host->sizeWindowAnswer : 1;
		}
		return 0;
	}

	struct Effect : AudioEffectX
	{
		// The effect is created with one program and one parameter and talks to hostCallback.
		Effect()
			: AudioEffectX(hostCallback, 1, 1)
		{
		}
		// This is empty because no audio is processed in these tests.
		void processReplacing(float**, float**, int32_t) override {}
	};

	struct Fixture : ::testing::Test
	{
		Host host;
		Effect effect;
		void SetUp() override { g_host = &host; }
		void TearDown() override { g_host = nullptr; }
	};
}

using EditorBase = Fixture;

TEST_F(EditorBase, RegistersWithTheEffectAndForwardsEditGestures)
{
	LinuxAEffGUIEditor editor(&effect);
	EXPECT_EQ(effect.getEditor(), &editor);
	ERect* rect = nullptr;
	EXPECT_TRUE(editor.getRect(&rect));
	EXPECT_NE(rect, nullptr);
	// 42 is an arbitrary window handle, and the editor keeps it as its system window.
	EXPECT_TRUE(editor.open(reinterpret_cast<void*>(uintptr_t(42))));
	EXPECT_EQ(editor.getSystemWindow(), reinterpret_cast<void*>(uintptr_t(42)));
	editor.beginEdit(7);
	editor.endEdit(7);
	ASSERT_EQ(host.calls.size(), 2u);
	// Edit gestures reach the host with the parameter index and a value of 0.
	EXPECT_EQ(host.calls[0], (std::vector<intptr_t>{audioMasterBeginEdit, 7, 0}));
	EXPECT_EQ(host.calls[1], (std::vector<intptr_t>{audioMasterEndEdit, 7, 0}));
	editor.close();
	EXPECT_FALSE(editor.isOpen());

	// The knob mode is shared by every editor.
	LinuxAEffGUIEditor other(nullptr);
	EXPECT_TRUE(editor.setKnobMode(kLinearMode));
	EXPECT_EQ(other.getKnobMode(), kLinearMode);
	// Circular mode is put back because every editor shares this setting.
	editor.setKnobMode(kCircularMode);
	::VstKeyCode key{'a', 0, 0};
	// The editor has no frame yet, so onKeyDown has nowhere to send the key.
	EXPECT_FALSE(editor.onKeyDown(key)) << "no frame, no keys";
}

TEST_F(EditorBase, ZoomAsksTheHostToResizeAndUndoesARefusal)
{
	LinuxAEffGUIEditor editor(&effect);
	auto* frame = new CFrame(CRect(0, 0, 2560, 1440), &editor);
	editor.setFrame(frame);

	EXPECT_TRUE(frame->setZoom(0.5));
	// 2560 by 1440 at zoom 0.5 gives 1280 by 720, and the host is asked for exactly that size.
	EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 1280, 720));
	EXPECT_EQ(frame->getZoom(), 0.5);
	ASSERT_EQ(host.calls.size(), 1u);
	EXPECT_EQ(host.calls[0], (std::vector<intptr_t>{audioMasterSizeWindow, 1280, 720}));

	host.sizeWindowAnswer = 0;
	EXPECT_FALSE(frame->setZoom(0.25)) << "the host refused";
	// After the refusal, the size, the transform and the zoom all stay at 0.5.
	EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 1280, 720));
	EXPECT_EQ(frame->getTransform(), CGraphicsTransform().scale(0.5, 0.5));
	EXPECT_EQ(frame->getZoom(), 0.5);

	host.canDoSizeWindow = -1;
	host.sizeWindowAnswer = 1;
	host.calls.clear();
	EXPECT_TRUE(frame->setZoom(0.4)) << "any non-zero answer to canDo counts as yes";
	// 2560 * 0.4 = 1024 and 1440 * 0.4 = 576.
	EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 1024, 576));
	EXPECT_EQ(host.calls.size(), 1u);

	host.canDoSizeWindow = 0;
	host.calls.clear();
	EXPECT_TRUE(frame->setZoom(0.25)) << "a host that cannot resize is not asked";
	// A host that cannot resize is not asked. The frame still takes the new size, 640 by 360.
	EXPECT_EQ(frame->getViewSize(), CRect(0, 0, 640, 360));
	EXPECT_TRUE(host.calls.empty());

	EXPECT_FALSE(frame->setZoom(0.25)) << "the same size is no change";
	// Zoom 0 is refused.
	EXPECT_FALSE(frame->setZoom(0.0));
	// Resizing to the current size counts as no change.
	EXPECT_FALSE(frame->setSize(640, 360));
	frame->forget();
}

// A view that keeps the keys it is offered, and uses them.
struct KeyRecorder : CView
{
	KeyRecorder()
		: CView(CRect(0, 0, 10, 10))
	{
	}
	int32_t onKeyDown(KeyCode& key) override
	{
		down.push_back(key);
		// Returning 1 marks the key as used, which is what makes the editor's onKeyDown and
		// onKeyUp return true.
		return 1;
	}
	int32_t onKeyUp(KeyCode& key) override
	{
		up.push_back(key);
		return 1;
	}
	std::vector<KeyCode> down, up;
};

TEST_F(EditorBase, HandsTheHostsKeysToTheFocusViewFieldByField)
{
	LinuxAEffGUIEditor editor(&effect);
	auto* frame = new CFrame(CRect(0, 0, 100, 100), &editor);
	editor.setFrame(frame);
	auto* view = new KeyRecorder;
	frame->addView(view);
	frame->setFocusView(view);

	struct Case
	{
		::VstKeyCode host;
		KeyCode toolkit;
	};
	// Each case pairs a host key code with the toolkit key code it must become, including combined
	// modifiers and a key that has both a character and a virtual key.
	const Case cases[] = {
		{{'a', 0, 0}, {'a', 0, 0}},
		{{0, ::VKEY_BACK, ::MODIFIER_SHIFT}, {0, q7gui::VKEY_BACK, q7gui::MODIFIER_SHIFT}},
		{{0, ::VKEY_F12, ::MODIFIER_ALTERNATE | ::MODIFIER_CONTROL},
			{0, q7gui::VKEY_F12, q7gui::MODIFIER_ALTERNATE | q7gui::MODIFIER_CONTROL}},
		{{'=', ::VKEY_EQUALS, ::MODIFIER_COMMAND}, {'=', q7gui::VKEY_EQUALS, q7gui::MODIFIER_COMMAND}},
	};
	for (const Case& c : cases)
	{
		::VstKeyCode key = c.host;
		EXPECT_TRUE(editor.onKeyDown(key));
		EXPECT_TRUE(editor.onKeyUp(key));
	}
	ASSERT_EQ(view->down.size(), std::size(cases));
	ASSERT_EQ(view->up.size(), std::size(cases));
	for (size_t i = 0; i < std::size(cases); ++i)
	{
		for (const KeyCode& got : {view->down[i], view->up[i]})
		{
			EXPECT_EQ(got.character, cases[i].toolkit.character) << i;
			EXPECT_EQ(got.virt, cases[i].toolkit.virt) << i;
			EXPECT_EQ(got.modifier, cases[i].toolkit.modifier) << i;
		}
	}
	// The frame is detached from the editor before it is released.
	editor.setFrame(nullptr);
	frame->forget();
}

TEST_F(EditorBase, RefusesARecursiveIdleCall)
{
	VirtualClock clock;
	LinuxAEffGUIEditor editor(&effect);
	int fired = 0;
	// The callback calls idle from inside idle, which is the recursive call that must be refused.
	auto* timer = new CVSTGUITimer(
		[&](CVSTGUITimer*)
		{
			++fired;
			editor.idle();
		},
		10);
	// Moving the clock directly, without advancing through it, makes the timer due without firing
	// it. The editor's idle is then what fires it.
	clock.now += 10;
	::testing::internal::CaptureStderr();
	editor.idle();
	const std::string err = ::testing::internal::GetCapturedStderr();
	EXPECT_EQ(fired, 1);
	EXPECT_EQ(err, "idle: Caught recursive idle call\n");

	::testing::internal::CaptureStderr();
	// The timer is due again but stopped, so this idle fires nothing and makes no nested call.
	clock.now += 10;
	timer->stop();
	editor.idle();
	EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "a plain idle call is not refused";
	timer->forget();
}
