#pragma once

#include "k1lib/params/parameter.h"

// What the panel tells the window that holds it: a parameter the user changed (normalised value),
// and a new panel size.
class K1EditorListener
{
public:
	virtual void changeParameter(k1lib::EParam param, float value) = 0;
	virtual void onSizeChanged() = 0;

protected:
	~K1EditorListener() = default;
};
