// The panel host every form's panel derives from: its idle step, with nothing of a plug-in format
// around it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolkit/cvstguitimer.h"
#include "toolkit/panelhost.h"
#include "helpers.h"

using namespace guitest;

namespace
{
	struct Host : PanelHost
	{
		// Where showHandedChanges records its step. It must be set before the first idle.
		std::vector<std::string>* steps = nullptr;
		bool idle() { return idlePanel(); }
		void showHandedChanges() override { steps->push_back("host"); }
	};
}

TEST(PanelHost, IdleShowsTheHostsPartBeforeDueTimersAndRefusesACallFromInside)
{
	VirtualClock clock;
	std::vector<std::string> steps;
	Host host;
	host.steps = &steps;
	// Starts true, so false proves the nested call ran and was refused.
	bool nested = true;
	auto* timer = new CVSTGUITimer(
		[&](CVSTGUITimer*)
		{
			steps.push_back("timer");
			nested = host.idle();
		},
		10);
	// Makes the 10 ms timer due, so this idle runs it.
	clock.now += 10;
	::testing::internal::CaptureStderr();
	EXPECT_TRUE(host.idle());
	// The refused nested call reports itself on standard error.
	EXPECT_EQ(::testing::internal::GetCapturedStderr(), "idle: Caught recursive idle call\n");
	EXPECT_FALSE(nested) << "a call made from inside the step is refused";
	EXPECT_EQ(steps, (std::vector<std::string>{"host", "timer"}));

	// Once stopped, the timer adds no step, and only the host's part runs.
	timer->stop();
	steps.clear();
	EXPECT_TRUE(host.idle()) << "the next step runs again";
	EXPECT_EQ(steps, (std::vector<std::string>{"host"}));
	timer->forget();
}
