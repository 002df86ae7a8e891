// Any bytes as a UI description: parsing must refuse or accept without crashing, and every
// template of an accepted document must build (bitmaps decoded, attributes applied).

#include <cstddef>
#include <cstdint>

#include "toolkit/uidescription.h"

// Fontconfig keeps a few bytes of its configuration unreachable after loading it once per
// process (seen as a 288-byte leak at exit); that is the system library, not the reader.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	q7gui::Xml::MemoryContentProvider provider(data, size);
	q7gui::UIDescription description(&provider);
	if (!description.parse())
		return 0;
	for (const std::string& name : description.getTemplateNames())
	{
		if (q7gui::CView* view = description.createView(name.c_str()))
			view->forget();
	}
	return 0;
}
